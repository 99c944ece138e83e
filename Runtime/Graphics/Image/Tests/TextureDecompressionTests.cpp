#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Testing/HexBytes.h"
#include "Runtime/Testing/SourceTree.h"

namespace
{
// A 64-bit block word built field by field (bit 63 first), written big-endian.
struct BlockBits
{
    uint64_t value = 0;
    BlockBits& Set(int high, int count, uint64_t field)
    {
        value |= (field & ((uint64_t(1) << count) - 1)) << (high - count + 1);
        return *this;
    }
    // Pixel (x, y) of the block takes the 2-bit index.
    BlockBits& Index(int x, int y, int index)
    {
        const int i = x * 4 + y;
        return Set(16 + i, 1, uint64_t(index >> 1)).Set(i, 1, uint64_t(index & 1));
    }
    std::array<uint8_t, 8> Bytes() const
    {
        std::array<uint8_t, 8> bytes{};
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(value >> (56 - 8 * i));
        return bytes;
    }
};

struct RGBA
{
    int r, g, b, a;
};

std::vector<uint8_t> DecodeBlock(const std::array<uint8_t, 8>& block, int32_t format)
{
    std::vector<uint8_t> pixels(64, 0xCC);
    EXPECT_TRUE(DecodeCompressedImage(format, kTexFormatRGBA32, 4, 4, block.data(), 8, 4, 4, pixels.data()));
    return pixels;
}

void ExpectPixel(const std::vector<uint8_t>& pixels, int width, int x, int y, RGBA expected)
{
    const uint8_t* p = pixels.data() + (y * width + x) * 4;
    EXPECT_EQ(expected.r, p[0]) << x << "," << y;
    EXPECT_EQ(expected.g, p[1]) << x << "," << y;
    EXPECT_EQ(expected.b, p[2]) << x << "," << y;
    EXPECT_EQ(expected.a, p[3]) << x << "," << y;
}

// ETC1 individual mode: sub-blocks side by side, colours 4 bits each.
BlockBits IndividualBlock(int r1, int r2, int g1, int g2, int b1, int b2, int table1, int table2)
{
    BlockBits bits;
    return bits.Set(63, 4, r1).Set(59, 4, r2).Set(55, 4, g1).Set(51, 4, g2).Set(47, 4, b1).Set(43, 4, b2).Set(39, 3, table1).Set(36, 3, table2);
}
}

TEST(ETCDecoderTests, ColourBlockModes)
{
    // Individual mode: left sub-block (170, 51, 0) table 1, right (85, 204, 255) table 7.
    BlockBits individual = IndividualBlock(0xA, 0x5, 0x3, 0xC, 0x0, 0xF, 1, 7);
    individual.Index(0, 0, 3).Index(3, 1, 1);
    std::vector<uint8_t> pixels = DecodeBlock(individual.Bytes(), kTexFormatETC_RGB);
    ExpectPixel(pixels, 4, 0, 0, {153, 34, 0, 255});
    ExpectPixel(pixels, 4, 1, 0, {175, 56, 5, 255});
    ExpectPixel(pixels, 4, 3, 1, {255, 255, 255, 255});
    ExpectPixel(pixels, 4, 2, 2, {132, 251, 255, 255});

    // Differential mode, flipped: top (10, 31, 0), bottom adds (+2, -1, +3).
    BlockBits differential;
    differential.Set(63, 5, 10).Set(58, 3, 2).Set(55, 5, 31).Set(50, 3, 7).Set(47, 5, 0).Set(42, 3, 3);
    differential.Set(39, 3, 0).Set(36, 3, 2).Set(33, 1, 1).Set(32, 1, 1);
    pixels = DecodeBlock(differential.Bytes(), kTexFormatETC2_RGB);
    ExpectPixel(pixels, 4, 3, 1, {84, 255, 2, 255});
    ExpectPixel(pixels, 4, 0, 2, {108, 255, 33, 255});

    // T mode (red overflows): paint colours c1, c2 + d, c2, c2 - d with d = 16.
    BlockBits t;
    t.Set(63, 5, 31).Set(58, 3, 1).Set(55, 4, 2).Set(51, 4, 4).Set(47, 4, 8).Set(43, 4, 8).Set(39, 4, 8);
    t.Set(35, 2, 1).Set(33, 1, 1).Set(32, 1, 1);
    t.Index(0, 1, 1).Index(0, 2, 2).Index(0, 3, 3);
    pixels = DecodeBlock(t.Bytes(), kTexFormatETC2_RGB);
    ExpectPixel(pixels, 4, 0, 0, {221, 34, 68, 255});
    ExpectPixel(pixels, 4, 0, 1, {152, 152, 152, 255});
    ExpectPixel(pixels, 4, 0, 2, {136, 136, 136, 255});
    ExpectPixel(pixels, 4, 0, 3, {120, 120, 120, 255});

    // H mode (green overflows): c1 (136, 51, 187), c2 (68, 102, 34), d = 32.
    BlockBits h;
    h.Set(63, 1, 0).Set(62, 4, 8).Set(58, 3, 1).Set(55, 3, 7).Set(52, 1, 1).Set(51, 1, 1).Set(50, 1, 0).Set(49, 3, 3);
    h.Set(46, 4, 4).Set(42, 4, 6).Set(38, 4, 2).Set(34, 1, 1).Set(33, 1, 1).Set(32, 1, 0);
    h.Index(0, 1, 1).Index(0, 2, 2).Index(0, 3, 3);
    pixels = DecodeBlock(h.Bytes(), kTexFormatETC2_RGB);
    ExpectPixel(pixels, 4, 0, 0, {168, 83, 219, 255});
    ExpectPixel(pixels, 4, 0, 1, {104, 19, 155, 255});
    ExpectPixel(pixels, 4, 0, 2, {100, 134, 66, 255});
    ExpectPixel(pixels, 4, 0, 3, {36, 70, 2, 255});

    // Planar (blue overflows): red runs from 130 to 255 across, green and blue constant.
    BlockBits planar;
    planar.Set(62, 6, 32).Set(56, 1, 1).Set(54, 6, 0).Set(48, 1, 0).Set(47, 3, 7).Set(44, 2, 3).Set(41, 3, 2);
    planar.Set(38, 5, 31).Set(33, 1, 1).Set(32, 1, 1).Set(31, 7, 64).Set(24, 6, 26).Set(18, 6, 32).Set(12, 7, 64).Set(5, 6, 26);
    pixels = DecodeBlock(planar.Bytes(), kTexFormatETC2_RGB);
    ExpectPixel(pixels, 4, 0, 0, {130, 129, 105, 255});
    ExpectPixel(pixels, 4, 3, 2, {224, 129, 105, 255});
}

TEST(ETCDecoderTests, PunchthroughAndEAC)
{
    // Not opaque: index 2 is transparent, index 0 has no modifier.
    BlockBits punch;
    punch.Set(63, 5, 16).Set(55, 5, 16).Set(47, 5, 16).Set(39, 3, 0).Set(36, 3, 0).Set(33, 1, 0);
    punch.Index(1, 1, 2).Index(2, 2, 1);
    std::vector<uint8_t> pixels = DecodeBlock(punch.Bytes(), kTexFormatETC2_RGBA_Punchthrough);
    ExpectPixel(pixels, 4, 0, 0, {132, 132, 132, 255});
    ExpectPixel(pixels, 4, 1, 1, {0, 0, 0, 0});
    ExpectPixel(pixels, 4, 2, 2, {140, 140, 140, 255});
    std::vector<uint16_t> packed(16, 0xCCCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC2_RGBA_Punchthrough, kTexFormatRGBA4444, 4, 4, punch.Bytes().data(), 8, 4, 4, packed.data()));
    EXPECT_EQ(0, packed[5]);
    EXPECT_EQ(0x888F, packed[0]);

    // EAC: base 250, multiplier 15, table 0; index 7 gives 255, index 3 gives 25.
    BlockBits eac;
    eac.Set(63, 8, 250).Set(55, 4, 15).Set(51, 4, 0).Set(47, 3, 7).Set(44, 3, 3);
    std::vector<uint8_t> r8(16, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatEAC_R, kTexFormatR8, 4, 4, eac.Bytes().data(), 8, 4, 4, r8.data()));
    EXPECT_EQ(255, r8[0]); // pixel (0, 0)
    EXPECT_EQ(25, r8[4]); // pixel (0, 1): the second index, column by column
    pixels = DecodeBlock(eac.Bytes(), kTexFormatEAC_R);
    ExpectPixel(pixels, 4, 0, 1, {25, 0, 0, 255});

    // EAC RG: R half, then G half; ETC2 RGBA: alpha half, then colour half.
    std::vector<uint8_t> twoHalves(16);
    const auto half = eac.Bytes();
    BlockBits constant;
    constant.Set(63, 8, 77).Set(55, 4, 0);
    const auto other = constant.Bytes();
    std::memcpy(twoHalves.data(), half.data(), 8);
    std::memcpy(twoHalves.data() + 8, other.data(), 8);
    std::vector<uint8_t> rg(32, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatEAC_RG, kTexFormatRG16, 4, 4, twoHalves.data(), 16, 4, 4, rg.data()));
    EXPECT_EQ(255, rg[0]);
    EXPECT_EQ(77, rg[1]);
    std::memcpy(twoHalves.data(), other.data(), 8);
    std::memcpy(twoHalves.data() + 8, punch.Bytes().data(), 8);
    std::vector<uint8_t> rgba(64, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC2_RGBA, kTexFormatRGBA32, 4, 4, twoHalves.data(), 16, 4, 4, rgba.data()));
    ExpectPixel(rgba, 4, 0, 0, {138, 138, 138, 77}); // diff bit clear: individual mode, colours 0x88 plus 2
}

TEST(ETCDecoderTests, ImagesClipAtTheEdgesAndHalve)
{
    // A 6 x 6 image: 2 x 2 blocks of flat colours 0x11, 0x55, 0x99, 0xDD.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
    {
        const int c = 1 + 4 * i;
        const auto bytes = IndividualBlock(c, c, c, c, c, c, 0, 0).Bytes();
        blocks.insert(blocks.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> full(6 * 6 * 4, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC_RGB, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size(), 6, 6, full.data()));
    ExpectPixel(full, 6, 3, 3, {0x11 + 2, 0x11 + 2, 0x11 + 2, 255});
    ExpectPixel(full, 6, 5, 0, {0x55 + 2, 0x55 + 2, 0x55 + 2, 255});
    ExpectPixel(full, 6, 0, 5, {0x99 + 2, 0x99 + 2, 0x99 + 2, 255});
    ExpectPixel(full, 6, 5, 5, {0xDD + 2, 0xDD + 2, 0xDD + 2, 255});

    std::vector<uint8_t> half(3 * 3 * 4, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC_RGB, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size(), 3, 3, half.data()));
    ExpectPixel(half, 3, 1, 1, {0x11 + 2, 0x11 + 2, 0x11 + 2, 255});
    ExpectPixel(half, 3, 2, 0, {0x55 + 2, 0x55 + 2, 0x55 + 2, 255});
    ExpectPixel(half, 3, 2, 2, {0xDD + 2, 0xDD + 2, 0xDD + 2, 255});

    std::vector<uint16_t> rgb565(36, 0);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC_RGB, kTexFormatRGB565, 6, 6, blocks.data(), blocks.size(), 6, 6, rgb565.data()));
    EXPECT_EQ(uint16_t((0xDF >> 3) << 11 | (0xDF >> 2) << 5 | 0xDF >> 3), rgb565[35]);
}

TEST(TextureDecompressionTests, RefusedRequestsWriteNothing)
{
    std::vector<uint8_t> source(4096, 0x5A);
    const struct
    {
        int32_t src, dst, width, height;
        size_t size;
    } cases[] = {
        {kTexFormatDXT1, 4, 4, 4, 4096}, {kTexFormatDXT5, 4, 4, 4, 4096}, {kTexFormatBC6H, 4, 4, 4, 4096},
        {kTexFormatBC7, 4, 4, 4, 4096}, {kTexFormatBC4, 4, 4, 4, 4096}, {kTexFormatDXT1Crunched, 4, 4, 4, 4096},
        {kTexFormatETC_RGBCrunched, 4, 4, 4, 4096}, {kTexFormatEAC_R_SNorm, 4, 4, 4, 4096},
        {kTexFormatEAC_RG_SNorm, 4, 4, 4, 4096}, {kTexFormatRGBA32, 4, 4, 4, 4096},
        // ETC has no RGBA4444 routine: refused rather than reported as written.
        {kTexFormatETC_RGB, kTexFormatRGBA4444, 4, 4, 4096}, {kTexFormatETC2_RGB, kTexFormatR8, 4, 4, 4096},
        // Sources shorter than their blocks.
        {kTexFormatETC_RGB, 4, 8, 8, 31}, {kTexFormatETC2_RGBA, 4, 4, 4, 15}, {50, 4, 20, 10, 127},
        {kTexFormatPVRTC_RGB_4BPP, 4, 4, 4, 31},
        // PVRTC sides must be powers of two.
        {kTexFormatPVRTC_RGBA_4BPP, 4, 12, 8, 4096}, {kTexFormatPVRTC_RGB_2BPP, 4, 16, 6, 4096},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
        std::vector<uint8_t> destination(c.width * c.height * 4, 0xCC);
        EXPECT_FALSE(DecodeCompressedImage(c.src, c.dst, c.width, c.height, source.data(), c.size, c.width, c.height, destination.data()));
        EXPECT_EQ(std::vector<uint8_t>(destination.size(), 0xCC), destination);
    }
}

namespace
{
// An ASTC constant-colour (void-extent) block with 16-bit UNorm channels.
std::array<uint8_t, 16> ASTCConstantBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    std::array<uint8_t, 16> block{0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint16_t channels[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
    {
        block[8 + 2 * i] = uint8_t(channels[i]);
        block[9 + 2 * i] = uint8_t(channels[i] >> 8);
    }
    return block;
}
}

TEST(TextureDecompressionTests, ASTCBlocksOfEverySizeDecodeThroughTheLibrary)
{
    const int sides[6] = {4, 5, 6, 8, 10, 12};
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(48 + i);
        const auto block = ASTCConstantBlock(0xFFFF, 0, 0x8080, 0x4040);
        const int side = sides[i % 6];
        std::vector<uint8_t> pixels(size_t(side) * side * 4, 0xCC);
        ASSERT_TRUE(DecodeCompressedImage(48 + i, 4, side, side, block.data(), 16, side, side, pixels.data()));
        ExpectPixel(pixels, side, side - 1, side - 1, {255, 0, 128, 64});
    }

    // 20 x 10 in 6x6 blocks: 4 x 2 blocks; only the first 10 rows are copied.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 8; ++i)
    {
        const auto block = ASTCConstantBlock(uint16_t(0x1010 * i), 0xFFFF, 0, 0xFFFF);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    for (int dstWidth : {20, 24})
    {
        std::vector<uint8_t> pixels(size_t(dstWidth) * 12 * 4, 0xCC);
        ASSERT_TRUE(DecodeCompressedImage(50, 4, 20, 10, blocks.data(), blocks.size(), dstWidth, 12, pixels.data()));
        ExpectPixel(pixels, dstWidth, 0, 0, {0, 255, 0, 255});
        ExpectPixel(pixels, dstWidth, 19, 9, {0x70, 255, 0, 255});
        ExpectPixel(pixels, dstWidth, 6, 6, {0x50, 255, 0, 255});
        EXPECT_EQ(0xCC, pixels[(10 * dstWidth) * 4]);
    }
}

TEST(TextureDecompressionTests, ASTCDecodesFromManyThreadsAtOnce)
{
    const auto block = ASTCConstantBlock(0x2020, 0x4040, 0x6060, 0xFFFF);
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                std::array<uint8_t, 12 * 12 * 4> pixels{};
                const int format = 48 + (t + round) % 6;
                const int side = format == 48 ? 4 : format == 49 ? 5 : format == 50 ? 6 : format == 51 ? 8 : format == 52 ? 10 : 12;
                ok[t] += DecodeCompressedImage(format, 4, side, side, block.data(), 16, side, side, pixels.data()) && pixels[0] == 0x20;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(8, 20), ok);
}

namespace
{
// A PVRTC block: modulation word, then colours A (low) and B (high) with the mode flag.
void PutPVRTCBlock(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colors)
{
    for (int i = 0; i < 4; ++i)
    {
        data[index * 8 + i] = uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + i] = uint8_t(colors >> (8 * i));
    }
}

// Colour A opaque red, colour B opaque blue.
constexpr uint32_t kRedBlue = 0x801Fu << 16 | 0xFC00u;
}

TEST(TextureDecompressionTests, PVRTCPunchthroughAndTwiddledBlocks)
{
    // Punch-through mode, every modulation value 2: alpha 0 and the midpoint colour.
    for (int side : {4, 8})
    {
        std::vector<uint8_t> data(32);
        for (size_t i = 0; i < 4; ++i)
            PutPVRTCBlock(data, i, 0xAAAAAAAAu, kRedBlue | 1);
        std::vector<uint8_t> pixels(size_t(side) * side * 4, 0xCC);
        ASSERT_TRUE(DecodeCompressedImage(kTexFormatPVRTC_RGBA_4BPP, 4, side, side, data.data(), data.size(), side, side, pixels.data()));
        ExpectPixel(pixels, side, 0, 0, {127, 0, 127, 0});
        ExpectPixel(pixels, side, side - 1, side - 1, {127, 0, 127, 0});
    }

    // Twiddled order on a 2 x 2 grid: block (1, 0) is the third in memory. Only it selects
    // colour B at full weight; pixel (5, 2) sits at its centre.
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < 4; ++i)
        PutPVRTCBlock(data, i, i == 2 ? 0xFFFFFFFFu : 0u, kRedBlue);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatPVRTC_RGB_4BPP, 4, 8, 8, data.data(), data.size(), 8, 8, pixels.data()));
    ExpectPixel(pixels, 8, 5, 2, {0, 0, 255, 255});
    ExpectPixel(pixels, 8, 1, 2, {255, 0, 0, 255});
    ExpectPixel(pixels, 8, 1, 6, {255, 0, 0, 255});

    // 2 bpp, 16 x 8: mode 0 takes one bit per pixel.
    std::vector<uint8_t> two(32);
    for (size_t i = 0; i < 4; ++i)
        PutPVRTCBlock(two, i, i == 2 ? 0xFFFFFFFFu : 0u, kRedBlue);
    std::vector<uint8_t> twoPixels(16 * 8 * 4, 0xCC);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatPVRTC_RGB_2BPP, 4, 16, 8, two.data(), two.size(), 16, 8, twoPixels.data()));
    ExpectPixel(twoPixels, 16, 12, 2, {0, 0, 255, 255});
    ExpectPixel(twoPixels, 16, 4, 2, {255, 0, 0, 255});
}

namespace
{
// Decodes every case of a fixture file ("C format width height", "B blocks", "P pixels")
// into RGBA32 and compares; returns the formats of the cases in file order.
std::vector<int32_t> ExpectFixtureCasesDecode(const char* fixture)
{
    std::vector<int32_t> formats;
    std::ifstream file(KelvoTesting::SourceTreePath(std::string("Runtime/Graphics/Image/Tests/fixtures/") + fixture));
    EXPECT_TRUE(file.is_open()) << fixture;
    std::string line;
    int32_t format = 0, width = 0, height = 0;
    std::vector<uint8_t> blocks;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string kind, hex;
        in >> kind;
        if (kind == "C")
            in >> format >> width >> height;
        else if (kind == "B" && in >> hex)
            blocks = KelvoTesting::FromHex(hex);
        else if (kind == "P" && in >> hex)
        {
            SCOPED_TRACE(testing::Message() << format << " " << width << "x" << height);
            formats.push_back(format);
            const std::vector<uint8_t> expected = KelvoTesting::FromHex(hex);
            EXPECT_EQ(size_t(width) * height * 4, expected.size());
            EXPECT_EQ(GetCompressedImageSourceSize(format, width, height), blocks.size());
            std::vector<uint8_t> pixels(expected.size(), 0xCC);
            EXPECT_TRUE(DecodeCompressedImage(format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width, height,
                pixels.data()));
            EXPECT_EQ(expected, pixels);
        }
    }
    return formats;
}
}

// Blocks made and decoded by Debian's astcenc (every ASTC block size) and etc1tool
// (tools/fixtures/compressed_texture_cases.py): the decoder gives the tools' pixels exactly.
TEST(TextureDecompressionTests, ASTCAndETC1EqualTheCommandLineTools)
{
    EXPECT_EQ((std::vector<int32_t>{48, 49, 50, 51, 52, 53, 34, 34, 34}), ExpectFixtureCasesDecode("CompressedTextureCases.txt"));
}

// Random PVRTC blocks, 2 and 4 bits per pixel, against the decoder written from the
// published format in tools/fixtures/pvrtc_cases.py.
TEST(TextureDecompressionTests, PVRTCEqualsThePublishedFormatsDecoder)
{
    EXPECT_EQ((std::vector<int32_t>{33, 33, 32, 33, 30, 31, 31, 30}), ExpectFixtureCasesDecode("PVRTCCases.txt"));
}
