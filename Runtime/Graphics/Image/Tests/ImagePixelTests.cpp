#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImagePixel.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
uint16_t Word(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
}

TEST(ImagePixelTests, WritersFollowTheLayoutTable)
{
    const ColorRGBA32 color(255, 128, 0, 200);
    const struct
    {
        int32_t format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {kTexFormatRGB565, {0x00, 0xFC}}, {kTexFormatARGB4444, {0x80, 0xCF}}, {kTexFormatARGB1555, {0x00, 0xFE}},
        {kTexFormatRGBA4444, {0x0C, 0xF8}}, {kTexFormatAlpha8, {200}}, {kTexFormatRGB24, {255, 128, 0}},
        {kTexFormatARGB32, {200, 255, 128, 0}}, {kTexFormatBGRA32, {0, 128, 255, 200}}, {kTexFormatABGR32, {200, 0, 128, 255}},
        {kTexFormatR16, {0x00, 0xFF}}, {kTexFormatRG16, {255, 128}}, {kTexFormatLuminance8, {151}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> pixel(c.bytes.size() + 1, 0xCC);
        ASSERT_TRUE(SetPixelFromColor32(pixel.data(), color, c.format));
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(pixel.begin(), pixel.end() - 1));
        EXPECT_EQ(0xCC, pixel.back());
    }

    const ColorRGBAf wide(1.2f, -0.5f, 0.5f, 1.0f);
    uint8_t rgba[4];
    ASSERT_TRUE(SetPixelFromColor(rgba, wide, kTexFormatRGBA32));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), std::vector<uint8_t>(rgba, rgba + 4));
    uint8_t half[2];
    ASSERT_TRUE(SetPixelFromColor(half, wide, kTexFormatRHalf));
    EXPECT_EQ(FloatToHalf(1.2f), Word(half));
    uint8_t argb565[2];
    ASSERT_TRUE(SetPixelFromColor(argb565, wide, kTexFormatRGB565));
    EXPECT_EQ(31 << 11 | 0 << 5 | 16, Word(argb565));

    // NaN channels write 0 through the clamps.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(SetPixelFromColor(rgba, ColorRGBAf(nan, 1, nan, nan), kTexFormatRGBA32));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 0}), std::vector<uint8_t>(rgba, rgba + 4));
    ASSERT_TRUE(SetPixelFromColor(argb565, ColorRGBAf(nan, nan, nan, 1), kTexFormatRGBA4444));
    EXPECT_EQ(0x000F, Word(argb565));

    // ARGBFloat round-trips.
    float floats[4];
    const ColorRGBAf exact(0.25f, -3.0f, 7.5f, 0.125f);
    ASSERT_TRUE(SetPixelFromColor(reinterpret_cast<uint8_t*>(floats), exact, kTexFormatARGBFloat));
    ColorRGBAf back;
    ASSERT_TRUE(GetPixelColor(reinterpret_cast<uint8_t*>(floats), kTexFormatARGBFloat, back));
    EXPECT_EQ(exact, back);
}

TEST(ImagePixelTests, ReadersWidenAndRefuse)
{
    const uint8_t r16[2] = {0x34, 0x12};
    ColorRGBA32 color;
    ASSERT_TRUE(GetPixel32(r16, kTexFormatR16, color));
    EXPECT_EQ(ColorRGBA32(0x12, 255, 255, 255), color);
    const uint8_t rgb565[2] = {0x1F, 0xF8}; // red 31, green 0, blue 31
    ASSERT_TRUE(GetPixel32(rgb565, kTexFormatRGB565, color));
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), color);
    const uint8_t argb1555[2] = {0x00, 0x7C};
    ASSERT_TRUE(GetPixel32(argb1555, kTexFormatARGB1555, color));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 0), color);
    ColorRGBAf f;
    ASSERT_TRUE(GetPixelColor(rgb565, kTexFormatRGB565, f));
    EXPECT_EQ(ColorRGBAf(1, 0, 1, 1), f);

    LogCapture log;
    uint8_t untouched[4] = {1, 2, 3, 4};
    ColorRGBA32 keep(9, 9, 9, 9);
    EXPECT_FALSE(GetPixel32(untouched, kTexFormatDXT1, keep));
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), keep);
    EXPECT_FALSE(SetPixelFromColor32(untouched, keep, kTexFormatARGBFloat));
    EXPECT_FALSE(SetPixelFromColor(untouched, ColorRGBAf(), kTexFormatYUV));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(untouched, untouched + 4));
    ASSERT_EQ(3u, log.Messages().size());
    EXPECT_EQ("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.", log.Messages()[0]);
    EXPECT_EQ("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats", log.Messages()[1]);
}

TEST(ImagePixelTests, SamplingWrapsOrClamps)
{
    const uint8_t row[4] = {10, 20, 30, 40};
    EXPECT_FLOAT_EQ(10 / 255.0f, GetPixelFromData(row, 4, 1, kTexFormatR8, true, true, -1, 0).r);
    EXPECT_FLOAT_EQ(40 / 255.0f, GetPixelFromData(row, 4, 1, kTexFormatR8, false, true, -1, 0).r);
    EXPECT_FLOAT_EQ(20 / 255.0f, GetPixelFromData(row, 4, 1, kTexFormatR8, false, true, -7, 0).r);
    EXPECT_EQ(0, ClampOrRepeatCoordinate(5, 0, false));
    EXPECT_EQ(3, ClampOrRepeatCoordinate(9, 4, true));

    const uint8_t pair[2] = {0, 200};
    EXPECT_FLOAT_EQ(100 / 255.0f, GetPixelBilinearFromData(pair, 2, 1, kTexFormatR8, true, true, 0.25f, 0).r);
    EXPECT_FLOAT_EQ(100 / 255.0f, GetPixelBilinearFromData(pair, 2, 1, kTexFormatR8, false, true, 0.75f, 0).r);
    EXPECT_FLOAT_EQ(200 / 255.0f, GetPixelBilinearFromData(pair, 2, 1, kTexFormatR8, true, true, 0.75f, 0).r);

    std::vector<uint8_t> image(4 * 4 * 4, 0);
    SetImagePixel(ImageView(4, 4, 16, kTexFormatRGBA32, image.data()), -1, 5, false, false, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(255, image[(1 * 4 + 3) * 4]);

    LogCapture log;
    const std::vector<uint8_t> dxt5(16, 0);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetPixelFromData(dxt5.data(), 4, 4, kTexFormatDXT5, true, true, 0, 0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetPixelBilinearFromData(dxt5.data(), 4, 4, kTexFormatDXT5, true, true, 0.5f, 0.5f));
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.", log.Messages()[0]);
}

TEST(ImagePixelTests, CompressedRectanglesMatchTheFullDecode)
{
    // 12 x 8 ETC2 RGBA: pseudo-random blocks.
    std::vector<uint8_t> blocks(3 * 2 * 16);
    uint32_t seed = 12345;
    for (uint8_t& b : blocks)
    {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    std::vector<ColorRGBA32> full(12 * 8);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC2_RGBA, kTexFormatRGBA32, 12, 8, blocks.data(), blocks.size(), 12, 8, full.data()));
    for (int y = 0; y < 8; y += 3)
        for (int x = 0; x < 12; x += 5)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const ColorRGBAf c = GetPixelFromData(blocks.data(), 12, 8, kTexFormatETC2_RGBA, true, true, x, y);
            const ColorRGBA32 expected = full[y * 12 + x];
            EXPECT_EQ(expected, ToColorRGBA32(c));
        }

    // A 5 x 3 rectangle at (3, 2) decodes the blocks from (0, 0) to (8, 8).
    DecodedRect rect = DecodeCompressedRect(blocks.data(), 12, 8, kTexFormatETC2_RGBA, 3, 2, 5, 3);
    EXPECT_EQ(4, rect.blockSize);
    EXPECT_EQ(8, rect.decodedWidth);
    std::vector<ColorRGBA32> part(15);
    CopyDecodedPixels32(rect.pixels, part.data(), 3, 2, rect.blockSize, rect.decodedWidth, 5, 3);
    FreeDecodedRect(rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(full[(2 + y) * 12 + 3 + x], part[y * 5 + x]);

    // The whole image, taller than wide, reads whole rows too.
    std::vector<ColorRGBA32> tall(4 * 8);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC2_RGBA, kTexFormatRGBA32, 4, 8, blocks.data(), 32, 4, 8, tall.data()));
    rect = DecodeCompressedRect(blocks.data(), 4, 8, kTexFormatETC2_RGBA, 0, 0, 4, 8);
    std::vector<ColorRGBA32> all(32);
    CopyDecodedPixels32(rect.pixels, all.data(), 0, 6, rect.blockSize, rect.decodedWidth, 4, 2);
    FreeDecodedRect(rect);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 8, tall.begin() + 24));
}
