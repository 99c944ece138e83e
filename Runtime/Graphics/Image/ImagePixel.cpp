#include "Runtime/Graphics/Image/ImagePixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/SharedExponentColor.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char kWriterError[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";
const char kReaderError[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
constexpr float kInv255 = 0.003921569f;

// A channel as n bits: clamped to 0..1 (NaN gives 0), scaled, plus 0.5, truncated.
uint32_t ToBits(float v, int bits)
{
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return uint32_t(clamped * float((1u << bits) - 1) + 0.5f);
}

void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t word = uint16_t(v);
    std::memcpy(p, &word, 2);
}

uint32_t Load16(const uint8_t* p)
{
    uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

void StoreHalves(uint8_t* p, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        Store16(p + 2 * i, FloatToHalf(values[i]));
}

void StoreFloats(uint8_t* p, const float* values, int count)
{
    std::memcpy(p, values, size_t(count) * 4);
}

// R, G, B, A of f, unclamped, as the half or float channels of the format (15-20, 23).
void StoreFloatChannels(uint8_t* p, const float* f, int32_t format)
{
    if (IsHalfTextureFormat(format))
        StoreHalves(p, f, GetBytesPerPixel(format) / 2);
    else
        StoreFloats(p, f, GetBytesPerPixel(format) / 4);
}

int Widen5(uint32_t v) { return int(v << 3 | v >> 2); }
int Widen6(uint32_t v) { return int(v << 2 | v >> 4); }

bool IsUnsampleableCompressed(int32_t format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatBC6H && format <= kTexFormatPVRTC_RGBA_4BPP);
}

bool IsDecodableCompressed(int32_t format)
{
    return format == kTexFormatETC_RGB || (format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA) || (format >= 48 && format <= 59)
        || format == kTexFormatETC_RGBCrunched || format == kTexFormatETC2_RGBACrunched;
}
}

bool SetPixelFromColor32(uint8_t* p, ColorRGBA32 c, int32_t format)
{
    const float f[4] = {c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255};
    switch (format)
    {
        case kTexFormatAlpha8: p[0] = c.a; return true;
        case kTexFormatARGB4444: Store16(p, (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4); return true;
        case kTexFormatRGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; return true;
        case kTexFormatRGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; return true;
        case kTexFormatARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; return true;
        case kTexFormatRGB565: Store16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); return true;
        case kTexFormatBGR24: p[0] = c.b; p[1] = c.g; p[2] = c.r; return true;
        case kTexFormatR16: Store16(p, uint32_t(c.r) << 8); return true;
        case kTexFormatRGBA4444: Store16(p, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4); return true;
        case kTexFormatBGRA32: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; return true;
        case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat:
        case kTexFormatRGBAFloat: case kTexFormatRGBFloat:
            StoreFloatChannels(p, f, format);
            return true;
        case kTexFormatRGB9e5Float:
        {
            const uint32_t word = EncodeRGB9E5(f[0], f[1], f[2]);
            std::memcpy(p, &word, 4);
            return true;
        }
        case kTexFormatRG16: p[0] = c.r; p[1] = c.g; return true;
        case kTexFormatR8: p[0] = c.r; return true;
        case kTexFormatABGR32: p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r; return true;
        case kTexFormatLuminance8: p[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return true;
        case kTexFormatARGB1555: Store16(p, uint32_t(c.a >> 7) << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); return true;
        default:
            ErrorStringMsg("%s", kWriterError);
            return false;
    }
}

bool SetPixelFromColor(uint8_t* p, const ColorRGBAf& c, int32_t format)
{
    const float f[4] = {c.r, c.g, c.b, c.a};
    switch (format)
    {
        case kTexFormatAlpha8: p[0] = uint8_t(ToBits(c.a, 8)); return true;
        case kTexFormatARGB4444: Store16(p, ToBits(c.a, 4) << 12 | ToBits(c.r, 4) << 8 | ToBits(c.g, 4) << 4 | ToBits(c.b, 4)); return true;
        case kTexFormatRGBA4444: Store16(p, ToBits(c.r, 4) << 12 | ToBits(c.g, 4) << 8 | ToBits(c.b, 4) << 4 | ToBits(c.a, 4)); return true;
        case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24: case kTexFormatBGRA32:
        case kTexFormatRG16: case kTexFormatR8: case kTexFormatABGR32:
            return SetPixelFromColor32(p, ToColorRGBA32(c), format);
        case kTexFormatARGBFloat:
        {
            const float argb[4] = {c.a, c.r, c.g, c.b};
            StoreFloats(p, argb, 4);
            return true;
        }
        case kTexFormatRGB565: Store16(p, ToBits(c.r, 5) << 11 | ToBits(c.g, 6) << 5 | ToBits(c.b, 5)); return true;
        case kTexFormatR16: Store16(p, ToBits(c.r, 16)); return true;
        case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat:
        case kTexFormatRGBAFloat: case kTexFormatRGBFloat:
            StoreFloatChannels(p, f, format);
            return true;
        case kTexFormatRGB9e5Float:
        {
            const uint32_t word = EncodeRGB9E5(c.r, c.g, c.b);
            std::memcpy(p, &word, 4);
            return true;
        }
        case kTexFormatLuminance8: p[0] = uint8_t(ToBits(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 8)); return true;
        case kTexFormatARGB1555:
        {
            const float a = c.a > 0.0f ? (c.a < 1.0f ? c.a : 1.0f) : 0.0f;
            Store16(p, uint32_t(a + 0.5f) << 15 | ToBits(c.r, 5) << 10 | ToBits(c.g, 5) << 5 | ToBits(c.b, 5));
            return true;
        }
        default:
            ErrorStringMsg("%s", kWriterError);
            return false;
    }
}

bool GetPixel32(const uint8_t* p, int32_t format, ColorRGBA32& out)
{
    switch (format)
    {
        case kTexFormatAlpha8: out = ColorRGBA32(255, 255, 255, p[0]); return true;
        case kTexFormatARGB4444:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBA32(uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17), uint8_t((v >> 12) * 17));
            return true;
        }
        case kTexFormatRGB24: out = ColorRGBA32(p[0], p[1], p[2], 255); return true;
        case kTexFormatRGBA32: out = ColorRGBA32(p[0], p[1], p[2], p[3]); return true;
        case kTexFormatARGB32: out = ColorRGBA32(p[1], p[2], p[3], p[0]); return true;
        case kTexFormatBGR24: out = ColorRGBA32(p[2], p[1], p[0], 255); return true;
        case kTexFormatBGRA32: out = ColorRGBA32(p[2], p[1], p[0], p[3]); return true;
        case kTexFormatABGR32: out = ColorRGBA32(p[3], p[2], p[1], p[0]); return true;
        case kTexFormatRGB565:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBA32(uint8_t(Widen5(v >> 11)), uint8_t(Widen6((v >> 5) & 63)), uint8_t(Widen5(v & 31)), 255);
            return true;
        }
        case kTexFormatR16: out = ColorRGBA32(p[1], 255, 255, 255); return true;
        case kTexFormatRGBA4444:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBA32(uint8_t((v >> 12) * 17), uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17));
            return true;
        }
        case kTexFormatRG16: out = ColorRGBA32(p[0], p[1], 255, 255); return true;
        case kTexFormatR8: out = ColorRGBA32(p[0], 255, 255, 255); return true;
        case kTexFormatLuminance8: out = ColorRGBA32(p[0], p[0], p[0], 255); return true;
        case kTexFormatARGB1555:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBA32(uint8_t(Widen5((v >> 10) & 31)), uint8_t(Widen5((v >> 5) & 31)), uint8_t(Widen5(v & 31)), v & 0x8000 ? 255 : 0);
            return true;
        }
        case kTexFormatARGBFloat: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat:
        case kTexFormatRGFloat: case kTexFormatRGBAFloat: case kTexFormatRGB9e5Float: case kTexFormatRGBFloat:
        {
            ColorRGBAf color;
            GetPixelColor(p, format, color);
            out = ToColorRGBA32(color);
            return true;
        }
        default:
            ErrorStringMsg("%s", kReaderError);
            return false;
    }
}

bool GetPixelColor(const uint8_t* p, int32_t format, ColorRGBAf& out)
{
    float f[4] = {0, 0, 0, 0};
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24:
        case kTexFormatBGRA32: case kTexFormatRG16: case kTexFormatR8: case kTexFormatABGR32: case kTexFormatLuminance8:
        {
            ColorRGBA32 c;
            GetPixel32(p, format, c);
            out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            return true;
        }
        case kTexFormatARGB4444:
        {
            const uint32_t v = Load16(p);
            const float k = 1.0f / 15.0f;
            out = ColorRGBAf(((v >> 8) & 15) * k, ((v >> 4) & 15) * k, (v & 15) * k, (v >> 12) * k);
            return true;
        }
        case kTexFormatRGBA4444:
        {
            const uint32_t v = Load16(p);
            const float k = 1.0f / 15.0f;
            out = ColorRGBAf((v >> 12) * k, ((v >> 8) & 15) * k, ((v >> 4) & 15) * k, (v & 15) * k);
            return true;
        }
        case kTexFormatARGBFloat:
            std::memcpy(f, p, 16);
            out = ColorRGBAf(f[1], f[2], f[3], f[0]);
            return true;
        case kTexFormatRGB565:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBAf((v >> 11) * (1.0f / 31), ((v >> 5) & 63) * (1.0f / 63), (v & 31) * (1.0f / 31), 1.0f);
            return true;
        }
        case kTexFormatR16: out = ColorRGBAf(Load16(p) / 65535.0f, 1, 1, 1); return true;
        case kTexFormatRHalf: out = ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), 1, 1, 1); return true;
        case kTexFormatRGHalf: out = ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), HalfToFloat(uint16_t(Load16(p + 2))), 1, 1); return true;
        case kTexFormatRGBAHalf:
            out = ColorRGBAf(HalfToFloat(uint16_t(Load16(p))), HalfToFloat(uint16_t(Load16(p + 2))), HalfToFloat(uint16_t(Load16(p + 4))),
                HalfToFloat(uint16_t(Load16(p + 6))));
            return true;
        case kTexFormatRFloat: std::memcpy(f, p, 4); out = ColorRGBAf(f[0], 1, 1, 1); return true;
        case kTexFormatRGFloat: std::memcpy(f, p, 8); out = ColorRGBAf(f[0], f[1], 1, 1); return true;
        case kTexFormatRGBAFloat: std::memcpy(f, p, 16); out = ColorRGBAf(f[0], f[1], f[2], f[3]); return true;
        case kTexFormatRGBFloat: std::memcpy(f, p, 12); out = ColorRGBAf(f[0], f[1], f[2], 1); return true;
        case kTexFormatRGB9e5Float:
        {
            uint32_t word;
            std::memcpy(&word, p, 4);
            DecodeRGB9E5(word, f);
            out = ColorRGBAf(f[0], f[1], f[2], 1);
            return true;
        }
        case kTexFormatARGB1555:
        {
            const uint32_t v = Load16(p);
            out = ColorRGBAf(((v >> 10) & 31) * (1.0f / 31), ((v >> 5) & 31) * (1.0f / 31), (v & 31) * (1.0f / 31), v & 0x8000 ? 1.0f : 0.0f);
            return true;
        }
        default:
            ErrorStringMsg("%s", kReaderError);
            return false;
    }
}

int32_t ClampOrRepeatCoordinate(int32_t c, int32_t size, bool clamp)
{
    if (clamp)
        return c < 0 || size < 1 ? 0 : (c >= size ? size - 1 : c);
    if (size <= 0)
        return 0;
    if (c < 0)
        c += (1 - c / size) * size;
    return c % size;
}

void SetImagePixel(const ImageView& view, int32_t x, int32_t y, bool clampU, bool clampV, const ColorRGBAf& color)
{
    if (view.data == nullptr)
        return;
    x = ClampOrRepeatCoordinate(x, view.width, clampU);
    y = ClampOrRepeatCoordinate(y, view.height, clampV);
    SetPixelFromColor(view.GetRow(y) + int64_t(x) * GetBytesPerPixel(view.format), color, view.format);
}

ColorRGBAf GetImagePixel(const ImageView& view, int32_t x, int32_t y)
{
    ColorRGBAf color(1, 1, 1, 1);
    if (view.data != nullptr)
        GetPixelColor(view.GetRow(y) + int64_t(x) * GetBytesPerPixel(view.format), view.format, color);
    return color;
}

DecodedRect DecodeCompressedRect(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t rectWidth, int32_t rectHeight)
{
    DecodedRect result;
    result.isFloat = format == kTexFormatBC6H;
    const int32_t decodedFormat = result.isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const int bpp = GetBytesPerPixel(decodedFormat);
    const bool whole = (x == 0 && y == 0 && rectWidth == width && rectHeight == height)
        || (format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP);
    if (whole)
    {
        // Readers take (x mod blockSize, y mod blockSize): the larger side keeps both whole.
        result.blockSize = std::max(width, height);
        result.decodedWidth = width;
        result.pixels = static_cast<uint8_t*>(KELVO_CALLOC(kMemTempAlloc, size_t(width) * height, size_t(bpp)));
        DecodeCompressedImage(format, decodedFormat, width, height, data, GetCompressedImageSourceSize(format, width, height), width,
            height, result.pixels);
        return result;
    }
    const int32_t n = GetCompressedBlockSide(format), blockBytes = GetCompressedBlockBytes(format);
    const int32_t left = x / n * n, top = y / n * n;
    const int32_t right = (x + rectWidth + n - 1) / n * n, bottom = (y + rectHeight + n - 1) / n * n;
    result.blockSize = n;
    result.decodedWidth = right - left;
    result.pixels = static_cast<uint8_t*>(KELVO_CALLOC(kMemTempAlloc, size_t(result.decodedWidth) * (bottom - top), size_t(bpp)));
    const int64_t blocksPerRow = (std::max(width, n) + n - 1) / n;
    for (int32_t row = top; row < bottom; row += n)
    {
        const uint8_t* source = data + ((row / n) * blocksPerRow + left / n) * blockBytes;
        uint8_t* target = result.pixels + int64_t(row - top) * result.decodedWidth * bpp;
        DecodeCompressedImage(format, decodedFormat, result.decodedWidth, n, source,
            GetCompressedImageSourceSize(format, result.decodedWidth, n), result.decodedWidth, n, target);
    }
    return result;
}

void FreeDecodedRect(DecodedRect& rect)
{
    KELVO_FREE(kMemTempAlloc, rect.pixels);
    rect.pixels = nullptr;
}

namespace
{
template<typename Pixel, typename Out, typename Convert>
void CopyDecoded(const uint8_t* decoded, Out* out, int32_t x, int32_t y, int32_t blockSize, int32_t decodedWidth, int32_t rectWidth,
    int32_t rectHeight, Convert convert)
{
    const Pixel* start = reinterpret_cast<const Pixel*>(decoded) + (x % blockSize) + int64_t(decodedWidth) * (y % blockSize);
    for (int32_t row = 0; row < rectHeight; ++row)
        for (int32_t column = 0; column < rectWidth; ++column)
            *out++ = convert(start[int64_t(row) * decodedWidth + column]);
}
}

void CopyDecodedPixels32(const uint8_t* decoded, ColorRGBA32* out, int32_t x, int32_t y, int32_t blockSize, int32_t decodedWidth,
    int32_t rectWidth, int32_t rectHeight)
{
    CopyDecoded<ColorRGBA32>(decoded, out, x, y, blockSize, decodedWidth, rectWidth, rectHeight, [](ColorRGBA32 c) { return c; });
}

void CopyDecodedPixelsFloatTo32(const uint8_t* decoded, ColorRGBA32* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight)
{
    CopyDecoded<ColorRGBAf>(decoded, out, x, y, blockSize, decodedWidth, rectWidth, rectHeight, [](const ColorRGBAf& c) { return ToColorRGBA32(c); });
}

void CopyDecodedPixels32ToFloat(const uint8_t* decoded, ColorRGBAf* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight)
{
    CopyDecoded<ColorRGBA32>(decoded, out, x, y, blockSize, decodedWidth, rectWidth, rectHeight,
        [](ColorRGBA32 c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); });
}

void CopyDecodedPixelsFloat(const uint8_t* decoded, ColorRGBAf* out, int32_t x, int32_t y, int32_t blockSize, int32_t decodedWidth,
    int32_t rectWidth, int32_t rectHeight)
{
    CopyDecoded<ColorRGBAf>(decoded, out, x, y, blockSize, decodedWidth, rectWidth, rectHeight, [](const ColorRGBAf& c) { return c; });
}

ColorRGBAf GetPixelFromData(const uint8_t* data, int32_t width, int32_t height, int32_t format, bool clampU, bool clampV,
    int32_t x, int32_t y)
{
    x = ClampOrRepeatCoordinate(x, width, clampU);
    y = ClampOrRepeatCoordinate(y, height, clampV);
    if (IsUnsampleableCompressed(format))
    {
        ErrorStringMsg("%s", kReaderError);
        return ColorRGBAf(1, 1, 1, 1);
    }
    if (IsDecodableCompressed(format))
    {
        DecodedRect rect = DecodeCompressedRect(data, width, height, format, x, y, 1, 1);
        ColorRGBAf color;
        if (rect.isFloat)
            CopyDecodedPixelsFloat(rect.pixels, &color, x, y, rect.blockSize, rect.decodedWidth, 1, 1);
        else
            CopyDecodedPixels32ToFloat(rect.pixels, &color, x, y, rect.blockSize, rect.decodedWidth, 1, 1);
        FreeDecodedRect(rect);
        return color;
    }
    const ImageView view(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data));
    return GetImagePixel(view, x, y);
}

ColorRGBAf GetPixelBilinearFromData(const uint8_t* data, int32_t width, int32_t height, int32_t format, bool clampU, bool clampV,
    float u, float v)
{
    const float fu = u * float(width), fv = v * float(height);
    const float floorU = std::floor(fu), floorV = std::floor(fv);
    const int32_t x0 = int32_t(floorU), y0 = int32_t(floorV);
    if (IsUnsampleableCompressed(format))
    {
        ErrorStringMsg("%s", kReaderError);
        return ColorRGBAf(1, 1, 1, 1);
    }
    ColorRGBAf s[4];
    const int32_t offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        s[i] = GetPixelFromData(data, width, height, format, clampU, clampV, x0 + offsets[i][0], y0 + offsets[i][1]);
    const float tx = fu - floorU, ty = fv - floorV;
    ColorRGBAf result;
    for (int c = 0; c < 4; ++c)
        result[c] = (s[0][c] * (1 - tx) + s[1][c] * tx) * (1 - ty) + (s[2][c] * (1 - tx) + s[3][c] * tx) * ty;
    return result;
}
