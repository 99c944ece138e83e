#pragma once
// The device's screen manager: the screen's pixel size and orientation as the shell reports
// them, the rendering resolution (what the screen's width and height answer), the safe area,
// and the orientation request that the view controller applies at the start of the next frame.
// The shell's start-up makes it and installs it as the engine's screen manager; its height is
// the input code's screen height. Main thread only.

#include "Runtime/Graphics/ScreenManager.h"

class ScreenManagerIPhone final : public ScreenManager
{
public:
    // The engine's entry of one display: its sizes once fetched.
    struct DisplayEntry
    {
        int32_t renderingWidth = 0, renderingHeight = 0, systemWidth = 0, systemHeight = 0;
        bool sizesFetched = false;
    };
    static constexpr int kMaxDisplays = 8;

    // ---- ScreenManager
    // The base keeps the request; the requested size is remembered and turned to the
    // orientation in force, and answered from the next size report.
    void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    // The screen's pixel size and its maximum frame rate.
    Resolution GetDisplayResolution() override;
    // The rendering size and the screen's maximum frame rate.
    Resolution GetCurrentResolution() override;
    bool IsFullScreen() const override { return true; }
    int32_t GetWidth() const override { return m_RenderWidth; }
    int32_t GetHeight() const override { return m_RenderHeight; }
    // The reported safe area scaled to the rendering size and rounded; zeros until the first
    // size report.
    ScreenRect GetSafeArea() const override;
    float GetDPI() const override;
    // 15 while the system idle timer runs, -1 while it is off.
    int32_t GetSleepTimeout() const override;
    // -1 turns the system idle timer off; any other value on.
    void SetSleepTimeout(int32_t seconds) override;
    // Kept for the next frame when the device allows it (auto rotation always); a forbidden one
    // is dropped without a message.
    void RequestOrientation(int32_t orientation) override;
    int32_t GetScreenOrientation() const override { return m_CurrentOrientation; }
    // The shell's reports set the orientation: this only prints
    // "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n" on the console.
    void SetScreenOrientation(int32_t orientation) override;
    void SetAllowedAutorotation(int32_t orientation, bool allowed) override;

    // ---- the shell's reports
    // Keeps the size and the orientation, corrected to agree with the size (a landscape size
    // reported as portrait is turned a quarter, and the other way); answers the kept one.
    int32_t SetScreenSizeAndOrientation(int32_t pixelWidth, int32_t pixelHeight, int32_t orientation);
    void GetScreenPixelSize(int32_t& width, int32_t& height) const;
    // The rendering size the engine asked for, turned to the orientation in force; -1 or 0
    // where it asked for none.
    void GetRequestedResolution(int32_t& width, int32_t& height) const
    {
        width = m_RequestedWidth;
        height = m_RequestedHeight;
    }
    void SetRenderResolution(int32_t width, int32_t height);
    // In screen pixels, origin bottom left.
    void SetSafeArea(float x, float y, float width, float height);

    // ---- the pending orientation request (the view controller reads and clears it)
    // The requested orientation while a request is pending, else the current one.
    int32_t GetRequestedOrientation() const;
    bool IsOrientationRequested() const { return m_OrientationRequested; }
    bool IsAutorotating() const { return m_Autorotating; }
    bool IsAutorotationChanged() const { return m_AutorotationChanged; }
    void ClearOrientationRequest();
    // The allowed auto-rotation of an engine orientation (1 to 4).
    bool IsAutorotationEnabled(int32_t orientation) const { return IsAutorotationAllowed(orientation); }
    // The scale of fixed-density rendering: -1 unless the player settings ask for a target
    // density the screen exceeds; then target / dpi times the screen's native scale. The
    // quality factor is 1 until quality settings exist.
    float GetTargetDpiScale(float nativeScale) const;

    // ---- displays
    // Null for an index below 0, at or past the count, or a slot without a screen.
    DisplayEntry* GetDisplayEntry(int index);
    // The display list changed: `count` displays (at most kMaxDisplays); sizes are fetched again.
    void SetDisplayCount(int count);

private:
    void OrientRequestedSize(int32_t orientation);

    int32_t m_ScreenPixelWidth = 0, m_ScreenPixelHeight = 0;
    int32_t m_RenderWidth = 0, m_RenderHeight = 0;
    ScreenRect m_SafeArea;
    int32_t m_CurrentOrientation = kScreenOrientationUnknown;
    int32_t m_RequestedWidth = -1, m_RequestedHeight = -1;
    int32_t m_RequestedOrientation = kScreenOrientationUnknown;
    bool m_Autorotating = false;
    bool m_OrientationRequested = false;
    bool m_AutorotationChanged = false;
    int m_DisplayCount = 0;
    DisplayEntry m_Displays[kMaxDisplays];
};

// The shell's start-up and cleanup: makes the device's manager, installs it as the engine's
// and its height as the input code's screen height; the second undoes both.
void CreateScreenManagerIPhone();
void DestroyScreenManagerIPhone();
// The installed device manager, or null.
ScreenManagerIPhone* GetScreenManagerIPhone();
