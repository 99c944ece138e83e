#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace TextureTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

// Words of the last sampling parameters the device received.
int32_t Word(const JournalGfxDevice& device, int32_t word)
{
    return device.LastSamplingParams().words[word];
}

TEST(TextureBase, SettersApplyOnlyWhenTheValueChanges)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 4, 4, false);
    const TextureID id = texture->GetTextureID();
    device.ClearJournal();

    texture->SetFilterMode(texture->GetSettings().m_FilterMode);
    texture->SetAnisoLevel(texture->GetSettings().m_Aniso);
    texture->SetMipMapBias(texture->GetSettings().m_MipBias);
    texture->SetWrapMode(0);
    texture->SetColorSpace(0);
    texture->SetLightmapFormat(0);
    EXPECT_EQ(0, SamplingApplies(device, id));

    // One of the three wraps differing is enough.
    texture->GetSettingsForEditing().m_WrapU = 1;
    texture->SetWrapMode(1);
    EXPECT_EQ(1, SamplingApplies(device, id));
    EXPECT_EQ(1, texture->GetSettings().m_WrapV);
    EXPECT_EQ(1, texture->GetSettings().m_WrapW);
    texture->SetFilterMode(0);
    texture->SetStoredColorSpace(1); // stores only
    EXPECT_EQ(2, SamplingApplies(device, id));
}

TEST(TextureBase, AppliedFilterAndAnisotropy)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 4, 4, false); // one mip
    const struct
    {
        int32_t filter;
        int32_t aniso;
        int32_t wantFilter;
        int32_t wantAniso;
    } cases[] = {
        {kTexFilterTrilinear, 4, kTexFilterBilinear, 4}, // trilinear without mips
        {kTexFilterBilinear, 0, kTexFilterBilinear, 1},
        {kTexFilterNearest, 8, kTexFilterNearest, 1},
        {kTexFilterBilinear, 30, kTexFilterBilinear, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filter * 100 + c.aniso);
        texture->GetSettingsForEditing().m_FilterMode = c.filter;
        texture->GetSettingsForEditing().m_Aniso = c.aniso;
        texture->ApplySettings();
        EXPECT_EQ(c.wantFilter, Word(device, kSamplingWordFilter));
        EXPECT_EQ(c.wantAniso, Word(device, kSamplingWordAniso));
    }
}

TEST(TextureBase, ForcedAnisotropyRaisesEveryLiveTexture)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* first = MakeNumbered(objects, 4, 4, false);
    Texture2D* second = MakeNumbered(objects, 8, 8, false);
    first->GetSettingsForEditing().m_Aniso = 3;
    second->GetSettingsForEditing().m_Aniso = 3;
    device.ClearJournal();

    Texture::SetAnisoLimits(Texture::kAnisoForceEnabled, false);
    EXPECT_EQ(1, SamplingApplies(device, first->GetTextureID()));
    EXPECT_EQ(1, SamplingApplies(device, second->GetTextureID()));
    EXPECT_EQ(9, Word(device, kSamplingWordAniso));
    Texture::SetAnisoLimits(Texture::kAnisoForceEnabled, false); // the same mode: nothing
    EXPECT_EQ(1, SamplingApplies(device, first->GetTextureID()));

    Texture::SetAnisoLimits(Texture::kAnisoPerTexture, true);
    EXPECT_EQ(3, Word(device, kSamplingWordAniso));
}

TEST(TextureBase, MasterTextureLimitReloadsTexturesWithMips)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* withMips = MakeNumbered(objects, 16, 16, true);
    Texture2D* withoutMips = MakeNumbered(objects, 16, 16, false);
    withMips->UploadTexture();
    withoutMips->UploadTexture();
    device.ClearJournal();

    Texture::SetMasterTextureLimit(1, true);
    const std::vector<std::string> lines = device.Journal();
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const TextureID id = withMips->GetTextureID();
    ASSERT_LT(at(Line("DeleteTexture", id)), at(Line("UploadTexture2D", id)));
    EXPECT_LT(at(Line("UploadTexture2D", id)), std::ptrdiff_t(lines.size()));
    EXPECT_EQ(0, device.Count(Line("DeleteTexture", withoutMips->GetTextureID())));
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
    device.ClearJournal();
    Texture::SetMasterTextureLimit(1, true); // unchanged: nothing
    EXPECT_TRUE(device.Journal().empty());
    Texture::SetMasterTextureLimit(0, false);
}

TEST(TextureBase, WaitForAsyncLoadWithoutALoad)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = objects.Make<Texture2D>();
    LogCapture log;
    EXPECT_FALSE(texture->WaitForAsyncLoad());
    EXPECT_TRUE(log.Messages().empty());

    texture->GetStreamDataForEditing().path = "archive:/data.resS";
    EXPECT_FALSE(texture->WaitForAsyncLoad());
    EXPECT_TRUE(log.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
}

TEST(TextureIdMap, KeepsTheFirstTextureAndForgetsRemovedIds)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* first = objects.Make<Texture2D>();
    Texture2D* second = objects.Make<Texture2D>();
    const TextureID id = 0x7FFF0;
    TextureIdMap::Insert(id, first);
    TextureIdMap::Insert(id, second);
    EXPECT_EQ(first, Texture::FindTextureByID(id));
    EXPECT_TRUE(TextureIdMap::Remove(id));
    EXPECT_FALSE(TextureIdMap::Remove(id));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));

    // An upload registers the texture; its release takes it out.
    Texture2D* uploaded = MakeNumbered(objects, 4, 4, false);
    uploaded->UploadTexture();
    const TextureID uploadedID = uploaded->GetTextureID();
    EXPECT_EQ(uploaded, Texture::FindTextureByID(uploadedID));
    uploaded->ReleaseMainThreadResources();
    EXPECT_EQ(nullptr, Texture::FindTextureByID(uploadedID));
}

TEST(Texture2DInit, ArgumentsTable)
{
    JournalGfxDevice device;
    CapsScope scope;
    scope.caps().npotSupport = kNPOTRestricted;
    scope.caps().formatUsage[GetGraphicsFormat(kTexFormatRHalf, false)] &= ~1u;
    ObjectHolder objects;
    const struct
    {
        int32_t width;
        int32_t height;
        int32_t format;
        uint32_t flags;
        int32_t mipCount;
        bool ok;
        const char* message; // null: nothing logged
        int32_t storedFormat;
        int32_t glWidth;
        int32_t glHeight;
        int32_t wantMips;
    } cases[] = {
        {16385, 4, kTexFormatRGBA32, 0, -1, false, "Texture has out of range width / height", 0, 0, 0, 0},
        {-1, 4, kTexFormatRGBA32, 0, -1, false, "Texture has out of range width / height", 0, 0, 0, 0},
        {16384, 4, kTexFormatAlpha8, 0, -1, true, nullptr, kTexFormatAlpha8, 16384, 4, 1},
        {4, 4, 40, 0, -1, false, "Invalid texture format (40) for Texture2D", 0, 0, 0, 0},
        {4, 4, kTexFormatRHalf, 0, -1, false, "TextureFormat 15 is not supported on this platform", 0, 0, 0, 0},
        {8, 8, kTexFormatDXT1, Texture2D::kCrunched, -1, true, nullptr, kTexFormatDXT1Crunched, 8, 8, 1},
        {300, 200, kTexFormatRGBA32, Texture2D::kMipmapMask, -1, true, nullptr, kTexFormatRGBA32, 512, 256, 10},
        {300, 200, kTexFormatRGBA32, 0, -1, true, nullptr, kTexFormatRGBA32, 300, 200, 1},
        {16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask, 6, true, nullptr, kTexFormatRGBA32, 16, 16, 1},
        {16384, 16384, kTexFormatARGBFloat, 0, -1, false, nullptr, 0, 0, 0, 0}, // 4 GiB
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " + std::to_string(c.format));
        Texture2D* texture = objects.Make<Texture2D>();
        LogCapture log;
        EXPECT_EQ(c.ok, texture->InitTexture(c.width, c.height, c.format, c.flags, 1, c.mipCount));
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message));
        else
            EXPECT_TRUE(log.Messages().empty());
        if (!c.ok)
            continue;
        EXPECT_EQ(c.storedFormat, texture->GetTextureFormat());
        EXPECT_EQ(c.glWidth, texture->GetGLWidth());
        EXPECT_EQ(c.glHeight, texture->GetGLHeight());
        EXPECT_EQ(c.wantMips, texture->GetMipmapCount());
        if (c.storedFormat == kTexFormatDXT1Crunched)
            EXPECT_EQ(0u, texture->GetTextureData()->m_ImageSize);
    }
}

TEST(Texture2DUpload, RestrictedNonPowerOfTwoMakesAScaledAndAnUnscaledTexture)
{
    JournalGfxDevice device;
    CapsScope scope;
    scope.caps().npotSupport = kNPOTRestricted;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 300, 200, true);
    device.ClearJournal();
    texture->UploadTexture();
    EXPECT_TRUE(texture->HasUnscaledTexture());
    EXPECT_EQ(1, device.Count(Line("UploadTexture2D", texture->GetTextureID())));
    EXPECT_EQ(1, device.Count(Line("UploadTexture2D", texture->GetUnscaledTextureID())));
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 300.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, texture->GetTexelSize().y);
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetUnscaledTextureID()));
    // The texture's own data is still the only reference once the device is done.
    EXPECT_EQ(1, texture->GetTextureData()->GetRefCount());
}

TEST(Texture2DUpload, NoDataAndDroppingTheCpuCopy)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* empty = objects.Make<Texture2D>();
    {
        LogCapture log;
        empty->UploadTexture();
        EXPECT_TRUE(log.Contains("No texture data available to upload"));
    }
    Texture2D* texture = MakeNumbered(objects, 8, 8, false);
    texture->Apply(false, true);
    EXPECT_FALSE(texture->HasTextureData());
    EXPECT_TRUE(texture->IsUploaded());
    device.ClearJournal();
    texture->UnloadFromGfxDevice(false); // no longer readable: the device texture stays
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(0, device.Count(Line("DeleteTexture", texture->GetTextureID())));
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1, device.Count(Line("DeleteTexture", texture->GetTextureID())));
}

TEST(Texture2DData, SharedDataIsCopiedBeforeWrites)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 4, 4, false);
    SharedTextureData* held = texture->GetTextureData();
    held->Retain(); // an upload still reading it
    ImageView view;
    ASSERT_TRUE(texture->GetImageReference(view, 0, 0));
    view.data[0] = 99;
    EXPECT_NE(held, texture->GetTextureData());
    EXPECT_EQ(0, held->m_Data[0]);
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();

    SharedTextureData other(kMemTexture, 8, 4, kTexFormatRGBA32, 128, 1, 1, true, true);
    EXPECT_FALSE(texture->SetSharedTextureData(&other));
    SharedTextureData same(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, true, true);
    same.Retain(); // the stack object keeps its own reference
    EXPECT_TRUE(texture->SetSharedTextureData(&same));
    EXPECT_EQ(&same, texture->GetTextureData());
    EXPECT_EQ(3, same.GetRefCount());
    texture->ReleaseTextureData();
    EXPECT_EQ(2, same.GetRefCount());
}

// ---- stored form

TEST(Texture2DStoredForm, BinaryAndTypeTreeRoundTrips)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 8, 4, true);
    texture->GetSettingsForEditing().m_WrapV = 2;
    texture->SetStoredColorSpace(1);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);

    Texture2D* copy = objects.Make<Texture2D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    ASSERT_TRUE(copy->HasTextureData());
    EXPECT_EQ(8, copy->GetDataWidth());
    EXPECT_EQ(4, copy->GetDataHeight());
    EXPECT_EQ(texture->GetMipmapCount(), copy->GetMipmapCount());
    EXPECT_EQ(2, copy->GetSettings().m_WrapV);
    EXPECT_EQ(1, copy->GetStoredColorSpace());
    ASSERT_EQ(texture->GetTextureData()->m_Data.size(), copy->GetTextureData()->m_Data.size());
    const size_t pixelBytes = texture->GetTextureData()->m_ImageSize;
    EXPECT_EQ(0, std::memcmp(texture->GetTextureData()->m_Data.data(), copy->GetTextureData()->m_Data.data(), pixelBytes));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));

    TypeTree tree;
    GenerateTypeTree(*texture, tree, kNoTransferFlags);
    Texture2D* safe = objects.Make<Texture2D>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, bytes));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*safe));
}

TEST(Texture2DStoredForm, NoDataAndBadData)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* empty = objects.Make<Texture2D>();
    Texture2D* read = objects.Make<Texture2D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, SettingsTests::WrittenBytes(*empty), kNoTransferFlags));
    EXPECT_EQ(0, read->GetDataWidth());
    EXPECT_EQ(1, read->GetMipmapCount());
    EXPECT_EQ(0, read->GetImageCount());

    // Bytes that do not fit the layout: the texture keeps no data.
    Texture2D* texture = MakeNumbered(objects, 4, 4, false);
    dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);
    // m_Width follows the name and the two fallback fields.
    int32_t width = 0;
    const size_t nameEnd = 4 + ((std::strlen(texture->GetName()) + 3) & ~size_t(3));
    std::memcpy(&width, bytes.data() + nameEnd + 8, 4);
    ASSERT_EQ(4, width);
    width = 5; // 5 x 4 RGBA32 needs 80 bytes, 64 are stored
    std::memcpy(bytes.data() + nameEnd + 8, &width, 4);
    Texture2D* bad = objects.Make<Texture2D>();
    LogCapture log;
    EXPECT_TRUE(ReadObjectFromBuffer(*bad, bytes, kNoTransferFlags));
    EXPECT_FALSE(bad->HasTextureData());
    EXPECT_TRUE(log.Contains("Texture data does not match its size and format"));
    EXPECT_EQ(0, bad->GetDataWidth());
}

TEST(Texture2DStoredForm, ColorSpaceIsNormalised)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    for (const auto& c : {std::pair<int32_t, int32_t>{5, 1}, {-3, 0}, {1, 1}, {0, 0}})
    {
        Texture2D* texture = MakeNumbered(objects, 4, 4, false);
        texture->SetStoredColorSpace(c.first);
        Texture2D* copy = objects.Make<Texture2D>();
        ASSERT_TRUE(ReadObjectFromBuffer(*copy, SettingsTests::WrittenBytes(*texture), kNoTransferFlags));
        EXPECT_EQ(c.second, copy->GetStoredColorSpace()) << c.first;
    }
}
}
