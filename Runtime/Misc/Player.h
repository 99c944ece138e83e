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
};

PlayerScriptCalls& GetPlayerScriptCalls();
PlayerScriptCalls* SetPlayerScriptCalls(PlayerScriptCalls* calls);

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

// ---- public for tests
// Puts the frame flags and the target frame rate back to their initial values.
void ResetPlayerFrameState();
