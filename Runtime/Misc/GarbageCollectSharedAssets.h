#pragma once
// The collection of unused assets: every loaded object that nothing live refers to any more
// is destroyed. A mark phase over the live objects: roots are chosen by object kind and flags
// (runtime components, hide flag kHideFlagDontUnloadUnusedAsset, every runtime object when
// asked, the global managers, what the root callbacks mark), references are followed through
// fast paths for the common classes and otherwise through each class's reference-remapping
// transfer, and objects reachable from script memory are marked through the scripting layer.
// The unmarked objects are destroyed with DeleteObjectsBatched.
//
// Main thread only; a process-wide mutex keeps two collections apart.
//
// Console output of a run (no log entries):
//   "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n"
//   "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n"
// An object that loads while marking logs the error "UnloadUnusedAssets incorrect caused
// some assets to load. This can easily cause deadlocks or crashes." and is not collected
// in that run.

#include <cstdint>

class GenericSlowGarbageCollector;
class Object;
struct RTTI;

// Hide flag that keeps an object (and what it refers to) from being collected.
constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;

// Class attributes (RTTI attribute kinds) the collector reads:
// - classes whose instances hold no object references: a marked object of such a class is
//   not scanned (the value is unused);
// - classes with an unload notification: the value points to an UnloadNotificationFunction
//   that receives each of their objects before it is deleted.
typedef void (*UnloadNotificationFunction)(Object& object);
const RTTI& GetHoldsNoObjectReferencesAttribute();
const RTTI& GetUnloadNotificationAttribute();

// followScripts: objects reachable from script memory are kept. nonPersistentAreRoots:
// every object created at run time, and what it refers to, is kept.
void GarbageCollectSharedAssets(bool followScripts, bool nonPersistentAreRoots);

// For code holding the collector (root callbacks get its UnusedAssetRootMarker): marks the
// object of the id as live. 0 and ids of objects the collection does not consider change
// nothing.
void MarkReferenceByID(int32_t instanceID, GenericSlowGarbageCollector& collector);
