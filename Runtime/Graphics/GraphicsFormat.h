#pragma once
// Graphics formats: the device-facing pixel formats 0 to 146, each described by one row of a
// constant table (FormatDesc), and the queries on them. The table is built once at static
// initialisation and never changes, so every query is a pure function any thread may call.
//
// A format's fallback chain (`fallbackFormat`) names the format to try next when a device
// lacks this one; 0 ends a chain. Values of kGraphicsFormatCount and above do not exist:
// the queries answer them as format 0 (no format), since such values can come from asset
// data.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

constexpr uint32_t kGraphicsFormatTableSize = 147;
// The render-texture format of a graphics format that has none.
constexpr uint32_t kRenderTextureFormatNone = 29;

// Bits of FormatDesc::formatFlags.
enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2, // described by formatName instead of channel letters and bits
    kFormatFlagSRGB = 0x4,
    kFormatFlagNormalized = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagFloat = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagBlockMinimum = 0x400, // images are never smaller than one block
    kFormatFlagRenderGrantsUsage7 = 0x1000,
};

// Swizzle selectors: components R, G, B, A, or the constants 0 and 1.
enum FormatSwizzle : uint32_t
{
    kSwizzleR = 0,
    kSwizzleG = 1,
    kSwizzleB = 2,
    kSwizzleA = 3,
    kSwizzleZero = 4,
    kSwizzleOne = 5,
};

struct FormatDesc
{
    uint8_t blockSize; // bytes per block (per pixel when uncompressed)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t swizzle[4];
    uint32_t fallbackFormat; // 0 ends the chain
    uint32_t textureFormat; // 0: none
    uint32_t renderTextureFormat; // kRenderTextureFormatNone: none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* formatName; // empty for formats described by channel letters
    uint32_t formatFlags; // GraphicsFormatFlags
};

// The row of a format; the row of format 0 for values outside the table.
const FormatDesc& GetFormatDesc(uint32_t format);
bool IsValidGraphicsFormat(uint32_t format);

uint32_t GetBlockSize(uint32_t format);
uint32_t GetColorComponentCount(uint32_t format);
uint32_t GetAlphaComponentCount(uint32_t format);
uint32_t GetTextureFormat(uint32_t format);
uint32_t GetRenderTextureFormat(uint32_t format);
uint32_t GetFallbackFormat(uint32_t format);
bool IsCompressedFormat(uint32_t format);
bool IsSRGBFormat(uint32_t format);
bool IsIntegerFormat(uint32_t format);
bool IsFloatFormat(uint32_t format);
bool IsDepthFormat(uint32_t format);
bool IsStencilFormat(uint32_t format);
// Float formats whose bytes per component are 4, respectively 2.
bool IsFloat32Format(uint32_t format);
bool IsHalfFormat(uint32_t format);
// The 16-bit packed colour formats (66-72); devices do not apply the table swizzle to them.
bool IsPackedColorFormat(uint32_t format);
// width x blockSize / blockWidth.
uint32_t ComputeRowSize(uint32_t width, uint32_t format);
// The largest block side for block-minimum formats, else 1.
uint32_t GetMinimumImageSize(uint32_t format);
// Bytes of one image; 0 for a width or height below 1.
uint64_t ComputeImageSize(int32_t width, int32_t height, uint32_t format);
uint64_t ComputeImageSizeSlices(int32_t width, int32_t height, int32_t slices, uint32_t format);
// The format's description, e.g. "RGBA8 sRGB", "D24 UNorm S8 UInt", "RGB Compressed DXT1 UNorm".
core::string GetFormatString(uint32_t format);

// ---- render-texture formats (0 to 28)
constexpr uint32_t kRenderTextureFormatCount = 29;
// The linear and sRGB graphics formats of a render-texture format (sRGB 0 when it has no
// sRGB twin); {0, 0} outside the table.
struct GraphicsFormatPair
{
    uint32_t linear;
    uint32_t srgb;
};
GraphicsFormatPair GetRenderTextureGraphicsFormats(uint32_t renderTextureFormat);
// The same for a texture format (pairs of the TextureFormat table); {0, 0} for values
// without a pair.
GraphicsFormatPair GetTextureGraphicsFormats(uint32_t textureFormat);
// The sRGB member when asked and present, else the linear member.
uint32_t GetGraphicsFormat(uint32_t textureFormat, bool srgb);

// ---- multisampling: (usage bit, sample count) entries (3, 1), (9, 2), (10, 4), (11, 8)
struct SampleCountEntry
{
    uint32_t usage;
    uint32_t samples;
};
constexpr uint32_t kSampleCountEntryCount = 4;
SampleCountEntry GetSampleCountEntry(uint32_t index);
// The index of the entry with that sample count, 0 when none has it.
uint32_t GetSampleCountIndex(uint32_t samples);

// ---- texture formats: the formats of serialized texture data and of CPU images
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUV = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB_2BPP = 30,
    kTexFormatPVRTC_RGBA_2BPP = 31,
    kTexFormatPVRTC_RGB_4BPP = 32,
    kTexFormatPVRTC_RGBA_4BPP = 33,
    kTexFormatETC_RGB = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SNorm = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SNorm = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA_Punchthrough = 46,
    kTexFormatETC2_RGBA = 47,
    kTexFormatASTC_RGB_4X4 = 48,
    kTexFormatASTC_RGBA_12X12 = 59,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGBCrunched = 64,
    kTexFormatETC2_RGBACrunched = 65,
    // CPU images only, never textures.
    kTexFormatABGR32 = 1000,
    kTexFormatLuminance8 = 1001,
    kTexFormatARGB1555 = 1002,
};

// Bytes per pixel; 0 for compressed formats and values without a pixel size.
int GetBytesPerPixel(int32_t format);
int GetRowBytesFromWidthAndFormat(int32_t width, int32_t format);
// 1-34, 41-59 and 62-65.
bool IsValidTextureFormat(int32_t format);
bool IsCompressedTextureFormat(int32_t format);
// 15-17.
bool IsHalfTextureFormat(int32_t format);
// 6, 18, 19, 20 and 23.
bool IsFloatTextureFormat(int32_t format);
bool HasAlphaTextureFormat(int32_t format);
// The format a crunched format unpacks to; any other value unchanged.
int32_t GetCrunchedBaseFormat(int32_t format);
// Callers raise a width to the next multiple of this.
int GetTextureSizeAlignment(int32_t format);
// The least width and height of a decoded mip level.
int GetMinimumDecodedSize(int32_t format);
// Bytes of one image; 0 for a width or height below 1 and for crunched formats.
uint64_t ComputeTextureImageSize(int32_t width, int32_t height, int32_t format);

// ---- mip chains (texture formats); shifts use the level modulo 32
// 1 + floor(log2(max side)); 0 when all three are 0.
int CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth);
uint64_t CalculateImageMipMapSize(int32_t width, int32_t height, int32_t format, int32_t mipCount);
uint64_t CalculateImageSizeWithMipChain(int32_t width, int32_t height, int32_t format);
uint64_t CalculateMipLevelSize(int32_t width, int32_t height, int32_t format, int32_t level);

// ---- render-texture format tests (placeholders 7 and 9 answer false to both)
// 1 and 3, whose graphics formats carry the depth flag.
bool IsDepthRenderTextureFormat(uint32_t format);
// 2, 11, 12, 13, 14, 15 and 22, whose graphics formats carry the floating-point flag.
bool IsHalfOrFloatRenderTextureFormat(uint32_t format);
