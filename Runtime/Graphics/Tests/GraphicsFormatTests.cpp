#include <gtest/gtest.h>

#include <string>
#include "Runtime/Graphics/GraphicsFormat.h"

namespace GraphicsFormatTestsDetail
{
std::string TextOf(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

TEST(GraphicsFormatTests, DescriptionsFollowTheNamingRule)
{
    const struct
    {
        uint32_t format;
        const char* text;
    } cases[] = {{0, "None"}, {1, "R8 sRGB"}, {4, "RGBA8 sRGB"}, {24, "RGBA16 UNorm"}, {52, "RGBA32 SFloat"},
        {40, "RGBA32 UInt"}, {53, "Luminance8 UNorm"}, {54, "Alpha8 UNorm"}, {55, "Alpha16 UNorm"},
        {57, "BGRA8 sRGB"}, {66, "RGBA4 UNorm"}, {73, "RGB9E5 UFloat"}, {87, "ARGB8 sRGB"}, {92, "D24 UNorm S8 UInt"},
        {95, "S8 UInt"}, {97, "RGB Compressed DXT1 UNorm"}, {106, "RGB Compressed BC6H UFloat"},
        {121, "RGBA Compressed ETC2 punchthrough sRGB"}, {140, "RGBA Compressed ASTC12X12 UNorm"}, {144, "RGBA4"},
        {146, "YUV"}, {147, "None"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.text, TextOf(GetFormatString(c.format)));
    }
}

TEST(GraphicsFormatTests, ImageSizes)
{
    const struct
    {
        int32_t width, height;
        uint32_t format;
        uint64_t bytes;
    } cases[] = {{1, 1, 112, 32}, {5, 5, 118, 13}, {5, 5, 97, 32}, {4, 4, 8, 64}, {3, 2, 58, 18}, {0, 4, 8, 0},
        {4, -1, 8, 0}, {13, 13, 131, 144}, {1, 1, 110, 64}, {5, 5, 125, 13}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.bytes, ComputeImageSize(c.width, c.height, c.format));
    }
    EXPECT_EQ(64u * 6, ComputeImageSizeSlices(4, 4, 6, 8));
}

TEST(GraphicsFormatTests, FlagQueries)
{
    EXPECT_TRUE(IsDepthFormat(144));
    EXPECT_TRUE(IsStencilFormat(92));
    EXPECT_TRUE(IsHalfFormat(48));
    EXPECT_TRUE(IsFloat32Format(52));
    EXPECT_FALSE(IsHalfFormat(74));
    EXPECT_TRUE(IsPackedColorFormat(66));
    EXPECT_FALSE(IsPackedColorFormat(142));
    EXPECT_TRUE(IsSRGBFormat(57));
    EXPECT_TRUE(IsCompressedFormat(125));
    EXPECT_TRUE(IsIntegerFormat(16));
    EXPECT_EQ(16u, GetMinimumImageSize(110));
    EXPECT_EQ(1u, GetMinimumImageSize(97));
    EXPECT_EQ(8u, ComputeRowSize(4, 97));
    EXPECT_EQ(12u, ComputeRowSize(4, 7));
}

TEST(GraphicsFormatTests, FallbackChainsAndMappings)
{
    EXPECT_EQ(52u, GetFallbackFormat(48));
    EXPECT_EQ(0u, GetFallbackFormat(52));
    EXPECT_EQ(8u, GetFallbackFormat(5));
    EXPECT_EQ(0u, GetFallbackFormat(37));
    EXPECT_EQ(54u, GetFallbackFormat(55));
    EXPECT_EQ(4u, GetFallbackFormat(96));
    EXPECT_EQ(1u, GetRenderTextureFormat(144));
    EXPECT_EQ(kRenderTextureFormatNone, GetRenderTextureFormat(3));
    EXPECT_EQ(17u, GetTextureFormat(48));
    EXPECT_EQ(3u, GetGraphicsFormat(3, true));
    EXPECT_EQ(69u, GetGraphicsFormat(7, true));
    EXPECT_EQ(119u, GetGraphicsFormat(34, true));
    EXPECT_EQ(57u, GetRenderTextureGraphicsFormats(20).srgb);
    EXPECT_EQ(0u, GetSampleCountIndex(3));
    EXPECT_EQ(2u, GetSampleCountIndex(4));
    EXPECT_EQ(10u, GetSampleCountEntry(2).usage);
}

// The linear member of every render-texture format's pair names that render-texture format
// in its row, and every texture format's linear member names a row of that texture format.
TEST(GraphicsFormatTests, TheMappingTablesAgreeWithTheRows)
{
    for (uint32_t renderFormat = 0; renderFormat < kRenderTextureFormatCount; ++renderFormat)
    {
        SCOPED_TRACE(renderFormat);
        EXPECT_EQ(renderFormat, GetRenderTextureFormat(GetRenderTextureGraphicsFormats(renderFormat).linear));
    }
    const uint32_t ownRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
        26, 27, 30, 31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 62, 63};
    for (uint32_t textureFormat : ownRows)
    {
        SCOPED_TRACE(textureFormat);
        EXPECT_EQ(textureFormat, GetTextureFormat(GetTextureGraphicsFormats(textureFormat).linear));
    }
}

TEST(GraphicsFormatTests, TextureFormatQueries)
{
    const struct
    {
        int32_t format;
        int bytes;
        bool compressed, half, floating, alpha;
        int alignment, minimumDecoded;
    } cases[] = {{0, 0, false, false, false, false, 1, 1}, {1, 1, false, false, false, true, 1, 1},
        {5, 4, false, false, false, true, 1, 1}, {6, 16, false, false, true, true, 1, 1},
        {10, 0, true, false, false, false, 4, 4}, {15, 2, false, true, false, false, 1, 1},
        {17, 8, false, true, false, true, 1, 1}, {22, 4, false, false, false, false, 1, 1},
        {23, 12, false, false, true, false, 1, 1}, {29, 0, true, false, false, true, 4, 4},
        {30, 0, true, false, false, false, 1, 16}, {33, 0, true, false, false, true, 1, 8},
        {48, 0, true, false, false, false, 1, 1}, {59, 0, true, false, false, true, 1, 1},
        {63, 1, false, false, false, false, 1, 1}, {65, 0, true, false, false, true, 4, 4},
        {1000, 4, false, false, false, false, 1, 1}, {1001, 1, false, false, false, false, 1, 1},
        {1002, 2, false, false, false, false, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.bytes, GetBytesPerPixel(c.format));
        EXPECT_EQ(c.compressed, IsCompressedTextureFormat(c.format));
        EXPECT_EQ(c.half, IsHalfTextureFormat(c.format));
        EXPECT_EQ(c.floating, IsFloatTextureFormat(c.format));
        EXPECT_EQ(c.alpha, HasAlphaTextureFormat(c.format));
        EXPECT_EQ(c.alignment, GetTextureSizeAlignment(c.format));
        EXPECT_EQ(c.minimumDecoded, GetMinimumDecodedSize(c.format));
    }
    for (int32_t format : {0, 35, 40, 60, 61, 66, 1000})
        EXPECT_FALSE(IsValidTextureFormat(format)) << format;
    for (int32_t format : {1, 34, 41, 59, 62, 65})
        EXPECT_TRUE(IsValidTextureFormat(format)) << format;
    EXPECT_EQ(10, GetCrunchedBaseFormat(28));
    EXPECT_EQ(47, GetCrunchedBaseFormat(65));
    EXPECT_EQ(5, GetCrunchedBaseFormat(5));
    EXPECT_EQ(12, GetRowBytesFromWidthAndFormat(3, 4));
    EXPECT_EQ(118u, GetGraphicsFormat(60, true));
}

TEST(GraphicsFormatTests, TextureImageAndMipChainSizes)
{
    const struct
    {
        int32_t width, height, format;
        uint64_t bytes;
    } cases[] = {{1, 1, 30, 32}, {5, 3, 10, 16}, {4, 4, 28, 0}, {0, 4, 4, 0}, {4, 4, 4, 64}, {5, 5, 12, 64},
        {1, 1, 32, 32}, {17, 9, 31, 3 * 24}, {6, 2, 21, 24}, {5, 5, 49, 16}, {13, 13, 59, 64}, {3, 3, 23, 108}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.bytes, ComputeTextureImageSize(c.width, c.height, c.format));
    }
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 16, 1));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    EXPECT_EQ(3, CalculateMipMapCount3D(1, 1, 4));
    EXPECT_EQ(84u, CalculateImageSizeWithMipChain(4, 4, 4));
    EXPECT_EQ(0u, CalculateImageMipMapSize(0, 4, 4, 3));
    EXPECT_EQ(32u + 8 + 8, CalculateImageMipMapSize(8, 8, 10, 3));
    EXPECT_EQ(4u, CalculateMipLevelSize(4, 4, 4, 34)); // level 34 shifts by 2
}

TEST(GraphicsFormatTests, RenderTextureFormatTests)
{
    for (uint32_t format = 0; format < kRenderTextureFormatCount + 2; ++format)
    {
        SCOPED_TRACE(format);
        const uint32_t graphicsFormat = GetRenderTextureGraphicsFormats(format).linear;
        const bool placeholder = format == 7 || format == 9;
        EXPECT_EQ(!placeholder && IsFloatFormat(graphicsFormat), IsHalfOrFloatRenderTextureFormat(format));
        EXPECT_EQ(!placeholder && IsDepthFormat(graphicsFormat), IsDepthRenderTextureFormat(format));
    }
    EXPECT_TRUE(IsHalfOrFloatRenderTextureFormat(22));
    EXPECT_FALSE(IsHalfOrFloatRenderTextureFormat(10));
    EXPECT_FALSE(IsHalfOrFloatRenderTextureFormat(24));
    EXPECT_FALSE(IsDepthRenderTextureFormat(2));
}
}
