// Atlas packing: sizes and rectangles, duplicates and nulls, reduced inputs, the block formats
// and their conversions, unreadable inputs, and random sets that must never overlap.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Graphics/PackTextures.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace PackTexturesTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

// Inputs fit the largest atlas the tests ask for.
struct PackFixture
{
    PackFixture() { caps.caps().maxTextureSize = 16384; }
    Texture2D* Make(int32_t width, int32_t height, int32_t format, bool mips = false, uint8_t fill = 0x40)
    {
        Texture2D* texture = objects.Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
        std::memset(texture->GetTextureData()->m_Data.data(), fill, texture->GetTextureData()->m_Data.size());
        return texture;
    }

    JournalGfxDevice device;
    CapsScope caps;
    ObjectHolder objects;
};

TEST(PackTextures, TwoSquaresSideBySideDuplicatesShareAndNullGetsNothing)
{
    PackFixture fixture;
    Texture2D* a = fixture.Make(64, 64, kTexFormatRGBA32, false, 0x11);
    Texture2D* b = fixture.Make(64, 64, kTexFormatRGBA32, false, 0x22);
    Texture2D* atlas = fixture.objects.Make<Texture2D>();
    Texture2D* inputs[] = {a, nullptr, b, a};
    Rectf rects[4];
    ASSERT_TRUE(PackTextures(atlas, 2048, 4, inputs, rects, 0, false, false));
    EXPECT_EQ(128, atlas->GetDataWidth());
    EXPECT_EQ(64, atlas->GetDataHeight());
    EXPECT_EQ(int32_t(kTexFormatRGBA32), atlas->GetTextureData()->m_Format);
    const Rectf left(0.0f, 0.0f, 0.5f, 1.0f), right(0.5f, 0.0f, 0.5f, 1.0f);
    EXPECT_TRUE((rects[0] == left && rects[2] == right) || (rects[0] == right && rects[2] == left));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), rects[1]);
    EXPECT_EQ(rects[0], rects[3]);
    // Each input's bytes sit where its rectangle says.
    const uint8_t* pixels = atlas->GetTextureData()->m_Data.data();
    const int32_t aColumn = int32_t(rects[0].x * 128.0f), bColumn = int32_t(rects[2].x * 128.0f);
    EXPECT_EQ(0x11, pixels[(10 * 128 + aColumn + 5) * 4]);
    EXPECT_EQ(0x22, pixels[(10 * 128 + bColumn + 5) * 4]);
}

TEST(PackTextures, AllNullReturnsTrueAndLeavesTheAtlas)
{
    PackFixture fixture;
    Texture2D* atlas = fixture.Make(8, 8, kTexFormatRGBA32);
    Texture2D* inputs[] = {nullptr, nullptr};
    Rectf rects[2] = {Rectf(1, 1, 1, 1), Rectf(1, 1, 1, 1)};
    EXPECT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ(8, atlas->GetDataWidth());
    EXPECT_EQ(std::vector<uint8_t>(atlas->GetTextureData()->m_Data.size(), 0x40),
        std::vector<uint8_t>(atlas->GetTextureData()->m_Data.begin(), atlas->GetTextureData()->m_Data.end()));
    EXPECT_EQ(Rectf(), rects[0]);
    EXPECT_EQ(Rectf(), rects[1]);
}

TEST(PackTextures, AWideInputIsHalvedToTheMaximumAndForcesRGBA32)
{
    PackFixture fixture;
    Texture2D* wide = fixture.Make(4096, 4, kTexFormatARGB32);
    Texture2D* atlas = fixture.objects.Make<Texture2D>();
    Rectf rect;
    ASSERT_TRUE(PackTextures(atlas, 2048, 1, &wide, &rect, 0, false, false));
    EXPECT_EQ(2048, atlas->GetDataWidth());
    EXPECT_EQ(int32_t(kTexFormatRGBA32), atlas->GetTextureData()->m_Format);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), rect);
}

TEST(PackTextures, BlockFormatsMergeOrFallBack)
{
    struct Case
    {
        int32_t first, second, atlas;
    };
    const Case cases[] = {
        {kTexFormatDXT1, kTexFormatDXT5, kTexFormatDXT5},
        {kTexFormatDXT1, kTexFormatRGBA32, kTexFormatRGBA32},
        {kTexFormatDXT1, kTexFormatDXT1, kTexFormatDXT1},
        {kTexFormatETC_RGB, kTexFormatETC2_RGBA, kTexFormatETC2_RGBA},
        {kTexFormatETC2_RGB, kTexFormatETC_RGB, kTexFormatETC2_RGB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        PackFixture fixture;
        Texture2D* inputs[] = {fixture.Make(8, 8, c.first, false, 0x5A), fixture.Make(8, 8, c.second, false, 0x5A)};
        Texture2D* atlas = fixture.objects.Make<Texture2D>();
        Rectf rects[2];
        ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
        EXPECT_EQ(c.atlas, atlas->GetTextureData()->m_Format);
    }
}

// A DXT1 input in a DXT5 atlas gets an opaque alpha block before each colour block.
TEST(PackTextures, DXT1BlocksBecomeDXT5Blocks)
{
    PackFixture fixture;
    Texture2D* dxt1 = fixture.Make(4, 4, kTexFormatDXT1, false, 0x5A);
    Texture2D* dxt5 = fixture.Make(4, 4, kTexFormatDXT5, false, 0x33);
    Texture2D* atlas = fixture.objects.Make<Texture2D>();
    Texture2D* inputs[] = {dxt1, dxt5};
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    ASSERT_EQ(int32_t(kTexFormatDXT5), atlas->GetTextureData()->m_Format);
    const int32_t blocksWide = atlas->GetDataWidth() / 4;
    const auto blockAt = [&](const Rectf& rect) {
        const int32_t bx = int32_t(rect.x * float(atlas->GetDataWidth())) / 4;
        const int32_t by = int32_t(rect.y * float(atlas->GetDataHeight())) / 4;
        const uint8_t* block = atlas->GetTextureData()->m_Data.data() + (by * blocksWide + bx) * 16;
        return std::vector<uint8_t>(block, block + 16);
    };
    std::vector<uint8_t> converted(8, 0xFF);
    converted.resize(16, 0x5A);
    EXPECT_EQ(converted, blockAt(rects[0]));
    EXPECT_EQ(std::vector<uint8_t>(16, 0x33), blockAt(rects[1]));
}

TEST(PackTextures, AnUnreadableCompressedInputIsReportedAndSkipped)
{
    PackFixture fixture;
    Texture2D* readable = fixture.Make(8, 8, kTexFormatDXT1, false, 0x5A);
    Texture2D* unreadable = fixture.Make(8, 8, kTexFormatDXT1, false, 0x77);
    unreadable->SetName("Bark");
    unreadable->ReleaseTextureData();
    Texture2D* atlas = fixture.objects.Make<Texture2D>();
    Texture2D* inputs[] = {readable, unreadable};
    Rectf rects[2];
    LogCapture log;
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ((std::vector<std::string>{"Could not read texture data for texture 'Bark'. Make sure that Read/Write "
                                        "access is enabled in the texture importer advanced settings\n"}),
        log.Messages());
    EXPECT_EQ(int32_t(kTexFormatDXT1), atlas->GetTextureData()->m_Format);
    // The skipped input's area stays zero.
    const int32_t bx = int32_t(rects[1].x * float(atlas->GetDataWidth())) / 4;
    const int32_t by = int32_t(rects[1].y * float(atlas->GetDataHeight())) / 4;
    const uint8_t* block = atlas->GetTextureData()->m_Data.data() + (by * (atlas->GetDataWidth() / 4) + bx) * 8;
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(block, block + 8));
}

TEST(PackTextures, FinishingUploadsAndCanDropTheCpuCopy)
{
    PackFixture fixture;
    Texture2D* input = fixture.Make(16, 16, kTexFormatRGBA32, true);
    Texture2D* atlas = fixture.objects.Make<Texture2D>();
    Rectf rect;
    ASSERT_TRUE(PackTextures(atlas, 2048, 1, &input, &rect, 0, true, true));
    EXPECT_EQ(1, fixture.device.Count(Line("UploadTexture2D", atlas->GetTextureID())));
    EXPECT_FALSE(atlas->IsReadable());
    EXPECT_FALSE(atlas->HasTextureData());
}

// Random sets: every rectangle lies inside the atlas and no two overlap.
TEST(PackTextures, RandomSetsStayInsideAndNeverOverlap)
{
    PackFixture fixture;
    std::mt19937 random(1234);
    for (int set = 0; set < 200; ++set)
    {
        SCOPED_TRACE(set);
        const int32_t count = int32_t(random() % 12) + 1;
        const int32_t padding = int32_t(random() % 3);
        std::vector<Texture2D*> inputs;
        for (int32_t i = 0; i < count; ++i)
            inputs.push_back(fixture.Make(int32_t(random() % 60) + 1, int32_t(random() % 60) + 1, kTexFormatRGBA32));
        Texture2D* atlas = fixture.objects.Make<Texture2D>();
        std::vector<Rectf> rects(static_cast<size_t>(count));
        ASSERT_TRUE(PackTextures(atlas, 256, count, inputs.data(), rects.data(), padding, false, false));
        const float w = float(atlas->GetDataWidth()), h = float(atlas->GetDataHeight());
        for (int32_t i = 0; i < count; ++i)
        {
            const Rectf& r = rects[size_t(i)];
            EXPECT_GE(r.x, 0.0f);
            EXPECT_GE(r.y, 0.0f);
            EXPECT_LE(r.x + r.width, 1.0f + 1e-6f);
            EXPECT_LE(r.y + r.height, 1.0f + 1e-6f);
            for (int32_t j = 0; j < i; ++j)
            {
                const Rectf& o = rects[size_t(j)];
                const bool apart = (r.x + r.width) * w <= o.x * w + 1e-3f || (o.x + o.width) * w <= r.x * w + 1e-3f
                    || (r.y + r.height) * h <= o.y * h + 1e-3f || (o.y + o.height) * h <= r.y * h + 1e-3f;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
    }
}
}
