#include "Platform/iOS/Metal/CAMetalLayer.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"

MTLRef<CAMetalDrawable> CAMetalLayer::nextDrawable()
{
    if (device == nullptr || drawableWidth == 0 || drawableHeight == 0)
        return nullptr;
    // A new size or format replaces the ring.
    if (m_RingWidth != drawableWidth || m_RingHeight != drawableHeight || m_RingFormat != pixelFormat)
    {
        m_Ring.clear();
        m_RingWidth = drawableWidth;
        m_RingHeight = drawableHeight;
        m_RingFormat = pixelFormat;
    }
    const size_t slot = static_cast<size_t>(m_HandedOut % kDrawableCount);
    if (slot >= m_Ring.size())
    {
        MTLTextureDescriptor descriptor;
        descriptor.pixelFormat = pixelFormat;
        descriptor.width = drawableWidth;
        descriptor.height = drawableHeight;
        MTLRef<MTLTexture> texture = device->newTextureWithDescriptor(descriptor);
        texture->label = "drawable" + std::to_string(slot);
        m_Ring.push_back(std::make_shared<CAMetalDrawable>(texture, texture->label));
    }
    m_Ring[slot]->texture()->framebufferOnly = framebufferOnly;
    ++m_HandedOut;
    device->Record("layer nextDrawable " + m_Ring[slot]->journalName());
    return m_Ring[slot];
}

void MTLPresentDrawable(MTLCommandBuffer& buffer, const CAMetalDrawable& drawable)
{
    buffer.presentDrawable(drawable.journalName());
}
