#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DPixels.h"
#include "Runtime/Testing/LogCapture.h"

namespace Texture2DPixelsTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

Texture2D* Make(ObjectHolder& objects, int32_t width, int32_t height, int32_t format, bool mips = false)
{
    Texture2D* texture = objects.Make<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
    return texture;
}

TEST(Texture2DPixels, RectangleReadsTable)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = Make(objects, 4, 4, kTexFormatRGBA32);
    std::vector<ColorRGBAf> out(64);
    const struct
    {
        int32_t x, y, width, height;
        bool ok;
        const char* message; // null: nothing logged
        const char* absent; // a message that must not appear
    } cases[] = {
        {0, 0, 0, 4, true, nullptr, nullptr},
        {0, 0, -1, 4, false, "Width and height must be positive", nullptr},
        {-2, 0, 7, 1, false, "Texture rectangle is out of bounds (-2 + 7 > 4)", "(-2 < 0)"},
        {-2, 0, 2, 1, false, "Texture rectangle is out of bounds (-2 < 0)", nullptr},
        {0, 3, 1, 2, false, "Texture rectangle is out of bounds (3 + 2 > 4)", nullptr},
        {1, 1, 3, 3, true, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x"
            + std::to_string(c.height));
        LogCapture log;
        EXPECT_EQ(c.ok, texture->GetPixels(c.x, c.y, c.width, c.height, 0, out.data(), 0));
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(1u, log.Messages().size());
        }
        else
            EXPECT_TRUE(log.Messages().empty());
        if (c.absent != nullptr)
            EXPECT_FALSE(log.Contains(c.absent));
    }
}

TEST(Texture2DPixels, WritesReadBackAndFormatsDiffer)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = Make(objects, 4, 4, kTexFormatRGBA32);
    const std::vector<ColorRGBAf> colors(4, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f));
    const int32_t updates = texture->GetUpdateCount();
    ASSERT_TRUE(texture->SetPixels(1, 1, 2, 2, 4, colors.data(), 0, 0));
    EXPECT_GT(texture->GetUpdateCount(), updates);
    std::vector<ColorRGBA32> read(4);
    ASSERT_TRUE(texture->GetPixels32Block(1, 1, 2, 2, 0, read.data(), 0));
    for (const ColorRGBA32& c : read)
    {
        EXPECT_EQ(255, c.r);
        EXPECT_EQ(0, c.g);
        EXPECT_EQ(128, c.b);
    }

    // BGRA32 reads but does not take float writes.
    Texture2D* bgra = Make(objects, 4, 4, kTexFormatBGRA32);
    LogCapture log;
    EXPECT_FALSE(bgra->SetPixels(0, 0, 2, 2, 4, colors.data(), 0, 0));
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats"));
    std::vector<ColorRGBAf> out(4);
    EXPECT_TRUE(bgra->GetPixels(0, 0, 2, 2, 0, out.data(), 0));
}

TEST(Texture2DPixels, NoDataIsReportedOnceAndReadsWhite)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = objects.Make<Texture2D>();
    texture->SetName("empty");
    LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        const ColorRGBAf c = texture->GetPixel(0, 0, 0);
        EXPECT_EQ(1.0f, c.r);
        EXPECT_EQ(1.0f, c.a);
    }
    EXPECT_EQ(1, log.CountContaining("Texture 'empty' has no data"));
}

TEST(Texture2DPixels, WholeMipWritesAndReadsCheckTheirArguments)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = Make(objects, 8, 8, kTexFormatRGBA32, true);
    const std::vector<ColorRGBA32> colors(65, ColorRGBA32{10, 20, 30, 40});
    {
        LogCapture log;
        EXPECT_FALSE(texture->SetPixels32(0, colors.data(), 65));
        EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    }
    EXPECT_TRUE(texture->SetPixels32(0, colors.data(), 64));
    EXPECT_TRUE(texture->SetPixels32(1, colors.data(), 16));
    {
        // Mips outside the chain are refused here, whatever the caller checked.
        LogCapture log;
        EXPECT_FALSE(texture->SetPixels32(4, colors.data(), 1));
        EXPECT_FALSE(texture->SetPixels32Block(0, 0, 1, 1, -1, colors.data(), 1));
        std::vector<ColorRGBA32> out(64);
        EXPECT_FALSE(texture->GetPixels32(9, out.data(), 64));
        EXPECT_EQ(3, log.CountContaining("Invalid mip level"));
    }
    // A block ending exactly at the mip's edge; one too short an array fails.
    EXPECT_TRUE(texture->SetPixels32Block(2, 2, 2, 2, 1, colors.data(), 4));
    EXPECT_FALSE(texture->SetPixels32Block(2, 2, 2, 2, 1, colors.data(), 3));
    EXPECT_FALSE(texture->SetPixels32Block(3, 2, 2, 2, 1, colors.data(), 4));
    std::vector<ColorRGBA32> out(16);
    ASSERT_TRUE(texture->GetPixels32(1, out.data(), 16));
    EXPECT_EQ(30, out[15].b);

    Texture2D* packed = Make(objects, 4, 4, kTexFormatRGB565);
    LogCapture log;
    EXPECT_FALSE(packed->SetPixels32(0, colors.data(), 16));
    EXPECT_TRUE(log.Contains("SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture "
                             "but is being called on TextureFormat(7)"));
}

TEST(Texture2DPixels, SmallCompressedMipsDecodeToTheBlockSize)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = Make(objects, 16, 16, kTexFormatETC_RGB, true);
    std::vector<ColorRGBA32> out(16);
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(3, out.data(), 4));
        EXPECT_TRUE(log.Contains("must be at least 4 x 4"));
    }
    EXPECT_TRUE(texture->GetPixels32(3, out.data(), 16));
}

TEST(Texture2DPixels, CopyOnWriteKeepsAnUploadsBytes)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 4, 4, false);
    SharedTextureData* upload = texture->GetTextureData();
    upload->Retain(); // a worker still holding the upload image
    const std::vector<ColorRGBA32> colors(16, ColorRGBA32{1, 2, 3, 4});
    ASSERT_TRUE(texture->SetPixels32(0, colors.data(), 16));
    EXPECT_EQ(0, upload->m_Data[0]);
    EXPECT_EQ(1, texture->GetTextureData()->m_Data[0]);
    upload->Release();
}
}
