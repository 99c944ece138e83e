#pragma once
// Single-pixel access to CPU images: writing a colour into a pixel, reading a pixel as a
// colour, and sampling raw texture data by integer position or bilinearly, compressed
// data included (its covering blocks are decoded on the spot).
//
// Pixel layouts are those of PixelFormatDesc.h; multi-byte values are little-endian. Byte
// channels written from floats are clamped to 0..1 (NaN gives 0), scaled and rounded; half
// and float channels are written unclamped. Unsupported formats log an error, write
// nothing and leave the output as it was. Pure functions; any thread.

#include <cstdint>
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Math/Color.h"

// ---- single pixels. False (after the error) for an unsupported format:
// writers: "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";
// readers: "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."
bool SetPixelFromColor32(uint8_t* pixel, ColorRGBA32 color, int32_t format);
bool SetPixelFromColor(uint8_t* pixel, const ColorRGBAf& color, int32_t format);
bool GetPixel32(const uint8_t* pixel, int32_t format, ColorRGBA32& out);
bool GetPixelColor(const uint8_t* pixel, int32_t format, ColorRGBAf& out);

// ---- coordinates: clamp into 0..size-1, or repeat (size 0 gives 0)
int32_t ClampOrRepeatCoordinate(int32_t c, int32_t size, bool clamp);

// ---- images and raw texture data
// Wraps or clamps (x, y), then writes color. Nothing for a view without data.
void SetImagePixel(const ImageView& view, int32_t x, int32_t y, bool clampU, bool clampV, const ColorRGBAf& color);
// The pixel at (x, y), unwrapped; white for a view without data.
ColorRGBAf GetImagePixel(const ImageView& view, int32_t x, int32_t y);
// One pixel of raw texture data (wrapped or clamped). DXT, BC, crunched DXT and PVRTC data
// log the readers' error and give white; ETC, EAC and ASTC data are decoded around it.
ColorRGBAf GetPixelFromData(const uint8_t* data, int32_t width, int32_t height, int32_t format, bool clampU, bool clampV,
    int32_t x, int32_t y);
// A bilinear sample at normalized (u, v), no half-pixel offset.
ColorRGBAf GetPixelBilinearFromData(const uint8_t* data, int32_t width, int32_t height, int32_t format, bool clampU,
    bool clampV, float u, float v);

// ---- compressed rectangles
struct DecodedRect
{
    uint8_t* pixels = nullptr; // kMemTempAlloc; the caller frees it (FreeDecodedRect)
    int32_t blockSize = 0;
    int32_t decodedWidth = 0;
    bool isFloat = false; // RGBAFloat pixels (BC6H), else RGBA32
};
// Decodes the block-aligned rectangle covering (x, y, rectWidth, rectHeight) of the
// compressed image, or the whole image (asked for whole, or PVRTC). Pixels of blocks
// that cannot be decoded stay zero.
DecodedRect DecodeCompressedRect(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t rectWidth, int32_t rectHeight);
void FreeDecodedRect(DecodedRect& rect);
// rectWidth x rectHeight pixels from decoded pixel (x mod blockSize) + decodedWidth x
// (y mod blockSize), row after row into out.
void CopyDecodedPixels32(const uint8_t* decoded, ColorRGBA32* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight);
void CopyDecodedPixelsFloatTo32(const uint8_t* decoded, ColorRGBA32* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight);
void CopyDecodedPixels32ToFloat(const uint8_t* decoded, ColorRGBAf* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight);
void CopyDecodedPixelsFloat(const uint8_t* decoded, ColorRGBAf* out, int32_t x, int32_t y, int32_t blockSize,
    int32_t decodedWidth, int32_t rectWidth, int32_t rectHeight);
