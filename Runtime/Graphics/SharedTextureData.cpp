// SharedTextureData: construction and unpacking of crunched data.
#include "Runtime/Graphics/SharedTextureData.h"
#include <algorithm>
#include <limits>
#include "Runtime/Graphics/Image/CrunchDecompression.h"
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
