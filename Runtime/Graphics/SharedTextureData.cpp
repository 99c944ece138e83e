// SharedTextureData: construction and unpacking of crunched data.
#include "Runtime/Graphics/SharedTextureData.h"
#include <algorithm>
#include <limits>
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace SharedTextureDataImpl
{
bool IsCrunchedFormat(int32_t format)
{
    return GetCrunchedBaseFormat(format) != format;
}

bool RefuseDecrunch()
{
    ErrorStringMsg("Decrunching failed.");
    return false;
}
}

SharedTextureData::SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format,
    uint64_t imageSize, int32_t imageCount, int32_t mipCount, bool fill, bool allocate)
    : ThreadSharedObject<SharedTextureData>(label), m_Data(label), m_Width(width), m_Height(height), m_Format(format),
      m_ImageSize(imageSize), m_ImageCount(imageCount), m_MipCount(mipCount)
{
    if (!allocate)
        return;
    const size_t slack = IsCompressedTextureFormat(format) ? 0 : size_t(std::max(GetBytesPerPixel(format), 0));
    const size_t bytes = size_t(imageSize) * size_t(std::max(imageCount, 0)) + slack;
    if (fill)
        m_Data.resize_initialized(bytes, uint8_t(0xCD));
    else
        m_Data.resize_uninitialized(bytes);
}

bool SharedTextureData::Decrunch(SharedTextureData& destination, const SharedTextureData& source)
{
    using namespace SharedTextureDataImpl;
    // The unpacker takes a 32-bit stream size; a larger array cannot be a stream it wrote.
    if (source.m_Data.empty() || !IsCrunchedFormat(source.m_Format) || source.m_ImageCount <= 0
        || source.m_Data.size() > std::numeric_limits<uint32_t>::max())
        return RefuseDecrunch();
    uint32_t size = uint32_t(source.m_Data.size());
    int32_t format = source.m_Format;
    uint8_t* unpacked = DecodeCrunchedTexture(source.m_Data.data(), size, format, source.m_MipCount, source.m_Width,
        source.m_Height, source.m_ImageCount, destination.GetMemoryLabel());
    if (unpacked == nullptr)
        return RefuseDecrunch();
    destination.m_Data.assign(unpacked, unpacked + size);
    KELVO_FREE(destination.GetMemoryLabel(), unpacked);
    destination.m_Width = source.m_Width;
    destination.m_Height = source.m_Height;
    destination.m_Format = format;
    destination.m_ImageSize = size / uint32_t(source.m_ImageCount);
    destination.m_ImageCount = source.m_ImageCount;
    destination.m_MipCount = source.m_MipCount;
    destination.m_Dimension = source.m_Dimension;
    return true;
}

const uint8_t* SharedTextureData::GetMipData(int32_t image, int32_t mip) const
{
    if (m_Data.empty() || image < 0 || image >= m_ImageCount || mip < 0 || mip >= std::max(m_MipCount, 1))
        return nullptr;
    const uint64_t offset = m_ImageSize * uint64_t(image) + CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
    return offset < m_Data.size() ? m_Data.data() + offset : nullptr;
}

int32_t SharedTextureData::BestMatchingMip(int32_t width, int32_t height, int32_t mipCount, int32_t wantWidth,
    int32_t wantHeight)
{
    // The level whose larger shift towards the wanted size is smallest: the first level not
    // larger than the wanted size on both sides.
    int32_t mip = 0;
    while (mip + 1 < mipCount && (std::max(width >> mip, 1) > wantWidth || std::max(height >> mip, 1) > wantHeight))
        ++mip;
    return mip;
}

bool SharedTextureData::ExtractImage(const SharedTextureData& source, const ImageView& destination, int32_t blitMode,
    bool matchMip, int32_t image)
{
    if (!destination.IsValid() || source.m_Data.empty() || image < 0 || image >= source.m_ImageCount)
        return false;
    if (SharedTextureDataImpl::IsCrunchedFormat(source.m_Format))
    {
        SharedTextureData unpacked(kMemTempAlloc, 0, 0, source.m_Format, 0, 1, 1, false, false);
        return Decrunch(unpacked, source) && ExtractImage(unpacked, destination, blitMode, matchMip, image);
    }
    const int32_t mip = matchMip
        ? BestMatchingMip(source.m_Width, source.m_Height, source.m_MipCount, destination.width, destination.height)
        : 0;
    const int32_t width = std::max(source.m_Width >> mip, 1), height = std::max(source.m_Height >> mip, 1);
    const uint8_t* pixels = source.GetMipData(image, mip);
    if (pixels == nullptr)
        return false;
    ImageBuffer decoded(kMemTempAlloc);
    ImageView view;
    if (IsCompressedTextureFormat(source.m_Format))
    {
        decoded.Create(width, height, 0, kTexFormatRGBA32);
        const size_t available = source.m_Data.size() - size_t(pixels - source.m_Data.data());
        if (!DecodeCompressedImage(source.m_Format, kTexFormatRGBA32, width, height, pixels, available, width, height,
                decoded.data))
            return false;
        view = decoded;
    }
    else
        view = ImageView(width, height, GetRowBytesFromWidthAndFormat(width, source.m_Format), source.m_Format,
            const_cast<uint8_t*>(pixels));
    if (!view.IsValid())
        return false;
    BlitImage(destination, view, blitMode);
    if (blitMode == 0 && (width < destination.width || height < destination.height))
        PadImageEdges(destination, std::min(width, destination.width), std::min(height, destination.height));
    return true;
}
