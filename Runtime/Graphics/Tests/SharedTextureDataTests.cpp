// SharedTextureData: allocation and unpacking crunched data from the texture kit's streams.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Platform/TextureKit/CrunchKit.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Testing/LogCapture.h"

namespace SharedTextureDataTestsImpl
{
std::vector<uint8_t> CountingBlocks(size_t count)
{
    std::vector<uint8_t> blocks(count);
    for (size_t i = 0; i < count; ++i)
        blocks[i] = uint8_t(i * 7 + 1);
    return blocks;
}

// 8 x 8 DXT1 cube with 4 levels: per face 32 + 8 + 8 + 8 bytes.
constexpr size_t kFaceBytes = 56;

void Fill(SharedTextureData& record, const std::vector<uint8_t>& bytes)
{
    record.m_Data.assign(bytes.data(), bytes.data() + bytes.size());
}

TEST(SharedTextureDataTests, AllocationAddsOnePixelOfSlackForUncompressedFormats)
{
    SharedTextureData rgba(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 2, 1, true, true);
    EXPECT_EQ(2u * 64 + 4, rgba.m_Data.size());
    EXPECT_EQ(0xCD, rgba.m_Data[0]);
    EXPECT_EQ(0xCD, rgba.m_Data[131]);
    EXPECT_EQ(1, rgba.GetRefCount());
    SharedTextureData dxt(kMemTexture, 4, 4, kTexFormatDXT1, 8, 6, 1, false, true);
    EXPECT_EQ(48u, dxt.m_Data.size());
    SharedTextureData none(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, true, false);
    EXPECT_TRUE(none.m_Data.empty());
}

TEST(SharedTextureDataTests, DecrunchUnpacksEveryFaceAndLevel)
{
    const std::vector<uint8_t> blocks = CountingBlocks(kFaceBytes * 6);
    SharedTextureData source(kMemTexture, 8, 8, kTexFormatDXT1Crunched, 0, 6, 4, false, false);
    source.m_Dimension = 4;
    Fill(source, CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks));
    ASSERT_FALSE(source.m_Data.empty());
    SharedTextureData destination(kMemTexture, 0, 0, kTexFormatRGBA32, 0, 1, 1, false, false);
    ASSERT_TRUE(SharedTextureData::Decrunch(destination, source));

    EXPECT_EQ(kTexFormatDXT1, destination.m_Format);
    EXPECT_EQ(8, destination.m_Width);
    EXPECT_EQ(8, destination.m_Height);
    EXPECT_EQ(kFaceBytes, destination.m_ImageSize);
    EXPECT_EQ(6, destination.m_ImageCount);
    EXPECT_EQ(4, destination.m_MipCount);
    EXPECT_EQ(4, destination.m_Dimension);
    ASSERT_EQ(kFaceBytes * 6, destination.m_Data.size());
    // The stream holds level after level with the faces inside; the record face after face.
    const size_t levelBytes[4] = {32, 8, 8, 8};
    size_t streamOffset = 0, faceOffset = 0;
    for (int level = 0; level < 4; ++level)
    {
        for (size_t face = 0; face < 6; ++face)
        {
            SCOPED_TRACE(testing::Message() << "level " << level << " face " << face);
            const uint8_t* unpacked = destination.m_Data.data() + face * kFaceBytes + faceOffset;
            EXPECT_TRUE(std::equal(unpacked, unpacked + levelBytes[level], blocks.begin() + streamOffset));
            streamOffset += levelBytes[level];
        }
        faceOffset += levelBytes[level];
    }
}

TEST(SharedTextureDataTests, RefusedSourcesLogAndLeaveTheDestination)
{
    const std::vector<uint8_t> blocks = CountingBlocks(kFaceBytes * 6);
    const struct
    {
        const char* name;
        int32_t format;
        std::vector<uint8_t> stream;
        std::vector<std::string> messages;
    } cases[] = {
        {"no data", kTexFormatDXT1Crunched, {}, {"Decrunching failed."}},
        {"not crunched", kTexFormatDXT1, CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks), {"Decrunching failed."}},
        {"older encoder", kTexFormatDXT1Crunched, CrunchEncode(kCrunchFormatDXT1, 8, 8, 4, 6, blocks, 0),
            {"The texture could not be loaded because it has been encoded with an older version of Crunch.",
                "Decrunching failed."}},
        {"truncated", kTexFormatDXT1Crunched, std::vector<uint8_t>(40, 0),
            {"Failed getting crunch texture info.", "Decrunching failed."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedTextureData source(kMemTexture, 8, 8, c.format, 0, 6, 4, false, false);
        Fill(source, c.stream);
        SharedTextureData destination(kMemTexture, 2, 2, kTexFormatRGBA32, 16, 1, 1, true, true);
        LogCapture log;
        EXPECT_FALSE(SharedTextureData::Decrunch(destination, source));
        ASSERT_EQ(c.messages.size(), log.Messages().size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(0u, log.Messages()[i].find(c.messages[i])) << log.Messages()[i];
        EXPECT_EQ(kTexFormatRGBA32, destination.m_Format);
        EXPECT_EQ(2, destination.m_Width);
        EXPECT_EQ(16u, destination.m_ImageSize);
        EXPECT_EQ(20u, destination.m_Data.size());
        EXPECT_EQ(0xCD, destination.m_Data[19]);
        EXPECT_EQ(c.stream, std::vector<uint8_t>(source.m_Data.begin(), source.m_Data.end()));
    }
}
}
