#pragma once
// Software decoding of compressed textures: which TextureFormat values count as
// compressed, when a device needs them decoded on the CPU, the console warning, and the
// dispatcher decoding one image (one mip level of one slice) with the ETC/EAC routines
// (ETCDecoder.h), the PVRTC decoder here and the astc-encoder library.
//
// Decoded output: PVRTC and ASTC give 4-byte RGBA pixels; ETC, ETC2 and EAC the formats of
// ETCDecoder.h chosen by the destination format. DXT, BC, crunched and signed EAC data are
// not decoded here. Rows of the output are destinationWidth pixels apart.
//
// Threads: every call may run on any thread at once. The only shared state is the pool of
// decode-only astc-encoder contexts, one list per block size, made on first use under a
// mutex and reused afterwards.

#include <cstddef>
#include <cstdint>

// True for the TextureFormat values with a software-decoding family (10-12, 24-34, 41-59,
// 64, 65).
bool IsSoftwareDecodableFamily(int32_t format);
// True when format is compressed and the device's caps answer false to sampling its
// graphics format (the sRGB twin when sRGB is set and one exists). False without caps.
bool NeedsSoftwareDecoding(int32_t format, bool sRGB);
// Prints one console line naming the format's family:
// "WARNING: %s texture format is not supported, decompressing texture\n", or for a format
// outside the families "WARNING: Compressed texture format (%d) is not supported,
// decompressing texture\n".
void WarnSoftwareDecoding(int32_t format);

// The bytes width x height of srcFormat must provide; 0 for formats not decoded here and
// for PVRTC sizes that are not powers of two.
uint64_t GetCompressedImageSourceSize(int32_t srcFormat, int32_t width, int32_t height);

// Decodes one width x height image of srcFormat (srcSize bytes at src) into dst, a
// dstWidth x dstHeight image of dstFormat. False, with nothing written, for formats not
// decoded here, for a destination format the source's routines cannot write (ETC as
// RGBA4444), for srcSize shorter than the image's blocks, for PVRTC sizes that are not
// powers of two and for astc-encoder failures (which print
// "ASTCenc: Internal error: File=%s Line=%d\n").
bool DecodeCompressedImage(int32_t srcFormat, int32_t dstFormat, int32_t width, int32_t height, const void* src,
    size_t srcSize, int32_t dstWidth, int32_t dstHeight, void* dst);
// The same with the mip level in its arguments (unused: the sizes are the level's).
bool DecompressNativeTextureFormat(int32_t srcFormat, int32_t dstFormat, int32_t width, int32_t height, int32_t mip,
    const void* src, size_t srcSize, int32_t dstWidth, int32_t dstHeight, void* dst);

// The PVRTC (version 1) decoder, 2 or 4 bits per pixel, into 4-byte RGBA pixels; width and
// height powers of two. Exposed for the decoder tests.
void DecodePVRTC(const uint8_t* src, int32_t width, int32_t height, bool twoBitsPerPixel, uint8_t* dst, int32_t dstWidth,
    int32_t dstHeight);

// ---- format conversion for upload (GraphicsFormat values)
// Prints "WARNING: %s format is not supported, decompressing texture\n" with the format's
// description to the console.
void ReportDecompressingFormat(uint32_t format);
// Converts `slices` tightly packed width x height images of srcFormat into dstFormat, rows
// dstRowBytes apart (slices follow one another by the destination's packed image size).
// Compressed sources are decoded slice by slice; others are blitted. Formats without a
// TextureFormat convert nothing.
void ConvertImageFormat(uint32_t srcFormat, const void* src, uint32_t dstFormat, void* dst, uint32_t dstRowBytes, int32_t width,
    int32_t height, int32_t slices);
// ConvertImageFormat with packed destination rows.
void ConvertImageFormatPacked(uint32_t srcFormat, const void* src, uint32_t dstFormat, void* dst, int32_t width, int32_t height,
    int32_t slices);
