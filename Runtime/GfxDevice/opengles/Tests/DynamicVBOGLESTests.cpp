// The dynamic vertex buffer on the OpenGL ES device, with Mesa's pixels as the oracle: GL has
// no quads, so a quad chunk is drawn through the generated triangle indices.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/SourceTree.h"

namespace DynamicVBOGLESTestsDetail
{
uint32_t QuadPixelAt(const KelvoTesting::Frame& frame, int x, int y)
{
    uint32_t texel = 0;
    std::memcpy(&texel, &frame.rgba[size_t(y * frame.width + x) * 4], sizeof(texel));
    return texel;
}

constexpr uint32_t kQuadWhite = 0xFFFFFFFFu, kQuadBlue = 0xFFFF0000u; // RGBA bytes, little end first
}

using namespace DynamicVBOGLESTestsDetail;

TEST(DynamicVBOGLES, AQuadChunkCoversItsRectangle)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ASSERT_FALSE(GetGraphicsCaps()->hasNativeQuads);
    const std::string source =
        KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/opengles/Tests/fixtures/UnlitColor300.glsl");
    GpuProgramCreationParams creation;
    creation.name = "Test/Unlit";
    std::unique_ptr<GpuProgram> program(
        GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
    ASSERT_TRUE(program->IsSupported());

    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8})); // always passes, no writes
    device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
    GpuShaderStageProgram stages[kShaderStageCount];
    stages[kGpuProgramStageVertex] = {creation.parameters, program.get()};
    device.SetShadersThreadable(stages, nullptr, nullptr);
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 1, 1, 1));
    device.SetShaderPropertiesCopied(sheet);

    // Two quads: the lower-left and the upper-right quarter; three vertices of a third quad
    // that must not be drawn cover the lower-right quarter.
    const float vertices[] = {-1, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, -1, 0,
        1, -1, 0, 1, 0, 0};
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk16(12, 11, 0, kPrimitiveQuads, chunk));
    std::memcpy(chunk.vertices, vertices, sizeof(vertices));
    vbo.ReleaseChunk(11, 0);
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    vbo.DrawChunk(device.GetVertexDeclaration(layout));

    const KelvoTesting::Frame frame = fixture.host.ReadColor();
    struct Probe
    {
        int x, y;
        uint32_t expected;
    };
    const Probe probes[] = {{16, 16, kQuadWhite}, {48, 48, kQuadWhite}, {1, 1, kQuadWhite}, {62, 62, kQuadWhite},
        {48, 16, kQuadBlue}, {16, 48, kQuadBlue}};
    for (const Probe& probe : probes)
        EXPECT_EQ(probe.expected, QuadPixelAt(frame, probe.x, probe.y)) << probe.x << ',' << probe.y;
    device.DestroyGpuProgram(program.release());
}
