// The first visible frames of the OpenGL ES device on Mesa: GLSL programs, buffers, draws,
// texture uploads and read-back, with Mesa's pixels as the oracle.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/ProceduralDraws.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Shaders/GpuProgramTextHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

namespace
{
std::vector<uint8_t> ReadFixture(const char* name)
{
    const std::string source =
        KelvoTesting::ReadSourceTreeFile(std::string("Runtime/GfxDevice/opengles/Tests/fixtures/") + name);
    return std::vector<uint8_t>(source.begin(), source.end());
}

// A program made through the back-end the device installed, with its creation record.
struct ProgramUnderTest
{
    explicit ProgramUnderTest(const char* fixture, const char* name = "Test/Unlit")
    {
        creation.name = name;
        program.reset(GetGpuProgramBackend().CreateGlslProgram(ReadFixture(fixture), creation));
    }
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program;
};

struct RGBA
{
    uint8_t r, g, b, a;
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const RGBA& c)
{
    return out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
}
RGBA PixelAt(const KelvoTesting::Frame& frame, int x, int y)
{
    const uint8_t* p = &frame.rgba[size_t(y * frame.width + x) * 4];
    return RGBA{p[0], p[1], p[2], p[3]};
}

// A device buffer filled with `data`.
GfxBuffer* MakeBuffer(GfxDevice& device, GfxBufferTarget target, const void* data, uint64_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, data, 0);
    return buffer;
}

VertexChannelsInfo PositionLayout(int32_t extraChannel = -1, int32_t extraDimension = 0)
{
    VertexChannelsInfo info;
    info.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    if (extraChannel >= 0)
        info.channels[extraChannel] = ChannelInfo{0, 12, 0, uint8_t(extraDimension)};
    return info;
}

void Bind(GfxDeviceGLES& device, ProgramUnderTest& program)
{
    GpuShaderStageProgram stages[kShaderStageCount];
    stages[kGpuProgramStageVertex] = {program.creation.parameters, program.program.get()};
    device.SetShadersThreadable(stages, nullptr, nullptr);
}

// One triangle of positions from `buffer` in the unlit program's colour.
void DrawUnlitTriangle(GfxDeviceGLES& device, ProgramUnderTest& program, GfxBuffer* buffer, const Vector4f& color)
{
    Bind(device, program);
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertyID("_Color"), color);
    device.SetShaderPropertiesCopied(sheet);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
}

// Makes the colour (and depth) surface the render target; null colour: the back buffer.
void UseSurfaces(GfxDeviceGLES& device, RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    RenderTargetSetup setup{};
    setup.colors[0] = color != nullptr ? color : device.GetBackBufferColorSurface();
    setup.colorCount = setup.colors[0] != nullptr ? 1 : 0;
    setup.depth = color != nullptr ? depth : device.GetBackBufferDepthSurface();
    setup.cubeFace = -1;
    if (setup.colorCount != 0)
        device.SetRenderTargets(setup);
}

void ClearToBlue(GfxDeviceGLES& device)
{
    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8})); // always passes, no writes
    device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
}

const RGBA kBlue{0, 0, 255, 255};

// Clear, then the unlit triangle coloured by the sheet; returns the frame.
KelvoTesting::Frame DrawTriangle(KelvoTesting::GLESDeviceFixture& fixture, const char* programFixture,
    const Matrix4x4f& world)
{
    GfxDeviceGLES& device = *fixture.device;
    ProgramUnderTest program(programFixture);
    EXPECT_TRUE(program.program->IsSupported());
    const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    ClearToBlue(device);
    Bind(device, program);
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 0.5f, 0, 1));
    device.SetShaderPropertiesCopied(sheet);
    device.SetWorldMatrix(world);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
    KelvoTesting::Frame frame = fixture.host.ReadColor();
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
    return frame;
}

// Clear, then a full-target quad (drawn as quads from its index list) showing the texture;
// returns the frame.
KelvoTesting::Frame DrawQuadWithTexture(KelvoTesting::GLESDeviceFixture& fixture, const char* programFixture,
    TextureID texture)
{
    GfxDeviceGLES& device = *fixture.device;
    ProgramUnderTest program(programFixture);
    EXPECT_TRUE(program.program->IsSupported());
    const float vertices[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* vertexBuffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 20);
    GfxBuffer* indexBuffer = MakeBuffer(device, kGfxBufferTargetIndex, indices, sizeof(indices), 2);
    ClearToBlue(device);
    Bind(device, program);
    ShaderPropertySheet sheet;
    sheet.SetTextureByID(ShaderPropertyID("_MainTex"), texture, 2);
    device.SetShaderPropertiesCopied(sheet);
    const VertexStream stream{vertexBuffer, 20, 0};
    DrawBuffersRange range{};
    range.topology = kPrimitiveQuads;
    range.indexCount = 6;
    range.vertexCount = 4;
    const VertexChannelsInfo layout = PositionLayout(VertexChannelsInfo::kChannelTexCoord0, 2);
    device.DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
    KelvoTesting::Frame frame = fixture.host.ReadColor();
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(vertexBuffer);
    device.DeleteBuffer(indexBuffer);
    return frame;
}

const uint8_t kQuadrantTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255};

// The quad textured with a 2 x 2 RGBA8 texture of four colours.
KelvoTesting::Frame DrawTexturedQuad(KelvoTesting::GLESDeviceFixture& fixture, const char* programFixture)
{
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    device.UploadTexture2D(texture, 2, kQuadrantTexels, sizeof(kQuadrantTexels), 2, 2, 8, 1, 0, 0);
    KelvoTesting::Frame frame = DrawQuadWithTexture(fixture, programFixture, texture);
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
    return frame;
}

void ExpectTriangleFrame(const KelvoTesting::Frame& frame)
{
    EXPECT_EQ((RGBA{255, 128, 0, 255}), PixelAt(frame, 32, 32));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(kBlue, PixelAt(frame, x, y)) << x << ',' << y;
}

void ExpectQuadrants(const KelvoTesting::Frame& frame)
{
    // Rows go bottom first, in the texture as in the frame.
    EXPECT_EQ((RGBA{255, 0, 0, 255}), PixelAt(frame, 16, 16));
    EXPECT_EQ((RGBA{0, 255, 0, 255}), PixelAt(frame, 48, 16));
    EXPECT_EQ((RGBA{255, 255, 0, 255}), PixelAt(frame, 16, 48));
    EXPECT_EQ((RGBA{255, 255, 255, 255}), PixelAt(frame, 48, 48));
}

std::string TemporaryPng(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}
}

TEST(DrawGLES, ClearTriangleAndTexturedQuadMakeTheFirstFrameAndItsPng)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const KelvoTesting::Frame triangle = DrawTriangle(fixture, "UnlitColor300.glsl", Matrix4x4f());
    ExpectTriangleFrame(triangle);
    const std::string path = TemporaryPng("kelvo-gles-first-frame.png");
    ASSERT_TRUE(KelvoTesting::WritePng(path, triangle));
    KelvoTesting::Frame reread;
    ASSERT_TRUE(KelvoTesting::ReadPng(path, reread));
    EXPECT_EQ(triangle.rgba, reread.rgba);
    std::remove(path.c_str());

    ExpectQuadrants(DrawTexturedQuad(fixture, "UnlitTexture300.glsl"));
}

TEST(DrawGLES, TheEs100TwinsGiveTheSamePixelsAtLevelOne)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64, kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, fixture.device);
    ExpectTriangleFrame(DrawTriangle(fixture, "UnlitColor100.glsl", Matrix4x4f()));
    ExpectQuadrants(DrawTexturedQuad(fixture, "UnlitTexture100.glsl"));
}

TEST(DrawGLES, ATranslatedWorldMatrixMovesTheTriangle)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const RGBA orange{255, 128, 0, 255};
    const KelvoTesting::Frame still = DrawTriangle(fixture, "UnlitColor300.glsl", Matrix4x4f());
    EXPECT_EQ(orange, PixelAt(still, 24, 24));
    EXPECT_EQ(kBlue, PixelAt(still, 52, 24));
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0.5f, 0, 0));
    const KelvoTesting::Frame shifted = DrawTriangle(fixture, "UnlitColor300.glsl", moved);
    EXPECT_EQ(kBlue, PixelAt(shifted, 24, 24));
    EXPECT_EQ(orange, PixelAt(shifted, 52, 24));
}

TEST(DrawGLES, VertexColoursReachTheFragments)
{
    KELVO_REQUIRE_GL();
    for (auto [renderer, fixtureName] :
        {std::pair{kGfxRendererOpenGLES3x, "VertexColor300.glsl"}, {kGfxRendererOpenGLES20, "VertexColor100.glsl"}})
    {
        SCOPED_TRACE(fixtureName);
        KelvoTesting::GLESDeviceFixture fixture(64, 64, renderer);
        ASSERT_NE(nullptr, fixture.device);
        GfxDeviceGLES& device = *fixture.device;
        ProgramUnderTest program(fixtureName);
        ASSERT_TRUE(program.program->IsSupported());
        EXPECT_EQ(1 << 0 | 1 << 3, program.program->vertexChannelMask);
        // Position then an RGBA8 colour (format 2: normalised bytes) per vertex.
        struct Vertex
        {
            float x, y, z;
            uint8_t color[4];
        };
        const Vertex vertices[] = {{-1, -1, 0, {0, 255, 0, 255}}, {3, -1, 0, {0, 255, 0, 255}},
            {-1, 3, 0, {0, 255, 0, 255}}};
        GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), sizeof(Vertex));
        ClearToBlue(device);
        Bind(device, program);
        VertexChannelsInfo layout = PositionLayout();
        layout.channels[VertexChannelsInfo::kChannelColor] = ChannelInfo{0, 12, 2, 4};
        const VertexStream stream{buffer, sizeof(Vertex), 0};
        DrawBuffersRange range{};
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
        EXPECT_EQ((RGBA{0, 255, 0, 255}), PixelAt(fixture.host.ReadColor(), 10, 50));
        device.DestroyGpuProgram(program.program.release());
        device.DeleteBuffer(buffer);
    }
}

TEST(DrawGLES, ReflectionFindsAttributesVectorisedMatricesAndSamplers)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    ProgramUnderTest program("UnlitTexture300.glsl");
    ASSERT_TRUE(program.program->IsSupported());
    EXPECT_EQ(1 << 0 | 1 << 4, program.program->vertexChannelMask);
    EXPECT_EQ(1 << 0 | 1 << 4, program.creation.vertexChannelMask);
    const GpuProgramParameters& parameters = *program.creation.parameters;
    const GpuProgramParameters::BuiltinMatrixParam& world =
        parameters.builtinMatrices[kPerDrawMatrixObjectToWorld];
    EXPECT_GE(world.index, 0);
    EXPECT_EQ(4, world.rowCount);
    EXPECT_EQ(4, world.columnCount);
    EXPECT_EQ(1, world.flag); // declared as four vectors
    ASSERT_EQ(1u, parameters.textureParams.size());
    EXPECT_EQ(ShaderPropertyID("_MainTex"), parameters.textureParams[0].nameID);
    EXPECT_EQ(0, parameters.textureParams[0].index);
    EXPECT_EQ(2, parameters.textureParams[0].dimension);
    EXPECT_TRUE(fixture.device->IsShaderActive(kGpuProgramStageVertex) == false);
    Bind(*fixture.device, program);
    EXPECT_TRUE(fixture.device->IsShaderActive(kGpuProgramStageVertex));
    EXPECT_TRUE(fixture.device->IsShaderActive(kGpuProgramStageFragment));
    fixture.device->DestroyGpuProgram(program.program.release());
    EXPECT_FALSE(fixture.device->IsShaderActive(kGpuProgramStageVertex));
}

TEST(DrawGLES, AProgramThatFailsToCompileReportsUnsupported)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const std::string broken = "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = nonsense; }\n#endif\n"
                               "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1); }\n"
                               "#endif\n";
    GpuProgramCreationParams creation;
    creation.name = "Test/Broken";
    KelvoTesting::ConsoleCapture console;
    LogCapture log;
    std::unique_ptr<GpuProgram> program(
        GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(broken.begin(), broken.end()), creation));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n"));
}

TEST(DrawGLES, TooManyAttributeNamesLogTheLimitAndStillLink)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    std::string vertex = "#version 300 es\n#ifdef VERTEX\n";
    std::string sum = "vec4(0.0)";
    const char* names[] = {"in_POSITION0", "in_NORMAL0", "in_TANGENT0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1",
        "in_TEXCOORD2", "in_TEXCOORD3", "in_TEXCOORD4", "in_TEXCOORD5", "in_TEXCOORD6", "in_TEXCOORD7",
        "in_BLENDWEIGHT0", "in_BLENDINDICES0", "_glesVertex", "_glesNormal"};
    for (const char* name : names)
    {
        vertex += std::string("in highp vec4 ") + name + ";\n";
        sum += std::string(" + ") + name;
    }
    vertex += "void main() { gl_Position = " + sum + "; }\n#endif\n";
    vertex += "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1); }\n#endif\n";
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const int32_t saved = caps.maxVertexAttribs;
    caps.maxVertexAttribs = 15;
    LogCapture log;
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program(
        GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(vertex.begin(), vertex.end()), creation));
    caps.maxVertexAttribs = saved;
    EXPECT_TRUE(log.Contains("Shader uses too many vertex attributes for this platform (max is 15)"));
    EXPECT_EQ(-1, program->vertexChannelMask);
    // Mesa offers 16 attributes, so the program links with the linker's own locations.
    EXPECT_NE(0u, static_cast<GlslGpuProgramGLES*>(program.get())->GetGLProgram());
}

TEST(DrawGLES, InstancingPlaceholdersAfterTheFirstTwoTakeTheSize)
{
    const std::string text = std::string("a ") + kGlslInstancingPlaceholder + " b " + kGlslInstancingPlaceholder
        + " c " + kGlslInstancingPlaceholder + " d " + kGlslInstancingPlaceholder + ";";
    bool found = false;
    const std::vector<size_t> positions = FindInstancingPlaceholders(text, found);
    EXPECT_TRUE(found);
    ASSERT_EQ(2u, positions.size());
    std::string written = text;
    WriteInstancingSize(written, positions, 128);
    const std::string padded = "128" + std::string(32, ' ');
    EXPECT_EQ(text.substr(0, positions[0]) + padded + " d " + padded + ";", written);

    const std::string two = std::string(kGlslInstancingPlaceholder) + kGlslInstancingPlaceholder;
    EXPECT_TRUE(FindInstancingPlaceholders(two, found).empty());
    EXPECT_TRUE(found);
    EXPECT_TRUE(FindInstancingPlaceholders("none", found).empty());
    EXPECT_FALSE(found);
}

TEST(DrawGLES, StagesSplitWithTheSharedTextInFront)
{
    const GlslStageTexts stages = SplitGlslStages(
        "#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n\n#endif\n");
    EXPECT_EQ("#version 300 es\n\nvoid main() {}", stages.text[kGlslStageVertex].substr(0, 31));
    EXPECT_EQ("", stages.text[kGlslStageFragment]);
    EXPECT_EQ("", stages.text[kGlslStageGeometry]);
}

TEST(DrawGLES, PrimitiveCountsByTopology)
{
    struct Case
    {
        int32_t topology;
        uint64_t elements, primitives;
    };
    const Case cases[] = {{kPrimitiveTriangles, 9, 3}, {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveQuads, 6, 2}, {kPrimitiveLines, 4, 2},
        {kPrimitiveLineStrip, 0, 0}, {kPrimitiveLineStrip, 3, 2}, {kPrimitivePoints, 7, 7}, {9, 5, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        EXPECT_EQ(c.primitives, GlslPrimitiveCount(c.topology, c.elements));
    }
}

TEST(DrawGLES, ThirtyTwoBitIndicesWithoutSupportSkipTheDraw)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ProgramUnderTest program("UnlitColor300.glsl");
    const float vertices[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    const uint32_t indices[] = {0, 1, 2};
    GfxBuffer* vertexBuffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    GfxBuffer* indexBuffer = MakeBuffer(device, kGfxBufferTargetIndex, indices, sizeof(indices), 4);
    ClearToBlue(device);
    Bind(device, program);
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 1, 1, 1));
    device.SetShaderPropertiesCopied(sheet);
    const VertexStream stream{vertexBuffer, 12, 0};
    DrawBuffersRange range{};
    range.indexCount = 3;
    range.vertexCount = 3;
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool saved = caps.has32BitIndexBuffers;
    caps.has32BitIndexBuffers = false;
    {
        LogCapture log;
        device.DrawBuffers(indexBuffer, 4, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
        EXPECT_TRUE(log.Contains("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"));
        EXPECT_EQ(kBlue, PixelAt(fixture.host.ReadColor(), 10, 10));
    }
    caps.has32BitIndexBuffers = saved;
    device.DrawBuffers(indexBuffer, 4, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
    EXPECT_EQ((RGBA{255, 255, 255, 255}), PixelAt(fixture.host.ReadColor(), 10, 10));
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(vertexBuffer);
    device.DeleteBuffer(indexBuffer);
}

TEST(DrawGLES, CaptureScreenshotReadsTheRectangleGlReadsAndRefusesEmptyOnes)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const KelvoTesting::Frame frame = DrawTriangle(fixture, "UnlitColor300.glsl", Matrix4x4f());
    uint8_t pixels[32];
    ASSERT_TRUE(fixture.device->CaptureScreenshot(30, 31, 4, 2, pixels));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(frame, 30 + x, 31 + y),
                (RGBA{pixels[(y * 4 + x) * 4], pixels[(y * 4 + x) * 4 + 1], pixels[(y * 4 + x) * 4 + 2],
                    pixels[(y * 4 + x) * 4 + 3]}));
    EXPECT_FALSE(fixture.device->CaptureScreenshot(0, 0, 0, 2, pixels));
    EXPECT_FALSE(fixture.device->CaptureScreenshot(0, 0, 4, -1, pixels));
}

TEST(DrawGLES, SubRectangleUploadsReplaceTexelsAndRefuseRectanglesOutsideTheLevel)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    device.UploadTexture2D(texture, 2, kQuadrantTexels, sizeof(kQuadrantTexels), 2, 2, 8, 1, 0, 0);
    const uint8_t black[4] = {0, 0, 0, 255};
    struct Case
    {
        int32_t mip, x, y, width, height;
        bool refused;
    };
    const Case cases[] = {{0, 1, 1, 1, 1, false}, {0, 2, 0, 1, 1, true}, {0, 1, 1, 2, 1, true},
        {0, -1, 0, 1, 1, true}, {1, 0, 0, 1, 1, true}, {0, 0, 0, 0, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mip << ' ' << c.x << ',' << c.y << ' ' << c.width << 'x' << c.height);
        LogCapture log;
        device.UploadTextureSubData2D(texture, black, sizeof(black), c.mip, c.x, c.y, c.width, c.height, 8, 0);
        EXPECT_EQ(c.refused, log.Contains("Texture region upload outside mip level"));
    }
    // The accepted write reaches the texel the quad shows in its top-right quadrant.
    const KelvoTesting::Frame frame = DrawQuadWithTexture(fixture, "UnlitTexture300.glsl", texture);
    EXPECT_EQ((RGBA{0, 0, 0, 255}), PixelAt(frame, 48, 48));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), PixelAt(frame, 16, 16));
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}

TEST(DrawGLES, MesaHasNoSparseTextures)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const SparseTextureInfo info = fixture.device->CreateSparseTexture(fixture.device->AllocateTextureID(), 64, 64, 8, 1);
    EXPECT_EQ(1, info.tileWidth);
    EXPECT_EQ(1, info.tileHeight);
}

namespace
{
// Mesa names every array "name[0]"; this answer drops the suffix so that the array reads as
// a name the reflection cannot place.
GLESFunctions* s_RealFunctions = nullptr;
void GetActiveUniformWithoutArraySuffix(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
    GLenum* type, GLchar* name)
{
    s_RealFunctions->glGetActiveUniform(program, index, bufSize, length, size, type, name);
    const std::string text = name;
    if (text == "_Offsets[0]")
        name[text.size() - 3] = '\0';
}
}

TEST(DrawGLES, AnArrayUniformWithoutTheZeroIndexIsReportedAndSkipped)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    const std::string source = "#version 300 es\n#ifdef VERTEX\nuniform highp vec4 _Offsets[3];\n"
                               "in highp vec4 in_POSITION0;\n"
                               "void main() { gl_Position = in_POSITION0 + _Offsets[0] + _Offsets[2]; }\n#endif\n"
                               "#ifdef FRAGMENT\nprecision mediump float;\nuniform mediump vec4 _Color;\n"
                               "out vec4 c;\nvoid main() { c = _Color; }\n#endif\n";
    GLESFunctions real = fixture.device->GetApiLayer().GL();
    s_RealFunctions = &real;
    KelvoTesting::GLCallRecorder recorder(fixture.device->GetApiLayer().GetFunctions());
    recorder.Forward().glGetActiveUniform = &GetActiveUniformWithoutArraySuffix;
    LogCapture log;
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program(
        GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
    EXPECT_TRUE(log.Contains("GLSL: unsupported array parameter '_Offsets'"));
    ASSERT_NE(nullptr, creation.parameters);
    ASSERT_EQ(1u, creation.parameters->valueParams.size());
    EXPECT_EQ(ShaderPropertyID("_Color"), creation.parameters->valueParams[0].nameID);
    s_RealFunctions = nullptr;
}

TEST(DrawGLES, AColourAndDepthRenderTextureIsDrawnIntoAndReadBack)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 32, 32, 1, 1, 2, 8, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 32, 32, 1, 1, 2, 2, 0);
    ASSERT_FALSE(color->flags & kSurfaceCreateFailed);
    ASSERT_FALSE(depth->flags & kSurfaceCreateFailed);
    UseSurfaces(device, color, depth);
    device.SetViewport(RectInt{0, 0, 32, 32});
    device.Clear(1 | 2, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    device.SetDepthState(device.CreateDepthState(GfxDepthState{1, 2})); // less, written
    device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
    ProgramUnderTest program("UnlitColor300.glsl");
    const float vertices[] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    Bind(device, program);
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 0, 0, 1));
    device.SetShaderPropertiesCopied(sheet);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
    // A second, farther triangle fails the depth test the first one wrote.
    const float farther[] = {-1, -1, 0.9f, 3, -1, 0.9f, -1, 3, 0.9f};
    GfxBuffer* farBuffer = MakeBuffer(device, kGfxBufferTargetVertex, farther, sizeof(farther), 12);
    sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 1, 1, 1));
    device.SetShaderPropertiesCopied(sheet);
    const VertexStream farStream{farBuffer, 12, 0};
    device.DrawBuffers(nullptr, &farStream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
    uint8_t pixel[4];
    ASSERT_TRUE(device.CaptureScreenshot(16, 16, 1, 1, pixel));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), (RGBA{pixel[0], pixel[1], pixel[2], pixel[3]}));
    // The default framebuffer never saw the draw.
    EXPECT_NE((RGBA{255, 0, 0, 255}), PixelAt(fixture.host.ReadColor(), 16, 16));
    UseSurfaces(device, nullptr, nullptr);
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
    device.DeleteBuffer(farBuffer);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}

TEST(DrawGLES, AMultisampledSurfaceResolvesIntoATextureAndDepthSourcesAreRefused)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ProgramUnderTest program("UnlitColor300.glsl");
    const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    // The same triangle into a single-sample surface and a 4x one, read back at interior pixels.
    auto drawInto = [&](RenderSurfaceHandle color) {
        UseSurfaces(device, color, nullptr);
        device.SetViewport(RectInt{0, 0, 32, 32});
        device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        DrawUnlitTriangle(device, program, buffer, Vector4f(1, 0, 0, 1));
    };
    auto readInterior = [&](RenderSurfaceHandle color) {
        UseSurfaces(device, color, nullptr);
        std::vector<uint8_t> pixels(32 * 32 * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, 32, 32, pixels.data()));
        return pixels;
    };
    const TextureID referenceTexture = device.AllocateTextureID(), resolvedTexture = device.AllocateTextureID();
    RenderSurfaceHandle reference = device.CreateRenderColorSurface(referenceTexture, 32, 32, 1, 1, 2, 8, 0);
    RenderSurfaceHandle multisampled = device.CreateRenderColorSurface(0, 32, 32, 4, 1, 2, 8, 0);
    RenderSurfaceHandle resolved = device.CreateRenderColorSurface(resolvedTexture, 32, 32, 1, 1, 2, 8, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 32, 32, 1, 1, 2, 2, 0);
    drawInto(reference);
    drawInto(multisampled);
    device.ResolveColorSurface(multisampled, resolved);
    const std::vector<uint8_t> expected = readInterior(reference), actual = readInterior(resolved);
    for (auto [x, y] : {std::pair{16, 14}, {16, 20}, {10, 10}, {2, 2}, {30, 30}})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[size_t(y * 32 + x) * 4 + c], actual[size_t(y * 32 + x) * 4 + c]) << x << ',' << y;
    {
        LogCapture log;
        device.ResolveColorSurface(depth, resolved);
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
    }
    EXPECT_EQ(actual, readInterior(resolved)); // the refused resolve left the destination alone
    UseSurfaces(device, nullptr, nullptr);
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
    for (RenderSurfaceHandle* surface : {&reference, &multisampled, &resolved, &depth})
        device.DestroyRenderSurface(*surface);
    for (TextureID texture : {referenceTexture, resolvedTexture})
    {
        device.DeleteTexture(texture);
        device.FreeTextureID(texture);
    }
}

TEST(DrawGLES, MultisampledArraysResolveLayerByLayerAndTextureLessDestinationsAreRefused)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(16, 16);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    if (device.GetApiLayer().GL().glTexStorage3DMultisample == nullptr)
        GTEST_SKIP() << "no multisampled array textures";
    constexpr int32_t kLayers = 3;
    // Without a texture id the multisampled array takes one of its own.
    RenderSurfaceHandle source = device.CreateRenderColorSurface(0, 8, 8, 4, kLayers, kTexDim2DArray, 8, 0);
    ASSERT_NE(nullptr, source);
    const TextureID ownId = source->textureID;
    ASSERT_NE(0u, ownId);
    ASSERT_NE(nullptr, GetTextureRecord(ownId));
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D_MULTISAMPLE_ARRAY), GetTextureRecord(ownId)->target);
    const TextureID resolvedId = device.AllocateTextureID();
    RenderSurfaceHandle resolved = device.CreateRenderColorSurface(resolvedId, 8, 8, 1, kLayers, kTexDim2DArray, 8, 0);
    ASSERT_NE(nullptr, GetTextureRecord(resolvedId));
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D_ARRAY), GetTextureRecord(resolvedId)->target);
    EXPECT_EQ(kLayers, GetTextureRecord(resolvedId)->depth);

    const float colors[kLayers][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int32_t layer = 0; layer < kLayers; ++layer)
    {
        RenderTargetSetup setup{};
        setup.colors[0] = source;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = layer;
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt{0, 0, 8, 8});
        device.Clear(1, ColorRGBAf(colors[layer][0], colors[layer][1], colors[layer][2], 1), 1.0f, 0);
    }
    device.ResolveColorSurface(source, resolved);
    const uint32_t expected[kLayers] = {0xFF0000FFu, 0xFF00FF00u, 0xFF00FFFFu};
    for (int32_t layer = 0; layer < kLayers; ++layer)
        EXPECT_EQ(expected[layer], KelvoTesting::ReadTexel(device.GetApiLayer(), GetTextureRecord(resolvedId)->name,
                                       GL_TEXTURE_2D_ARRAY, layer, 0, 4, 4))
            << layer;

    // A renderbuffer destination has no texture to resolve into.
    RenderSurfaceHandle renderbuffer = device.CreateRenderColorSurface(0, 8, 8, 4, 1, kTexDim2D, 8, 0);
    {
        LogCapture log;
        device.ResolveColorSurface(source, renderbuffer);
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving NULL buffers."));
    }
    UseSurfaces(device, nullptr, nullptr);
    device.DestroyRenderSurface(renderbuffer);
    device.DestroyRenderSurface(resolved);
    device.DestroyRenderSurface(source);
    EXPECT_EQ(nullptr, GetTextureRecord(ownId)); // the device's own id went with the surface
    device.DeleteTexture(resolvedId);
    device.FreeTextureID(resolvedId);
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
}

TEST(DrawGLES, AMultisampledDepthSurfaceResolvesIntoASingleSampleOne)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 32, 32, 1, 1, 2, 8, 0);
    RenderSurfaceHandle resolved = device.CreateRenderDepthSurface(0, 32, 32, 1, 1, 2, 2, 0);
    RenderSurfaceHandle multisampledColor = device.CreateRenderColorSurface(0, 32, 32, 4, 1, 2, 8, 0);
    RenderSurfaceHandle multisampledDepth = device.CreateRenderDepthSurface(0, 32, 32, 4, 1, 2, 2, 0);
    UseSurfaces(device, multisampledColor, multisampledDepth);
    device.SetViewport(RectInt{0, 0, 32, 32});
    device.Clear(1 | 2, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);

    ProgramUnderTest program("UnlitColor300.glsl");
    const float vertices[] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    // A full-target triangle tested (less, not written) against the single-sample depth.
    auto drawAndRead = [&]() {
        UseSurfaces(device, color, resolved);
        device.SetViewport(RectInt{0, 0, 32, 32});
        device.Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 2}));
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        DrawUnlitTriangle(device, program, buffer, Vector4f(1, 0, 0, 1));
        uint8_t pixel[4];
        EXPECT_TRUE(device.CaptureScreenshot(16, 16, 1, 1, pixel));
        return RGBA{pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    UseSurfaces(device, color, resolved);
    device.Clear(2, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), drawAndRead()); // far depth: the triangle passes
    device.ResolveDepthIntoTexture(multisampledDepth, resolved);
    EXPECT_EQ((RGBA{0, 255, 0, 255}), drawAndRead()); // the resolved near depth hides it
    // Colour surfaces are not depth resolves.
    device.ResolveDepthIntoTexture(multisampledColor, resolved);
    EXPECT_EQ((RGBA{0, 255, 0, 255}), drawAndRead());

    UseSurfaces(device, nullptr, nullptr);
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
    for (RenderSurfaceHandle* surface : {&color, &resolved, &multisampledColor, &multisampledDepth})
        device.DestroyRenderSurface(*surface);
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}

TEST(DrawGLES, UniformBlockValuesReachTheProgramThroughUniformBuffers)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ProgramUnderTest program("UnlitBlock300.glsl");
    ASSERT_TRUE(program.program->IsSupported());
    ASSERT_NE(nullptr, program.creation.parameters);
    const GpuProgramParameters& parameters = *program.creation.parameters;
    ASSERT_EQ(1u, parameters.constantBuffers.size());
    const GpuProgramParameters::ConstantBufferParam& block = parameters.constantBuffers[0];
    EXPECT_EQ(32, block.size);
    EXPECT_EQ(0, block.bindIndex);
    ASSERT_EQ(2u, block.values.size());
    std::vector<int32_t> offsets{block.values[0].index, block.values[1].index};
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ((std::vector<int32_t>{0, 16}), offsets);
    EXPECT_TRUE(parameters.valueParams.empty());

    const float vertices[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    auto drawWith = [&](const Vector4f& tint) {
        ClearToBlue(device);
        Bind(device, program);
        ShaderPropertySheet sheet;
        sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 1, 0, 1));
        sheet.SetVector(ShaderPropertyID("_Tint"), tint);
        device.SetShaderPropertiesCopied(sheet);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
        return PixelAt(fixture.host.ReadColor(), 32, 32);
    };
    EXPECT_EQ((RGBA{255, 0, 0, 255}), drawWith(Vector4f(1, 0, 1, 1)));
    EXPECT_EQ((RGBA{0, 255, 0, 255}), drawWith(Vector4f(0, 1, 1, 1))); // changed values upload again
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
}

TEST(DrawGLES, StructArraysInUniformBlocksBecomeStructParametersOfTheirBuffer)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(16, 16);
    ASSERT_NE(nullptr, fixture.device);
    {
        LogCapture log;
        ProgramUnderTest program("StructBlock300.glsl");
        ASSERT_TRUE(program.program->IsSupported());
        ASSERT_NE(nullptr, program.creation.parameters);
        // The loose struct array is outside any block: reported and skipped.
        EXPECT_TRUE(log.Contains("GLSL: struct parameter '_Loose[0].color' resides outside of a uniform block."));
        const GpuProgramParameters& parameters = *program.creation.parameters;
        ASSERT_EQ(1u, parameters.constantBuffers.size());
        const GpuProgramParameters::ConstantBufferParam& block = parameters.constantBuffers[0];
        ASSERT_EQ(1u, block.values.size()); // _Ambient
        EXPECT_EQ(0, block.values[0].index);
        ASSERT_EQ(1u, block.structs.size());
        const GpuProgramParameters::StructParam& lights = block.structs[0];
        EXPECT_EQ(FastPropertyName("_Lights").index, lights.nameID);
        // std140: the vec4 ambient, then three elements of a vec4 and a mat4 (80 bytes each).
        EXPECT_EQ(16, lights.index);
        EXPECT_EQ(80, lights.structSize);
        EXPECT_EQ(3, lights.arraySize);
        ASSERT_EQ(2u, lights.members.size());
        for (const GpuProgramParameters::StructMember& member : lights.members)
        {
            const bool isColor = member.nameID == FastPropertyName("color").index;
            EXPECT_TRUE(isColor || member.nameID == FastPropertyName("transform").index);
            EXPECT_EQ(isColor ? 0 : 16, member.index);
            EXPECT_EQ(isColor ? 1 : 4, int(member.rowCount));
            EXPECT_EQ(4, int(member.columnCount));
        }
        for (const GpuProgramParameters::ValueParam& value : parameters.valueParams)
            EXPECT_NE(FastPropertyName("color").index, value.nameID);
        fixture.device->DestroyGpuProgram(program.program.release());
    }
    {
        // Struct parameters turned off: each member is skipped with a warning.
        SetStructParametersAccepted(false);
        LogCapture log;
        ProgramUnderTest program("StructBlock300.glsl");
        SetStructParametersAccepted(true);
        ASSERT_NE(nullptr, program.creation.parameters);
        EXPECT_TRUE(log.Contains("GLSL: ignoring struct parameter '_Lights[0].color'."));
        EXPECT_TRUE(program.creation.parameters->constantBuffers[0].structs.empty());
        fixture.device->DestroyGpuProgram(program.program.release());
    }
}

TEST(DrawGLES, StreamWritesFromTheStartTakeFreshStorageAndLaterWritesMapTheSame)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ASSERT_TRUE(GetGraphicsCapsGLES().hasMapBufferRange);
    GfxBufferDesc desc;
    desc.size = 512;
    desc.usage = kGfxBufferUsageStream;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    const std::vector<uint8_t> zeros(512, 0);
    device.InitializeBuffer(buffer, zeros.data(), 0);
    BufferGLES& gles = *static_cast<BufferGLES*>(buffer);
    const uint32_t firstName = gles.GetDataBuffer()->GetName();
    gles.GetDataBuffer()->MarkUsed(); // the GPU reads it this frame

    KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 0, 256));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0x11, 256);
    device.EndBufferWrite(buffer, 256);
    const uint32_t secondName = gles.GetDataBuffer()->GetName();
    EXPECT_NE(firstName, secondName);

    gles.GetDataBuffer()->MarkUsed();
    write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 256, 256));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0x22, 256);
    device.EndBufferWrite(buffer, 256);
    EXPECT_EQ(secondName, gles.GetDataBuffer()->GetName());

    const std::vector<KelvoTesting::GLCall> maps = recorder.Named("glMapBufferRange");
    ASSERT_EQ(2u, maps.size());
    for (const KelvoTesting::GLCall& map : maps)
        EXPECT_EQ(double(GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT), map.args[3]);
    EXPECT_EQ(2, recorder.Count("glFlushMappedBufferRange"));
    EXPECT_EQ(2, recorder.Count("glUnmapBuffer"));

    ApiLayerGLES& api = device.GetApiLayer();
    const uint8_t* mapped =
        static_cast<const uint8_t*>(api.MapBufferRange(secondName, kGLBufferCopyWrite, 0, 512, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, mapped);
    std::vector<uint8_t> expected(512, 0x11);
    std::fill(expected.begin() + 256, expected.end(), 0x22);
    EXPECT_EQ(expected, std::vector<uint8_t>(mapped, mapped + 512));
    api.UnmapBuffer(secondName, kGLBufferCopyWrite);
    device.DeleteBuffer(buffer);
}

TEST(DrawGLES, StereoBuffersMadeAtStartUpReachProgramsThatDeclareThem)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    EXPECT_GE(device.GetStereoBufferRecord(0), 0);
    EXPECT_GE(device.GetStereoBufferRecord(1), 0);
    EXPECT_NE(device.GetStereoBufferRecord(0), device.GetStereoBufferRecord(1));
    const uint64_t globals = uint64_t(SinglePassStereoSupport::kImageSize) << 32
        | uint32_t(ShaderPropertyID("KelvoStereoGlobals"));
    EXPECT_EQ(device.GetStereoBufferRecord(0), device.GetUniformBuffers().Find(globals));

    ProgramUnderTest program("StereoEyeIndex300.glsl");
    ASSERT_TRUE(program.program->IsSupported());
    const float vertices[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    auto draw = [&]() {
        ClearToBlue(device);
        Bind(device, program);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
        return PixelAt(fixture.host.ReadColor(), 32, 32);
    };
    // The right eye's index buffer holds 1 from start-up.
    EXPECT_EQ((RGBA{255, 0, 0, 255}), draw());
    const int32_t zero[4] = {0, 0, 0, 0};
    device.UpdateConstantBuffer(uint32_t(ShaderPropertyID("KelvoEyeIndex_Right")), zero, sizeof(zero));
    EXPECT_EQ((RGBA{0, 255, 0, 255}), draw());
    device.DestroyGpuProgram(program.program.release());
    device.DeleteBuffer(buffer);
}

namespace
{
// A full-screen triangle of the eye-colour program (eye 0 red, eye 1 green) and its stream.
struct StereoDrawScene
{
    explicit StereoDrawScene(GfxDeviceGLES& device)
        : device(device)
    {
        const float vertices[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        buffer = MakeBuffer(device, kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
        range.vertexCount = 3;
    }
    ~StereoDrawScene()
    {
        device.SetSinglePassStereo(kStereoModeOff);
        device.SetStereoActiveEye(3);
        device.DestroyGpuProgram(program.program.release());
        device.DeleteBuffer(buffer);
    }
    void Draw()
    {
        const VertexStream stream{buffer, 12, 0};
        Bind(device, program);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(PositionLayout()));
    }
    GfxDeviceGLES& device;
    ProgramUnderTest program{"StereoEyeColor300.glsl"};
    GfxBuffer* buffer = nullptr;
    DrawBuffersRange range{};
};

const RGBA kRed{255, 0, 0, 255};
const RGBA kGreen{0, 255, 0, 255};
}

TEST(DrawGLES, SideBySideStereoDrawsEachActiveEyeIntoItsViewportWithItsEyeIndex)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    StereoDrawScene scene(device);
    ASSERT_TRUE(scene.program.program->IsSupported());

    struct Case
    {
        int32_t mask;
        RGBA left, right;
    };
    const Case cases[] = {{3, kRed, kGreen}, {1, kRed, kBlue}, {2, kBlue, kGreen}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        ClearToBlue(device);
        device.SetStereoViewport(0, RectInt{0, 0, 32, 64});
        device.SetStereoViewport(1, RectInt{32, 0, 32, 64});
        device.SetStereoActiveEye(c.mask);
        device.SetSinglePassStereo(kStereoModeSideBySide);
        EXPECT_EQ(0, device.GetSinglePassStereoSupport().GetCurrentEye());
        scene.Draw();
        const KelvoTesting::Frame frame = fixture.host.ReadColor();
        EXPECT_EQ(c.left, PixelAt(frame, 16, 32));
        EXPECT_EQ(c.right, PixelAt(frame, 48, 32));
        device.SetSinglePassStereo(kStereoModeOff);
        EXPECT_EQ(SinglePassStereoSupport::kMonoEye, device.GetSinglePassStereoSupport().GetCurrentEye());
    }
    device.SetStereoActiveEye(3);
    // Stereo off again: the device's own viewport is back and the mono eye (index 0) draws.
    ClearToBlue(device);
    scene.Draw();
    const KelvoTesting::Frame frame = fixture.host.ReadColor();
    EXPECT_EQ(kRed, PixelAt(frame, 16, 32));
    EXPECT_EQ(kRed, PixelAt(frame, 48, 32));
}

TEST(DrawGLES, ARenderTargetChangeInStereoStartsAgainAtTheFirstEyeWithItsViewport)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    StereoDrawScene scene(device);
    const TextureID texture = device.AllocateTextureID();
    const TextureID otherTexture = device.AllocateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 64, 64, 1, 1, 2, 8, 0);
    RenderSurfaceHandle other = device.CreateRenderColorSurface(otherTexture, 64, 64, 1, 1, 2, 8, 0);
    const GLESFunctions& gl = device.GetApiLayer().GL();
    struct Case
    {
        int32_t mode;
        int32_t eyeAfter;
        GLint viewportX; // -1: not checked
    };
    const Case cases[] = {{kStereoModeSideBySide, 0, 0}, {kStereoModeInstanced, 0, -1},
        {kStereoModeOff, SinglePassStereoSupport::kMonoEye, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        UseSurfaces(device, other, nullptr);
        device.SetStereoViewport(0, RectInt{0, 0, 32, 64});
        device.SetStereoViewport(1, RectInt{32, 0, 32, 64});
        device.SetSinglePassStereo(c.mode);
        if (c.mode != kStereoModeOff)
        {
            device.GetSinglePassStereoSupport().SwitchEye(); // the second eye is current
            ASSERT_EQ(1, device.GetSinglePassStereoSupport().GetCurrentEye());
        }
        UseSurfaces(device, color, nullptr);
        EXPECT_EQ(c.eyeAfter, device.GetSinglePassStereoSupport().GetCurrentEye());
        EXPECT_EQ(c.mode, device.GetStereoMode());
        if (c.viewportX >= 0)
        {
            device.BeforeDrawCall();
            GLint viewport[4] = {};
            gl.glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(c.viewportX, viewport[0]);
            EXPECT_EQ(32, viewport[2]);
        }
        device.SetSinglePassStereo(kStereoModeOff);
    }
    UseSurfaces(device, nullptr, nullptr);
    for (auto [surface, id] : {std::pair{color, texture}, std::pair{other, otherTexture}})
    {
        device.DestroyRenderSurface(surface);
        device.DeleteTexture(id);
        device.FreeTextureID(id);
    }
}

TEST(DrawGLES, InstancedStereoDoublesTheInstancesDrawnAndCountsThoseAskedFor)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    StereoDrawScene scene(device);
    ClearToBlue(device);
    device.SetSinglePassStereo(kStereoModeInstanced);
    struct Case
    {
        int32_t mask;
        uint32_t instances;
        double drawn; // 0: a plain glDrawArrays
    };
    // One eye masked out: drawn as asked, the other eye's instances zeroed by its matrices.
    const Case cases[] = {{3, 0, 2}, {3, 3, 6}, {1, 3, 3}, {1, 0, 0}, {2, 3, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask * 100 + c.instances);
        device.SetStereoActiveEye(c.mask);
        scene.range.instanceCount = c.instances;
        const uint64_t verticesBefore = device.GetFrameStatsForWriting().vertices;
        KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        scene.Draw();
        const std::vector<KelvoTesting::GLCall> instanced = recorder.Named("glDrawArraysInstanced");
        if (c.drawn == 0)
        {
            EXPECT_TRUE(instanced.empty());
            EXPECT_EQ(1, recorder.Count("glDrawArrays"));
        }
        else
        {
            ASSERT_EQ(1u, instanced.size());
            EXPECT_EQ(c.drawn, instanced[0].args[3]);
        }
        EXPECT_EQ(3u * std::max<uint32_t>(c.instances, 1), device.GetFrameStatsForWriting().vertices - verticesBefore);
    }
}

TEST(DrawGLES, LinkedConstantBuffersBindTheEyeVariantAndStayUnlinkedWithoutTheCenter)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    UniformBufferCacheGLES& cache = device.GetUniformBuffers();
    const int32_t left[4] = {10, 0, 0, 0}, right[4] = {20, 0, 0, 0};
    device.UpdateConstantBuffer(1001, left, 16);
    device.UpdateConstantBuffer(1002, right, 16);
    // No {1003, 16} record: nothing is linked and nothing is made.
    device.LinkConstantBuffers(1001, 1002, 1003, 16);
    EXPECT_EQ(-1, cache.Find(uint64_t(16) << 32 | 1003));
    device.UpdateConstantBuffer(1003, nullptr, 16);
    device.LinkConstantBuffers(1001, 1002, 1003, 16);
    cache.SetBindIndex(cache.Find(uint64_t(16) << 32 | 1003), 5);

    ApiLayerGLES& api = device.GetApiLayer();
    auto boundValue = [&]() {
        const uint32_t name = uint32_t(api.GetInteger(GL_UNIFORM_BUFFER_BINDING));
        EXPECT_NE(0u, name);
        const int32_t* mapped =
            static_cast<const int32_t*>(api.MapBufferRange(name, kGLBufferCopyWrite, 0, 16, GL_MAP_READ_BIT));
        const int32_t value = mapped != nullptr ? mapped[0] : -1;
        api.UnmapBuffer(name, kGLBufferCopyWrite);
        return value;
    };
    cache.Apply(0, false);
    EXPECT_EQ(10, boundValue());
    cache.Apply(1, true);
    EXPECT_EQ(20, boundValue());
    cache.Apply(SinglePassStereoSupport::kMonoEye, false);
    EXPECT_EQ(0, boundValue());
}

TEST(DrawGLES, StereoTargetOnAnESContextDrawsIntoTheOneBackBuffer)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ClearToBlue(device);
    device.GetApiLayer().GetFunctions().glGetError(); // only what the stereo target does counts
    KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    device.SetStereoTarget(1);
    EXPECT_EQ(1, device.GetStereoTarget());
    EXPECT_EQ(0, recorder.Count("glDrawBuffers"));
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GetFunctions().glGetError());
    device.EndStereoTarget();
    StereoDrawScene scene(device);
    scene.Draw();
    EXPECT_EQ(kRed, PixelAt(fixture.host.ReadColor(), 32, 32));
}

TEST(DrawGLES, AProceduralQuadCoversTheLeftHalfThroughTheSharedQuadIndices)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GfxDevice* previous = SetGfxDevice(&device);
    ProgramUnderTest program("ProceduralQuad300.glsl");
    ASSERT_TRUE(program.program->IsSupported());
    ClearToBlue(device);
    Bind(device, program);
    DrawProcedural(kPrimitiveQuads, 4, 1);
    const KelvoTesting::Frame frame = fixture.host.ReadColor();
    device.DestroyGpuProgram(program.program.release());
    SetGfxDevice(previous);
    const RGBA red{255, 0, 0, 255};
    for (int y : {1, 31, 62})
    {
        EXPECT_EQ(red, PixelAt(frame, 1, y)) << y;
        EXPECT_EQ(red, PixelAt(frame, 30, y)) << y;
        EXPECT_EQ(kBlue, PixelAt(frame, 33, y)) << y;
        EXPECT_EQ(kBlue, PixelAt(frame, 62, y)) << y;
    }
}
