#pragma once
// CPU images: ImageView describes pixels somebody else owns, ImageBuffer owns them.
//
// An image is valid when its width and height are positive and its format is one of the
// CPU image formats (IsValidImageFormat). A view keeps its data pointer only when the
// image is valid, so every operation tests the pointer alone. Rows may be further apart
// than width x bytes per pixel; a negative rowBytes makes a bottom-up view whose data
// points at the last row in memory.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// 1-9, 13-23, 62, 63, 1000 and 1002 (not Luminance8, which only conversions use).
bool IsValidImageFormat(int32_t format);
// The format rule with positive width and height.
bool IsValidImageFormat(int32_t width, int32_t height, int32_t format);

struct ImageView
{
    int32_t format = 0; // TextureFormat
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0; // signed distance from one row to the next
    uint8_t* data = nullptr; // first row; null for an invalid image

    ImageView() = default;
    ImageView(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, int32_t inFormat, void* inData);

    bool IsValid() const;
    uint8_t* GetRow(int32_t row) const { return data + int64_t(row) * rowBytes; }
    // The rectangle clamped to this image (a negative x or y moves it to the edge without
    // shortening it); an empty view of this format without data when nothing remains or
    // this view has no data.
    ImageView GetSubView(int32_t x, int32_t y, int32_t subWidth, int32_t subHeight) const;
};

// Owns its pixels: 16-byte aligned, with its memory label, rowBytes x height bytes plus 16
// zeroed bytes past the last row. Holds no data when its image is not valid.
class ImageBuffer : public ImageView
{
public:
    explicit ImageBuffer(MemLabelId label = kMemImage) : m_Label(label) {}
    ImageBuffer(int32_t inWidth, int32_t inHeight, int32_t inFormat, MemLabelId label = kMemImage);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Frees the old pixels; rowBytes = max(width x bytes per pixel, minRowBytes).
    void Create(int32_t inWidth, int32_t inHeight, int32_t minRowBytes, int32_t inFormat);
    // Sets the size and format with packed rows. The allocation stays (pixels untouched)
    // when its measure (height x rowBytes + bytes per pixel) is at least the new one with
    // exact false, or equal with exact true; otherwise it is replaced (pixels not cleared).
    void SetFormat(int32_t inWidth, int32_t inHeight, int32_t inFormat, bool exact);
    // SetFormat to other's size and format, then a mode-0 blit of its pixels.
    void CopyFrom(const ImageBuffer& other, bool exact);
    // Blits source (this buffer's own view allowed) into a new allocation of the given
    // size and format, then adopts it.
    void ConvertFrom(const ImageView& source, int32_t inWidth, int32_t inHeight, int32_t inFormat, int mode);
    // ConvertFrom this buffer when the size or format differs.
    void ResizeAndConvert(int32_t inWidth, int32_t inHeight, int32_t inFormat, int mode);

    MemLabelId GetLabel() const { return m_Label; }

private:
    // rowBytes x height + 16 bytes, the 16 zeroed; null for an invalid image.
    static uint8_t* Allocate(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, int32_t inFormat, MemLabelId label);
    void Free();

    MemLabelId m_Label;
};
