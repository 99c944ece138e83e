#pragma once
// Pixel rectangles of raw image memory (one mip level of one image, rows packed by
// GetRowBytesFromWidthAndFormat), and the CPU image a device reads pixels back into.
//
// Readers: width or height not positive logs "Width and height must be positive"; a
// rectangle outside the image logs the last failing bounds test; compressed data is decoded
// block-wise for ETC, EAC and ASTC (PVRTC only as a whole image); other compressed formats,
// crunched ones among them, cannot be read in part. The writer takes the formats
// SetPixelFromColor writes (not BGRA32) and checks format, size, colour count, then bounds.
// Errors are logged without an instance id. Pure functions; any thread.

#include <cstdint>
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Math/Color.h"

bool GetImagePixelBlock(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x, int32_t y,
    int32_t width, int32_t height, ColorRGBAf* out);
bool GetImagePixelBlock32(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x,
    int32_t y, int32_t width, int32_t height, ColorRGBA32* out);
bool SetImagePixelBlock(uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors);

// What GfxDevice::ReadbackImage writes into: a view of CPU pixels.
struct ImageReference
{
    ImageView view;
};
// Lets the devices write read-back pixels into an ImageReference (installed with the
// texture classes).
void InstallImageReferenceReadback();
