// Texture copies and conversions against the journal device: the checks in their order with
// their texts, what reaches the device, and the CPU copies of readable textures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace TextureCopyTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

Texture2D* MakeFormatted(ObjectHolder& objects, int32_t size, int32_t format, bool mips)
{
    Texture2D* texture = objects.Make<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
    return texture;
}

RenderTexture* MakeRenderTexture(ObjectHolder& objects, int32_t size, int32_t colorFormat)
{
    RenderTexture* texture = objects.Make<RenderTexture>();
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    return texture;
}

// Records what ConvertTexture draws.
struct RecordingBlitter : TextureBlitter
{
    void Blit(ShaderPassContext&, Texture* source, RenderTexture* destination) override
    {
        draws.push_back({source, destination, -1, -1.0f});
    }
    void BlitCubeFace(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t face) override
    {
        const int32_t index = state.properties->FindFloat(ShaderPropertyID("_faceIndex"));
        draws.push_back({source, destination, face, index >= 0 ? state.properties->GetFloat(index) : -1.0f});
    }
    void BlitWithMaterial(ShaderPassContext&, Texture*, RenderTexture*, Material*, int32_t, int32_t) override {}
    struct Draw
    {
        Texture* source;
        RenderTexture* destination;
        int32_t face;
        float faceIndex;
    };
    std::vector<Draw> draws;
};

}
using namespace TextureCopyTestsDetail;

TEST(TextureCopy, ChecksRefuseInTheirOrderWithTheirMessages)
{
    RenderTextureTests::JournalTargets targets;
    targets.caps.caps().shaderCaps |= kShaderCaps2DArray;
    targets.caps.caps().maxTextureArrayLayers = 16;
    ObjectHolder objects;
    Texture2D* big = MakeNumbered(objects, 64, 64, true);
    Texture2D* small = MakeNumbered(objects, 16, 16, true);
    Texture2D* other = MakeNumbered(objects, 64, 64, true);
    Texture2DArray* array = objects.Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    // A format the capabilities cannot render: no device makes this texture.
    constexpr int32_t kRTFormatARGBHalf = 2;
    targets.caps.caps().formatUsage[GetRenderTextureGraphicsFormats(kRTFormatARGBHalf).linear] &= ~(1u << kFormatUsageRender);
    RenderTexture* broken = MakeRenderTexture(objects, 16, kRTFormatARGBHalf);
    RenderTexture* depthA = MakeRenderTexture(objects, 16, kRTFormatDepth);
    RenderTexture* depthB = MakeRenderTexture(objects, 16, kRTFormatDepth);
    const struct Case
    {
        const char* what;
        std::function<bool()> copy;
        bool succeeds;
        const char* message;
    } cases[] = {
        {"null source", [&] { return CopyTexture(nullptr, big); }, false,
            "Graphics.CopyTexture called with null source texture"},
        {"null destination", [&] { return CopyTexture(big, nullptr); }, false,
            "Graphics.CopyTexture called with null destination texture"},
        {"uncreatable source", [&] { return CopyTexture(broken, 0, 0, big, 0, 0); }, false,
            "Graphics.CopyTexture source render texture could not be created."},
        {"uncreatable destination", [&] { return CopyTexture(big, 0, 0, broken, 0, 0); }, false,
            "Graphics.CopyTexture destination render texture could not be created."},
        {"whole onto itself", [&] { return CopyTexture(big, big); }, false,
            "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {"whole", [&] { return CopyTexture(big, other); }, true, nullptr},
        {"element onto another element of itself", [&] { return CopyTexture(array, 0, array, 1); }, true, nullptr},
        {"mip 2 of 64 into mip 0 of 16", [&] { return CopyTexture(big, 0, 2, small, 0, 0); }, true, nullptr},
        {"element form, mip counts differ", [&] { return CopyTexture(big, 0, small, 0); }, false,
            "Graphics.CopyTexture called with mismatching mip counts (src 7 dst 5)"},
        {"same element and mip", [&] { return CopyTexture(big, 0, 1, big, 0, 1); }, false,
            "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 1, "
            "dstElement 0, dstMip 1)."},
        {"element past the slices", [&] { return CopyTexture(array, 2, 0, array, 0, 0); }, false,
            "Graphics.CopyTexture called with invalid source element index (got 2, have 2 elements/layers)"},
        {"mip past the chain", [&] { return CopyTexture(big, 0, 0, small, 0, 5); }, false,
            "Graphics.CopyTexture called with invalid destination mip level (got 5, have 5 mips)"},
        {"region of width 0", [&] { return CopyTexture(big, 0, 0, 3, 3, 0, 4, other, 0, 0, 0, 0); }, true, nullptr},
        {"negative coordinate", [&] { return CopyTexture(big, 0, 0, -1, 0, 4, 4, other, 0, 0, 0, 0); }, false,
            "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 4, "
            "srcHeight 4, dstX 0, dstY 0)"},
        {"past the source", [&] { return CopyTexture(big, 0, 1, 30, 0, 4, 4, other, 0, 0, 0, 0); }, false,
            "Graphics.CopyTexture called with region not fitting in source element (srcX 30, srcY 0, srcWidth 4, "
            "srcHeight 4, srcMip 1)"},
        {"past the destination", [&] { return CopyTexture(big, 0, 0, 0, 0, 16, 16, small, 0, 0, 8, 0); }, false,
            "Graphics.CopyTexture called with region not fitting in destination element (dstX 8, dstY 0, srcWidth "
            "16, srcHeight 16, dstMip 0)"},
        {"depth region smaller than its mip", [&] { return CopyTexture(depthA, 0, 0, 0, 0, 8, 16, depthB, 0, 0, 0, 0); },
            false, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource"},
        {"depth region of the whole mip", [&] { return CopyTexture(depthA, 0, 0, 0, 0, 16, 16, depthB, 0, 0, 0, 0); },
            true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(c.succeeds, c.copy());
        if (c.message != nullptr)
            EXPECT_EQ(1, log.CountContaining(c.message)) << ::testing::PrintToString(log.Messages());
        else
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
}

TEST(TextureCopy, TheDeviceGetsTheWholeElementOrRegionCopy)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* a = MakeNumbered(objects, 8, 8, false);
    Texture2D* b = MakeNumbered(objects, 8, 8, false);
    Texture3D* volumeA = objects.Make<Texture3D>();
    Texture3D* volumeB = objects.Make<Texture3D>();
    ASSERT_TRUE(volumeA->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    ASSERT_TRUE(volumeB->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    const std::string ia = std::to_string(a->GetTextureID()), ib = std::to_string(b->GetTextureID());
    const std::string va = std::to_string(volumeA->GetTextureID()), vb = std::to_string(volumeB->GetTextureID());
    device.ClearJournal();
    ASSERT_TRUE(CopyTexture(a, b));
    ASSERT_TRUE(CopyTexture(a, 0, 0, b, 0, 0));
    ASSERT_TRUE(CopyTexture(a, 0, 0, 1, 2, 3, 4, b, 0, 0, 5, 4));
    // A volume's element is its z: element 0 for the device, z from the element.
    ASSERT_TRUE(CopyTexture(volumeA, 2, 0, 1, 1, 2, 2, volumeB, 3, 0, 0, 0));
    ASSERT_TRUE(CopyTexture(volumeA, 2, 0, volumeB, 3, 0));
    EXPECT_EQ(1, device.Count("CopyTexture " + ia + " " + ib));
    EXPECT_EQ(1, device.Count("CopyTextureElement " + ia + " 0 0 1 " + ib + " 0 0 1"));
    EXPECT_EQ(1, device.Count("CopyTextureRegion " + ia + " 0 0 1 1 2 0 3 4 1 " + ib + " 0 0 1 5 4 0"));
    EXPECT_EQ(1, device.Count("CopyTextureRegion " + va + " 0 0 1 1 1 2 2 2 1 " + vb + " 0 0 1 0 0 3"));
    EXPECT_EQ(1, device.Count("CopyTextureElement " + va + " 0 0 1 " + vb + " 0 0 1"));
}

TEST(TextureCopy, ReadableCpuDataIsConvertedCopiedOrRefused)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    // ARGB32 into RGB24 of one size: the texels are converted.
    Texture2D* argb = MakeFormatted(objects, 4, kTexFormatARGB32, false);
    Texture2D* rgb = MakeFormatted(objects, 4, kTexFormatRGB24, false);
    uint8_t* source = argb->GetTextureData()->m_Data.data();
    for (int32_t i = 0; i < 16; ++i)
    {
        const uint8_t texel[4] = {255, uint8_t(i), uint8_t(100 + i), uint8_t(200 - i)};
        std::memcpy(source + i * 4, texel, 4);
    }
    ASSERT_TRUE(CopyTexture(argb, 0, 0, rgb, 0, 0));
    const uint8_t* converted = rgb->GetTextureData()->m_Data.data();
    for (int32_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(uint8_t(i), converted[i * 3 + 0]);
        EXPECT_EQ(uint8_t(100 + i), converted[i * 3 + 1]);
        EXPECT_EQ(uint8_t(200 - i), converted[i * 3 + 2]);
    }

    // Two block-compressed formats of different sizes: a warning, no copy at all.
    Texture2D* dxt1 = MakeFormatted(objects, 4, kTexFormatDXT1, false);
    Texture2D* dxt5 = MakeFormatted(objects, 4, kTexFormatDXT5, false);
    device.ClearJournal();
    {
        LogCapture log;
        EXPECT_FALSE(CopyTexture(dxt1, 0, 0, dxt5, 0, 0));
        EXPECT_EQ(1, log.CountContaining("Graphics.CopyTexture with a region will not copy readable texture data for "
                                         "compressed formats (source texture format 10)"));
        EXPECT_EQ(std::vector<LogType>{kLogTypeWarning}, log.Types());
    }
    EXPECT_TRUE(device.Journal().empty());

    // A whole copy of unequal CPU sizes copies nothing, on either side.
    Texture2D* rgba = MakeFormatted(objects, 4, kTexFormatRGBA32, false);
    const std::vector<uint8_t> before(rgb->GetTextureData()->m_Data.begin(), rgb->GetTextureData()->m_Data.end());
    {
        LogCapture log;
        EXPECT_FALSE(CopyTexture(rgba, rgb));
        EXPECT_EQ(1, log.CountContaining("Graphics.CopyTexture called with mismatching texture data sizes, perhaps "
                                         "formats are incompatible? (srcsize=64 dstsize=48)"));
    }
    EXPECT_TRUE(device.Journal().empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rgb->GetTextureData()->m_Data.begin()));
}

// A whole copy of cubemaps took only face 0 of the CPU data while the device copied all six,
// so the destination's next upload of its CPU data brought stale faces back.
TEST(TextureCopy, AWholeCubemapCopyCarriesEveryFacesCpuData)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Cubemap* source = objects.Make<Cubemap>();
    Cubemap* destination = objects.Make<Cubemap>();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0));
    ASSERT_TRUE(destination->InitTexture(4, 4, kTexFormatRGBA32, 0));
    SharedTextureData& data = *source->GetTextureData();
    for (int32_t face = 0; face < 6; ++face)
        std::memset(data.m_Data.data() + data.m_ImageSize * uint64_t(face), 10 + face, data.m_ImageSize);
    ASSERT_TRUE(CopyTexture(source, destination));
    const SharedTextureData& copied = *destination->GetTextureData();
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(10 + face, copied.GetMipData(face, 0)[5]) << face;
}

// CPU copies of volume elements and regions follow the volume's layout: mip after mip of
// whole volumes, the element being the z slice.
TEST(TextureCopy, VolumeCpuCopiesFollowTheVolumeLayout)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    Texture3D* source = objects.Make<Texture3D>();
    Texture3D* destination = objects.Make<Texture3D>();
    ASSERT_TRUE(source->InitTexture(4, 4, 4, kTexFormatAlpha8, true));
    ASSERT_TRUE(destination->InitTexture(4, 4, 4, kTexFormatAlpha8, true));
    uint8_t* block = source->GetImageDataForEditing();
    for (uint64_t i = 0; i < source->GetDataSize(); ++i)
        block[i] = uint8_t(i);
    std::memset(destination->GetImageDataForEditing(), 0, destination->GetDataSize());

    // Region of slice 2 of mip 0 (texels 32..47) at (1, 1) of slice 3 of the destination.
    ASSERT_TRUE(CopyTexture(source, 2, 0, 0, 0, 2, 2, destination, 3, 0, 1, 1));
    const uint8_t* out = destination->GetImageData();
    EXPECT_EQ(32, out[48 + 1 * 4 + 1]);
    EXPECT_EQ(33, out[48 + 1 * 4 + 2]);
    EXPECT_EQ(36, out[48 + 2 * 4 + 1]);
    EXPECT_EQ(0, out[32 + 1 * 4 + 1]); // another slice stays

    // Mip 1 (2 x 2 x 2 after the 64 texels of mip 0) as a whole.
    ASSERT_TRUE(CopyTexture(source, 0, 1, destination, 0, 1));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(64 + i, out[64 + i]) << i;
}

TEST(ConvertTexture, RefusalsComeInTheirOrder)
{
    RenderTextureTests::JournalTargets targets;
    CapsScope& caps = targets.caps;
    ObjectHolder objects;
    RecordingBlitter blitter;
    BlitterScope installed(&blitter);
    Texture2D* source = MakeNumbered(objects, 8, 8, false);
    Texture2D* dxt = MakeFormatted(objects, 8, kTexFormatDXT1, false);
    Texture2D* plain = MakeFormatted(objects, 8, kTexFormatRGB565, false);
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, 0));
    RenderTexture* target = MakeRenderTexture(objects, 8, kRTFormatARGB32);

    caps.caps().copyTextureSupport = 0x0F;
    {
        LogCapture log;
        EXPECT_FALSE(ConvertTexture(source, 0, plain, 0));
        EXPECT_EQ(1, log.CountContaining("Graphics.ConvertTexture is not supported on the target device."));
    }
    caps.caps().copyTextureSupport = 0x1F;
    const struct
    {
        const char* what;
        Texture* source;
        Texture* destination;
        const char* message;
    } cases[] = {
        {"render texture destination", source, target,
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."},
        {"compressed destination", source, dxt,
            "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does "
            "not support this format as a rendertarget format."},
        {"cube into 2D", cube, plain,
            "Graphics.ConvertTexture called with unsupported source and destination texture types (src=4 dst=2)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_FALSE(ConvertTexture(c.source, 0, c.destination, 0));
        EXPECT_EQ(1, log.CountContaining(c.message)) << ::testing::PrintToString(log.Messages());
    }
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    GetRenderBufferManager().GetTextures().Cleanup();
}

TEST(ConvertTexture, ACubeDrawsEveryFaceWithItsIndexAndPutsTheStateBack)
{
    RenderTextureTests::JournalTargets targets;
    JournalGfxDevice& device = targets.device;
    CapsScope& caps = targets.caps;
    caps.caps().copyTextureSupport = 0x1F;
    ObjectHolder objects;
    RecordingBlitter blitter;
    BlitterScope installed(&blitter);
    CreateGlobalShaderProperties();
    GetRenderBufferManager().GetTextures().Cleanup();
    Cubemap* source = objects.Make<Cubemap>();
    Cubemap* destination = objects.Make<Cubemap>();
    ASSERT_TRUE(source->InitTexture(8, 8, kTexFormatRGBA32, 0));
    ASSERT_TRUE(destination->InitTexture(8, 8, kTexFormatRGB565, 0));
    device.SetSRGBWrite(true);
    ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
    ASSERT_EQ(6u, blitter.draws.size());
    for (int32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(face, blitter.draws[size_t(face)].face);
        EXPECT_EQ(float(face), blitter.draws[size_t(face)].faceIndex);
        EXPECT_EQ(source, blitter.draws[size_t(face)].source);
    }
    EXPECT_TRUE(device.GetSRGBWrite());
    EXPECT_EQ(1, device.Count("SetSRGBWrite 0"));
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    EXPECT_EQ(1u, GetRenderBufferManager().GetTextures().GetFreeCount());
    GetRenderBufferManager().GetTextures().Cleanup();
}
