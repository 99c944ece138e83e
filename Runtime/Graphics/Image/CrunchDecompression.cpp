#include "Runtime/Graphics/Image/CrunchDecompression.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Platform/TextureKit/CrunchKit.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The TextureFormat a kit code unpacks to; kTexFormatNone for codes this engine cannot use.
int32_t TextureFormatFromCrunchCode(uint32_t code)
{
    switch (code)
    {
        case kCrunchFormatDXT1: return kTexFormatDXT1;
        case kCrunchFormatDXT3: return kTexFormatDXT3;
        case kCrunchFormatDXT5: return kTexFormatDXT5;
        case kCrunchFormatETC1: return kTexFormatETC_RGB;
        case kCrunchFormatETC2A: return kTexFormatETC2_RGBA;
        default: return kTexFormatNone;
    }
}

// Ends the kit's context whatever path leaves the function.
struct UnpackScope
{
    CrunchUnpackContext* context;
    ~UnpackScope()
    {
        if (context != nullptr)
            CrunchUnpackEnd(context);
    }
};
}

uint8_t* DecompressCrunchedTexture(const uint8_t* data, uint32_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelId label, int32_t firstMip)
{
    UnpackScope scope{CrunchUnpackBegin(data, size)};
    CrunchTextureInfo info;
    std::memset(&info, 0, sizeof(info));
    info.structSize = sizeof(info);
    const int32_t unpackedFormat = scope.context != nullptr && CrunchGetTextureInfo(data, size, &info) ? TextureFormatFromCrunchCode(info.format) : kTexFormatNone;
    if (unpackedFormat == kTexFormatNone || faceCount < 1 || width < 1 || height < 1)
    {
        ErrorStringMsg("Failed getting crunch texture info.");
        return nullptr;
    }
    if (info.version != 1)
    {
        ErrorStringMsg("The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when "
                       "asset bundles contain crunch-compressed textures that were built with an older version of the engine.");
        return nullptr;
    }
    const uint32_t bytesPerBlock = GetCrunchBytesPerBlock(info.format);
    format = unpackedFormat;
    const int32_t start = std::max(0, std::min(mipCount - 1, firstMip));
    int32_t w = std::max(1, width >> start), h = std::max(1, height >> start);
    const uint64_t faceBytes = CalculateImageSizeWithMipChain(w, h, format);
    const uint64_t total = faceBytes * uint64_t(faceCount);
    if (total > UINT32_MAX)
    {
        ErrorStringMsg("Failed unpacking crunch mip level.");
        return nullptr;
    }
    size = uint32_t(total);
    uint8_t* buffer = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(label, size_t(total), 16));
    std::memset(buffer, 0, size_t(total));
    std::vector<void*> faces(static_cast<size_t>(faceCount), nullptr);
    uint64_t written = 0;
    for (int32_t level = std::max(firstMip, 0); level < mipCount; ++level)
    {
        for (int32_t i = 0; i < faceCount; ++i)
            faces[size_t(i)] = buffer + uint64_t(i) * faceBytes + written;
        const uint32_t pitch = uint32_t((w + 3) / 4) * bytesPerBlock;
        const uint64_t room = written <= faceBytes ? faceBytes - written : 0;
        if (!CrunchUnpackLevel(scope.context, faces.data(), uint32_t(faceCount), uint32_t(room), pitch, uint32_t(level)))
        {
            KELVO_FREE(label, buffer);
            ErrorStringMsg("Failed unpacking crunch mip level.");
            return nullptr;
        }
        written += ComputeTextureImageSize(w, h, format);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    CrunchUnpackContext* context = scope.context;
    scope.context = nullptr;
    if (!CrunchUnpackEnd(context))
    {
        KELVO_FREE(label, buffer);
        ErrorStringMsg("Failed crunch end.");
        return nullptr;
    }
    return buffer;
}

uint8_t* DecodeCrunchedTexture(const uint8_t* data, uint32_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelId label)
{
    return DecompressCrunchedTexture(data, size, format, mipCount, width, height, faceCount, label, 0);
}
