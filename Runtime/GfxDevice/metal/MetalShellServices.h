#pragma once
// MetalShellServices: what the Metal device asks of the application shell: rendering
// initialised on the main display, the system Metal device, the main display surface's
// command queues and its colour and depth render surfaces, the drawable texture of a display
// surface, presenting (callbackPresent:, endFrameRendering, startFrameRendering), the system
// version, the physical memory, the player's colour gamut and whether VR presents. The shell
// installs its implementation before it creates the device (the Metal test host of
// Runtime/Testing is another); until then the installed object is the "none" form: no
// device, no queues, no surfaces, and presenting does nothing.
//
// Called on the thread that owns the device.

#include <cstdint>
#include <string>
#include "Platform/iOS/Metal/MTLTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/KelvoFrameStats.h"

class MTLDevice;
class MTLCommandQueue;
class MTLTexture;

class MetalShellServices
{
public:
    virtual ~MetalShellServices() = default;

    // initRendering of the main display.
    virtual void InitRendering() {}
    // The system Metal device the shell holds, or null.
    virtual MTLDevice* GetMetalDevice() { return nullptr; }
    // The main display surface's command queue; the second one serves VR presentation.
    virtual MTLRef<MTLCommandQueue> GetCommandQueue(bool secondQueue) { return nullptr; }
    // The main display surface's colour and depth render surfaces (device records).
    virtual RenderSurfaceHandle GetMainColorSurface() { return nullptr; }
    virtual RenderSurfaceHandle GetMainDepthSurface() { return nullptr; }
    // The texture of the display surface's drawable of this frame, or null.
    virtual MTLRef<MTLTexture> AcquireDrawableTexture(void* displaySurface) { return nullptr; }
    virtual void CallbackPresent(const KelvoFrameStats& stats) {}
    virtual void EndFrameRendering() {}
    virtual void StartFrameRendering() {}
    // The system version text ("16.0", "10.3.1").
    virtual std::string GetSystemVersion() { return "0.0"; }
    virtual uint64_t GetPhysicalMemoryMB() { return 0; }
    // The player's active colour gamut (the first supported entry), 0 sRGB.
    virtual int32_t GetActiveColorGamut() { return 0; }
    // Whether a VR device is active and renders (selects the second queue).
    virtual bool IsVRPresenting() { return false; }
};

// The installed services, or the "none" form.
MetalShellServices& GetMetalShellServices();
// Installs services (null: the "none" form again); returns what was installed before.
MetalShellServices* SetMetalShellServices(MetalShellServices* services);
