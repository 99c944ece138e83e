#include "Runtime/Graphics/Image/ImageBlit.h"

#include <algorithm>
#include <string.h>
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"
#include "Runtime/Graphics/Image/ScaleImage.h"
#include "Runtime/Logging/LogAssert.h"

namespace ImageBlitDetail
{
bool IsEmpty(const ImageView& image)
{
    return image.width <= 0 || image.height <= 0 || image.data == nullptr;
}

bool IsScaling(const ImageView& source, const ImageView& destination, int mode)
{
    return (mode == kImageBlitPoint || mode == kImageBlitBilinear) &&
        (source.width != destination.width || source.height != destination.height);
}

// The source read bottom-up: same size and format, negated row bytes, data at its last row.
ImageView BottomUp(const ImageView& source)
{
    ImageView view = source;
    if (source.data != nullptr)
        view.data = source.GetRow(source.height - 1);
    view.rowBytes = -source.rowBytes;
    return view;
}

void CopyRows(const ImageView& source, const ImageView& destination)
{
    const size_t bytes = size_t(std::min(source.width, destination.width)) * size_t(GetBytesPerPixel(source.format));
    const int32_t rows = std::min(source.height, destination.height);
    for (int32_t r = 0; r < rows; ++r)
        memmove(destination.GetRow(r), source.GetRow(r), bytes);
}

// Mode 3's working format: the first of this list that is the source format, or the
// destination format when that keeps the source's alpha.
constexpr int32_t kResampleFormats[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32,
    kTexFormatBGRA32, kTexFormatARGB32, kTexFormatR16, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};

int32_t ChooseResampleFormat(int32_t source, int32_t destination)
{
    for (int32_t format : kResampleFormats)
    {
        if (format == source)
            return format;
        if (format == destination && (HasAlphaTextureFormat(destination) || !HasAlphaTextureFormat(source)))
            return format;
    }
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

void BlitHighQuality(const ImageView& destination, const ImageView& source)
{
    if (source.width == destination.width && source.height == destination.height)
        return BlitImageCore(source, destination, kImageBlitCopy);
    const int32_t working = ChooseResampleFormat(source.format, destination.format);
    if (working == kTexFormatNone)
        return;
    ImageBuffer sourceCopy, destinationCopy;
    const ImageView* from = &source;
    const ImageView* to = &destination;
    if (source.format != working)
    {
        sourceCopy.SetFormat(source.width, source.height, working, false);
        BlitImageCore(source, sourceCopy, kImageBlitCopy);
        from = &sourceCopy;
    }
    if (destination.format != working)
    {
        destinationCopy.SetFormat(destination.width, destination.height, working, false);
        to = &destinationCopy;
    }
    if (ResampleImage(*from, *to) && to != &destination)
        BlitImageCore(*to, destination, kImageBlitCopy);
}

// The colour's byte of a channel (red bits 0-7 ... alpha 24-31) moved so that its top bit
// lands on the mask's top bit, then masked.
uint32_t PlaceChannel(uint32_t colorWord, int byteIndex, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int top = 31 - __builtin_clz(mask);
    const uint32_t byte = colorWord & (0xFFu << (8 * byteIndex));
    const int from = 8 * byteIndex + 7;
    const uint32_t moved = top >= from ? byte << (top - from) : byte >> (from - top);
    return moved & mask;
}

template<int Bytes>
void FillSpanMasked(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep)
{
    for (uint64_t i = 0; i < count; ++i, pixels += Bytes)
    {
        uint32_t pixel = 0;
        memcpy(&pixel, pixels, Bytes);
        pixel = value | (pixel & keep);
        memcpy(pixels, &pixel, Bytes);
    }
}

template<int Bytes>
void SwapSpans(uint8_t* first, uint8_t* second, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, first += Bytes, second += Bytes)
    {
        uint8_t unit[Bytes];
        memcpy(unit, first, Bytes);
        memcpy(first, second, Bytes);
        memcpy(second, unit, Bytes);
    }
}
}

void IntersectRectInt(RectInt& rect, const RectInt& other)
{
    const int32_t x = std::max(rect.x, other.x);
    const int32_t y = std::max(rect.y, other.y);
    const int64_t right = std::min(int64_t(rect.x) + rect.width, int64_t(other.x) + other.width);
    const int64_t bottom = std::min(int64_t(rect.y) + rect.height, int64_t(other.y) + other.height);
    rect.x = x;
    rect.y = y;
    rect.width = int32_t(std::max<int64_t>(0, right - x));
    rect.height = int32_t(std::max<int64_t>(0, bottom - y));
}

void BlitImageCore(const ImageView& source, const ImageView& destination, int mode)
{
    using namespace ImageBlitDetail;
    EnsureImageConvertersRegistered();
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    const bool scaling = IsScaling(source, destination, mode);
    if (!scaling && source.format == destination.format)
        return CopyRows(source, destination);
    if (IsFloatImageFormat(source.format) || IsFloatImageFormat(destination.format))
        return BlitImageFloat(source, destination, mode);
    if (scaling)
    {
        ScaleImage(source, destination, mode);
        return;
    }
    RemapImage(source, destination);
}

void BlitImageFlipped(const ImageView& source, const ImageView& destination, int mode)
{
    BlitImageCore(ImageBlitDetail::BottomUp(source), destination, mode);
}

void BlitImageRect(const ImageView& source, const ImageView& destination, int32_t x, int32_t y)
{
    if (ImageBlitDetail::IsEmpty(source) || ImageBlitDetail::IsEmpty(destination))
        return;
    RectInt r;
    r.width = destination.width;
    r.height = destination.height;
    RectInt placed;
    placed.x = x;
    placed.y = y;
    placed.width = source.width;
    placed.height = source.height;
    IntersectRectInt(r, placed);
    if (r.width == 0 || r.height == 0)
        return;
    const ImageView to(r.width, r.height, destination.rowBytes, destination.format,
        destination.GetRow(r.y) + int64_t(r.x) * GetBytesPerPixel(destination.format));
    const ImageView from(r.width, r.height, source.rowBytes, source.format,
        source.GetRow(r.y - y) + int64_t(r.x - x) * GetBytesPerPixel(source.format));
    BlitImageCore(from, to, kImageBlitCopy);
}

void BlitImageRectFlipped(const ImageView& source, const ImageView& destination, int32_t x, int32_t y)
{
    BlitImageRect(ImageBlitDetail::BottomUp(source), destination, x, y);
}

void RemapImage(const ImageView& source, const ImageView& destination)
{
    RowConverter converter;
    CreateRowConverter(source.format, destination.format, converter);
    if (!converter.IsComplete())
    {
        ErrorStringMsg("Remapping between formats %d -> %d is not supported", source.format, destination.format);
        return;
    }
    ImageRowArgs args = {};
    args.destinationPixelSize = uint8_t(GetBytesPerPixel(destination.format));
    args.sourcePixelSize = uint8_t(GetBytesPerPixel(source.format));
    args.count = uint64_t(std::min(source.width, destination.width));
    const int32_t rows = std::min(source.height, destination.height);
    for (int32_t r = 0; r < rows; ++r)
    {
        args.destination = destination.GetRow(r);
        args.source = source.GetRow(r);
        ConvertImageRow(converter, args);
    }
}

void BlitImageFloat(const ImageView& source, const ImageView& destination, int mode)
{
    const bool scaling = ImageBlitDetail::IsScaling(source, destination, mode);
    if (!scaling)
        return RemapImage(source, destination);
    const bool sourceFloat = IsFloatImageFormat(source.format);
    const bool destinationFloat = IsFloatImageFormat(destination.format);
    if (sourceFloat && destinationFloat)
        return BlitImageBilinearFloat(source, destination);
    if (sourceFloat)
    {
        ImageBuffer temporary(destination.width, destination.height, source.format);
        BlitImageBilinearFloat(source, temporary);
        RemapImage(temporary, destination);
        return;
    }
    ImageBuffer temporary(source.width, source.height, destination.format);
    RemapImage(source, temporary);
    BlitImageBilinearFloat(temporary, destination);
}

void BlitImageBilinearFloat(const ImageView& source, const ImageView& destination)
{
    if (source.format != destination.format)
    {
        ErrorStringMsg("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    ScaleImage(source, destination, kImageBlitBilinear);
}

void BlitImage(const ImageView& destination, const ImageView& source, int mode)
{
    if (destination.data == nullptr || source.data == nullptr)
        return;
    if (mode >= kImageBlitCopy && mode <= kImageBlitBilinear)
        return BlitImageCore(source, destination, mode);
    if (mode == kImageBlitHighQuality)
        ImageBlitDetail::BlitHighQuality(destination, source);
}

void BlitImageAtOffset(const ImageView& destination, int32_t x, int32_t y, const ImageView& source)
{
    BlitImageRect(source, destination, x, y);
}

void ClearImage(const ImageView& image, ColorRGBA32 color, int flags)
{
    using namespace ImageBlitDetail;
    if (IsEmpty(image))
        return;
    if (IsFloatImageFormat(image.format))
    {
        ErrorStringMsg("Clearing float images not supported in player");
        return;
    }
    const PixelFormatDesc desc = GetPixelFormatDesc(image.format);
    uint32_t mask = 0;
    if (flags & kImageClearColor)
        mask |= desc.Mask(kPixelChannelR) | desc.Mask(kPixelChannelG) | desc.Mask(kPixelChannelB);
    if (flags & kImageClearAlpha)
        mask |= desc.Mask(kPixelChannelA);
    const uint32_t word = color.GetPacked();
    const uint32_t packed = PlaceChannel(word, 0, desc.Mask(kPixelChannelR)) | PlaceChannel(word, 1, desc.Mask(kPixelChannelG)) |
        PlaceChannel(word, 2, desc.Mask(kPixelChannelB)) | PlaceChannel(word, 3, desc.Mask(kPixelChannelA));
    const uint32_t value = packed & mask;
    const uint32_t keep = ~mask;
    typedef void (*Fill)(uint8_t*, uint64_t, uint32_t, uint32_t);
    static const Fill kFills[] = {nullptr, FillSpanMasked8, FillSpanMasked16, FillSpanMasked24, FillSpanMasked32};
    const int bytes = desc.BytesPerPixel();
    if (bytes < 1 || bytes > 4)
        return;
    for (int32_t r = 0; r < image.height; ++r)
        kFills[bytes](image.GetRow(r), uint64_t(image.width), value, keep);
}

void FlipImageVertical(const ImageView& image)
{
    if (image.width <= 0 || image.height < 2 || image.data == nullptr)
        return;
    const PixelFormatDesc desc = GetPixelFormatDesc(image.format);
    const uint64_t rowSize = uint64_t(desc.BytesPerPixel()) * uint64_t(image.width);
    typedef void (*Swap)(uint8_t*, uint8_t*, uint64_t);
    Swap swap;
    uint64_t units;
    if (desc.Kind() == kPixelKindHalf)
        swap = SwapSpans16, units = rowSize / 2;
    else if (desc.Kind() == kPixelKindFloat)
        swap = SwapSpans32, units = rowSize / 4;
    else
    {
        static const Swap kSwaps[] = {nullptr, SwapSpans8, SwapSpans16, SwapSpans24, SwapSpans32};
        const int bytes = desc.BytesPerPixel();
        if (bytes < 1 || bytes > 4)
            return;
        swap = kSwaps[bytes];
        units = uint64_t(image.width);
    }
    for (int32_t i = 0; i < image.height - 1 - i; ++i)
        swap(image.GetRow(i), image.GetRow(image.height - 1 - i), units);
}

void FillSpanMasked8(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep)
{
    ImageBlitDetail::FillSpanMasked<1>(pixels, count, value, keep);
}

void FillSpanMasked16(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep)
{
    ImageBlitDetail::FillSpanMasked<2>(pixels, count, value, keep);
}

void FillSpanMasked24(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep)
{
    ImageBlitDetail::FillSpanMasked<3>(pixels, count, value, keep);
}

void FillSpanMasked32(uint8_t* pixels, uint64_t count, uint32_t value, uint32_t keep)
{
    ImageBlitDetail::FillSpanMasked<4>(pixels, count, value, keep);
}

void SwapSpans8(uint8_t* first, uint8_t* second, uint64_t count)
{
    ImageBlitDetail::SwapSpans<1>(first, second, count);
}

void SwapSpans16(uint8_t* first, uint8_t* second, uint64_t count)
{
    ImageBlitDetail::SwapSpans<2>(first, second, count);
}

void SwapSpans24(uint8_t* first, uint8_t* second, uint64_t count)
{
    ImageBlitDetail::SwapSpans<3>(first, second, count);
}

void SwapSpans32(uint8_t* first, uint8_t* second, uint64_t count)
{
    ImageBlitDetail::SwapSpans<4>(first, second, count);
}
