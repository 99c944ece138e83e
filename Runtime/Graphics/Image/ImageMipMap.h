#pragma once
// CPU-side mip chains of uncompressed 2D and 3D images, and the helpers that place image
// data into a larger texture: compressed block rows into a wider block grid, DXT1 blocks
// as DXT5 blocks, and edge padding around a filled corner.
//
// A mip chain is one buffer, level after level from level 0; each level holds its depth
// slices one after another, each slice width x bytes per pixel x height bytes with no gap.
// Level k+1 is max(1, side / 2) of level k on every axis. Compressed images are block rows
// after block rows, 8 or 16 bytes per block. Pure functions over caller memory; any thread.

#include <cstdint>
#include "Runtime/Graphics/Image/ImageView.h"

// Fills levels 1 and up of the chain whose level 0 is at data (format: TextureFormat).
// Slices are reduced with bilinear blits; volumes average the reductions of slice pairs
// (an odd last slice does not contribute). Formats that are not CPU image formats get no
// levels and no message. A zero width or height logs the warning "Invalid width (%d) or
// height (%d) used for creating mipmaps." and writes nothing.
void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, int32_t format);

// The side of a compressed format's block (4, or the ASTC block side) and its bytes.
int GetCompressedBlockSide(int32_t format);
int GetCompressedBlockBytes(int32_t format);

// Copies the compressed image src (width x height) into the top-left corner of dst
// (dstWidth x dstHeight, same format). With clear, the rest of each copied destination
// block row and all destination block rows below are zeroed. False (nothing written)
// when the destination is narrower or shorter than the source.
bool CopyBlockRowsPadded(int32_t format, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
    int32_t dstWidth, int32_t dstHeight, bool clear);

// Writes the DXT1 image src (width x height) as DXT5 blocks into the top-left corner of
// dst, whose width is dstWidth: each target block is an opaque alpha block (8 bytes 0xFF)
// followed by the DXT1 block.
void ConvertDXT1ToDXT5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t dstWidth);

// Inside view, whose top-left validWidth x validHeight pixels are filled, fills the rest by
// repeating the last valid column and row.
void PadImageEdges(const ImageView& view, int32_t validWidth, int32_t validHeight);
