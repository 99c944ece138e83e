#pragma once
// The Metal device tests' scope: the Metal test host, a device made by CreateMetalGfxDevice
// with a back buffer of the given size, and the capability record put back afterwards. The
// device goes first, after the GPU finished everything committed.

#include <cstdlib>
#include <memory>
#include <string>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/Testing/MetalTestHost.h"

namespace MetalTests
{
// What creating a device of the default profile prints first.
constexpr const char kInitLine[] = "Initializing Metal device caps: Apple A10 GPU\n";

// Sets or clears an environment variable for the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old, m_HadOld = true;
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { m_HadOld ? setenv(m_Name, m_Old.c_str(), 1) : unsetenv(m_Name); }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadOld = false;
};

// Makes the back buffer the device's render target again (before a test's surfaces go).
inline void BindBackBuffer(GfxDeviceMetal& device)
{
    RenderTargetSetup back{};
    back.colors[0] = device.GetBackBufferColorSurface();
    back.depth = device.GetBackBufferDepthSurface();
    back.colorCount = 1;
    back.cubeFace = -1;
    device.SetRenderTargets(back);
}

class MetalDeviceScope
{
public:
    explicit MetalDeviceScope(const MTLHostProfile& profile = MTLHostProfile(), int32_t width = 200, int32_t height = 100)
        : host(profile), m_SavedCaps(*GetGraphicsCaps())
    {
        device.reset(CreateMetalGfxDevice());
        if (device != nullptr)
            host.AttachBackBuffer(*device, width, height);
        if (MTLDevice* metal = MTLCreateSystemDefaultDevice())
            metal->ClearJournal();
    }
    ~MetalDeviceScope()
    {
        MTLHostGPU::Release();
        host.DetachBackBuffer();
        device.reset();
        MTLHostGPU::WaitIdle();
        *GetGraphicsCaps() = m_SavedCaps;
    }
    MTLDevice& Metal() { return *MTLCreateSystemDefaultDevice(); }

    KelvoTesting::MetalTestHost host;
    std::unique_ptr<GfxDeviceMetal> device;

private:
    GraphicsCaps m_SavedCaps;
};
}
