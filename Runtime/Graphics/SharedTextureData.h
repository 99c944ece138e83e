#pragma once
// SharedTextureData: the pixel data of a texture as the CPU keeps it, shared by reference
// between a texture and the uploads and reads that outlive a call. Images follow one another
// (a cube's faces, an array's slices), each holding its mip chain from level 0 down, so image
// i starts at i x m_ImageSize.
//
// Invariants: the byte array is empty or holds at least m_ImageSize x m_ImageCount bytes;
// m_Format is a TextureFormat. The count starts at 1 and is changed from any thread; the
// fields are written only before the record is shared.

#include <cstdint>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SharedTextureData : public ThreadSharedObject<SharedTextureData>
{
    // Texture dimensions as the devices number them: 2D 2, 3D 3, cube 4, 2D array 5, cube
    // array 6.
    static constexpr int32_t kDimension2D = 2;

    // ---- construction
    // Allocates imageSize x imageCount bytes plus one pixel of slack (none for compressed
    // formats) when allocate is set, filled with 0xCD when fill is set; else the array stays
    // empty.
    SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
        int32_t imageCount, int32_t mipCount, bool fill, bool allocate);

    // ---- crunched data
    // Unpacks the crunched data of source (all images, all its mip levels) into destination,
    // which takes the unpacked format, data and image size; width, height, image count, mip
    // count and dimension are the source's. False, logging "Decrunching failed." and leaving
    // destination unchanged, when source holds no data, is not crunched or its stream is
    // refused (the unpacker logs why).
    [[nodiscard]] static bool Decrunch(SharedTextureData& destination, const SharedTextureData& source);

    // ---- reading images out
    // The bytes of one image's mip level (null without data or past the array).
    const uint8_t* GetMipData(int32_t image, int32_t mip) const;
    // Blits image `image` into the view with BlitImage's mode (mode 0 also pads the edges
    // past the source size), from the mip whose size best matches the view when matchMip is
    // set, else mip 0. Compressed data is decoded first, crunched data unpacked. False
    // without data, for an image out of range and for data that cannot be decoded.
    static bool ExtractImage(const SharedTextureData& source, const ImageView& destination, int32_t blitMode,
        bool matchMip, int32_t image);
    // The mip of a width x height image nearest to the size asked for.
    static int32_t BestMatchingMip(int32_t width, int32_t height, int32_t mipCount, int32_t wantWidth, int32_t wantHeight);

    dynamic_array<uint8_t> m_Data;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = kTexFormatRGBA32;
    uint64_t m_ImageSize = 0; // bytes of one image with its whole mip chain
    int32_t m_ImageCount = 1; // 6 for a cube, the slice count for arrays
    int32_t m_MipCount = 1;
    int32_t m_Dimension = kDimension2D;
};
