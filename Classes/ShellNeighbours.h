#pragma once
// What the application controller asks of the shell's parts that are built elsewhere: the
// engine view and its surfaces, orientation and the snapshot view, the display manager,
// touches, keyboard and sensors, the start-up splash screen, movies, the VR device and the
// platform SDK. The default object stands for "none of them yet": views are plain views,
// there is no other display, no sensor and no SDK, the splash screen is off and finished,
// and every step does nothing. The parts' owners install their implementation with
// SetShellNeighbours. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>
#include "Platform/iOS/UIKit/UIViews.h"

class ShellNeighbours
{
public:
    virtual ~ShellNeighbours() = default;

    // ---- the engine view, orientation, the UI
    virtual std::shared_ptr<UIView> CreateKelvoView(const CGRect& bounds) { return std::make_shared<UIView>(bounds); }
    // Builds the root view controller around the engine view; the answer is the root view.
    virtual std::shared_ptr<UIViewController> CreateUI(const std::shared_ptr<UIView>& kelvoView)
    {
        auto controller = std::make_shared<UIViewController>();
        controller->view = kelvoView;
        return controller;
    }
    // The view shown while the application is inactive, or null.
    virtual std::shared_ptr<UIView> CreateSnapshotView() { return nullptr; }
    virtual void CheckOrientationRequest() {}
    // The rendering view of the chosen API is set up (KelvoRenderingView InitializeForAPI:).
    virtual void InitializeRenderingViewForAPI(int32_t) {}
    virtual void RecreateRenderingSurfaceIfNeeded() {}
    virtual void RecreateRenderingSurface() {}
    // Releases hardware keys held longer than half a second.
    virtual void ProcessKeyboard() {}
    // The deferred view requests of a frame (soft keyboard, home indicator, system gestures).
    virtual void ShowSoftKeyboard() {}
    virtual void NotifyHideHomeButtonChange() {}
    virtual void NotifyDeferSystemGesturesChange() {}

    // ---- displays
    virtual void InitializeDisplayManager() {}
    virtual void UpdateDisplayListCache() {}
    // The native handles of the displays, in table order (the main display first).
    virtual std::vector<uint64_t> DisplayHandles() { return {}; }
    // The per-API rendering set-up of the main display, once the device exists.
    virtual void InitRendering(int32_t) {}
    // Presents every display that has a surface.
    virtual void PresentDisplays(int32_t) {}
    virtual void DestroyRenderBuffersAllDisplays() {}

    // ---- input and sensors
    virtual void InitializeInput() {}
    virtual void ResetInput() {}
    virtual void ProcessInputForFrame() {}
    virtual void StartMotionSensors() {}
    virtual void StopMotionSensors() {}
    virtual void UpdateMotion() {}
    virtual void UpdateAccelerometer() {}
    virtual void InitializeKeyboardDelegate() {}

    // ---- the start-up splash screen
    virtual bool IsSplashScreenEnabled() { return false; }
    virtual bool IsSplashScreenShowing() { return false; }
    virtual bool IsSplashScreenFinished() { return true; }
    virtual void SplashScreenSetLoadTimer(bool) {}

    // ---- movies, VR, the platform SDK
    virtual bool IsFullScreenMovieShowing() { return false; }
    virtual void TryResumeMovie() {}
    virtual bool HasVRDevice() { return false; }
    // The SDK's start at launch and its URL and local-notification hand-overs.
    virtual void PlatformSdkDidFinishLaunching() {}
    virtual void PlatformSdkOpenURL(const char*) {}
    virtual void PlatformSdkLocalNotification() {}
};

// The installed neighbours (the default object when none are installed).
ShellNeighbours& GetShellNeighbours();
// Installs `neighbours` (null: the default object); returns what was installed before.
ShellNeighbours* SetShellNeighbours(ShellNeighbours* neighbours);
