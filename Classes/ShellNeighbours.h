#pragma once
// What the application controller asks of the shell's parts that are built elsewhere: the
// engine view and its surfaces, orientation and the snapshot view, the display manager,
// touches, the start-up splash screen, movies, the VR device and the platform SDK (the soft
// keyboard, hardware keys and sensors are called directly). The default object stands for "none of them yet": views are plain views,
// there is no other display, no sensor and no SDK, the splash screen is off and finished,
// and every step does nothing. The parts' owners install their implementation with
// SetShellNeighbours. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>
#include "Platform/iOS/UIKit/UIViews.h"

// What a rebuild of the main display's rendering surface asks for.
struct RenderingSurfaceParams
{
    int32_t sampleCount = 1;
    int32_t width = 0, height = 0;
    bool srgbColor = false;
    bool wideColorGamut = false;
    bool framebufferOnly = false;
    bool depthMemoryless = false;
    bool noDepthStencil = false;
    bool useVideoTextureCache = false;
};

// The main display's surface as built last: what it was asked for, and the size its colour
// buffer has.
struct MainDisplaySurfaceInfo
{
    int32_t targetWidth = 0, targetHeight = 0;
    int32_t sampleCount = 1;
    bool srgbColor = false, wideColorGamut = false, depthMemoryless = false, noDepthStencil = false;
    bool msaaSupported = false;
    int32_t colorWidth = 0, colorHeight = 0;
};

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
    // The deferred view requests of a frame (home indicator, system gestures).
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
    // The main display's surface; false while there is none.
    virtual bool GetMainDisplaySurface(MainDisplaySurfaceInfo&) { return false; }
    // recreateSurface: of the main display connection.
    virtual void RecreateMainDisplaySurface(const RenderingSurfaceParams&) {}
    // The main surface's colour and depth buffers become the device's back buffer and active
    // render target (the device is taken over for the call when another thread owns it).
    virtual void ApplyMainDisplayBackBuffer() {}
    // The render delegate's calls around a rebuild, for a delegate that answers them.
    virtual void RenderDelegateBeforeSurfaceRecreate(const RenderingSurfaceParams&) {}
    // The render delegate learns of the main display's surface (once, before its first build).
    virtual void RenderDelegateMainDisplayInited() {}
    virtual void RenderDelegateAfterSurfaceRecreate() {}

    // ---- input and sensors
    virtual void InitializeInput() {}
    virtual void ResetInput() {}
    virtual void ProcessInputForFrame() {}
    virtual void ShutdownInput() {}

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
