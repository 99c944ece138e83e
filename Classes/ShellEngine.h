#pragma once
// The shell's entry points into the engine: the start stages, one frame, pause and focus,
// low memory, quit and shutdown, and the process-wide state the application controller and
// the display-link loop share. The engine's side of each step is Runtime/Misc/PlayerStartup.h,
// PlayerShutdown.h and Player.h.
//
// Every function runs on the main thread, except the pause functions, which warn when called
// elsewhere and then hand their work to the main thread. The flags that the graphics
// thread's present callback reads are atomic.
//
// A failing start stage prints one console line "   %s\n" with the stage's text and ends the
// process with exit code 1: "script runtime intialization failed", "engine intialization
// failed", "gfx device intialization failed", "gfx intialization failed".

#include <atomic>
#include <cstdint>

class AssetCatalogFileSystemHandler;
class LoadSceneOperation;

struct ShellState
{
    // ---- read by the present callback on the graphics thread
    std::atomic<bool> engineStarted{false}; // set by showGameUI
    std::atomic<bool> appResignedActive{false}; // resign and quit set it; become active clears it
    std::atomic<bool> presentSuppressed{false}; // around frames the shell renders itself
    std::atomic<bool> gfxInited{false};
    std::atomic<bool> pollInputEachFrame{false};

    // ---- main thread
    bool startKelvoScheduled = false;
    bool wasPausedOnResign = false;
    uint64_t statusBarOrientationMask = 0;
    AssetCatalogFileSystemHandler* assetCatalogHandler = nullptr; // the mounted "res:" handler, owned
    LoadSceneOperation* firstSceneOperation = nullptr; // one reference held
    bool firstSceneLoaded = false;
    bool pauseMessageDeferred = false;
    bool inputResetDone = false;

    // ---- deferred platform requests, each served once per frame
    bool displayListChanged = false;
    bool pauseMessagePending = false;
    bool resumeMessagePending = false;
    bool keyboardShowPending = false;
    bool homeIndicatorChangePending = false;
    bool deferGesturesChangePending = false;
};

ShellState& GetShellState();

// ---- start and end
// Makes the device's store (the standard user defaults) the engine's saved preferences. The
// start below does it first; a second call changes nothing.
void InstallDeviceSavedPreferences();
// Script runtime, "res:" mounted, the saved preferences, PlayerInitEngineNoGraphics, the frame seams. Exits with 1
// on failure.
void StartEngineWithoutGraphics(const char* bundlePath);
// The player settings' allowed autorotations and start orientation, requested from the screen
// manager (part of the start above).
void ApplyStartOrientation();
// The graphics device, PlayerInitEngineGraphics, sensors and input. Exits with 1 on failure.
void StartEngineGraphics();
// The display list to scripts, then the first scene: at once when the splash screen is off
// (or a VR device exists), else as a held-back load operation.
void StartFirstSceneLoad();
// "res:" unmounted and freed, PlayerCleanup (which saves the saved preferences), the displays'
// buffers, the device, the runtime.
// Nothing the second time.
void ShutdownEngine();

// ---- frames
// One frame: the full player loop once the first scene is in, else loading and rendering.
// After the frame, a quit request shuts down and quits.
void PlayerLoopEntry(bool batchMode);
void RunPlayerFrame();
void UpdateInputForFrame();
void ApplyDeferredViewUpdates();
// The player-loop system "EarlyUpdate/DeliverIosPlatformEvents": the display list, then the
// pause, then the resume message.
void DeliverIosPlatformEvents();

// ---- pause, focus, memory, quit
void SetEngineFocus(bool focused);
void SendLowMemoryToEngine();
// 1 pauses, 0 resumes, and either saves the saved preferences. Off the main thread: "Warning: Calling KelvoPause functions should be
// done on the main thread!", and the work runs on the main thread's next turn.
void KelvoPause(int pause);
bool IsEnginePaused();
void QueuePauseMessage();
void QueueResumeMessage();
// Marks the application inactive; calls the controller's quit handler, or exit(0) without one.
void QuitApplication();
void DestroyDisplayLink();
// The blocking "Debug" alert with one "Ok" action: returns once it was pressed, calling
// `pump` (when given) and running the main run loop while it waits. Also what the engine's
// debugger waits show (PlayerShellServices, installed at StartEngineWithoutGraphics).
void ShowModalDebugAlert(const char* message, void (*pump)());

// ---- public for tests
// Puts the state back to its initial values (the engine's own state is not touched).
void ResetShellStateForTests();
