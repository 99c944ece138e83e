#pragma once
// GfxDevice: the graphics device as the player's frame sees it. This is the device-independent
// base that the concrete devices derive from; it declares the frame, presentation and state
// calls the player makes, and keeps the state those calls leave behind (the inside-frame flag,
// sRGB output, the projection-inversion flag, the stereo eye and the active display), so a
// derived device calls the base part before or after its own work. The device never calls back
// into engine objects.
//
// One device at a time is installed process-wide (SetGfxDevice); none is installed until the
// player creates one, and the callers that need a device say what they do without one.
// Main thread, or the device thread of a threaded device.

#include <cstdint>

class GfxDevice
{
public:
    // Present timings (GetPresentTiming): when a drawn frame reaches the screen.
    enum PresentTiming : int32_t
    {
        kPresentBeforeNextUpdate = 0,
        kPresentAfterDraw = 1,
    };
    // The display argument of PresentFrame meaning every display.
    static constexpr int32_t kAllDisplays = -1;
    // The frame-end code FinishFrameCommands receives at the end of a player frame.
    static constexpr int32_t kPlayerFrameEnd = 0;

    GfxDevice() = default;
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- device state
    // True when the device can render now (false while it is lost). Base: true.
    virtual bool IsValidState();
    // Tries to bring a lost device back; true when it succeeded. Base: true.
    virtual bool HandleInvalidState();

    // ---- frames
    // Starts a frame; callers call it only when IsInsideFrame is false.
    virtual void BeginFrame();
    // Finishes the frame begun by BeginFrame.
    virtual void EndFrame();
    bool IsInsideFrame() const { return m_InsideFrame; }
    // The device's bookkeeping at the end of the drawing of a frame (kPlayerFrameEnd from the
    // player). Base: nothing.
    virtual void FinishFrameCommands(int32_t frameEndCode);
    // Presents display `display`, or every display for kAllDisplays. Base: nothing.
    virtual void PresentFrame(int32_t display);
    // kPresentBeforeNextUpdate, kPresentAfterDraw, or another value for a device that neither
    // system presents. Base: kPresentAfterDraw.
    virtual int32_t GetPresentTiming();
    // Clears the frame statistics. Base: nothing.
    virtual void ResetFrameStats();

    // ---- targets and output state
    virtual void SetActiveDisplay(uint32_t display);
    uint32_t GetActiveDisplay() const { return m_ActiveDisplay; }
    // Eye 0 or 1 of stereo rendering.
    virtual void SetStereoTarget(int32_t eye);
    int32_t GetStereoTarget() const { return m_StereoEye; }
    virtual void SetSRGBWrite(bool enable);
    virtual bool GetSRGBWrite();
    virtual void SetInvertProjectionMatrix(bool enable);
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }

    // ---- native plug-ins
    // Save and restore the device state around a native plug-in's rendering. Base: nothing.
    virtual void BeforePluginEvent();
    virtual void AfterPluginEvent();

private:
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    bool m_InvertProjection = false;
    int32_t m_StereoEye = 0;
    uint32_t m_ActiveDisplay = 0;
};

// The installed device, or null before the player created one.
GfxDevice* GetGfxDevicePtr();
// Installs the device (null: none) and returns the previous one; the caller owns both.
GfxDevice* SetGfxDevice(GfxDevice* device);
