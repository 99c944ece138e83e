#pragma once
// ScreenManager: the engine's one owner of screen state (resolution and a pending resolution
// request, orientation and the allowed auto-rotations, sleep timeout, safe area, dpi). The
// base answers as a neutral desktop would; each platform derives its own manager and the
// shell's start-up installs it (SetScreenManager). The script API's screen class and the
// input code read it. Main thread only.

#include <cstdint>

// Screen orientations as the engine numbers them.
enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

struct ScreenRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;

    // ---- resolution
    // Keeps the request (width, height, full-screen mode, refresh rate) as the pending one.
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    // The screen's own size (the current size in the base).
    virtual Resolution GetDisplayResolution();
    // The size the engine renders at: (GetWidth, GetHeight, 0) in the base.
    virtual Resolution GetCurrentResolution();
    virtual bool IsFullScreen() const { return true; }
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The part of the screen clear of notches and rounded corners, in rendering pixels with the
    // origin bottom left: the whole screen in the base.
    virtual ScreenRect GetSafeArea() const;
    virtual float GetDPI() const { return 0.0f; }

    // ---- sleep
    // Seconds of idling before the screen sleeps; -1 never.
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t) {}

    // ---- orientation
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientationField = orientation; }
    virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    // Allows or forbids one auto-rotation (orientation 1 to 4); other values change nothing.
    virtual void SetAllowedAutorotation(int32_t orientation, bool allowed);
    bool IsAutorotationAllowed(int32_t orientation) const;
    // Bit (orientation - 1) for each allowed orientation.
    int32_t GetAllowedAutorotationMask() const { return m_AllowedAutorotationMask; }

    // ---- the pending request
    int32_t GetPendingWidth() const { return m_PendingWidth; }
    int32_t GetPendingHeight() const { return m_PendingHeight; }
    int32_t GetPendingFullScreenMode() const { return m_PendingFullScreenMode; }
    int32_t GetPendingRefreshRate() const { return m_PendingRefreshRate; }
    // The last orientation requested, 0 before any.
    int32_t GetRequestedOrientationField() const { return m_RequestedOrientationField; }

protected:
    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    int32_t m_PendingFullScreenMode = -1;
    int32_t m_PendingRefreshRate = -1;
    int32_t m_AllowedAutorotationMask = 0;
    int32_t m_ScreenOrientation = kPortrait;
    int32_t m_RequestedOrientationField = 0;
};

// The installed manager, or null before start-up made one.
ScreenManager* GetScreenManagerPtr();
// Installs a manager (null: none); the caller keeps ownership. Answers the one it replaces.
ScreenManager* SetScreenManager(ScreenManager* manager);
