// Cubemap on the journal device: creation checks, the clamp wraps and data kept or dropped after
// upload, crunched data that cannot be unpacked, face mips and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Platform/TextureKit/CrunchKit.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace CubemapTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

TEST(CubemapInit, ArgumentsTable)
{
    JournalGfxDevice device;
    CapsScope scope;
    ObjectHolder objects;
    const struct
    {
        int32_t width, height, mipCount;
        uint32_t npot;
        const char* message; // null: accepted
    } cases[] = {
        {64, 32, -1, kNPOTFull, "Cubemap faces must be square"},
        {48, 48, 6, kNPOTRestricted, "NPOT Cubemaps are not supported"},
        {48, 48, 1, kNPOTRestricted, nullptr},
        {48, 48, -1, kNPOTRestricted, nullptr},
        {48, 48, -1, kNPOTNone, "NPOT Cubemaps are not supported"},
        {64, 64, -1, kNPOTNone, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mips " << c.mipCount);
        scope.caps().npotSupport = c.npot;
        Cubemap* cube = objects.Make<Cubemap>();
        LogCapture log;
        EXPECT_EQ(c.message == nullptr,
            cube->InitTexture(c.width, c.height, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, c.mipCount));
        if (c.message != nullptr)
            EXPECT_EQ((std::vector<std::string>{c.message}), log.Messages());
        else
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(6, cube->GetImageCount());
            EXPECT_EQ(4, cube->GetDimension());
        }
    }
}

TEST(CubemapUpload, WrapsClampAndOnlyReadableCubesKeepTheirData)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    for (bool readable : {true, false})
    {
        SCOPED_TRACE(readable);
        Cubemap* cube = objects.Make<Cubemap>();
        ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask));
        cube->SetWrapMode(0);
        cube->SetIsReadable(readable);
        cube->UploadTexture();
        EXPECT_EQ(1, device.Count(Line("UploadTextureCube", cube->GetTextureID())));
        EXPECT_TRUE(cube->IsUploaded());
        EXPECT_EQ(1, cube->GetSettings().m_WrapU);
        EXPECT_EQ(1, cube->GetSettings().m_WrapV);
        EXPECT_EQ(1, cube->GetSettings().m_WrapW);
        EXPECT_EQ(readable, cube->HasTextureData());
        EXPECT_EQ(cube, Texture::FindTextureByID(cube->GetTextureID()));
    }
}

TEST(CubemapUpload, CrunchedFacesUploadDecodedAndABrokenStreamUploadsNothing)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Cubemap* good = objects.Make<Cubemap>();
    ASSERT_TRUE(good->InitTexture(8, 8, kTexFormatDXT1Crunched, 0));
    const std::vector<uint8_t> stream = CrunchEncode(kCrunchFormatDXT1, 8, 8, 1, 6, std::vector<uint8_t>(6 * 32, 0x21));
    ASSERT_FALSE(stream.empty());
    ASSERT_TRUE(good->LoadRawTextureData(stream.data(), stream.size()));
    {
        LogCapture log;
        good->UploadTexture();
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(1, device.Count(Line("UploadTextureCube", good->GetTextureID())));
    }
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatDXT1Crunched, 0));
    const std::vector<uint8_t> garbage(64, 0x5A);
    ASSERT_TRUE(cube->LoadRawTextureData(garbage.data(), garbage.size()));
    LogCapture log;
    cube->UploadTexture();
    EXPECT_TRUE(log.Contains("Decrunching failed."));
    EXPECT_EQ(0, device.Count(Line("UploadTextureCube", cube->GetTextureID())));
    EXPECT_FALSE(cube->IsUploaded());
}

TEST(CubemapMips, EachFaceRebuildsFromItsTopAndCompressedDataIsRefused)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    SharedTextureData& data = *cube->GetTextureData();
    for (int32_t face = 0; face < 6; ++face)
        std::memset(const_cast<uint8_t*>(data.GetMipData(face, 0)), 10 * (face + 1), 4 * 4 * 4);
    cube->RebuildMipMap();
    for (int32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        EXPECT_EQ(10 * (face + 1), cube->GetTextureData()->GetMipData(face, 2)[0]);
    }
    Cubemap* compressed = objects.Make<Cubemap>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kMipmapMask));
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ((std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"}), log.Messages());
}

TEST(CubemapStoredForm, RoundTripsTheFacesAndTheSourceList)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    for (size_t i = 0; i < cube->GetTextureData()->m_Data.size(); ++i)
        cube->GetTextureData()->m_Data[i] = uint8_t(i);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*cube);
    Cubemap* copy = objects.Make<Cubemap>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_EQ(6, copy->GetImageCount());
    EXPECT_EQ(6u, copy->GetSourceTextures().size());
    ASSERT_EQ(cube->GetTextureData()->m_Data.size(), copy->GetTextureData()->m_Data.size());
    // The six faces; the spare texel past them is not stored.
    const size_t faceBytes = size_t(cube->GetTextureData()->m_ImageSize) * 6;
    EXPECT_EQ(0, std::memcmp(cube->GetTextureData()->m_Data.data(), copy->GetTextureData()->m_Data.data(), faceBytes));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));
}

TEST(CubemapGLES, EveryFaceAndLevelReadsBackAsTheData)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    {
        ObjectHolder objects;
        Cubemap* cube = objects.Make<Cubemap>();
        ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
        SharedTextureData& data = *cube->GetTextureData();
        for (size_t i = 0; i < data.m_Data.size(); ++i)
            data.m_Data[i] = uint8_t(i * 7 + 3);
        cube->UploadTexture();
        const TextureRecordGLES* record = GetTextureRecord(cube->GetTextureID());
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), record->target);
        for (int32_t face = 0; face < 6; ++face)
            for (int32_t level = 0; level < data.m_MipCount; ++level)
            {
                const int32_t side = 4 >> level;
                for (int32_t y = 0; y < side; ++y)
                    for (int32_t x = 0; x < side; ++x)
                    {
                        uint32_t expected = 0;
                        std::memcpy(&expected, data.GetMipData(face, level) + (y * side + x) * 4, 4);
                        EXPECT_EQ(expected, KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name,
                                                record->target, face, level, x, y))
                            << "face " << face << " level " << level << " " << x << "," << y;
                    }
            }
    }
    SetGfxDevice(previous);
}
}
