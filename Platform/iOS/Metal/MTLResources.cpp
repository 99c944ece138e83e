#include "Platform/iOS/Metal/MTLResources.h"
#include <algorithm>
#include <cstring>
#include "Platform/iOS/Metal/MTLDevice.h"

MTLTexture::MTLTexture(MTLDevice& device, const MTLTextureDescriptor& descriptor)
    : m_Device(device), m_Descriptor(descriptor), m_PixelFormat(descriptor.pixelFormat)
{
    m_Descriptor.width = std::max<uint64_t>(1, m_Descriptor.width);
    m_Descriptor.height = std::max<uint64_t>(1, m_Descriptor.height);
    m_Descriptor.depth = std::max<uint64_t>(1, m_Descriptor.depth);
    m_Descriptor.mipmapLevelCount = std::max<uint64_t>(1, m_Descriptor.mipmapLevelCount);
    m_Descriptor.arrayLength = std::max<uint64_t>(1, m_Descriptor.arrayLength);
    // Memoryless textures keep no bytes.
    const uint64_t size = m_Descriptor.storageMode == MTLStorageModeMemoryless ? 0 : Offset(0, Slices());
    m_Bytes = std::make_shared<std::vector<uint8_t>>(size);
}

MTLTexture::MTLTexture(const MTLTexture& source, MTLPixelFormat format)
    : std::enable_shared_from_this<MTLTexture>(), m_Device(source.m_Device), m_Descriptor(source.m_Descriptor),
      m_PixelFormat(format), m_Bytes(source.m_Bytes)
{
    m_Descriptor.pixelFormat = format;
}

uint64_t MTLTexture::Slices() const
{
    const uint64_t faces = m_Descriptor.textureType == MTLTextureTypeCube || m_Descriptor.textureType == MTLTextureTypeCubeArray ? 6 : 1;
    return m_Descriptor.arrayLength * faces * m_Descriptor.depth;
}

uint64_t MTLTexture::BytesPerTexel(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatA8Unorm: case MTLPixelFormatR8Unorm: case MTLPixelFormatR8Unorm_sRGB: case MTLPixelFormatStencil8:
            return 1;
        case MTLPixelFormatR16Unorm: case MTLPixelFormatR16Float: case MTLPixelFormatRG8Unorm: case MTLPixelFormatRG8Unorm_sRGB:
        case MTLPixelFormatB5G6R5Unorm: case MTLPixelFormatA1BGR5Unorm: case MTLPixelFormatABGR4Unorm:
            return 2;
        case MTLPixelFormatRG32Uint: case MTLPixelFormatRG32Float: case MTLPixelFormatRGBA16Unorm:
        case MTLPixelFormatRGBA16Uint: case MTLPixelFormatRGBA16Float: case MTLPixelFormatDepth32Float_Stencil8:
        case MTLPixelFormatBGRA10_XR: case MTLPixelFormatBGRA10_XR_sRGB:
            return 8;
        case MTLPixelFormatRGBA32Uint: case MTLPixelFormatRGBA32Float:
            return 16;
        default: return 4;
    }
}

uint64_t MTLTexture::LevelWidth(uint64_t level) const
{
    return std::max<uint64_t>(1, m_Descriptor.width >> std::min<uint64_t>(level, 63));
}

uint64_t MTLTexture::LevelHeight(uint64_t level) const
{
    return std::max<uint64_t>(1, m_Descriptor.height >> std::min<uint64_t>(level, 63));
}

uint64_t MTLTexture::Offset(uint64_t level, uint64_t slice) const
{
    if (level > m_Descriptor.mipmapLevelCount || slice > Slices())
        return ~uint64_t(0);
    uint64_t sliceSize = 0;
    for (uint64_t l = 0; l < m_Descriptor.mipmapLevelCount; ++l)
        sliceSize += LevelWidth(l) * LevelHeight(l) * BytesPerTexel(m_Descriptor.pixelFormat);
    uint64_t offset = slice * sliceSize;
    for (uint64_t l = 0; l < level; ++l)
        offset += LevelWidth(l) * LevelHeight(l) * BytesPerTexel(m_Descriptor.pixelFormat);
    return offset;
}

bool MTLTexture::RegionFits(const MTLRegion& region, uint64_t level, uint64_t slice, uint64_t bytesPerRow) const
{
    return level < m_Descriptor.mipmapLevelCount && slice < Slices() && region.origin.x <= LevelWidth(level)
        && region.size.width <= LevelWidth(level) - region.origin.x && region.origin.y <= LevelHeight(level)
        && region.size.height <= LevelHeight(level) - region.origin.y && !m_Bytes->empty()
        && bytesPerRow >= region.size.width * BytesPerTexel(m_PixelFormat);
}

bool MTLTexture::replaceRegion(const MTLRegion& region, uint64_t level, uint64_t slice, const void* bytes,
    uint64_t bytesPerRow)
{
    const uint64_t texel = BytesPerTexel(m_PixelFormat);
    // A volume keeps its depth layers as slices: the region's z picks one.
    slice += textureType() == MTLTextureType3D ? region.origin.z : 0;
    if (!RegionFits(region, level, slice, bytesPerRow))
        return false;
    const uint64_t base = Offset(level, slice);
    for (uint64_t row = 0; row < region.size.height; ++row)
        std::memcpy(m_Bytes->data() + base + ((region.origin.y + row) * LevelWidth(level) + region.origin.x) * texel,
            static_cast<const uint8_t*>(bytes) + row * bytesPerRow, region.size.width * texel);
    return true;
}

bool MTLTexture::getBytes(void* bytes, uint64_t bytesPerRow, const MTLRegion& region, uint64_t level,
    uint64_t slice) const
{
    const uint64_t texel = BytesPerTexel(m_PixelFormat);
    // A volume keeps its depth layers as slices: the region's z picks one.
    slice += textureType() == MTLTextureType3D ? region.origin.z : 0;
    if (!RegionFits(region, level, slice, bytesPerRow))
        return false;
    const uint64_t base = Offset(level, slice);
    for (uint64_t row = 0; row < region.size.height; ++row)
        std::memcpy(static_cast<uint8_t*>(bytes) + row * bytesPerRow,
            m_Bytes->data() + base + ((region.origin.y + row) * LevelWidth(level) + region.origin.x) * texel,
            region.size.width * texel);
    return true;
}

MTLRef<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type,
    uint64_t level, uint64_t levelCount, uint64_t slice, uint64_t sliceCount)
{
    if (!m_Device.profile().textureViews || BytesPerTexel(format) != BytesPerTexel(m_PixelFormat) || levelCount == 0
        || sliceCount == 0 || level + levelCount > mipmapLevelCount() || slice + sliceCount > Slices())
        return nullptr;
    MTLTextureDescriptor descriptor = m_Descriptor;
    descriptor.textureType = type;
    descriptor.pixelFormat = format;
    descriptor.width = LevelWidth(level);
    descriptor.height = LevelHeight(level);
    descriptor.depth = 1;
    descriptor.mipmapLevelCount = levelCount;
    descriptor.arrayLength = sliceCount;
    MTLRef<MTLTexture> view(new MTLTexture(m_Device, descriptor));
    for (uint64_t s = 0; s < std::min(sliceCount, view->Slices()); ++s)
        for (uint64_t l = 0; l < levelCount; ++l)
        {
            const uint64_t from = Offset(level + l, slice + s), to = view->Offset(l, s);
            const uint64_t size = view->LevelWidth(l) * view->LevelHeight(l) * BytesPerTexel(format);
            if (from + size <= m_Bytes->size() && to + size <= view->m_Bytes->size())
                std::memcpy(view->m_Bytes->data() + to, m_Bytes->data() + from, size);
        }
    return view;
}

MTLRef<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format)
{
    if (BytesPerTexel(format) != BytesPerTexel(m_PixelFormat))
        return nullptr;
    return MTLRef<MTLTexture>(new MTLTexture(*this, format));
}
