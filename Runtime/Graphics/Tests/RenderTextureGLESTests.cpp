// Render textures on the OpenGL ES device over Mesa: what is drawn into them reads back.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace RenderTextureGLESTestsDetail
{
using DeviceInstall = KelvoTesting::ScopedDeviceInstall;

struct MesaTargets
{
    MesaTargets() : fixture(32, 32), install(fixture.device.get()) {}
    ~MesaTargets() { RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve); }

    RenderTexture* Make(int32_t width, int32_t height)
    {
        RenderTexture* texture = objects.Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    void Clear(float r, float g, float b)
    {
        fixture.device->Clear(7, ColorRGBAf(r, g, b, 1.0f), 1.0f, 0);
    }
    // RGBA8 texel of the texture's layer (a cube face or an array slice).
    uint32_t Texel(TextureID texture, int32_t layer = 0)
    {
        const TextureRecordGLES* record = GetTextureRecord(texture);
        EXPECT_NE(nullptr, record);
        if (record == nullptr)
            return 0;
        return KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name, record->target, layer, 0, 1, 1);
    }

    KelvoTesting::GLESDeviceFixture fixture;
    DeviceInstall install;
    TextureTests::ObjectHolder objects;
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

TEST(RenderTextureGLES, ColourAndDepthTargetReadsBackAsDrawn)
{
    KELVO_REQUIRE_GL();
    MesaTargets mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    RenderTexture* texture = mesa.Make(16, 8);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    EXPECT_EQ((RectInt{0, 0, 16, 8}), mesa.fixture.device->GetViewport());
    mesa.Clear(1, 0, 0);
    EXPECT_EQ(kRed, mesa.Texel(texture->GetTextureID()));
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

TEST(RenderTextureGLES, AMultisampledTargetResolvesIntoItsResolveSurface)
{
    KELVO_REQUIRE_GL();
    MesaTargets mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    RenderTexture* texture = mesa.Make(16, 16);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    ASSERT_NE(nullptr, texture->GetResolveSurface());
    EXPECT_EQ(4, int32_t(texture->GetColorSurface()->samples));
    EXPECT_EQ(texture->GetTextureID(), texture->GetResolveSurface()->textureID);
    RenderTexture::SetActive(texture);
    mesa.Clear(0, 1, 0);
    // Binding another target resolves the replaced multisampled one.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(kGreen, mesa.Texel(texture->GetTextureID()));
}

TEST(RenderTextureGLES, CubeFacesAndArraySlicesAreDrawnOneByOne)
{
    KELVO_REQUIRE_GL();
    MesaTargets mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    RenderTexture* cube = mesa.Make(16, 16);
    cube->SetDimension(kTexDimensionCube);
    for (int32_t face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(cube, 0, face);
        mesa.Clear(0, 0, face == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(kBlue, mesa.Texel(cube->GetTextureID(), 3));
    EXPECT_NE(kBlue, mesa.Texel(cube->GetTextureID(), 2));

    RenderTexture* array = mesa.Make(8, 8);
    array->SetDimension(kTexDimension2DArray);
    array->SetVolumeDepth(4);
    for (int32_t slice = 0; slice < 4; ++slice)
    {
        RenderTexture::SetActive(array, 0, -1, slice);
        mesa.Clear(slice == 2 ? 1.0f : 0.0f, 0, 0);
    }
    EXPECT_EQ(kRed, mesa.Texel(array->GetTextureID(), 2));
    EXPECT_NE(kRed, mesa.Texel(array->GetTextureID(), 1));
}

TEST(RenderTextureGLES, TheDepthTextureFlagGivesTheDepthBufferTheSecondaryId)
{
    KELVO_REQUIRE_GL();
    MesaTargets mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    RenderTexture* texture = mesa.Make(16, 16);
    texture->SetCreationFlags(texture->GetDescriptor().flags | kRTFlagDepthTexture);
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->HasDepthTexture());
    EXPECT_EQ(texture->GetSecondaryTextureID(), texture->GetDepthSurface()->textureID);
    EXPECT_EQ(texture->GetTextureID(), texture->GetColorSurface()->textureID);
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
}
}
