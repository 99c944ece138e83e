// Textures and texture units of the OpenGL ES device, checked with Mesa's own queries.
#include <random>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace TexturesGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;
using KelvoTesting::ReadTexel;

TEST(TexturesGLES, ProbingTellsTheTargetsOfEachDimensionApart)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    struct Case
    {
        int32_t dimension;
        uint32_t target;
        int32_t samples, depth;
    };
    const Case cases[] = {{kTexDim2D, GL_TEXTURE_2D, 1, 1}, {kTexDim3D, GL_TEXTURE_3D, 1, 4},
        {kTexDimCube, GL_TEXTURE_CUBE_MAP, 1, 1}, {kTexDim2DArray, GL_TEXTURE_2D_ARRAY, 1, 3},
        {kTexDim2D, GL_TEXTURE_2D_MULTISAMPLE, 4, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        uint32_t name = api.CreateTexture(c.target, kGraphicsFormatRGBA8UNorm, 1, c.samples, 16, 16, c.depth);
        EXPECT_EQ(c.target, api.GetTextureTarget(c.dimension, name));
        EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
        api.DeleteTexture(name);
    }
}

TEST(TexturesGLES, UnitsInUseSamplersAndRefusedUnits)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    TextureUnitsGLES& units = device.GetTextureUnits();
    uint32_t name = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);

    units.SetTexture(name, GL_TEXTURE_2D, 3, -1);
    EXPECT_EQ(4, units.GetUnitsInUse());
    api.ActiveTexture(3);
    EXPECT_EQ(int32_t(name), api.GetInteger(GL_TEXTURE_BINDING_2D));
    {
        GLCallRecorder recorder(api.GetFunctions());
        units.SetTexture(name, GL_TEXTURE_CUBE_MAP, 3, -1); // same name, other target
        EXPECT_TRUE(recorder.Calls().empty()) << recorder.Names();
    }

    // Sampler objects are chosen per key when the capabilities allow them.
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const uint32_t shaderCaps = caps.shaderCaps;
    caps.shaderCaps |= kShaderCapsCompute;
    units.SetTexture(name, GL_TEXTURE_2D, 1, 5);
    EXPECT_NE(0u, units.GetSampler(5));
    EXPECT_EQ(int32_t(units.GetSampler(5)), api.GetInteger(GL_SAMPLER_BINDING));
    {
        GLCallRecorder recorder(api.GetFunctions());
        units.SetTexture(name, GL_TEXTURE_2D, 1, -1);
        ASSERT_EQ(1, recorder.Count("glBindSampler"));
        EXPECT_EQ((std::vector<double>{1, 0}), recorder.Named("glBindSampler")[0].args);
    }
    caps.shaderCaps = shaderCaps;

    LogCapture log;
    GLCallRecorder recorder(api.GetFunctions());
    units.SetTexture(name, GL_TEXTURE_2D, caps.maxTextureUnits, -1);
    EXPECT_EQ(1, log.CountContaining("OpenGL Error: Invalid texture unit!"));
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST(TexturesGLES, CompressedFormatsMesaCannotSampleAreDecodedOnUpload)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const uint32_t pvrtc = GetGraphicsFormat(kTexFormatPVRTC_RGB_4BPP, false);
    ASSERT_FALSE(GetGraphicsCaps()->IsFormatSupported(pvrtc, kFormatUsageSample));

    // 16 x 16 with its whole chain; PVRTC levels below 8 x 8 still take a 2 x 2 block grid.
    constexpr int32_t kSize = 16, kMips = 5;
    std::vector<uint8_t> data;
    for (int32_t level = 0; level < kMips; ++level)
        data.resize(data.size() + size_t(ComputeImageSize(std::max(kSize >> level, 1), std::max(kSize >> level, 1), pvrtc)));
    std::mt19937 random(74);
    for (uint8_t& byte : data)
        byte = uint8_t(random());

    const TextureID texture = device.AllocateTextureID();
    KelvoTesting::ConsoleCapture console;
    device.UploadTexture2D(texture, kTexDim2D, data.data(), int32_t(data.size()), kSize, kSize, int32_t(pvrtc), kMips,
        0, 0);
    EXPECT_EQ("WARNING: RGB Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture\n",
        console.Text());
    const TextureRecordGLES* record = GetTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_FALSE(IsCompressedFormat(record->format));

    ApiLayerGLES& api = device.GetApiLayer();
    size_t offset = 0;
    for (int32_t level = 0; level < kMips; ++level)
    {
        SCOPED_TRACE(level);
        const int32_t side = std::max(kSize >> level, 1);
        const size_t bytes = size_t(ComputeImageSize(side, side, pvrtc));
        std::vector<uint32_t> expected(size_t(side * side));
        ASSERT_TRUE(DecodeCompressedImage(kTexFormatPVRTC_RGB_4BPP, kTexFormatRGBA32, side, side, data.data() + offset,
            bytes, side, side, expected.data()));
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                ASSERT_EQ(expected[size_t(y * side + x)], ReadTexel(api, record->name, GL_TEXTURE_2D, 0, level, x, y))
                    << x << ", " << y;
        offset += bytes;
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}
}
