#pragma once
// The manager table: 24 fixed slots through which the whole engine reaches the project's
// singletons (slots 0-19, loaded from the project's manager file at start-up) and the
// active scene's settings (slots 20-23, set by the scene code). Beside each slot, the type
// record expected in it, looked up by class name at engine initialisation.
//
// Project files: "globalgamemanagers" holds the manager of slot i as the object with local
// file id i + 1; "globalgamemanagers.assets" holds the PreloadData object (local file id 1)
// that lists the assets the managers need.
//
// The table is written on the main thread (start-up, scene changes, destruction of a
// manager); other threads may read slots at any time.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct RTTI;

enum ManagerSlot : int32_t
{
    kManagerPlayerSettings = 0,
    kManagerInputManager = 1,
    kManagerTagManager = 2,
    kManagerAudioManager = 3,
    kManagerScriptMapper = 4,
    kManagerScriptingManager = 5, // "MonoManager"
    kManagerGraphicsSettings = 6,
    kManagerTimeManager = 7,
    kManagerDelayedCallManager = 8,
    kManagerPhysicsManager = 9,
    kManagerBuildSettings = 10,
    kManagerQualitySettings = 11,
    kManagerResourceManager = 12,
    kManagerNavMeshProjectSettings = 13,
    kManagerPhysics2DSettings = 14,
    kManagerClusterInputManager = 15, // no such class: stays empty
    kManagerRuntimeInitializeOnLoadManager = 16,
    kManagerKelvoConnectSettings = 17,
    kManagerStreamingManager = 18,
    kManagerVFXManager = 19,
    kGlobalManagerCount = 20,
    kManagerOcclusionCullingSettings = 20,
    kManagerRenderSettings = 21,
    kManagerLightmapSettings = 22,
    kManagerNavMeshSettings = 23,
    kManagerCount = 24,
};

// Every slot bit of LoadGlobalManagersAndPreloadData's mask.
constexpr uint32_t kAllGlobalManagersMask = 0xFFFFFFFFu;

// The manager in a slot, or null (also for slots out of range).
Object* GetManagerFromContext(int32_t slot);
// The same read, for callers that expect null.
Object* GetManagerFromContext2(int32_t slot);
bool IsManagerPresent(int32_t slot);
void StoreManagerInContext(int32_t slot, Object* manager);
// Clears every slot that holds manager (a manager being destroyed).
void RemoveManagerFromContext(const Object* manager);

// The class name of a slot, and the record expected in it (null before InitializeManagerTypes
// and for names no registered class has).
const char* GetManagerClassName(int32_t slot);
const RTTI* GetManagerExpectedType(int32_t slot);

// Looks the 24 expected records up by class name (case-sensitive); engine initialisation,
// after the classes are numbered.
void InitializeManagerTypes();
// Empties every slot and forgets the expected records (shut-down).
void CleanupManagerContext();

// Loads slots 0, 1, 10, 6, 11 and 16, in this order, from the manager file. Returns the
// empty text on success; otherwise "Failed to load %s (internal index #%i).\r\nMost likely
// data file is corrupted, or built with mismatching\r\neditor and platform support
// versions." for the first slot that is missing or holds an object of another class (the
// slot is left empty then).
core::string LoadGlobalManagersEarly(const char* path);

// Loads every global slot whose bit is set in slotMask and whose expected class exists (a
// missing manager is no error; an object of another class is not stored), then the preload
// data: "PreloadData is missing. It should always be there." when the assets file's object 1
// is not a PreloadData; "PlayerInitEngineGraphics: Loading game manager assets failed" when
// the assets file cannot be loaded completely. Empty text on success.
core::string LoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath, uint32_t slotMask);

// Collects the instance ids of the assets a PreloadData object lists; installed by the module
// that owns the class. Without one, no assets are loaded ahead of the file.
typedef void (*PreloadDataAssetListFunction)(Object& preloadData, dynamic_array<int32_t>& outInstanceIDs);
PreloadDataAssetListFunction SetPreloadDataAssetListFunction(PreloadDataAssetListFunction function);

// The player's start-up steps. On failure they print "PlayerInitEngineNoGraphics settings:
// %s\n" / "PlayerInitEngineGraphics: %s\n" with the error and stop the player through the
// start-up failure function, which exits the process with code 1 unless another one is
// installed; they return false when that function returns.
bool PlayerLoadGlobalManagersEarly(const char* path);
bool PlayerLoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath);
typedef void (*PlayerStartupFailureFunction)(const char* error);
// Installs a failure function (null: the default) and returns the previous one.
PlayerStartupFailureFunction SetPlayerStartupFailureFunction(PlayerStartupFailureFunction function);

// For the scene code: the manager of a level slot (20-23) among a loaded scene's objects.
// The first object of the slot's class is taken ("Multiple managers are loaded of type: %s"
// when there are more); when there is none, one is created (label BaseObject), reset,
// finished with OnAfterLoad (0) and named after its class. Null when the slot is not a level
// slot or its class cannot be produced.
Object* SelectOrCreateLevelManager(int32_t slot, Object* const* sceneObjects, size_t count);
