// The Metal device's format and type tables.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/metal/MetalFormats.h"

TEST(MetalFormats, TextureFormatsGiveTheirPixelFormatAndUploadFormat)
{
    struct Case
    {
        int32_t format;
        bool sRGB;
        uint32_t pixelFormat;
        int32_t upload;
    };
    const Case cases[] = {{3, true, 71, 4}, {3, false, 70, 4}, {4, true, 71, 4}, {2, false, 42, 13}, {50, false, 208, 50},
        {50, true, 190, 50}, {56, true, 190, 56}, {14, true, 81, 14}, {9, true, 20, 9}, {63, true, 11, 63},
        {10, false, 0, 10}, {99, false, 0, 99}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        int32_t upload = -1;
        EXPECT_EQ(c.pixelFormat, TextureFormatToMetal(c.format, c.sRGB, &upload));
        EXPECT_EQ(c.upload, upload);
    }
}

TEST(MetalFormats, RenderTextureFormatsGoBothWaysAndRGBA8AndR16ComeBackAsThemselves)
{
    EXPECT_EQ(552u, RenderTextureFormatToMetal(26, false));
    EXPECT_EQ(553u, RenderTextureFormatToMetal(26, true));
    EXPECT_EQ(80u, RenderTextureFormatToMetal(0, false));
    EXPECT_EQ(0u, RenderTextureFormatToMetal(1, true));
    EXPECT_EQ(0u, RenderTextureFormatToMetal(29, false));
    // Every format that maps to a pixel format maps back to itself, but for the two that
    // share BGRA8 with format 0 and the RG11B10 twin of 9.
    for (int32_t format = 0; format <= 28; ++format)
    {
        SCOPED_TRACE(format);
        const uint32_t pixel = RenderTextureFormatToMetal(format, false);
        if (pixel == 0 || format == 20 || format == 9)
            continue;
        EXPECT_EQ(format, RenderTextureFormatFromMetal(pixel));
    }
    // Regression: RGBA8 and R16 surfaces were re-created at a new size as BGRA8.
    EXPECT_EQ(7, RenderTextureFormatFromMetal(70));
    EXPECT_EQ(7, RenderTextureFormatFromMetal(71));
    EXPECT_EQ(28, RenderTextureFormatFromMetal(20));
    EXPECT_EQ(0, RenderTextureFormatFromMetal(252));
}

TEST(MetalFormats, DepthReadbackSizeAndRenderabilityTables)
{
    EXPECT_EQ(252u, DepthFormatToMetal(1));
    EXPECT_EQ(0u, DepthFormatToMetal(0));
    EXPECT_EQ(253u, StencilFormatToMetal(2));
    EXPECT_EQ(0u, StencilFormatToMetal(1));
    EXPECT_EQ(2, DepthFormatFromMetal(260));
    EXPECT_EQ(1, DepthFormatFromMetal(252));
    EXPECT_EQ(62, ReadbackFormatFromMetal(60));
    EXPECT_EQ(14, ReadbackFormatFromMetal(80));
    EXPECT_EQ(8u, MetalBytesPerPixel(552));
    EXPECT_EQ(4u, MetalBytesPerPixel(554));
    EXPECT_EQ(0u, MetalBytesPerPixel(160));
    EXPECT_EQ(16u, MetalBlockSize(164));
    EXPECT_EQ(6u, MetalBlockSize(190));
    EXPECT_EQ(1u, MetalBlockSize(70));
    EXPECT_TRUE(IsColorRenderableFormat(123));
    EXPECT_FALSE(IsBlendableFormat(123));
    EXPECT_TRUE(IsBlendableFormat(115));
    EXPECT_FALSE(IsColorRenderableFormat(252));
}

TEST(MetalFormats, VertexAndDataTypeFormats)
{
    EXPECT_EQ(30u, VertexFormatToMetal(0, 3));
    EXPECT_EQ(0u, VertexFormatToMetal(1, 1));
    EXPECT_EQ(9u, VertexFormatToMetal(2, 0x14)); // the dimension is the low four bits
    EXPECT_EQ(35u, VertexFormatToMetal(12, 4));
    EXPECT_EQ(0u, VertexFormatToMetal(13, 2));
    EXPECT_EQ(30u, DataTypeToAttributeFormat(5));
    EXPECT_EQ(3u, DataTypeToAttributeFormat(52));
    EXPECT_EQ(0u, DataTypeToAttributeFormat(16));
    struct Case
    {
        MTLDataType type;
        MTLVertexFormat format;
        uint32_t size;
    };
    const Case cases[] = {{5, 30, 16}, {18, 26, 8}, {3, 28, 4}, {16, 53, 2}, {11, 0, 64}, {20, 0, 8}, {22, 0, 16},
        {51, 2, 4}, {45, 46, 1}, {55, 0, 4}, {1, 0, 0}, {200, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        uint32_t size = 99;
        EXPECT_EQ(c.format, DataTypeToVertexFormat(c.type, &size));
        EXPECT_EQ(c.size, size);
    }
}
