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
}
