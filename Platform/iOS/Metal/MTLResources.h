#pragma once
// Buffers and textures of the recording stand-in, in CPU memory. A texture keeps every level
// and slice of its bytes in one block (levels of slice 0 first, tightly packed, at least one
// byte per texel row of a compressed format's blocks); a view made with another pixel format
// shares the same block, so writes through one are seen through the other.
//
// Bytes are written by the engine's thread and by the GPU thread (blit work); the two meet
// only across a commit and a wait, which order them.

#include <memory>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLDevice;

class MTLBuffer
{
public:
    MTLBuffer(MTLDevice& device, uint64_t length) : m_Device(device), m_Bytes(length) {}
    void* contents() { return m_Bytes.data(); }
    uint64_t length() const { return m_Bytes.size(); }
    std::string label;

private:
    MTLDevice& m_Device;
    std::vector<uint8_t> m_Bytes;
};

class MTLTexture : public std::enable_shared_from_this<MTLTexture>
{
public:
    MTLTexture(MTLDevice& device, const MTLTextureDescriptor& descriptor);

    MTLTextureType textureType() const { return m_Descriptor.textureType; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    uint64_t width() const { return m_Descriptor.width; }
    uint64_t height() const { return m_Descriptor.height; }
    uint64_t depth() const { return m_Descriptor.depth; }
    uint64_t mipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
    uint64_t sampleCount() const { return m_Descriptor.sampleCount; }
    uint64_t arrayLength() const { return m_Descriptor.arrayLength; }
    MTLStorageMode storageMode() const { return m_Descriptor.storageMode; }
    uint64_t usage() const { return m_Descriptor.usage; }
    std::string label;
    // A drawable of a framebuffer-only layer: only rendered to, never read (set by the layer).
    bool framebufferOnly = false;

    // Copies rows of the region of a level and slice in or out; bytesPerRow is the caller's
    // row pitch. A region outside the level is refused (false).
    bool replaceRegion(const MTLRegion& region, uint64_t level, uint64_t slice, const void* bytes,
        uint64_t bytesPerRow);
    bool getBytes(void* bytes, uint64_t bytesPerRow, const MTLRegion& region, uint64_t level, uint64_t slice) const;
    // A texture of another pixel format over the same bytes (same texel size only).
    MTLRef<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format);
    // A texture of one level range and slice range. The stand-in lays levels out in one block,
    // so the view holds a copy of the range taken now; null for ranges outside the texture or a
    // device without texture views.
    MTLRef<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, uint64_t level,
        uint64_t levelCount, uint64_t slice, uint64_t sliceCount);

    // Bytes per texel of the formats the stand-in lays out (4 for the rest).
    static uint64_t BytesPerTexel(MTLPixelFormat format);
    uint64_t LevelWidth(uint64_t level) const;
    uint64_t LevelHeight(uint64_t level) const;
    // The offset of a level and slice in the block; ~0 when outside the texture.
    uint64_t Offset(uint64_t level, uint64_t slice) const;
    std::vector<uint8_t>& Bytes() { return *m_Bytes; }

private:
    MTLTexture(const MTLTexture& source, MTLPixelFormat format);
    // Slices of every level: array length x faces x depth.
    uint64_t Slices() const;
    // The region lies inside the level and slice, and a row of it fits the row pitch.
    bool RegionFits(const MTLRegion& region, uint64_t level, uint64_t slice, uint64_t bytesPerRow) const;

    MTLDevice& m_Device;
    MTLTextureDescriptor m_Descriptor;
    MTLPixelFormat m_PixelFormat;
    std::shared_ptr<std::vector<uint8_t>> m_Bytes; // shared with views
};
