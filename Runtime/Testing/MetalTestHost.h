#pragma once
// Test host for the Metal device: a simulated device with Metal (ScopedMetalProfile) and the
// shell's side of the Metal device (MetalShellServices), installed while it lives. It answers
// the system Metal device, the main display surface's two command queues, its colour and
// depth surfaces (made by AttachBackBuffer on the device, the colour one backed by a Metal
// layer whose drawables it hands out), and records the shell calls in the device's journal
// ("shell callbackPresent", "shell endFrameRendering", "shell startFrameRendering"); at
// callbackPresent it presents the frame's drawable on the device's current command buffer.
// The system version, physical memory, colour gamut and VR answer are settable.
//
//     KelvoTesting::MetalTestHost host;
//     std::unique_ptr<GfxDeviceMetal> device(CreateMetalGfxDevice());
//     host.AttachBackBuffer(*device, 200, 100);

#include <string>
#include "Platform/iOS/Metal/CAMetalLayer.h"
#include "Runtime/GfxDevice/metal/MetalShellServices.h"
#include "Runtime/Testing/ScopedMetalProfile.h"

class GfxDeviceMetal;

namespace KelvoTesting
{
class MetalTestHost final : public MetalShellServices
{
public:
    explicit MetalTestHost(const MTLHostProfile& profile = MTLHostProfile(), bool hasDevice = true);
    ~MetalTestHost() override;

    // Makes the main display's surfaces on the device (BGRA8 colour, depth with stencil).
    void AttachBackBuffer(GfxDeviceMetal& device, int32_t width, int32_t height);
    // Frees them (before the device goes).
    void DetachBackBuffer();

    void InitRendering() override;
    MTLDevice* GetMetalDevice() override;
    MTLRef<MTLCommandQueue> GetCommandQueue(bool secondQueue) override;
    RenderSurfaceHandle GetMainColorSurface() override { return m_Color; }
    RenderSurfaceHandle GetMainDepthSurface() override { return m_Depth; }
    MTLRef<MTLTexture> AcquireDrawableTexture(void* displaySurface) override;
    void CallbackPresent(const KelvoFrameStats& stats) override;
    void EndFrameRendering() override;
    void StartFrameRendering() override;
    std::string GetSystemVersion() override { return systemVersion; }
    uint64_t GetPhysicalMemoryMB() override { return physicalMemoryMB; }
    int32_t GetActiveColorGamut() override { return colorGamut; }
    bool IsVRPresenting() override { return vrPresenting; }

    std::string systemVersion = "16.0";
    uint64_t physicalMemoryMB = 3000;
    int32_t colorGamut = 0;
    bool vrPresenting = false;
    int initRenderingCalls = 0;
    int presents = 0;
    KelvoFrameStats lastStats{};
    CAMetalLayer layer;

private:
    ScopedMetalProfile m_Profile;
    MetalShellServices* m_Previous;
    MTLRef<MTLCommandQueue> m_Queues[2];
    GfxDeviceMetal* m_Device = nullptr;
    RenderSurfaceHandle m_Color = nullptr;
    RenderSurfaceHandle m_Depth = nullptr;
    MTLRef<CAMetalDrawable> m_Drawable; // acquired this frame
};
}
