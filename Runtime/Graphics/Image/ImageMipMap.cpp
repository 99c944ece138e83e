#include "Runtime/Graphics/Image/ImageMipMap.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// floor(log2 v), -1 for 0.
int FloorLog2(int32_t v)
{
    int result = -1;
    for (uint32_t u = uint32_t(std::max(v, 0)); u != 0; u >>= 1)
        ++result;
    return result;
}

// target = average of target and other, per channel for half and float formats, per byte
// otherwise.
void AverageSlices(uint8_t* target, const uint8_t* other, size_t bytes, int32_t format)
{
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 1 < bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, target + i, 2);
            std::memcpy(&b, other + i, 2);
            const uint16_t h = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(target + i, &h, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 3 < bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, target + i, 4);
            std::memcpy(&b, other + i, 4);
            const float f = (a + b) * 0.5f;
            std::memcpy(target + i, &f, 4);
        }
    }
    else
    {
        for (size_t i = 0; i < bytes; ++i)
            target[i] = uint8_t((target[i] + other[i]) >> 1);
    }
}
}

void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    if (width == 0 || height == 0)
    {
        WarningStringMsg("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    const int levels = std::max({FloorLog2(width), FloorLog2(height), FloorLog2(depth)});
    if (levels < 1 || !IsValidImageFormat(format))
        return;

    const int64_t bpp = GetBytesPerPixel(format);
    uint8_t* temporary = nullptr;
    int32_t w = width, h = height, d = std::max(depth, 1);
    uint8_t* source = data;
    for (int level = 0; level < levels; ++level)
    {
        const int32_t w2 = std::max(1, w / 2), h2 = std::max(1, h / 2), d2 = std::max(1, d / 2);
        const int64_t sourceSlice = bpp * w * h, targetSlice = bpp * w2 * h2;
        uint8_t* target = source + sourceSlice * d;
        if (d < 2)
        {
            BlitImage(ImageView(w2, h2, int32_t(bpp * w2), format, target), ImageView(w, h, int32_t(bpp * w), format, source),
                kImageBlitBilinear);
        }
        else
        {
            if (temporary == nullptr)
                temporary = static_cast<uint8_t*>(KELVO_MALLOC(kMemTempAlloc, size_t(bpp * (1 + int64_t(w2) * h2))));
            for (int32_t j = 0; j < d2; ++j)
            {
                uint8_t* slice = target + targetSlice * j;
                const ImageView targetView(w2, h2, int32_t(bpp * w2), format, slice);
                const ImageView otherView(w2, h2, int32_t(bpp * w2), format, temporary);
                BlitImage(targetView, ImageView(w, h, int32_t(bpp * w), format, source + sourceSlice * (2 * j)), kImageBlitBilinear);
                BlitImage(otherView, ImageView(w, h, int32_t(bpp * w), format, source + sourceSlice * (2 * j + 1)), kImageBlitBilinear);
                AverageSlices(slice, temporary, size_t(targetSlice), format);
            }
        }
        source = target;
        w = w2;
        h = h2;
        d = d2;
    }
    KELVO_FREE(kMemTempAlloc, temporary);
}

int GetCompressedBlockSide(int32_t format)
{
    if (format >= 48 && format <= 59)
    {
        static const int kSides[6] = {4, 5, 6, 8, 10, 12};
        return kSides[(format - 48) % 6];
    }
    return 4;
}

int GetCompressedBlockBytes(int32_t format)
{
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatBC4: case kTexFormatETC_RGB: case kTexFormatEAC_R:
        case kTexFormatEAC_R_SNorm: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA_Punchthrough:
            return 8;
        default:
            return 16;
    }
}

bool CopyBlockRowsPadded(int32_t format, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
    int32_t dstWidth, int32_t dstHeight, bool clear)
{
    const int64_t n = GetCompressedBlockSide(format), blockBytes = GetCompressedBlockBytes(format);
    const int64_t rows = (height + n - 1) / n, dstRows = (dstHeight + n - 1) / n;
    const int64_t rowBytes = (width + n - 1) / n * blockBytes, dstRowBytes = (dstWidth + n - 1) / n * blockBytes;
    if (width < 0 || height < 0 || dstRowBytes < rowBytes || dstRows < rows)
        return false;
    for (int64_t r = 0; r < rows; ++r)
    {
        std::memcpy(dst + r * dstRowBytes, src + r * rowBytes, size_t(rowBytes));
        if (clear)
            std::memset(dst + r * dstRowBytes + rowBytes, 0, size_t(dstRowBytes - rowBytes));
    }
    if (clear)
        std::memset(dst + rows * dstRowBytes, 0, size_t((dstRows - rows) * dstRowBytes));
    return true;
}

void ConvertDXT1ToDXT5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t dstWidth)
{
    const int64_t blocks = (int64_t(width) + 3) / 4, rows = (int64_t(height) + 3) / 4;
    const int64_t dstRowBytes = (int64_t(dstWidth) + 3) / 4 * 16;
    for (int64_t r = 0; r < rows; ++r)
    {
        for (int64_t b = 0; b < blocks; ++b)
        {
            uint8_t* target = dst + r * dstRowBytes + b * 16;
            std::memset(target, 0xFF, 8);
            std::memcpy(target + 8, src + (r * blocks + b) * 8, 8);
        }
    }
}

void PadImageEdges(const ImageView& view, int32_t validWidth, int32_t validHeight)
{
    if (view.data == nullptr || validWidth < 1 || validHeight < 1)
        return;
    validWidth = std::min(validWidth, view.width);
    validHeight = std::min(validHeight, view.height);
    const int b = GetBytesPerPixel(view.format);
    if (validWidth < view.width)
    {
        for (int32_t y = 0; y < validHeight; ++y)
        {
            uint8_t* row = view.GetRow(y);
            for (int32_t x = validWidth; x < view.width; ++x)
                std::memcpy(row + x * b, row + (validWidth - 1) * b, size_t(b));
        }
    }
    const uint8_t* last = view.GetRow(validHeight - 1);
    for (int32_t y = validHeight; y < view.height; ++y)
        std::memcpy(view.GetRow(y), last, size_t(view.width) * b);
}
