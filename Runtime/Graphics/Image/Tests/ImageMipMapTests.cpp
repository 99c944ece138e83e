#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ImageMipMapTests, ChainsHalveEachSideDownToOne)
{
    // 4 x 4 RGBA32: level 1 is the mean of each 2 x 2 square, level 2 the mean of all.
    std::vector<uint8_t> chain(4 * (16 + 4 + 1), 0xEE);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            chain[i * 4 + c] = uint8_t((i % 4) * 40 + (i / 4) * 8 + c);
    CreateMipMaps(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    const uint8_t* level1 = chain.data() + 64;
    EXPECT_NEAR(20 + 4, level1[0], 1); // pixels (0,0) (1,0) (0,1) (1,1): 0, 40, 8, 48
    EXPECT_NEAR(100 + 4, level1[4], 1);
    EXPECT_NEAR(20 + 20, level1[8], 1);
    EXPECT_NEAR(60 + 12, chain[80], 1);
    EXPECT_NE(0xEE, chain[83]);

    // 1 x 8 R8 gets 1 x 4, 1 x 2 and 1 x 1.
    std::vector<uint8_t> column(8 + 4 + 2 + 1 + 1, 0xEE);
    for (int i = 0; i < 8; ++i)
        column[i] = uint8_t(i * 20);
    CreateMipMaps(column.data(), 1, 8, 1, kTexFormatR8);
    EXPECT_NEAR(10, column[8], 1);
    EXPECT_NEAR(130, column[11], 1);
    EXPECT_NEAR(30, column[12], 1);
    EXPECT_NEAR(70, column[14], 1);
    EXPECT_EQ(0xEE, column[15]);
}

TEST(ImageMipMapTests, VolumesAverageSlicePairs)
{
    // 4 x 4 x 3, constant slices: level 1 is 2 x 2 x 1, the mean of slices 0 and 1.
    std::vector<uint8_t> bytes(4 * 16 * 3 + 4 * 4 + 4 + 4, 0xEE);
    std::memset(bytes.data(), 10, 64);
    std::memset(bytes.data() + 64, 31, 64);
    std::memset(bytes.data() + 128, 200, 64);
    CreateMipMaps(bytes.data(), 4, 4, 3, kTexFormatRGBA32);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(20, bytes[192 + i]) << i; // (10 + 31) >> 1
    EXPECT_EQ(20, bytes[208]);

    // Halves go through float: 1.0 and 2.0 average to 1.5.
    std::vector<uint16_t> halves(2 * 2 * 2 + 1, 0);
    for (int i = 0; i < 4; ++i)
    {
        halves[i] = FloatToHalf(1.0f);
        halves[4 + i] = FloatToHalf(2.0f);
    }
    CreateMipMaps(reinterpret_cast<uint8_t*>(halves.data()), 2, 2, 2, kTexFormatRHalf);
    EXPECT_FLOAT_EQ(1.5f, HalfToFloat(halves[8]));
}

TEST(ImageMipMapTests, ZeroSidesWarnAndWriteNothing)
{
    std::vector<uint8_t> bytes(64, 0x5A);
    LogCapture log;
    CreateMipMaps(bytes.data(), 0, 8, 1, kTexFormatRGBA32);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Invalid width (0) or height (8) used for creating mipmaps.", log.Messages()[0]);
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5A), bytes);
    // Compressed formats have no CPU views: nothing written, nothing logged.
    CreateMipMaps(bytes.data(), 8, 8, 1, kTexFormatDXT1);
    EXPECT_EQ(1u, log.Messages().size());
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5A), bytes);
}

TEST(ImageMipMapTests, BlockRowsCopyIntoWiderGrids)
{
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> target(32, 0xCC);
    ASSERT_TRUE(CopyBlockRowsPadded(kTexFormatDXT1, block.data(), 4, 4, target.data(), 8, 8, true));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), target.begin()));
    EXPECT_EQ(std::vector<uint8_t>(24, 0), std::vector<uint8_t>(target.begin() + 8, target.end()));

    std::vector<uint8_t> untouched(32, 0xCC);
    ASSERT_TRUE(CopyBlockRowsPadded(kTexFormatDXT1, block.data(), 4, 4, untouched.data(), 8, 8, false));
    EXPECT_EQ(0xCC, untouched[8]);
    EXPECT_EQ(0xCC, untouched[31]);

    // ASTC 6x6: a 12 x 6 source is two 16-byte blocks per row.
    std::vector<uint8_t> astc(32);
    for (int i = 0; i < 32; ++i)
        astc[i] = uint8_t(i + 1);
    std::vector<uint8_t> wide(3 * 2 * 16, 0xCC);
    ASSERT_TRUE(CopyBlockRowsPadded(50, astc.data(), 12, 6, wide.data(), 18, 12, true));
    EXPECT_TRUE(std::equal(astc.begin(), astc.end(), wide.begin()));
    EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(wide.begin() + 32, wide.end()));

    // A destination smaller than the source is refused.
    std::vector<uint8_t> small(8, 0xCC);
    EXPECT_FALSE(CopyBlockRowsPadded(kTexFormatDXT1, target.data(), 8, 8, small.data(), 4, 4, true));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCC), small);
}

TEST(ImageMipMapTests, DXT1BlocksBecomeOpaqueDXT5Blocks)
{
    const std::vector<uint8_t> blocks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> target(2 * 3 * 16, 0xCC);
    ConvertDXT1ToDXT5(blocks.data(), 4, 8, target.data(), 12);
    for (int row = 0; row < 2; ++row)
    {
        const uint8_t* block = target.data() + row * 48;
        EXPECT_EQ(std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(block, block + 8));
        EXPECT_TRUE(std::equal(block + 8, block + 16, blocks.begin() + row * 8));
        EXPECT_EQ(0xCC, block[16]);
    }
}

TEST(ImageMipMapTests, PaddingRepeatsTheLastValidColumnAndRow)
{
    std::vector<uint8_t> pixels(16, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pixels[y * 4 + x] = uint8_t(10 * y + x + 1);
    PadImageEdges(ImageView(4, 4, 4, kTexFormatR8, pixels.data()), 3, 2);
    const std::vector<uint8_t> expected = {1, 2, 3, 3, 11, 12, 13, 13, 11, 12, 13, 13, 11, 12, 13, 13};
    EXPECT_EQ(expected, pixels);
}
