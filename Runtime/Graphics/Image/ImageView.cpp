#include "Runtime/Graphics/Image/ImageView.h"

#include <algorithm>
#include <string.h>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Memory/MemoryManager.h"

namespace ImageViewDetail
{
constexpr size_t kTrailingBytes = 16;
constexpr size_t kAlignment = 16;

int64_t Measure(int32_t height, int32_t rowBytes, int32_t format)
{
    return int64_t(height) * rowBytes + GetBytesPerPixel(format);
}

// The clamped start and length of one axis of a sub-view.
void ClampSpan(int32_t start, int32_t length, int32_t size, int32_t& outStart, int32_t& outLength)
{
    outStart = std::clamp(start, 0, size);
    const int64_t end = std::min<int64_t>(int64_t(outStart) + length, size);
    outLength = int32_t(std::max<int64_t>(end - outStart, 0));
}
}

bool IsValidImageFormat(int32_t format)
{
    return (format >= 1 && format <= 9) || (format >= 13 && format <= 23) || format == kTexFormatRG16 ||
        format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

bool IsValidImageFormat(int32_t width, int32_t height, int32_t format)
{
    return width > 0 && height > 0 && IsValidImageFormat(format);
}

ImageView::ImageView(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, int32_t inFormat, void* inData)
    : format(inFormat), width(inWidth), height(inHeight), rowBytes(inRowBytes),
      data(IsValidImageFormat(inWidth, inHeight, inFormat) ? static_cast<uint8_t*>(inData) : nullptr)
{
}

bool ImageView::IsValid() const
{
    return data != nullptr && IsValidImageFormat(width, height, format);
}

ImageView ImageView::GetSubView(int32_t x, int32_t y, int32_t subWidth, int32_t subHeight) const
{
    ImageView view;
    view.format = format;
    if (data == nullptr)
        return view;
    int32_t left, top, w, h;
    ImageViewDetail::ClampSpan(x, subWidth, width, left, w);
    ImageViewDetail::ClampSpan(y, subHeight, height, top, h);
    uint8_t* start = GetRow(top) + int64_t(left) * GetBytesPerPixel(format);
    return ImageView(w, h, rowBytes, format, start);
}

ImageBuffer::ImageBuffer(int32_t inWidth, int32_t inHeight, int32_t inFormat, MemLabelId label) : m_Label(label)
{
    Create(inWidth, inHeight, 0, inFormat);
}

ImageBuffer::~ImageBuffer()
{
    Free();
}

uint8_t* ImageBuffer::Allocate(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, int32_t inFormat, MemLabelId label)
{
    if (!IsValidImageFormat(inWidth, inHeight, inFormat) || inRowBytes <= 0)
        return nullptr;
    const size_t pixels = size_t(inRowBytes) * size_t(inHeight);
    uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(label, pixels + ImageViewDetail::kTrailingBytes, ImageViewDetail::kAlignment));
    memset(block + pixels, 0, ImageViewDetail::kTrailingBytes);
    return block;
}

void ImageBuffer::Free()
{
    KELVO_FREE(m_Label, data);
    data = nullptr;
}

void ImageBuffer::Create(int32_t inWidth, int32_t inHeight, int32_t minRowBytes, int32_t inFormat)
{
    Free();
    format = inFormat;
    width = inWidth;
    height = inHeight;
    rowBytes = std::max(GetRowBytesFromWidthAndFormat(inWidth, inFormat), minRowBytes);
    data = Allocate(width, height, rowBytes, format, m_Label);
}

void ImageBuffer::SetFormat(int32_t inWidth, int32_t inHeight, int32_t inFormat, bool exact)
{
    const int64_t oldMeasure = ImageViewDetail::Measure(height, rowBytes, format);
    const int32_t newRowBytes = GetRowBytesFromWidthAndFormat(inWidth, inFormat);
    const int64_t newMeasure = ImageViewDetail::Measure(inHeight, newRowBytes, inFormat);
    const bool keep = data != nullptr && IsValidImageFormat(inWidth, inHeight, inFormat) &&
        (exact ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    if (!keep)
    {
        Free();
        data = Allocate(inWidth, inHeight, newRowBytes, inFormat, m_Label);
    }
    format = inFormat;
    width = inWidth;
    height = inHeight;
    rowBytes = newRowBytes;
}

void ImageBuffer::CopyFrom(const ImageBuffer& other, bool exact)
{
    if (&other == this)
        return;
    SetFormat(other.width, other.height, other.format, exact);
    if (data != nullptr && other.data != nullptr)
        BlitImage(*this, other, kImageBlitCopy);
}

void ImageBuffer::ConvertFrom(const ImageView& source, int32_t inWidth, int32_t inHeight, int32_t inFormat, int mode)
{
    const int32_t newRowBytes = GetRowBytesFromWidthAndFormat(inWidth, inFormat);
    uint8_t* block = Allocate(inWidth, inHeight, newRowBytes, inFormat, m_Label);
    const ImageView target(inWidth, inHeight, newRowBytes, inFormat, block);
    BlitImage(target, source, mode);
    Free();
    format = inFormat;
    width = inWidth;
    height = inHeight;
    rowBytes = newRowBytes;
    data = block;
}

void ImageBuffer::ResizeAndConvert(int32_t inWidth, int32_t inHeight, int32_t inFormat, int mode)
{
    if (inWidth != width || inHeight != height || inFormat != format)
        ConvertFrom(*this, inWidth, inHeight, inFormat, mode);
}
