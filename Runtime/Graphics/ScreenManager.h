#pragma once
// ScreenManager: the engine's one owner of screen state (resolution and a pending resolution
// request, full-screen mode, orientation and the allowed auto-rotations, cursor lock and
// visibility, sleep timeout, safe area, dpi, the per-display rectangle). The base answers as a
// neutral desktop would; each platform derives its own manager and the shell's start-up
// installs it (SetScreenManager). The script API's screen class, the input code and the
// render-target code (the back buffer's viewport) read it. It also owns the lower-resolution
// blit texture. Main thread only.
//
// Full-screen modes: 0, 1 and 2 are full-screen, 3 windowed, -1 (not set) counts as full screen.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class LowerResBlitTexture;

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

// Where EnableAutorotationFromSettings reads the allowed orientations: index 0 portrait, 1
// upside down, 2 landscape right, 3 landscape left (the player settings' numbering).
class AutorotationSettingsSource
{
public:
    virtual ~AutorotationSettingsSource() = default;
    virtual bool GetAutorotationAllowed(int32_t index) const = 0;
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
    // True for the full-screen modes and -1.
    virtual bool IsFullScreen() const;
    int32_t GetFullScreenMode() const { return m_FullScreenMode; }
    // Applies the pending request through SetResolutionImmediate (-1 fields: the current width,
    // height and mode, refresh rate 0) and clears it. False, calling nothing, when
    // CanApplyResolution is false or nothing is pending; true otherwise, also when the
    // immediate change failed.
    virtual bool ApplyPendingResolution();
    virtual bool CanApplyResolution() { return true; }
    // Changes the resolution now; the base cannot and answers false.
    virtual bool SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
    {
        return false;
    }
    // Requests the pending values again, the current ones where none are pending (after a
    // quality level change); the change happens at the next ApplyPendingResolution.
    virtual void ReapplyResolution();
    // Called for every active display before it is rendered.
    virtual void PrepareDisplay(int32_t displayIndex) {}
    // The available resolutions: none in the base.
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) { resolutions.clear(); }
    virtual bool IsStereoscopic() const { return false; }
    virtual int32_t QueryExtra() { return 0; }
    // (0, 0, GetWidth, GetHeight) for display 0; another display's size from the platform.
    ScreenRect GetDisplayRect(int32_t displayIndex) const;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The part of the screen clear of notches and rounded corners, in rendering pixels with the
    // origin bottom left: the whole screen in the base.
    virtual ScreenRect GetSafeArea() const;
    virtual float GetDPI() const { return 0.0f; }

    // ---- cursor
    virtual bool CanShowCursor() { return true; }
    virtual void ApplyCursorVisibility(bool visible) {}
    virtual void UpdateCursor() {}
    // While held, a requested lock stays as it is until the block mask clears.
    virtual bool GetCursorLockHold() { return false; }
    virtual bool HasFocus() { return true; }
    virtual void UpdateWindow() {}
    virtual bool GetShowCursor() const { return m_ShowCursor; }
    // Stores the flag and applies visible = CanShowCursor and no lock mode 1 requested.
    virtual void SetShowCursor(bool show);
    virtual void ApplyCursorLock(int32_t state) {}
    // Stores the requested mode (1 locked), then updates the effective state.
    void SetCursorLockMode(int32_t mode);
    // Clears (allowed) or sets the reason bit in the block mask, then updates the effective state.
    void SetCursorLockAllowed(bool allowed, uint32_t reasonBit);
    int32_t GetCursorLockMode() const { return m_RequestedCursorLock; }
    int32_t GetCursorLockState() const { return m_CursorLockState; }
    uint32_t GetCursorLockBlockMask() const { return m_CursorLockBlockMask; }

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
    // Portrait, upside down, landscape right, landscape left, in that order, from the settings.
    void EnableAutorotationFromSettings(const AutorotationSettingsSource& settings);
    // Native interface orientation 0 portrait, 1 upside down, 2 landscape right, 3 landscape
    // left becomes a request; other indices do nothing.
    void RequestOrientationFromNative(int32_t index);

    // ---- the lower-resolution blit texture
    // Made on first call (hide flags 61); later calls answer the same object while it lives.
    LowerResBlitTexture* GetLowerResBlitTexture();

    // ---- the pending request
    int32_t GetPendingWidth() const { return m_PendingWidth; }
    int32_t GetPendingHeight() const { return m_PendingHeight; }
    int32_t GetPendingFullScreenMode() const { return m_PendingFullScreenMode; }
    int32_t GetPendingRefreshRate() const { return m_PendingRefreshRate; }
    // The last orientation requested, 0 before any.
    int32_t GetRequestedOrientationField() const { return m_RequestedOrientationField; }

protected:
    // The size of another display; false when the platform has none (the rectangle is empty).
    virtual bool GetOtherDisplaySize(int32_t displayIndex, int32_t& width, int32_t& height) const { return false; }
    void UpdateCursorLockState();

    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    int32_t m_PendingFullScreenMode = -1;
    int32_t m_PendingRefreshRate = -1;
    int32_t m_AllowedAutorotationMask = 0;
    int32_t m_ScreenOrientation = kPortrait;
    int32_t m_RequestedOrientationField = 0;
    int32_t m_RequestedCursorLock = 0;
    int32_t m_CursorLockState = 0;
    uint32_t m_CursorLockBlockMask = 0;
    bool m_CursorFlagA = true; // kept unchanged across visibility changes
    bool m_ShowCursor = false;
    int32_t m_FullScreenMode = -1;
    int32_t m_LowerResBlitTextureID = 0; // instance id; 0 until made
};

// The installed manager, or null before start-up made one.
ScreenManager* GetScreenManagerPtr();
// The installed manager; callers rely on start-up having made one.
ScreenManager& GetScreenManager();
// Installs a manager (null: none); the caller keeps ownership. Answers the one it replaces.
ScreenManager* SetScreenManager(ScreenManager* manager);
