#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace Texture2DGLESTestsDetail
{
using namespace TextureTests;

// The GLES device as the current and the real one while it lives.
class InstalledDevice
{
public:
    explicit InstalledDevice(GfxDevice* device) : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(device);
    }
    ~InstalledDevice()
    {
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};

struct MesaTexture
{
    MesaTexture(int32_t width = 128, int32_t height = 32) : fixture(width, height), installed(fixture.device.get()) {}
    KelvoTesting::GLESDeviceFixture fixture;
    InstalledDevice installed;
    ObjectHolder objects;

    const TextureRecordGLES& Record(TextureID id) { return *GetTextureRecord(id); }
    uint32_t Texel(TextureID id, int32_t mip, int32_t x, int32_t y)
    {
        return KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), Record(id).name, Record(id).target, 0, mip, x, y);
    }
};

uint32_t CpuTexel(const SharedTextureData& data, int32_t mip, int32_t x, int32_t y)
{
    const int32_t width = std::max(data.m_Width >> mip, 1);
    uint32_t texel = 0;
    std::memcpy(&texel, data.GetMipData(0, mip) + (y * width + x) * 4, 4);
    return texel;
}

TEST(Texture2DGLES, EveryMipReadsBackAsItsCpuPixels)
{
    KELVO_REQUIRE_GL();
    MesaTexture mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    Texture2D* texture = MakeNumbered(mesa.objects, 4, 4, true);
    texture->UploadTexture();
    const SharedTextureData& data = *texture->GetTextureData();
    ASSERT_EQ(3, data.m_MipCount);
    for (int32_t mip = 0; mip < 3; ++mip)
        for (int32_t y = 0; y < std::max(4 >> mip, 1); ++y)
            for (int32_t x = 0; x < std::max(4 >> mip, 1); ++x)
                EXPECT_EQ(CpuTexel(data, mip, x, y), mesa.Texel(texture->GetTextureID(), mip, x, y))
                    << mip << " " << x << "," << y;
}

TEST(Texture2DGLES, RestrictedNonPowerOfTwoScalesAndPads)
{
    KELVO_REQUIRE_GL();
    MesaTexture mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    GetGraphicsCaps()->npotSupport = kNPOTRestricted; // put back by the fixture
    Texture2D* texture = MakeNumbered(mesa.objects, 300, 200, true);
    texture->UploadTexture();
    const TextureRecordGLES& scaled = mesa.Record(texture->GetTextureID());
    EXPECT_EQ(512, scaled.width);
    EXPECT_EQ(256, scaled.height);
    const TextureRecordGLES& unscaled = mesa.Record(texture->GetUnscaledTextureID());
    EXPECT_EQ(512, unscaled.width);
    // The unscaled texture holds the pixels where they are, the edge repeated past them.
    const SharedTextureData& data = *texture->GetTextureData();
    EXPECT_EQ(CpuTexel(data, 0, 5, 3), mesa.Texel(texture->GetUnscaledTextureID(), 0, 5, 3));
    EXPECT_EQ(CpuTexel(data, 0, 299, 3), mesa.Texel(texture->GetUnscaledTextureID(), 0, 300, 3));
    EXPECT_FLOAT_EQ(1.0f / 300.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, texture->GetTexelSize().y);
}

TEST(Texture2DGLES, MipsSkippedAndTheOversizedPlaceholder)
{
    KELVO_REQUIRE_GL();
    MesaTexture mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    Texture::SetMasterTextureLimit(1, false);
    Texture2D* large = MakeNumbered(mesa.objects, 16, 16, true);
    large->UploadTexture();
    EXPECT_EQ(8, mesa.Record(large->GetTextureID()).width);
    EXPECT_EQ(CpuTexel(*large->GetTextureData(), 1, 2, 1), mesa.Texel(large->GetTextureID(), 0, 2, 1));
    Texture2D* small = MakeNumbered(mesa.objects, 8, 8, true);
    small->UploadTexture();
    EXPECT_EQ(8, mesa.Record(small->GetTextureID()).width); // the top stays at least 8 x 8
    Texture::SetMasterTextureLimit(0, false);

    GetGraphicsCaps()->maxTextureSize = 8;
    Texture2D* huge = MakeNumbered(mesa.objects, 16, 16, false);
    huge->UploadTexture();
    EXPECT_EQ(1, mesa.Record(huge->GetTextureID()).width);
    const uint32_t texel = mesa.Texel(huge->GetTextureID(), 0, 0, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&texel);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0x80, bytes[1]);
    EXPECT_EQ(0x80, bytes[2]);
    EXPECT_EQ(0xFF, bytes[3]);
}

TEST(Texture2DGLES, ABrokenCrunchedStreamIsReported)
{
    KELVO_REQUIRE_GL();
    MesaTexture mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    Texture2D* texture = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kCrunched, 1, 1));
    const std::vector<uint8_t> garbage(64, 0x5A);
    ASSERT_TRUE(texture->LoadRawTextureData(garbage.data(), garbage.size()));
    LogCapture log;
    texture->UploadTexture();
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 8x8 format 28 mips 1)"));
}

TEST(Texture2DGLES, ReadPixelsClipsAndFlips)
{
    KELVO_REQUIRE_GL();
    MesaTexture mesa(128, 32);
    ASSERT_NE(nullptr, mesa.fixture.device);
    GfxDeviceGLES& device = *mesa.fixture.device;
    device.SetViewport(RectInt{0, 0, 128, 32});
    device.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    device.SetViewport(RectInt{0, 0, 128, 1});
    device.SetScissorRect(RectInt{0, 0, 128, 1});
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0); // row 0 blue
    device.DisableScissor();

    Texture2D* texture = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(128, 2, kTexFormatRGBA32, 0));
    ASSERT_TRUE(texture->ReadPixels(0, -10, 0, 100, 2, 0, 0, 0));
    const SharedTextureData& data = *texture->GetTextureData();
    EXPECT_EQ(0xFFFF0000u, CpuTexel(data, 0, 0, 0)); // blue row first
    EXPECT_EQ(0xFF0000FFu, CpuTexel(data, 0, 89, 1));
    EXPECT_EQ(0xCDCDCDCDu, CpuTexel(data, 0, 90, 1)); // 90 columns only

    ASSERT_TRUE(texture->ReadPixels(0, 0, 0, 4, 2, 0, 0, 1)); // flipped: red row first
    EXPECT_EQ(0xFF0000FFu, CpuTexel(*texture->GetTextureData(), 0, 0, 0));

    LogCapture log;
    EXPECT_FALSE(texture->ReadPixels(0, 0, 0, 4, 2, 128, 0, 0));
    EXPECT_TRUE(log.Contains("Trying to read pixels out of bounds"));
}
}
