#include "Runtime/Testing/MetalTestHost.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace KelvoTesting
{
MetalTestHost::MetalTestHost(const MTLHostProfile& profile, bool hasDevice)
    : m_Profile(profile, hasDevice), m_Previous(SetMetalShellServices(this))
{
    layer.device = MTLCreateSystemDefaultDevice();
}

MetalTestHost::~MetalTestHost()
{
    DetachBackBuffer();
    SetMetalShellServices(m_Previous);
}

void MetalTestHost::AttachBackBuffer(GfxDeviceMetal& device, int32_t width, int32_t height)
{
    DetachBackBuffer();
    m_Device = &device;
    layer.drawableWidth = static_cast<uint64_t>(width);
    layer.drawableHeight = static_cast<uint64_t>(height);
    m_Color = device.CreateRenderColorSurface(0, width, height, 1, 1, 2, 0, 0);
    m_Depth = device.CreateRenderDepthSurface(0, width, height, 1, 1, 2, 2, 0);
    m_Color->backBuffer = m_Depth->backBuffer = 1;
    static_cast<RenderSurfaceMetal*>(m_Color)->displaySurface = &layer;
    device.BeginNextFrame(m_Color, m_Depth);
}

void MetalTestHost::DetachBackBuffer()
{
    if (m_Device == nullptr)
        return;
    for (RenderSurfaceHandle* surface : {&m_Color, &m_Depth})
    {
        m_Device->DestroyRenderSurfacePlatform(*surface);
        m_Device->DeallocRenderSurfaceObject(*surface);
        *surface = nullptr;
    }
    m_Device = nullptr;
}

void MetalTestHost::InitRendering()
{
    ++initRenderingCalls;
}

MTLDevice* MetalTestHost::GetMetalDevice()
{
    return MTLCreateSystemDefaultDevice();
}

MTLRef<MTLCommandQueue> MetalTestHost::GetCommandQueue(bool secondQueue)
{
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    if (device == nullptr)
        return nullptr;
    MTLRef<MTLCommandQueue>& queue = m_Queues[secondQueue ? 1 : 0];
    if (queue == nullptr)
    {
        queue = device->newCommandQueue();
        queue->label = secondQueue ? "VR queue" : "main queue";
    }
    return queue;
}

MTLRef<MTLTexture> MetalTestHost::AcquireDrawableTexture(void* displaySurface)
{
    if (displaySurface != &layer)
        return nullptr;
    m_Drawable = layer.nextDrawable();
    return m_Drawable != nullptr ? m_Drawable->texture() : nullptr;
}

void MetalTestHost::CallbackPresent(const KelvoFrameStats& stats)
{
    ++presents;
    lastStats = stats;
    if (MTLDevice* device = MTLCreateSystemDefaultDevice())
        device->Record("shell callbackPresent");
    if (MTLCommandBuffer* buffer = KelvoCurrentMTLCommandBuffer(); buffer != nullptr && m_Drawable != nullptr)
        MTLPresentDrawable(*buffer, *m_Drawable);
    m_Drawable.reset();
}

void MetalTestHost::EndFrameRendering()
{
    if (MTLDevice* device = MTLCreateSystemDefaultDevice())
        device->Record("shell endFrameRendering");
}

void MetalTestHost::StartFrameRendering()
{
    if (MTLDevice* device = MTLCreateSystemDefaultDevice())
        device->Record("shell startFrameRendering");
}
}
