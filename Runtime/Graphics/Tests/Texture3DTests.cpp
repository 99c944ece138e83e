// Texture3D on the journal device (creation checks, pixels, residency, the stored form) and on
// Mesa (every uploaded slice reads back equal to the block).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace Texture3DTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

TEST(Texture3DInit, ArgumentsTable)
{
    JournalGfxDevice device;
    CapsScope scope;
    ObjectHolder objects;
    const struct
    {
        int32_t width, height, depth, format;
        bool mipmaps;
        uint32_t npot;
        const char* message; // null: accepted, nothing logged
    } cases[] = {
        {2049, 4, 4, kTexFormatARGB32, false, kNPOTFull,
            "Texture3D has out of range width / height / depth (2049x4x4, max allowed 2048)"},
        {4, 4, 2049, kTexFormatARGB32, false, kNPOTFull,
            "Texture3D has out of range width / height / depth (4x4x2049, max allowed 2048)"},
        {-4, 4, 4, kTexFormatARGB32, false, kNPOTFull,
            "Texture3D has out of range width / height / depth (-4x4x4, max allowed 2048)"},
        {2048, 2048, 2048, kTexFormatARGB32, false, kNPOTFull,
            "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {3, 4, 4, kTexFormatARGB32, false, kNPOTNone, "NPOT Texture3D is not supported (3x4x4)"},
        {3, 4, 4, kTexFormatARGB32, true, kNPOTRestricted, "NPOT Texture3D is not supported (3x4x4)"},
        {3, 4, 4, kTexFormatARGB32, false, kNPOTRestricted, nullptr},
        {4, 4, 4, 40, false, kNPOTFull, "Invalid texture format (40) for Texture3D"},
        {4, 4, 4, kTexFormatDXT1, false, kNPOTFull, "Texture3D does not support compressed formats (format 10)"},
        {4, 4, 4, kTexFormatARGB32, true, kNPOTFull, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth << " format " << c.format);
        scope.caps().npotSupport = c.npot;
        Texture3D* texture = objects.Make<Texture3D>();
        ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
        const uint8_t* oldBlock = texture->GetImageData();
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, texture->InitTexture(c.width, c.height, c.depth, c.format, c.mipmaps));
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Messages().empty());
            continue;
        }
        EXPECT_EQ((std::vector<std::string>{c.message}), log.Messages());
        // A refused texture keeps its old block and layout (the size check used to store the
        // new layout over the old block, so uploads and pixel writes ran past it).
        EXPECT_EQ(oldBlock, texture->GetImageData());
        EXPECT_EQ(2, texture->GetDataWidth());
        EXPECT_EQ(2, texture->GetDataDepth());
        EXPECT_EQ(kTexFormatAlpha8, texture->GetFormat());
        EXPECT_EQ(1, texture->GetMipmapCount());
    }
}

TEST(Texture3DInit, AFourCubedVolumeWithMipsHasThreeMipsAndAFilledBlock)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture3D* texture = objects.Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatARGB32, true));
    EXPECT_EQ(3, texture->GetMipmapCount());
    EXPECT_EQ(292u, texture->GetDataSize());
    for (size_t i = 0; i < 296; ++i)
        ASSERT_EQ(0xCD, texture->GetImageData()[i]) << i;
    EXPECT_EQ(1.0f / 4.0f, texture->GetTexelSize().x);
    EXPECT_EQ(292u, ComputeTextureSize3D(3, 4, 4, 4, kTexFormatARGB32));
    EXPECT_EQ(0u, ComputeTextureSize3D(1, 4, 4, 4, kTexFormatDXT1));
}

TEST(Texture3DPixels, MipChecksAndAFreedBlock)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture3D* texture = objects.Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    std::vector<ColorRGBAf> colors(16, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    {
        LogCapture log;
        EXPECT_FALSE(texture->SetPixels(colors.data(), 16, texture->GetMipmapCount()));
        EXPECT_EQ((std::vector<std::string>{"Invalid mip level"}), log.Messages());
    }
    EXPECT_FALSE(texture->SetPixels(nullptr, 16, 0));
    EXPECT_FALSE(texture->SetPixels(colors.data(), 0, 0));
    const int32_t updates = texture->GetUpdateCount();
    ASSERT_TRUE(texture->SetPixels(colors.data(), 2, 1)); // mip 1: 2 x 1 x 1
    EXPECT_EQ(updates + 1, texture->GetUpdateCount());
    const uint8_t* mip1 = texture->GetImageData() + 4 * 4 * 2 * 2;
    EXPECT_EQ(0xFF, mip1[0]);
    EXPECT_EQ(0x00, mip1[1]);
    std::vector<ColorRGBAf> read(2);
    ASSERT_TRUE(texture->GetPixels(read.data(), 2, 1));
    EXPECT_EQ(1.0f, read[1].r);
    {
        // A colour array shorter than the mip is refused, never read past.
        LogCapture log;
        EXPECT_FALSE(texture->SetPixels(colors.data(), 3, 0));
        EXPECT_FALSE(log.Messages().empty());
    }
    texture->Apply(false, true);
    EXPECT_EQ(nullptr, texture->GetImageData());
    LogCapture log;
    EXPECT_FALSE(texture->SetPixels(colors.data(), 16, 0));
    EXPECT_EQ((std::vector<std::string>{"Texture has no data"}), log.Messages());
}

TEST(Texture3DUpload, NoLongerReadableKeepsTheGpuTextureUntilAForcedUnload)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture3D* texture = objects.Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    texture->Apply(false, true);
    EXPECT_EQ(1, device.Count(Line("UploadTexture3D", texture->GetTextureID())));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(nullptr, texture->GetImageData());
    EXPECT_FALSE(texture->IsReadable());
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    texture->UploadToGfxDevice(); // GPU-only: nothing uploads again
    EXPECT_EQ(1, device.Count(Line("UploadTexture3D", texture->GetTextureID())));
    texture->UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(1, device.Count(Line("DeleteTexture", texture->GetTextureID())));
}

TEST(Texture3DUpload, ADeviceWithoutVolumeTexturesKeepsItOnTheCpu)
{
    JournalGfxDevice device;
    CapsScope caps;
    caps.caps().has3DTextures = false;
    ObjectHolder objects;
    Texture3D* texture = objects.Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    texture->Apply(false, false);
    EXPECT_EQ(0, device.Count(Line("UploadTexture3D", texture->GetTextureID())));
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(nullptr, texture->GetImageData());
}

TEST(Texture3DStoredForm, RoundTripsVersionOneMipsAndShortData)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture3D* texture = objects.Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetImageDataForEditing()[i] = uint8_t(i * 3);
    texture->GetSettingsForEditing().m_WrapW = 1;
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);
    Texture3D* copy = objects.Make<Texture3D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_EQ(2, copy->GetDataDepth());
    EXPECT_EQ(texture->GetMipmapCount(), copy->GetMipmapCount());
    EXPECT_EQ(1, copy->GetSettings().m_WrapW);
    ASSERT_EQ(texture->GetDataSize(), copy->GetDataSize());
    EXPECT_EQ(0, std::memcmp(texture->GetImageData(), copy->GetImageData(), size_t(texture->GetDataSize())));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));

    TypeTree tree;
    GenerateTypeTree(*texture, tree, kNoTransferFlags);
    Texture3D* safe = objects.Make<Texture3D>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, bytes));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*safe));

    // Data shorter than the chain it claims: the texture keeps no block.
    const size_t nameEnd = 4 + ((std::strlen(texture->GetName()) + 3) & ~size_t(3));
    dynamic_array<uint8_t> bad = bytes;
    int32_t width = 8; // m_Width after the name and the two fallback fields
    std::memcpy(bad.data() + nameEnd + 8, &width, 4);
    Texture3D* shortData = objects.Make<Texture3D>();
    LogCapture log;
    EXPECT_TRUE(ReadObjectFromBuffer(*shortData, bad, kNoTransferFlags));
    EXPECT_EQ(nullptr, shortData->GetImageData());
    EXPECT_EQ(0, shortData->GetDataWidth());
    EXPECT_TRUE(log.Contains("Texture3D data is shorter than its mip chain"));
}

TEST(Texture3DGLES, EveryUploadedSliceReadsBackAsTheBlock)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    {
        ObjectHolder objects;
        Texture3D* texture = objects.Make<Texture3D>();
        ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
        uint8_t* block = texture->GetImageDataForEditing();
        for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
            block[i] = uint8_t(i * 7 + 1);
        texture->UploadTexture();
        const TextureRecordGLES* record = GetTextureRecord(texture->GetTextureID());
        ASSERT_NE(nullptr, record);
        uint64_t offset = 0;
        for (int32_t mip = 0; mip < texture->GetMipmapCount(); ++mip)
        {
            const int32_t side = std::max(4 >> mip, 1);
            for (int32_t z = 0; z < side; ++z)
                for (int32_t y = 0; y < side; ++y)
                    for (int32_t x = 0; x < side; ++x, offset += 4)
                    {
                        uint32_t expected = 0;
                        std::memcpy(&expected, block + offset, 4);
                        EXPECT_EQ(expected, KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name,
                                                record->target, z, mip, x, y))
                            << mip << " " << x << "," << y << "," << z;
                    }
        }
    }
    SetGfxDevice(previous);
}
}

namespace Texture2DArrayTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

// Caps with 2D arrays of up to 2048 slices.
void AllowArrays(CapsScope& scope, bool supported = true)
{
    if (supported)
        scope.caps().shaderCaps |= 0x400u;
    else
        scope.caps().shaderCaps &= ~0x400u;
    scope.caps().maxTextureArrayLayers = 2048;
    scope.caps().maxTextureSize = 4096;
}

TEST(Texture2DArrayInit, ArgumentsTable)
{
    JournalGfxDevice device;
    CapsScope scope;
    ObjectHolder objects;
    const struct
    {
        bool supported;
        int32_t width, height, depth, format;
        const char* message; // null: accepted
    } cases[] = {
        {false, 4, 4, 4, 40, "Texture2DArray is not supported on this platform/GPU"},
        {true, 4, 4, 4, 40, "Invalid texture format (40) for Texture2DArray"},
        {true, 0, 4, 4, kTexFormatARGB32, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {true, 4, 4097, 4, kTexFormatARGB32, "Texture2DArray has out of range height (got 4097 max supported 4096)"},
        {true, 4, 4, 0, kTexFormatARGB32, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {true, 4096, 4096, 2048, kTexFormatARGB32, "Texture2DArray is too large; only support up to 2GB sizes"},
        {true, 8, 8, 2, kTexFormatDXT5, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth << " format " << c.format);
        AllowArrays(scope);
        Texture2DArray* texture = objects.Make<Texture2DArray>();
        ASSERT_TRUE(texture->InitTexture(2, 2, 1, kTexFormatAlpha8, false));
        const uint8_t* oldBlock = texture->GetImageData();
        AllowArrays(scope, c.supported);
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, texture->InitTexture(c.width, c.height, c.depth, c.format, true));
        if (c.message == nullptr)
            continue;
        EXPECT_EQ((std::vector<std::string>{c.message}), log.Messages());
        EXPECT_EQ(oldBlock, texture->GetImageData());
        EXPECT_EQ(kTexFormatAlpha8, texture->GetFormat());
        EXPECT_EQ(1, texture->GetDataDepth());
    }
}

TEST(Texture2DArrayInit, SizesFillAndCompressedMips)
{
    JournalGfxDevice device;
    CapsScope scope;
    AllowArrays(scope);
    ObjectHolder objects;
    Texture2DArray* texture = objects.Make<Texture2DArray>();
    ASSERT_TRUE(texture->InitTexture(256, 256, 4, kTexFormatARGB32, true));
    EXPECT_EQ(9, texture->GetMipmapCount());
    EXPECT_EQ(349524u, texture->GetSliceSize());
    EXPECT_EQ(1398096u, texture->GetDataSize());
    EXPECT_EQ(0xFF, texture->GetImageData()[1398095]);

    Texture2DArray* compressed = objects.Make<Texture2DArray>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 2, kTexFormatDXT5, true));
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ((std::vector<std::string>{"Rebuilding mipmaps of compressed 2DArray textures is not supported"}),
        log.Messages());
    EXPECT_EQ(0xFF, compressed->GetImageData()[0]);
    compressed->Apply(false);
    EXPECT_TRUE(compressed->IsUploaded());
}

TEST(Texture2DArrayStoredForm, RoundTripsAndStreamedDataKeepsTheSliceSize)
{
    JournalGfxDevice device;
    CapsScope scope;
    AllowArrays(scope);
    ObjectHolder objects;
    Texture2DArray* texture = objects.Make<Texture2DArray>();
    ASSERT_TRUE(texture->InitTexture(16, 16, 4, kTexFormatRGBA32, false));
    for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetImageDataForEditing()[i] = uint8_t(i);
    texture->SetStoredColorSpace(5);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);
    Texture2DArray* copy = objects.Make<Texture2DArray>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_EQ(1, copy->GetStoredColorSpace());
    EXPECT_EQ(1024u, copy->GetSliceSize());
    ASSERT_EQ(4096u, copy->GetDataSize());
    EXPECT_EQ(0, std::memcmp(texture->GetImageData(), copy->GetImageData(), 4096));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));

    // The same texture non-readable with its bytes in a resource file: "image data" is empty.
    const size_t nameEnd = 4 + ((std::strlen(texture->GetName()) + 3) & ~size_t(3));
    const size_t readable = nameEnd + 8 + 6 * 4 + 6 * 4 + 4, count = readable + 4;
    dynamic_array<uint8_t> streamed(kMemTempAlloc);
    streamed.assign(bytes.begin(), bytes.begin() + count + 4);
    streamed[readable] = 0;
    std::memset(streamed.data() + count, 0, 4);
    streamed.insert(streamed.end(), bytes.begin() + count + 4 + 4096, bytes.end());
    Texture2DArray* fromStream = objects.Make<Texture2DArray>();
    ASSERT_TRUE(ReadObjectFromBuffer(*fromStream, streamed, kNoTransferFlags));
    EXPECT_FALSE(fromStream->IsReadable());
    EXPECT_EQ(1024u, fromStream->GetSliceSize());
    EXPECT_EQ(nullptr, fromStream->GetImageData());
    EXPECT_EQ(4, fromStream->GetDataDepth());
}

TEST(Texture2DArrayGLES, EverySliceReadsBackAsTheBlock)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    {
        ObjectHolder objects;
        Texture2DArray* texture = objects.Make<Texture2DArray>();
        ASSERT_TRUE(texture->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
        uint8_t* block = texture->GetImageDataForEditing();
        for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
            block[i] = uint8_t(i * 5 + 3);
        texture->UploadTexture();
        const TextureRecordGLES* record = GetTextureRecord(texture->GetTextureID());
        ASSERT_NE(nullptr, record);
        for (int32_t slice = 0; slice < 3; ++slice)
        {
            uint64_t offset = uint64_t(slice) * texture->GetSliceSize();
            for (int32_t mip = 0; mip < texture->GetMipmapCount(); ++mip)
            {
                const int32_t side = std::max(4 >> mip, 1);
                for (int32_t y = 0; y < side; ++y)
                    for (int32_t x = 0; x < side; ++x, offset += 4)
                    {
                        uint32_t expected = 0;
                        std::memcpy(&expected, block + offset, 4);
                        EXPECT_EQ(expected, KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name,
                                                record->target, slice, mip, x, y))
                            << slice << " " << mip << " " << x << "," << y;
                    }
            }
        }
    }
    SetGfxDevice(previous);
}
}

namespace CubemapArrayTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

TEST(CubemapArrayInit, SizesLimitsAndTheSRGBVariant)
{
    JournalGfxDevice device;
    CapsScope scope;
    scope.caps().shaderCaps |= 0x2000u;
    scope.caps().maxTextureArrayLayers = 2048;
    scope.caps().maxTextureSize = 4096;
    ObjectHolder objects;
    CubemapArray* texture = objects.Make<CubemapArray>();
    ASSERT_TRUE(texture->InitTexture(64, 64, 2, kTexFormatARGB32, true));
    EXPECT_EQ(7, texture->GetMipmapCount());
    EXPECT_EQ(21844u, texture->GetFaceSize());
    EXPECT_EQ(262128u, texture->GetDataSize());
    EXPECT_EQ(12, texture->GetDataDepth());

    CubemapArray* counted = objects.Make<CubemapArray>();
    EXPECT_TRUE(counted->InitTexture(1, 1, 341, kTexFormatAlpha8, false));
    {
        LogCapture log;
        EXPECT_FALSE(counted->InitTexture(1, 1, 342, kTexFormatAlpha8, false));
        EXPECT_EQ((std::vector<std::string>{"TextureCubeArray has out of range cubemap count (got 342 max supported 341)"}),
            log.Messages());
        EXPECT_EQ(341, counted->GetCubemapCount());
    }
    scope.caps().shaderCaps &= ~0x2000u;
    LogCapture log;
    EXPECT_FALSE(counted->InitTexture(4, 4, 1, 40, false));
    EXPECT_EQ((std::vector<std::string>{"TextureCubeArray is not supported on this platform/GPU"}), log.Messages());
}

TEST(CubemapArrayStoredForm, RoundTrips)
{
    JournalGfxDevice device;
    CapsScope scope;
    scope.caps().shaderCaps |= 0x2000u;
    scope.caps().maxTextureArrayLayers = 2048;
    scope.caps().maxTextureSize = 4096;
    ObjectHolder objects;
    CubemapArray* texture = objects.Make<CubemapArray>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 1, kTexFormatRGBA32, true));
    for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetImageDataForEditing()[i] = uint8_t(i * 11);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);
    CubemapArray* copy = objects.Make<CubemapArray>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_EQ(texture->GetFaceSize(), copy->GetFaceSize());
    ASSERT_EQ(texture->GetDataSize(), copy->GetDataSize());
    EXPECT_EQ(0, std::memcmp(texture->GetImageData(), copy->GetImageData(), size_t(texture->GetDataSize())));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));
}

TEST(CubemapArrayGLES, EveryFaceReadsBackAsTheBlock)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    if (CubemapArray::IsSupported())
    {
        ObjectHolder objects;
        CubemapArray* texture = objects.Make<CubemapArray>();
        ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
        uint8_t* block = texture->GetImageDataForEditing();
        for (uint64_t i = 0; i < texture->GetDataSize(); ++i)
            block[i] = uint8_t(i * 9 + 1);
        texture->UploadTexture();
        const TextureRecordGLES* record = GetTextureRecord(texture->GetTextureID());
        ASSERT_NE(nullptr, record);
        for (int32_t face = 0; face < 12; ++face)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x)
                {
                    uint32_t expected = 0;
                    std::memcpy(&expected, block + face * texture->GetFaceSize() + (y * 2 + x) * 4, 4);
                    EXPECT_EQ(expected, KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name,
                                            record->target, face, 0, x, y))
                        << face << " " << x << "," << y;
                }
    }
    SetGfxDevice(previous);
}
}
