#pragma once
// The Metal layer of the recording stand-in: it hands out drawables, each a texture of the
// layer's pixel format and drawable size, from a ring of three (a drawable comes back once
// the layer has handed out the other two). No drawable while the layer has no device or an
// empty size. Presenting is recorded on the command buffer that presents it.
//
// The thread that renders.

#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLDevice;
class MTLTexture;
class MTLCommandBuffer;

class CAMetalDrawable
{
public:
    CAMetalDrawable(MTLRef<MTLTexture> texture, std::string name) : m_Texture(std::move(texture)), m_Name(std::move(name)) {}
    const MTLRef<MTLTexture>& texture() const { return m_Texture; }
    const std::string& journalName() const { return m_Name; }

private:
    MTLRef<MTLTexture> m_Texture;
    std::string m_Name;
};

class CAMetalLayer
{
public:
    static constexpr int kDrawableCount = 3;

    MTLDevice* device = nullptr;
    MTLPixelFormat pixelFormat = MTLPixelFormatBGRA8Unorm;
    uint64_t drawableWidth = 0, drawableHeight = 0;
    bool framebufferOnly = true;

    // The next drawable of the ring, or null without a device or size; recorded as
    // "layer nextDrawable <name>" on the device.
    MTLRef<CAMetalDrawable> nextDrawable();
    // How many drawables were handed out.
    int drawablesHandedOut() const { return m_HandedOut; }

private:
    std::vector<MTLRef<CAMetalDrawable>> m_Ring;
    uint64_t m_RingWidth = 0, m_RingHeight = 0;
    MTLPixelFormat m_RingFormat = MTLPixelFormatInvalid;
    int m_HandedOut = 0;
};

// Records presenting the drawable with the command buffer.
void MTLPresentDrawable(MTLCommandBuffer& buffer, const CAMetalDrawable& drawable);
