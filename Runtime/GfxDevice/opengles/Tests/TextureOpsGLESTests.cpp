// Texture operations of the OpenGL ES API layer on Mesa: whole levels of cube faces and array
// slices, 3D regions, copies, mipmaps, swizzles, sampling parameters, sampler anisotropy and
// sparse storage, with texels read back through framebuffers.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace TextureOpsGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;
using KelvoTesting::ReadTexel;

// Fills width x height RGBA8 texels of one colour (bytes r, g, b, a little end first).
std::vector<uint32_t> Texels(int32_t count, uint32_t color)
{
    return std::vector<uint32_t>(size_t(count), color);
}

GLint TexParameter(ApiLayerGLES& api, uint32_t texture, uint32_t target, uint32_t pname)
{
    api.BindTexture(texture, target);
    GLint value = 0;
    api.GL().glGetTexParameteriv(target, pname, &value);
    return value;
}

struct TextureOps : ::testing::Test
{
    void SetUp() override
    {
        KELVO_REQUIRE_GL();
        fixture = std::make_unique<GLESDeviceFixture>(4, 4);
        ASSERT_NE(nullptr, fixture->device);
        api = &fixture->device->GetApiLayer();
    }
    void TearDown() override
    {
        if (api != nullptr)
            EXPECT_EQ(GLenum(GL_NO_ERROR), api->GL().glGetError());
    }
    std::unique_ptr<GLESDeviceFixture> fixture;
    ApiLayerGLES* api = nullptr;
};

TEST_F(TextureOps, WholeLevelsReachEachCubeFaceAndArraySlice)
{
    uint32_t cube = api->CreateTexture(GL_TEXTURE_CUBE_MAP, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    for (int32_t face = 0; face < 6; ++face)
    {
        const std::vector<uint32_t> texels = Texels(16, 0xFF000000u | uint32_t(face * 40));
        api->UploadTextureLevel(cube, GL_TEXTURE_CUBE_MAP, face, kGraphicsFormatRGBA8UNorm, 0, 4, 4, 1, 64,
            texels.data());
    }
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(0xFF000000u | uint32_t(face * 40), ReadTexel(*api, cube, GL_TEXTURE_CUBE_MAP, face, 0, 2, 2));
    api->DeleteTexture(cube);

    uint32_t array = api->CreateTexture(GL_TEXTURE_2D_ARRAY, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 3);
    const std::vector<uint32_t> green = Texels(16, 0xFF00FF00u);
    api->UploadTextureLevel(array, GL_TEXTURE_2D_ARRAY, 1, kGraphicsFormatRGBA8UNorm, 0, 4, 4, 1, 64, green.data());
    EXPECT_EQ(0xFF00FF00u, ReadTexel(*api, array, GL_TEXTURE_2D_ARRAY, 1, 0, 3, 3));
    EXPECT_NE(0xFF00FF00u, ReadTexel(*api, array, GL_TEXTURE_2D_ARRAY, 2, 0, 3, 3));
    api->DeleteTexture(array);
}

TEST_F(TextureOps, ARegionOfAVolumeTextureIsABox)
{
    uint32_t volume = api->CreateTexture(GL_TEXTURE_3D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 4);
    const std::vector<uint32_t> zeros = Texels(64, 0);
    api->UploadTextureLevel(volume, GL_TEXTURE_3D, 0, kGraphicsFormatRGBA8UNorm, 0, 4, 4, 4, 256, zeros.data());
    const std::vector<uint32_t> red = Texels(4, 0xFF0000FFu);
    api->UploadTextureRegion(volume, GL_TEXTURE_3D, kGraphicsFormatRGBA8UNorm, 0, 1, 1, 2, 2, 2, 1, 16, red.data());
    EXPECT_EQ(0xFF0000FFu, ReadTexel(*api, volume, GL_TEXTURE_3D, 2, 0, 2, 2));
    EXPECT_EQ(0u, ReadTexel(*api, volume, GL_TEXTURE_3D, 2, 0, 0, 0)); // outside the box
    EXPECT_EQ(0u, ReadTexel(*api, volume, GL_TEXTURE_3D, 1, 0, 2, 2)); // another depth slice
    api->DeleteTexture(volume);
}

TEST_F(TextureOps, CopiesTakeEveryLayerAndMipLevelAsked)
{
    if (GetGraphicsCapsGLES().copyTextureSupport == 0)
        GTEST_SKIP() << "Mesa lists no image copies here";
    uint32_t source = api->CreateTexture(GL_TEXTURE_2D_ARRAY, kGraphicsFormatRGBA8UNorm, 2, 1, 4, 4, 2);
    uint32_t destination = api->CreateTexture(GL_TEXTURE_2D_ARRAY, kGraphicsFormatRGBA8UNorm, 2, 1, 4, 4, 3);
    const uint32_t colors[2] = {0xFF0000FFu, 0xFFFF0000u};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        api->UploadTextureLevel(source, GL_TEXTURE_2D_ARRAY, slice, kGraphicsFormatRGBA8UNorm, 0, 4, 4, 1, 64,
            Texels(16, colors[slice]).data());
        api->UploadTextureLevel(source, GL_TEXTURE_2D_ARRAY, slice, kGraphicsFormatRGBA8UNorm, 1, 2, 2, 1, 16,
            Texels(4, colors[slice]).data());
    }
    api->CopyTextureImage(source, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0, destination, GL_TEXTURE_2D_ARRAY, 1, 0, 0, 0, 0,
        2, 2, 4, 4, 1);
    EXPECT_EQ(colors[0], ReadTexel(*api, destination, GL_TEXTURE_2D_ARRAY, 1, 0, 3, 3));
    EXPECT_EQ(colors[1], ReadTexel(*api, destination, GL_TEXTURE_2D_ARRAY, 2, 0, 3, 3));
    EXPECT_EQ(colors[1], ReadTexel(*api, destination, GL_TEXTURE_2D_ARRAY, 2, 1, 1, 1));
    api->DeleteTexture(source);
    api->DeleteTexture(destination);
}

TEST_F(TextureOps, GeneratedMipmapsCarryTheBaseLevel)
{
    uint32_t texture = api->CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 3, 1, 4, 4, 1);
    api->UploadTextureLevel(texture, GL_TEXTURE_2D, 0, kGraphicsFormatRGBA8UNorm, 0, 4, 4, 1, 64,
        Texels(16, 0xFF00FF00u).data());
    api->GenerateMipmaps(texture, GL_TEXTURE_2D);
    EXPECT_EQ(0xFF00FF00u, ReadTexel(*api, texture, GL_TEXTURE_2D, 0, 2, 0, 0));
    {
        GLCallRecorder recorder(api->GetFunctions());
        api->GenerateMipmaps(texture, GL_TEXTURE_EXTERNAL_OES);
        EXPECT_TRUE(recorder.Calls().empty());
    }
    api->DeleteTexture(texture);
}

TEST_F(TextureOps, SwizzlesAndSamplingParametersAsMesaReportsThem)
{
    uint32_t texture = api->CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 3, 1, 4, 4, 1);
    api->BindTexture(texture, GL_TEXTURE_2D);
    api->SetSwizzle(GL_TEXTURE_2D, 2, 1, 0, 3);
    EXPECT_EQ(GL_BLUE, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R));
    EXPECT_EQ(GL_RED, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B));

    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool savedMirrorOnce = caps.hasMirrorOnceWrap;
    caps.hasMirrorOnceWrap = false;
    TextureSamplingGLES sampling;
    sampling.filter = 2;
    sampling.wrapU = 3; // mirror once, without the capability
    sampling.wrapV = 1;
    sampling.hasMipmaps = true;
    sampling.compareMode = 0;
    api->BindTexture(texture, GL_TEXTURE_2D);
    api->SetSamplingParameters(GL_TEXTURE_2D, sampling, 1);
    caps.hasMirrorOnceWrap = savedMirrorOnce;
    EXPECT_EQ(GL_MIRRORED_REPEAT, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    if (caps.hasShadowSamplers)
        EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE));
    // Mesa lists GL_EXT_texture_mirror_clamp_to_edge on ES contexts but refuses its wrap mode
    // as a texture parameter, so the second set-up stays with repeat.
    sampling.hasMipmaps = false;
    sampling.wrapU = 0;
    api->BindTexture(texture, GL_TEXTURE_2D);
    api->SetSamplingParameters(GL_TEXTURE_2D, sampling, 1);
    EXPECT_EQ(GL_LINEAR, TexParameter(*api, texture, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    {
        GLCallRecorder recorder(api->GetFunctions());
        api->SetSamplingParameters(GL_TEXTURE_2D_MULTISAMPLE, sampling, 1);
        EXPECT_TRUE(recorder.Calls().empty()); // multisample targets are left alone
    }
    api->DeleteTexture(texture);
}

TEST_F(TextureOps, SamplerAnisotropyIsCappedAtTheDeviceLevel)
{
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (caps.maxAnisoLevel <= 1)
        GTEST_SKIP() << "Mesa lists no anisotropic filtering here";
    GLCallRecorder recorder(api->GetFunctions());
    uint32_t plain = api->CreateSampler(GL_TEXTURE_2D, 1, 0, 0, 0);
    EXPECT_EQ(0, recorder.Count("glSamplerParameterf"));
    uint32_t sharp = api->CreateSampler(GL_TEXTURE_2D, 1, 0, 0, 0, 1000);
    const std::vector<KelvoTesting::GLCall> calls = recorder.Named("glSamplerParameterf");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(double(caps.maxAnisoLevel), calls[0].args[2]);
    api->DeleteSampler(plain);
    api->DeleteSampler(sharp);
}

// Sparse storage is not on Mesa's ES contexts: the driver's answers are made up here.
GLint g_TileSize = 256;
void GL_APIENTRY FakeInternalformat(GLenum, GLenum, GLenum, GLsizei, GLint* params)
{
    *params = g_TileSize;
}
void GL_APIENTRY FakeTexParameteriv(GLenum, GLenum, GLint* params)
{
    *params = 2; // the mip tail starts at level 2
}

TEST_F(TextureOps, SparseSizesMustBeWholeTilesAndTheMipTailIsCommittedAtOnce)
{
    GLCallRecorder recorder(api->GetFunctions());
    GLESFunctions& forward = recorder.Forward();
    forward.glGetInternalformativ = &FakeInternalformat;
    forward.glGetTexParameteriv = &FakeTexParameteriv;
    forward.glTexParameteri = nullptr;
    forward.glTexStorage2D = nullptr;
    forward.glTexPageCommitmentEXT = nullptr;
    int32_t tileWidth = 0, tileHeight = 0, tail = -1;
    {
        LogCapture log;
        EXPECT_FALSE(api->CreateSparseTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 4, 300, 256, tileWidth,
            tileHeight, tail));
        EXPECT_EQ(1, log.CountContaining("Sparse textures on OpenGL must be multiple of tile size. Tile size for "
                                         "this format is 256x256; trying to create texture of size 300x256"));
    }
    EXPECT_EQ(0, recorder.Count("glTexStorage2D"));
    // A texture whose tile entry is missing (a zero tile) is refused as well.
    g_TileSize = 0;
    {
        LogCapture log;
        EXPECT_FALSE(api->CreateSparseTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 4, 256, 256, tileWidth,
            tileHeight, tail));
    }
    g_TileSize = 256;
    recorder.Clear();
    ASSERT_TRUE(api->CreateSparseTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 4, 512, 256, tileWidth, tileHeight,
        tail));
    EXPECT_EQ(256, tileWidth);
    EXPECT_EQ(2, tail);
    ASSERT_EQ(1, recorder.Count("glTexPageCommitmentEXT"));
    EXPECT_EQ((std::vector<double>{GL_TEXTURE_2D, 2, 0, 0, 0, 128, 64, 1, GL_TRUE}),
        recorder.Named("glTexPageCommitmentEXT")[0].args);
}
}

namespace TextureOpsGLESTestsImpl
{
GLenum GL_APIENTRY NeverAnError()
{
    return GL_NO_ERROR;
}

TEST_F(TextureOps, TheFirstTargetQueryOfADimensionChoosesItsProbeOnTestTextures)
{
    uint32_t multisampled = api->CreateTexture(GL_TEXTURE_2D_MULTISAMPLE, kGraphicsFormatRGBA8UNorm, 1, 4, 4, 4, 1);
    {
        GLCallRecorder recorder(api->GetFunctions());
        EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE), api->GetTextureTarget(kTexDim2D, multisampled));
        EXPECT_EQ(2, recorder.Count("glGenTextures")); // one test texture per candidate target
        recorder.Clear();
        EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE), api->GetTextureTarget(kTexDim2D, multisampled));
        EXPECT_EQ(0, recorder.Count("glGenTextures"));
    }
    api->DeleteTexture(multisampled);
}

TEST(TextureTargetProbes, ADriverWhoseBindsNeverFailIsProbedThroughFramebuffers)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4); // a fresh layer: no probe chosen yet
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    uint32_t plain = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    uint32_t multisampled = api.CreateTexture(GL_TEXTURE_2D_MULTISAMPLE, kGraphicsFormatRGBA8UNorm, 1, 4, 4, 4, 1);
    {
        GLCallRecorder recorder(api.GetFunctions());
        GLESFunctions real = recorder.Forward();
        recorder.Forward().glGetError = &NeverAnError;
        EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE), api.GetTextureTarget(kTexDim2D, multisampled));
        EXPECT_EQ(GLenum(GL_TEXTURE_2D), api.GetTextureTarget(kTexDim2D, plain));
        EXPECT_LT(0, recorder.Count("glCheckFramebufferStatus"));
        while (real.glGetError() != GL_NO_ERROR)
        {
        }
    }
    api.DeleteTexture(plain);
    api.DeleteTexture(multisampled);
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
}
}
