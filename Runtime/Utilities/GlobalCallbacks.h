#pragma once
// The process-wide record of engine event lists through which subsystems announce
// events to each other: 70 lists in a fixed order, each empty at start. It is
// constant-initialised, so static initialisers may register in it; each subsystem knows
// its lists by their place in the record.

#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"

class GameObject;
class UnusedAssetRootMarker;
class BaseRenderer;
struct CullingViewInfo;

// (renderers of one kind, their count, the viewer): see Runtime/Camera/CullingOutput.h.
typedef CallbackArray<BaseRenderer* const*, int, const CullingViewInfo&> VisibleRendererCallbackList;

struct GlobalCallbacks
{
    static constexpr int kListCount = 70;

    // Every list keeps its place: a subsystem that brings an event no named list stands for
    // yet claims the first unassigned slot (a new named list just before `unassigned`, and
    // kUnassignedCount one lower), so the record keeps its 70 lists.

    // Log listeners: (entry, log type, is main thread). Change them through
    // RegisterLogCallback / UnregisterLogCallback (LogAssert.h).
    CallbackArray<const LogEntry&, LogType, bool> log;
    // Invoked with no arguments at the end of every time reset of the time manager.
    CallbackArray<> didResetTime;

    // Player start-up, scene loading and shutdown.
    CallbackArray<> settingsLoaded;
    CallbackArray<> managerAssetsLoaded;
    CallbackArray<> graphicsInitialized;
    // (handle of the active scene)
    CallbackArray<int32_t> beforeFirstScene;
    CallbackArray<> exitPlayMode;
    CallbackArray<> playerCleanup;
    // After a single (not additive) scene load.
    CallbackArray<> levelLoaded;
    // (scene handle)
    CallbackArray<int32_t> sceneUnloaded;
    CallbackArray<> loadingThreadIterations;
    // (whether anything is loading or queued)
    CallbackArray<bool> loadingActivity;
    CallbackArray<> beforeDestroyAll;
    CallbackArray<> afterDestroyAll;
    // (paused)
    CallbackArray<bool> applicationPause;
    CallbackArray<> lowMemory;
    // All scene objects of unloaded scenes are gone.
    CallbackArray<> afterUnload;
    // The script domain is about to unload; holders of script references drop them.
    CallbackArray<> beforeDomainUnload;

    // Graphics device.
    // (event: 0 initialise, 1 shutdown)
    CallbackArray<int32_t> deviceEvent;
    CallbackArray<> beforeGfxDeviceCreated;
    CallbackArray<> graphicsCapsReady;

    // Unloading of unused assets: the roots. Each module marks what it keeps alive with
    // the collector (Runtime/Misc/UnusedAssetRoots.h).
    CallbackArray<UnusedAssetRootMarker&> garbageCollectSharedAssets;

    // Visible renderers of one renderer kind after culling, per kind 0..13.
    static constexpr int kVisibleRendererKindCount = 14;
    VisibleRendererCallbackList visibleRenderers[kVisibleRendererKindCount];

    // Scene manager.
    // (previous active scene handle, new one; 0 for none)
    CallbackArray<int32_t, int32_t> activeSceneChanged;
    // (source scene handle, destination scene handle): the source's roots moved over.
    CallbackArray<int32_t, int32_t> scenesMerged;
    // (game object, handle of the scene it left; 0 for none)
    CallbackArray<GameObject*, int32_t> gameObjectChangedScene;

    // Lighting: a light-probes asset was transferred or its real-time records changed.
    CallbackArray<> lightProbesChanged;

    static constexpr int kNamedCount = 26 + kVisibleRendererKindCount;
    static constexpr int kUnassignedCount = kListCount - kNamedCount;
    CallbackArray<> unassigned[kUnassignedCount];

    constexpr GlobalCallbacks() = default;
    GlobalCallbacks(const GlobalCallbacks&) = delete;
    GlobalCallbacks& operator=(const GlobalCallbacks&) = delete;
};

// Every list has the same layout whatever its arguments, so the size counts the lists.
static_assert(sizeof(CallbackArray<const LogEntry&, LogType, bool>) == sizeof(CallbackArray<>));
static_assert(sizeof(GlobalCallbacks) == GlobalCallbacks::kListCount * sizeof(CallbackArray<>),
    "the record holds exactly kListCount lists; kNamedCount must match the named lists");

GlobalCallbacks& GetGlobalCallbacks();
