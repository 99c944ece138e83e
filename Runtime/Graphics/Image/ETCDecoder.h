#pragma once
// Software decoding of ETC1, ETC2 and EAC images into uncompressed pixels, whole images
// block by block, at full size or at half size (destination narrower or shorter than the
// source: each block gives its top-left 2 x 2 pixels, unfiltered).
//
// Source blocks are 4 x 4 pixels, block row after block row; 8 bytes for ETC_RGB,
// ETC2_RGB, ETC2_RGBA_Punchthrough and EAC_R, 16 for ETC2_RGBA (EAC alpha, then colour)
// and EAC_RG (R, then G). Each 8-byte half is one big-endian 64-bit word. Every EAC half
// decodes with the 8-bit rule clamp(base + modifier x multiplier, 0, 255). Destination rows
// are destinationWidth pixels apart; blocks are clipped at the destination's edges.
// Pure functions; any thread.

#include <cstdint>

// Arguments of every routine: (destination, source, width, height, destinationWidth,
// destinationHeight); width and height are the source image's.
void DecodeETCRGBToRGB565(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeETCRGBToRGBA32(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeETC2PunchthroughToRGBA4444(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeETC2PunchthroughToRGBA32(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeETC2RGBAToRGBA4444(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeETC2RGBAToRGBA32(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeEACRToR8(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeEACRToRGBA32(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeEACRGToRG16(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);
void DecodeEACRGToRGBA32(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight);

// One block into a 4 x 4 RGBA scratch block (row-major, 4 bytes per pixel). Colour
// routines write R, G, B, A; EAC writes only the byte at `channel` of each pixel.
void DecodeETC2ColorBlock(const uint8_t* block, bool punchthrough, uint8_t out[64]);
void DecodeEACBlock(const uint8_t* block, int channel, uint8_t out[64]);
