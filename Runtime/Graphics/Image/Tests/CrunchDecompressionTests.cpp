#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Platform/TextureKit/CrunchKit.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<uint8_t> CountingBlocks(size_t count)
{
    std::vector<uint8_t> blocks(count);
    for (size_t i = 0; i < count; ++i)
        blocks[i] = uint8_t(i * 7 + 1);
    return blocks;
}

// 8 x 8 DXT1 cube with 4 levels: per level and face 4, 1, 1, 1 blocks of 8 bytes.
constexpr size_t kCubeBlockBytes = (32 + 8 + 8 + 8) * 6;
}

TEST(CrunchDecompressionTests, CubeLevelsUnpackFaceMajor)
{
    const std::vector<uint8_t> blocks = CountingBlocks(kCubeBlockBytes);
    const std::vector<uint8_t> stream = CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks);
    ASSERT_FALSE(stream.empty());
    uint32_t size = uint32_t(stream.size());
    int32_t format = kTexFormatDXT1Crunched;
    uint8_t* buffer = DecompressCrunchedTexture(stream.data(), size, format, 4, 8, 8, 6, kMemTexture, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(336u, size);
    EXPECT_EQ(kTexFormatDXT1, format);
    // The stream holds level after level, faces inside; the buffer face after face.
    size_t streamOffset = 0;
    const size_t levelBytes[4] = {32, 8, 8, 8};
    size_t faceOffset = 0;
    for (int level = 0; level < 4; ++level)
    {
        for (int face = 0; face < 6; ++face)
        {
            SCOPED_TRACE(testing::Message() << "level " << level << " face " << face);
            EXPECT_TRUE(std::equal(buffer + face * 56 + faceOffset, buffer + face * 56 + faceOffset + levelBytes[level],
                blocks.begin() + streamOffset));
            streamOffset += levelBytes[level];
        }
        faceOffset += levelBytes[level];
    }
    EXPECT_EQ(blocks[32 * 1 + 0], buffer[56]); // face 1 starts at byte 56 with its level 0
    KELVO_FREE(kMemTexture, buffer);

    // firstMip past the chain: the last level's chain, nothing unpacked.
    size = uint32_t(stream.size());
    buffer = DecompressCrunchedTexture(stream.data(), size, format, 4, 8, 8, 6, kMemTexture, 4);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(6u * 8, size);
    EXPECT_EQ(std::vector<uint8_t>(48, 0), std::vector<uint8_t>(buffer, buffer + 48));
    KELVO_FREE(kMemTexture, buffer);

    // firstMip 2 of an 8 x 8 DXT5 texture: levels 2 and 3 at the start of the buffer.
    const std::vector<uint8_t> dxt5 = CountingBlocks(64 + 16 + 16 + 16);
    const std::vector<uint8_t> single = CrunchEncode(kCrunchFormatDXT5, 8, 8, 4, 1, dxt5);
    size = uint32_t(single.size());
    buffer = DecompressCrunchedTexture(single.data(), size, format, 4, 8, 8, 1, kMemTexture, 2);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(kTexFormatDXT5, format);
    EXPECT_EQ(32u, size);
    EXPECT_TRUE(std::equal(buffer, buffer + 32, dxt5.begin() + 80));
    KELVO_FREE(kMemTexture, buffer);
}

TEST(CrunchDecompressionTests, FailuresLogAndLeaveTheCallersData)
{
    const std::vector<uint8_t> blocks = CountingBlocks(kCubeBlockBytes);
    const struct
    {
        std::vector<uint8_t> stream;
        int32_t faces;
        int32_t width;
        const char* message;
        bool formatKept;
    } cases[] = {
        {std::vector<uint8_t>(40, 0), 6, 8, "Failed getting crunch texture info.", true},
        {CrunchEncode(7, 8, 8, 4, 6, blocks), 6, 8, "Failed getting crunch texture info.", true},
        {CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks, 0), 6, 8,
            "The texture could not be loaded because it has been encoded with an older version of Crunch.", true},
        // The stream has six faces; one asked for.
        {CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks), 1, 8, "Failed unpacking crunch mip level.", false},
        // The caller's sizes are smaller than the stream's: level 0 does not fit the buffer.
        {CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks), 6, 4, "Failed unpacking crunch mip level.", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const std::vector<uint8_t> before = c.stream;
        uint32_t size = uint32_t(c.stream.size());
        int32_t format = kTexFormatDXT1Crunched;
        LogCapture log;
        EXPECT_EQ(nullptr, DecompressCrunchedTexture(c.stream.data(), size, format, 4, c.width, c.width, c.faces, kMemTexture, 0));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(0u, log.Messages()[0].find(c.message));
        EXPECT_EQ(before, c.stream);
        if (c.formatKept)
        {
            EXPECT_EQ(kTexFormatDXT1Crunched, format);
            EXPECT_EQ(c.stream.size(), size);
        }
    }
}

TEST(CrunchKitTests, StreamsAreCheckedAgainstTheirSizes)
{
    const std::vector<uint8_t> blocks = CountingBlocks(32);
    EXPECT_TRUE(CrunchEncode(kCrunchFormatDXT1, 8, 8, 1, 1, CountingBlocks(31)).empty());
    std::vector<uint8_t> stream = CrunchEncode(kCrunchFormatETC1, 8, 8, 1, 1, blocks);
    ASSERT_EQ(28u + 32u, stream.size());
    EXPECT_EQ(nullptr, CrunchUnpackBegin(stream.data(), uint32_t(stream.size() - 1)));
    CrunchTextureInfo info{};
    EXPECT_FALSE(CrunchGetTextureInfo(stream.data(), uint32_t(stream.size()), &info)); // record size not set
    info.structSize = 40;
    ASSERT_TRUE(CrunchGetTextureInfo(stream.data(), uint32_t(stream.size()), &info));
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(1u, record[24]);
    EXPECT_EQ(uint8_t(kCrunchFormatETC1), record[32]);

    CrunchUnpackContext* context = CrunchUnpackBegin(stream.data(), uint32_t(stream.size()));
    ASSERT_NE(nullptr, context);
    std::vector<uint8_t> target(48, 0xCC);
    void* faces[1] = {target.data()};
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 1, 39, 24, 0)); // two rows 24 apart need 40 bytes
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 1, 48, 8, 0)); // pitch shorter than a block row
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 1, 48, 16, 1)); // no level 1
    EXPECT_EQ(std::vector<uint8_t>(48, 0xCC), target);
    ASSERT_TRUE(CrunchUnpackLevel(context, faces, 1, 48, 32, 0));
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.begin() + 16, target.begin()));
    EXPECT_TRUE(std::equal(blocks.begin() + 16, blocks.end(), target.begin() + 32));
    EXPECT_TRUE(CrunchUnpackEnd(context));
    EXPECT_FALSE(CrunchUnpackEnd(nullptr));
}

namespace
{
std::string* g_Console = nullptr;

bool CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    *g_Console += text;
    return false;
}

struct ConsoleCapture
{
    std::string text;
    ConsoleHookFunc previous;
    ConsoleCapture() : previous(GetConsoleHook())
    {
        g_Console = &text;
        SetConsoleHook(CaptureConsole);
    }
    ~ConsoleCapture()
    {
        SetConsoleHook(previous);
        g_Console = nullptr;
    }
};
}

TEST(SoftwareDecodingTests, WarningsNameTheFamily)
{
    const struct
    {
        int32_t format;
        const char* family;
    } cases[] = {
        {10, "DXT"}, {31, "PVRTC"}, {34, "ETC"}, {64, "ETC"}, {42, "EAC"}, {46, "ETC2"}, {65, "ETC2"}, {48, "ASTC"},
        {59, "ASTC"}, {24, "BC6H/BC7"}, {27, "BC4/BC5"}, {29, "Crunch"},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        WarnSoftwareDecoding(c.format);
        EXPECT_EQ(std::string("WARNING: ") + c.family + " texture format is not supported, decompressing texture\n", console.text);
    }
    ConsoleCapture console;
    WarnSoftwareDecoding(62);
    ReportDecompressingFormat(GetGraphicsFormat(kTexFormatPVRTC_RGB_4BPP, false));
    EXPECT_EQ("WARNING: Compressed texture format (62) is not supported, decompressing texture\n"
              "WARNING: RGB Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture\n",
        console.text);
    EXPECT_FALSE(IsSoftwareDecodableFamily(62));
    EXPECT_TRUE(IsSoftwareDecodableFamily(65));
}

TEST(SoftwareDecodingTests, ConversionCoversEverySlice)
{
    // BGRA8 to RGBA8 over 6 slices of 2 x 1.
    std::vector<uint8_t> source(6 * 2 * 4), target(6 * 2 * 4, 0xCC);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    ConvertImageFormatPacked(59, source.data(), 8, target.data(), 2, 1, 6);
    for (size_t p = 0; p < 12; ++p)
    {
        EXPECT_EQ(source[p * 4 + 2], target[p * 4 + 0]) << p;
        EXPECT_EQ(source[p * 4 + 1], target[p * 4 + 1]) << p;
        EXPECT_EQ(source[p * 4 + 0], target[p * 4 + 2]) << p;
        EXPECT_EQ(source[p * 4 + 3], target[p * 4 + 3]) << p;
    }

    // Compressed: EAC R constant blocks 10, 20, 30 in three slices, all decoded.
    std::vector<uint8_t> blocks;
    for (int slice = 0; slice < 3; ++slice)
    {
        const uint8_t block[8] = {uint8_t(10 * (slice + 1)), 0, 0, 0, 0, 0, 0, 0};
        blocks.insert(blocks.end(), block, block + 8);
    }
    const uint32_t eacR = GetGraphicsFormat(kTexFormatEAC_R, false), r8 = GetGraphicsFormat(kTexFormatR8, false);
    ASSERT_TRUE(IsCompressedFormat(eacR));
    std::vector<uint8_t> decoded(3 * 16, 0xCC);
    ConvertImageFormatPacked(eacR, blocks.data(), r8, decoded.data(), 4, 4, 3);
    EXPECT_EQ(10, decoded[0]);
    EXPECT_EQ(20, decoded[16]);
    EXPECT_EQ(30, decoded[47]);
}
