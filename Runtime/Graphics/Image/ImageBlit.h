#pragma once
// Copying pixels between CPU images: the blitter (plain row copies, format conversion,
// integer and float scaling), its placed and flipped variants, the general BlitImage with
// its high-quality mode, and clearing and flipping in place.
//
// Views without data are ignored silently. Two failures are logged and leave the
// destination unchanged: "Remapping between formats %d -> %d is not supported" (a pair the
// conversion table cannot convert) and "Bilinear floating-point blitter is not supported
// for different pixel formats" (scaling between two different floating-point formats).
// Every call works on its own views and temporaries: any thread, any number at once.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/ImageFormatConversion.h"
#include "Runtime/Math/Color.h"

// Intersects rect with other in place; an empty result has width or height 0.
void IntersectRectInt(RectInt& rect, const RectInt& other);

// Copies source into destination. Mode kImageBlitPoint or kImageBlitBilinear scales when the
// sizes differ; otherwise (any other mode too) the common top-left area is copied or
// converted. Floating-point images scale bilinearly in the float format whatever the mode.
void BlitImageCore(const ImageView& source, const ImageView& destination, int mode);
// BlitImageCore from the source read bottom-up: its last row lands in the first.
void BlitImageFlipped(const ImageView& source, const ImageView& destination, int mode);
// Writes source unscaled with its top-left corner at (x, y) of destination, clipped.
void BlitImageRect(const ImageView& source, const ImageView& destination, int32_t x, int32_t y);
void BlitImageRectFlipped(const ImageView& source, const ImageView& destination, int32_t x, int32_t y);
// Format conversion without scaling over the common area.
void RemapImage(const ImageView& source, const ImageView& destination);
// The route of floating-point images: scaling always bilinear and in the float format.
void BlitImageFloat(const ImageView& source, const ImageView& destination, int mode);
// Bilinear scaling between two images of one floating-point format.
void BlitImageBilinearFloat(const ImageView& source, const ImageView& destination);

// Modes 0-2 go to BlitImageCore; kImageBlitHighQuality resamples with the separable
// filters (Resample) in a working format chosen from the two; higher modes do nothing.
void BlitImage(const ImageView& destination, const ImageView& source, int mode);
// BlitImageRect with the destination first.
void BlitImageAtOffset(const ImageView& destination, int32_t x, int32_t y, const ImageView& source);

// Clear flags: bit 0 the colour channels, bit 1 alpha.
enum ImageClearFlags : int
{
    kImageClearColor = 1,
    kImageClearAlpha = 2,
};
// Fills the chosen channels of every pixel with the colour's top bits, keeping the others.
// Floating-point images are refused: "Clearing float images not supported in player".
void ClearImage(const ImageView& image, ColorRGBA32 color, int flags);
// Reverses the row order in place, in 8-, 16-, 24- or 32-bit units.
void FlipImageVertical(const ImageView& image);

// The masked fills and span swaps the two use: pixel = value | (pixel & keep).
void FillSpanMasked8(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep);
void FillSpanMasked16(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep);
void FillSpanMasked24(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep);
void FillSpanMasked32(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep);
void SwapSpans8(uint8_t* first, uint8_t* second, uint64_t count);
void SwapSpans16(uint8_t* first, uint8_t* second, uint64_t count);
void SwapSpans24(uint8_t* first, uint8_t* second, uint64_t count);
void SwapSpans32(uint8_t* first, uint8_t* second, uint64_t count);
