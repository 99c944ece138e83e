#pragma once
// The player's frame rendering and presentation, the frame-level flags that rendering systems
// read, the target frame rate, and the seam to the modules the player's frame calls but that
// live elsewhere (PlayerFrameModules).
//
// Rendering is the player-loop system FinishFrameRendering, which calls PlayerRenderFrame;
// presenting is PresentAfterDraw, or PresentBeforeUpdate at the start of the next frame for a
// device whose present timing is GfxDevice::kPresentBeforeNextUpdate. Frame flags:
//   ShouldRenderThisFrame  initially true; set every frame by the shell's frame entry.
//   frame pending          initially true; set by PlayerRenderFrame after drawing, cleared by
//                          PresentFrame.
//   present first frame    initially true; cleared by PresentAfterDraw after every decision.
// Main thread only.

#include <cstdint>
#include "PlatformDependent/dOvivuZivove/ApplicationInfo.h"
#include "Runtime/Utilities/CoreString.h"

// What the player's frame asks of modules that own displays, cameras, settings, loading and
// the shell. The default object answers "none": one active display, no stereo, gamma colour
// space, no mouse events, nothing to load, and does nothing. The modules' owners install their
// implementation with SetPlayerFrameModules.
class PlayerFrameModules
{
public:
    constexpr PlayerFrameModules() = default;
    virtual ~PlayerFrameModules() = default;

    // ---- settings (the colour space comes from GetActiveColorSpace, Runtime/Math/ColorUtility.h)
    // The build setting usesOnMouseEvents.
    virtual bool UsesOnMouseEvents() { return false; }

    // ---- displays and screen
    virtual int32_t GetDisplayCount() { return 1; }
    virtual bool IsDisplayActive(int32_t display) { return display == 0; }
    // The screen manager: which display is rendered now.
    virtual void SetRenderedDisplay(int32_t) {}
    virtual bool IsStereoOutput() { return false; }
    // The screen's size in pixels and whether the mouse lies on it.
    virtual void GetScreenSize(int32_t& width, int32_t& height) { width = height = 0; }
    virtual void SetMouseOnScreen(bool) {}

    // ---- rendering
    // The render manager prepares this frame's cameras and makes the back buffer current.
    virtual void BeginFrameCameras() {}
    // Renders every camera that targets the display.
    virtual void RenderDisplayCameras(int32_t) {}
    // The splash screen's per-display overlay step.
    virtual void RenderSplashOverlay(int32_t) {}
    // After drawing: makes the back buffer current again and, with a scriptable render
    // pipeline, ends the render-texture pool's frame.
    virtual void EndFrameCameras() {}
    // The VR device presents the frame itself.
    virtual bool VRPresentsFrame() { return false; }

    // ---- loading and the shell
    virtual void UpdatePreloading() {}
    // Ends the loading thread (an accepted quit).
    virtual void StopPreloading() {}
    // The shell's delivery of its pending platform requests.
    virtual void DeliverPlatformEvents() {}
    // The shell's frame loop learns the new target frame rate.
    virtual void TargetFrameRateChanged(int32_t) {}
};

// The installed modules (the default "none" object when nothing is installed).
PlayerFrameModules& GetPlayerFrameModules();
// Installs `modules` (null: the default object) and returns the previous installation (null
// for the default).
PlayerFrameModules* SetPlayerFrameModules(PlayerFrameModules* modules);

// What the player's frame asks of script code: calls of script methods that go through the
// class caches of the script bridge. The default object calls nothing; the bridge installs its
// implementation at start-up.
class PlayerScriptCalls
{
public:
    constexpr PlayerScriptCalls() = default;
    virtual ~PlayerScriptCalls() = default;
    // "SendMouseEvents"."DoSendMouseEvents" with the integer argument.
    virtual void DoSendMouseEvents(int32_t) {}
    // "KelvoSynchronizationContext"."ExecuteTasks": posted script tasks.
    virtual void ExecuteTasks() {}
    // "Application"."InvokeOnBeforeRender".
    virtual void InvokeOnBeforeRender() {}
    // "Application"."Internal_ApplicationWantsToQuit": false keeps the player running.
    virtual bool ApplicationWantsToQuit() { return true; }
    // "Application"."Internal_ApplicationQuit".
    virtual void ApplicationQuit() {}
    // "Application"."InvokeFocusChanged" with the focus.
    virtual void InvokeFocusChanged(bool) {}
    // "Application"."CallLowMemory".
    virtual void CallLowMemory() {}
};

PlayerScriptCalls& GetPlayerScriptCalls();
PlayerScriptCalls* SetPlayerScriptCalls(PlayerScriptCalls* calls);

// What the engine asks of the application shell around start-up and shutdown. The default
// object prints the debugger message (no alert exists before the shell) and does nothing
// else; the shell installs its implementation with SetPlayerShellServices.
class PlayerShellServices
{
public:
    constexpr PlayerShellServices() = default;
    virtual ~PlayerShellServices() = default;
    // Shows the modal message of a debugger wait and returns once it is dismissed.
    virtual void ShowModalDebugAlert(const char* message);
    // Forgets the touches and keys held (the player lost focus).
    virtual void ResetInput() {}
    // Shutdown: input ends, the saved preferences reach storage.
    virtual void ShutdownInput() {}
    virtual void SavePreferences() {}
    // The platform screen manager, made at engine start-up and destroyed at its cleanup.
    virtual void CreateScreenManager() {}
    virtual void DestroyScreenManager() {}
};

PlayerShellServices& GetPlayerShellServices();
PlayerShellServices* SetPlayerShellServices(PlayerShellServices* services);

// ---- frame flags
bool ShouldRenderThisFrame();
void SetShouldRenderThisFrame(bool render);
// A drawn frame awaits presenting.
bool IsFramePending();

// ---- rendering and presenting
// Renders every active display, then presents when `present` is set. A device in an invalid
// state is asked to handle it until it is valid; when handling fails, logs "Skipped rendering
// frame because GfxDevice is in invalid state (device lost)" (log type Log), draws nothing and
// leaves the frame-pending flag as it was. Without a graphics device it does nothing.
void PlayerRenderFrame(bool present);
// Presents the frame: nothing when the VR device presents it itself; otherwise turns the
// device's projection inversion off, presents every display and clears the frame-pending flag.
void PresentFrame();
// The player-loop system PresentAfterDraw: with ShouldRenderThisFrame and outside batch mode,
// ends the device's frame if it is inside one, presents for present timing 1 (or 0 on the very
// first frame), then clears the present-first-frame flag.
void PresentAfterDraw();
// The player-loop system PresentBeforeUpdate: outside batch mode, presents a pending frame
// when the present timing is 0.
void PresentBeforeUpdate();

// ---- target frame rate
// Initially -1.
int32_t GetTargetFrameRate();
// Stores the rate and tells the shell's frame loop (PlayerFrameModules::TargetFrameRateChanged).
void SetTargetFrameRate(int32_t rate);

// The process-wide frame-timing record (eight 64-bit words) that the device fills.
uint64_t* GetFrameTimingRecord();
constexpr int32_t kFrameTimingRecordWords = 8;

// ---- hooks for modules that render outside the player loop; each does nothing when empty
void PlayerDisplayOverlay(int32_t display);
void PlayerUpdateCanvasHooks();
void PlayerEmitCanvasGeometryHooks();
void PlayerGUIHook(int32_t display);

// ---- the application's state changes (pause, focus, low memory, quit)
enum PlayerState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // cannot be entered from kPlayerPaused
    kPlayerPaused = 2, // also while a quit request is decided
};
PlayerState GetPlayerState();
void SetPlayerState(PlayerState state);
// Nothing when the state is unchanged, when kPlayerPausing is asked while paused, or without
// BuildSettings. Otherwise the time manager learns of it and the state is stored; for
// kPlayerRunning and kPlayerPaused with notify, the application-pause callbacks run with
// (state is kPlayerPaused).
void SetPlayerPause(PlayerState state, bool notify);
// Without BuildSettings, or with the stored focus unchanged and force false: nothing.
// Otherwise stores the focus; the script side's "InvokeFocusChanged" and "OnApplicationFocus"
// to every active game object follow.
void SetPlayerFocus(bool focused, bool force);
bool GetPlayerFocus();
// The low-memory callbacks, then the script side's "CallLowMemory".
void PlayerLowMemory();
// True without PlayerSettings. Otherwise the input manager's quit request is raised and
// "OnApplicationQuit" sent to every active game object; when the script side refuses and the
// quit is not forced, the request is withdrawn and the answer is false. An accepted quit
// calls "Internal_ApplicationQuit", stops the preload manager and releases the scenes still
// loading.
bool PlayerWantsToQuit(bool force);
// After a scene loaded in single mode was activated: the level-loaded callbacks, a script
// garbage collection (the previous scenes' script objects are unreachable now), then the
// delayed calls scheduled for after a scene load (kCallAfterSceneLoad).
void AfterSingleSceneLoad();
// The first step of the player's cleanup: the state is kPlayerPaused while the quit is
// decided and goes back to what it was before when the quit is refused (false).
bool PlayerBeginQuit(bool force);

// ---- platform answers (any thread)
// The runtime platform value of this player.
constexpr int32_t kRuntimePlatformPlayer = 8;
// The system-language value the platform layer gives when no language matches is
// kSystemLanguageUnknown of the application information (one definition for both).
// kRuntimePlatformPlayer.
int32_t GetRuntimePlatform();
// "dOvivuZivove".
core::string GetPlatformName();
// 0, computed once.
int32_t GetOperatingSystemFamily();
// Both 1.
int32_t GetPlatformCapabilityA();
int32_t GetPlatformCapabilityB();
// The code of a system-language value ("zh-hans" for 40, "zh-hant" for 41); "" for
// kSystemLanguageUnknown and every value outside the table.
const char* GetSystemLanguageCode(int32_t systemLanguage);
// True only when PlayerSettings is loaded and its runInBackground is set.
bool PlayerRunInBackground();

// ---- public for tests
// Puts the frame flags and the target frame rate back to their initial values.
void ResetPlayerFrameState();
// Puts the player state and focus back to their initial values.
void ResetPlayerStateAndFocus();
