#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

// Debian ships the shared library, whose entry points are C symbols only when this is set.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

namespace
{
const char* GetSoftwareDecodingFamily(int32_t format)
{
    switch (format)
    {
        case 10: case 11: case 12: return "DXT";
        case 30: case 31: case 32: case 33: return "PVRTC";
        case 34: case 64: return "ETC";
        case 41: case 42: case 43: case 44: return "EAC";
        case 45: case 46: case 47: case 65: return "ETC2";
        case 24: case 25: return "BC6H/BC7";
        case 26: case 27: return "BC4/BC5";
        case 28: case 29: return "Crunch";
        default: return format >= 48 && format <= 59 ? "ASTC" : nullptr;
    }
}

bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

bool IsASTCFormat(int32_t format)
{
    return format >= 48 && format <= 59;
}

int ASTCBlockSide(int32_t format)
{
    static const int kSides[6] = {4, 5, 6, 8, 10, 12};
    return kSides[(format - 48) % 6];
}

typedef void (*ETCRoutine)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);

// The ETC/EAC routine writing dstFormat, or null when the source has none for it.
ETCRoutine ChooseETCRoutine(int32_t srcFormat, int32_t dstFormat)
{
    switch (srcFormat)
    {
        case kTexFormatETC_RGB:
        case kTexFormatETC2_RGB:
            return dstFormat == kTexFormatRGB565 ? DecodeETCRGBToRGB565 : dstFormat == kTexFormatRGBA32 ? DecodeETCRGBToRGBA32 : nullptr;
        case kTexFormatETC2_RGBA_Punchthrough:
            return dstFormat == kTexFormatRGBA4444 ? DecodeETC2PunchthroughToRGBA4444
                : dstFormat == kTexFormatRGBA32    ? DecodeETC2PunchthroughToRGBA32 : nullptr;
        case kTexFormatETC2_RGBA:
            return dstFormat == kTexFormatRGBA4444 ? DecodeETC2RGBAToRGBA4444 : dstFormat == kTexFormatRGBA32 ? DecodeETC2RGBAToRGBA32 : nullptr;
        case kTexFormatEAC_R:
            return dstFormat == kTexFormatR8 ? DecodeEACRToR8 : DecodeEACRToRGBA32;
        case kTexFormatEAC_RG:
            return dstFormat == kTexFormatRG16 ? DecodeEACRGToRG16 : DecodeEACRGToRGBA32;
        default:
            return nullptr;
    }
}

// ---- ASTC through astc-encoder: decode-only contexts, pooled per block size
struct ASTCContextPool
{
    std::mutex mutex;
    std::vector<astcenc_context*> free[6];
};

ASTCContextPool& GetASTCContextPool()
{
    static ASTCContextPool pool; // lives to process exit; contexts are reused, never freed
    return pool;
}

void ReportASTCError(int line)
{
    PrintfConsole("ASTCenc: Internal error: File=%s Line=%d\n", __FILE__, line);
}

astcenc_context* AcquireASTCContext(int slot, int side)
{
    // Contexts are made under the mutex too: the library allocates its tables then.
    ASTCContextPool& pool = GetASTCContextPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.free[slot].empty())
    {
        astcenc_context* context = pool.free[slot].back();
        pool.free[slot].pop_back();
        return context;
    }
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(side), unsigned(side), 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config)
        != ASTCENC_SUCCESS)
        return nullptr;
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return nullptr;
    return context;
}

void ReleaseASTCContext(int slot, astcenc_context* context)
{
    ASTCContextPool& pool = GetASTCContextPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.free[slot].push_back(context);
}

bool DecodeASTC(int32_t format, const uint8_t* src, size_t srcSize, int32_t width, int32_t height, uint8_t* dst, int32_t dstWidth,
    int32_t dstHeight)
{
    const int slot = (format - 48) % 6, side = ASTCBlockSide(format);
    astcenc_context* context = AcquireASTCContext(slot, side);
    if (context == nullptr)
    {
        ReportASTCError(__LINE__);
        return false;
    }
    // Straight into the destination when its rows are the image's; otherwise through a
    // cleared temporary image.
    const bool direct = dstWidth == width && dstHeight >= height;
    uint8_t* pixels = direct ? dst : static_cast<uint8_t*>(KELVO_CALLOC(kMemTempAlloc, size_t(width) * height, 4));
    void* slices[1] = {pixels};
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error error = astcenc_decompress_image(context, src, srcSize, &image, &identity, 0);
    ReleaseASTCContext(slot, context);
    if (error != ASTCENC_SUCCESS)
    {
        if (!direct)
            KELVO_FREE(kMemTempAlloc, pixels);
        ReportASTCError(__LINE__);
        return false;
    }
    if (!direct)
    {
        const int32_t rows = std::min(dstHeight, height), columns = std::min(dstWidth, width);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(dst + int64_t(y) * dstWidth * 4, pixels + int64_t(y) * width * 4, size_t(columns) * 4);
        KELVO_FREE(kMemTempAlloc, pixels);
    }
    return true;
}

// ---- PVRTC
struct PVRTCColor
{
    int r, g, b, a; // r, g, b 5 bits; a 4 bits
};

int Widen4To5(uint32_t v) { return int(v << 1 | v >> 3); }
int Widen3To5(uint32_t v) { return int(v << 2 | v >> 1); }

// Colour A (low half) or B (high half) of a block's colour word.
PVRTCColor UnpackPVRTCColor(uint32_t colorWord, bool colorB)
{
    const uint32_t c = colorB ? colorWord >> 16 : colorWord & 0xFFFF;
    if (c & 0x8000)
    {
        const uint32_t blue = colorB ? c & 31 : Widen4To5((c >> 1) & 15);
        return {int((c >> 10) & 31), int((c >> 5) & 31), int(blue), 15};
    }
    const int alpha = int((c >> 12) & 7) << 1;
    const int blue = colorB ? Widen4To5(c & 15) : Widen3To5((c >> 1) & 7);
    return {Widen4To5((c >> 8) & 15), Widen4To5((c >> 4) & 15), blue, alpha};
}

uint32_t TwiddleBlockIndex(uint32_t bx, uint32_t by, uint32_t gridX, uint32_t gridY)
{
    const uint32_t smaller = std::min(gridX, gridY);
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, shift += 2)
    {
        if (by & bit)
            index |= 1u << shift;
        if (bx & bit)
            index |= 2u << shift;
    }
    uint32_t smallerBits = 0;
    while ((1u << smallerBits) < smaller)
        ++smallerBits;
    return index | ((gridX > gridY ? bx : by) >> smallerBits) << shift;
}

uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}

void DecodePVRTC(const uint8_t* src, int32_t width, int32_t height, bool twoBitsPerPixel, uint8_t* dst, int32_t dstWidth,
    int32_t dstHeight)
{
    const int blockW = twoBitsPerPixel ? 8 : 4, blockH = 4;
    const int32_t gridX = std::max(width / blockW, 2), gridY = std::max(height / blockH, 2);
    // The decoded area covers the whole block grid (at least two blocks each way).
    const int32_t fullW = gridX * blockW, fullH = gridY * blockH;
    auto block = [&](int32_t bx, int32_t by) { return src + size_t(TwiddleBlockIndex(uint32_t(bx), uint32_t(by), uint32_t(gridX), uint32_t(gridY))) * 8; };

    // Modulation weights (eighths) of every pixel, the punch-through marks and, for the
    // texels 2 bpp leaves out, which neighbours fill them in.
    constexpr int8_t kFillFromAll = 1, kFillHorizontal = 2, kFillVertical = 3;
    static const int kWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};
    std::vector<int8_t> weights(size_t(fullW) * fullH), punch(size_t(fullW) * fullH, 0);
    std::vector<int8_t> interpolated(size_t(fullW) * fullH, 0);
    for (int32_t by = 0; by < gridY; ++by)
        for (int32_t bx = 0; bx < gridX; ++bx)
        {
            const uint8_t* b = block(bx, by);
            uint32_t modulation = ReadLE32(b);
            const uint32_t mode = ReadLE32(b + 4) & 1;
            // 2 bpp with the mode flag stores every other texel. Bit 0 set: the missing ones
            // come from their horizontal (bit 20 clear) or vertical neighbours only, and the
            // two flag texels take bit 1 and bit 21 in place of bits 0 and 20.
            int8_t fill = kFillFromAll;
            if (twoBitsPerPixel && mode != 0)
            {
                if (modulation & 1u)
                {
                    fill = (modulation & (1u << 20)) ? kFillVertical : kFillHorizontal;
                    modulation = (modulation & (1u << 21)) ? modulation | (1u << 20) : modulation & ~(1u << 20);
                }
                modulation = (modulation & 2u) ? modulation | 1u : modulation & ~1u;
            }
            int next = 0;
            for (int py = 0; py < blockH; ++py)
                for (int px = 0; px < blockW; ++px)
                {
                    const size_t at = size_t(by * blockH + py) * fullW + size_t(bx * blockW + px);
                    if (!twoBitsPerPixel)
                    {
                        const int value = int(modulation >> (2 * (py * 4 + px))) & 3;
                        weights[at] = int8_t(kWeights[mode][value]);
                        punch[at] = int8_t(mode && value == 2);
                    }
                    else if (mode == 0)
                        weights[at] = int8_t((modulation >> (py * 8 + px)) & 1 ? 8 : 0);
                    else if (((px + py) & 1) == 0)
                        weights[at] = int8_t(kWeights[0][(modulation >> (2 * next++)) & 3]);
                    else
                        interpolated[at] = fill;
                }
        }
    for (int32_t y = 0; y < fullH; ++y)
        for (int32_t x = 0; x < fullW; ++x)
        {
            const size_t at = size_t(y) * fullW + x;
            if (!interpolated[at])
                continue;
            auto w = [&](int32_t px, int32_t py) { return int(weights[size_t((py + fullH) % fullH) * fullW + size_t((px + fullW) % fullW)]); };
            if (interpolated[at] == kFillHorizontal)
                weights[at] = int8_t((w(x - 1, y) + w(x + 1, y) + 1) / 2);
            else if (interpolated[at] == kFillVertical)
                weights[at] = int8_t((w(x, y - 1) + w(x, y + 1) + 1) / 2);
            else
                weights[at] = int8_t((w(x - 1, y) + w(x + 1, y) + w(x, y - 1) + w(x, y + 1) + 2) / 4);
        }

    const int32_t outW = std::min(width, dstWidth), outH = std::min(height, dstHeight);
    const int halfW = blockW / 2, scaleRGB = twoBitsPerPixel ? 4 : 2, scaleA = twoBitsPerPixel ? 2 : 1;
    for (int32_t y = 0; y < outH; ++y)
        for (int32_t x = 0; x < outW; ++x)
        {
            const int32_t sx = ((x - halfW) % fullW + fullW) % fullW, sy = ((y - 2) % fullH + fullH) % fullH;
            const int32_t c0 = sx / blockW, r0 = sy / blockH, c1 = (c0 + 1) % gridX, r1 = (r0 + 1) % gridY;
            const int wx = sx % blockW, wy = sy % blockH;
            const uint32_t words[4] = {ReadLE32(block(c0, r0) + 4), ReadLE32(block(c1, r0) + 4), ReadLE32(block(c0, r1) + 4),
                ReadLE32(block(c1, r1) + 4)};
            const int factors[4] = {(blockW - wx) * (4 - wy), wx * (4 - wy), (blockW - wx) * wy, wx * wy};
            int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i)
            {
                const PVRTCColor ca = UnpackPVRTCColor(words[i], false), cb = UnpackPVRTCColor(words[i], true);
                const int fa[4] = {ca.r, ca.g, ca.b, ca.a}, fb[4] = {cb.r, cb.g, cb.b, cb.a};
                for (int c = 0; c < 4; ++c)
                {
                    a[c] += fa[c] * factors[i];
                    b[c] += fb[c] * factors[i];
                }
            }
            for (int c = 0; c < 4; ++c)
            {
                const int scale = c < 3 ? scaleRGB : scaleA, top = c < 3 ? 5 : 4;
                a[c] /= scale;
                b[c] /= scale;
                a[c] += a[c] >> top;
                b[c] += b[c] >> top;
            }
            const size_t at = size_t(y) * fullW + x;
            const int weight = weights[at];
            uint8_t* out = dst + (int64_t(y) * dstWidth + x) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(std::clamp((a[c] * 8 + (b[c] - a[c]) * weight) >> 3, 0, 255));
            if (punch[at])
                out[3] = 0;
        }
}

bool IsSoftwareDecodableFamily(int32_t format)
{
    return GetSoftwareDecodingFamily(format) != nullptr;
}

bool NeedsSoftwareDecoding(int32_t format, bool sRGB)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (!IsSoftwareDecodableFamily(format) || caps == nullptr)
        return false;
    return !caps->IsFormatSupported(GetGraphicsFormat(uint32_t(format), sRGB), kFormatUsageSample);
}

void WarnSoftwareDecoding(int32_t format)
{
    if (const char* family = GetSoftwareDecodingFamily(format))
        PrintfConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintfConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

uint64_t GetCompressedImageSourceSize(int32_t srcFormat, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (srcFormat >= kTexFormatPVRTC_RGB_2BPP && srcFormat <= kTexFormatPVRTC_RGBA_4BPP)
    {
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            return 0;
        const int blockW = srcFormat <= kTexFormatPVRTC_RGBA_2BPP ? 8 : 4;
        return uint64_t(std::max(width / blockW, 2)) * uint64_t(std::max(height / 4, 2)) * 8;
    }
    if (IsASTCFormat(srcFormat))
    {
        const int side = ASTCBlockSide(srcFormat);
        return uint64_t((width + side - 1) / side) * uint64_t((height + side - 1) / side) * 16;
    }
    const uint64_t blocks = uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4);
    switch (srcFormat)
    {
        case kTexFormatETC_RGB: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA_Punchthrough: case kTexFormatEAC_R:
            return blocks * 8;
        case kTexFormatETC2_RGBA: case kTexFormatEAC_RG:
            return blocks * 16;
        default:
            return 0;
    }
}

bool DecodeCompressedImage(int32_t srcFormat, int32_t dstFormat, int32_t width, int32_t height, const void* src,
    size_t srcSize, int32_t dstWidth, int32_t dstHeight, void* dst)
{
    const uint64_t needed = GetCompressedImageSourceSize(srcFormat, width, height);
    if (needed == 0 || srcSize < needed || src == nullptr || dst == nullptr || dstWidth <= 0 || dstHeight <= 0)
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(src);
    uint8_t* destination = static_cast<uint8_t*>(dst);
    if (srcFormat >= kTexFormatPVRTC_RGB_2BPP && srcFormat <= kTexFormatPVRTC_RGBA_4BPP)
    {
        DecodePVRTC(source, width, height, srcFormat <= kTexFormatPVRTC_RGBA_2BPP, destination, dstWidth, dstHeight);
        return true;
    }
    if (IsASTCFormat(srcFormat))
        return DecodeASTC(srcFormat, source, srcSize, width, height, destination, dstWidth, dstHeight);
    const ETCRoutine routine = ChooseETCRoutine(srcFormat, dstFormat);
    if (routine == nullptr)
        return false;
    routine(destination, source, width, height, dstWidth, dstHeight);
    return true;
}

bool DecompressNativeTextureFormat(int32_t srcFormat, int32_t dstFormat, int32_t width, int32_t height, int32_t /*mip*/,
    const void* src, size_t srcSize, int32_t dstWidth, int32_t dstHeight, void* dst)
{
    return DecodeCompressedImage(srcFormat, dstFormat, width, height, src, srcSize, dstWidth, dstHeight, dst);
}

void ReportDecompressingFormat(uint32_t format)
{
    PrintfConsole("WARNING: %s format is not supported, decompressing texture\n", GetFormatString(format).c_str());
}

void ConvertImageFormat(uint32_t srcFormat, const void* src, uint32_t dstFormat, void* dst, uint32_t dstRowBytes, int32_t width,
    int32_t height, int32_t slices)
{
    const int32_t srcTexture = int32_t(GetTextureFormat(srcFormat)), dstTexture = int32_t(GetTextureFormat(dstFormat));
    const uint8_t* source = static_cast<const uint8_t*>(src);
    uint8_t* destination = static_cast<uint8_t*>(dst);
    const uint64_t srcStep = ComputeImageSize(width, height, srcFormat), dstStep = ComputeImageSize(width, height, dstFormat);
    for (int32_t slice = 0; slice < slices; ++slice, source += srcStep, destination += dstStep)
    {
        if (IsCompressedFormat(srcFormat))
        {
            // Decoded rows are packed; every slice is decoded, not just the first.
            DecodeCompressedImage(srcTexture, dstTexture, width, height, source, size_t(srcStep), width, height, destination);
            continue;
        }
        const ImageView from(width, height, int32_t(ComputeRowSize(uint32_t(width), srcFormat)), srcTexture, const_cast<uint8_t*>(source));
        const ImageView to(width, height, int32_t(dstRowBytes), dstTexture, destination);
        BlitImage(to, from, 0);
    }
}

void ConvertImageFormatPacked(uint32_t srcFormat, const void* src, uint32_t dstFormat, void* dst, int32_t width, int32_t height,
    int32_t slices)
{
    ConvertImageFormat(srcFormat, src, dstFormat, dst, ComputeRowSize(uint32_t(width), dstFormat), width, height, slices);
}
