// Meshes drawn through the OpenGL ES device on Mesa: quads and strips drawn from their
// uploaded triangle-list form cover exactly the pixels of the same triangles given as a
// list, and a mesh without colours reads white from the default stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Testing/SourceTree.h"

namespace MeshGLESTestsDetail
{
using SettingsTests::ObjectHolder;

// Positions in clip space, straight to gl_Position; green vertex colours when asked.
const float kPositions[] = {-0.9f, -0.9f, 0, -0.1f, -0.8f, 0, -0.2f, 0.7f, 0, -0.8f, 0.9f, 0, 0.1f, -0.6f, 0, 0.9f,
    -0.9f, 0, 0.8f, 0.8f, 0, 0.2f, 0.5f, 0};
constexpr uint32_t kVertexCount = 8;

Mesh* MakeMesh(ObjectHolder& objects, const std::vector<uint32_t>& indices, int32_t topology, bool colours)
{
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetVertices(kPositions, kVertexCount);
    if (colours)
    {
        std::vector<uint8_t> green(kVertexCount * 4);
        for (uint32_t v = 0; v < kVertexCount; ++v)
            std::memcpy(&green[v * 4], "\x00\xFF\x40\xFF", 4);
        mesh->SetColors32(green.data(), kVertexCount);
    }
    EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0, 0));
    return mesh;
}

struct Scene
{
    Scene() : previous(SetGfxDevice(fixture.device.get()))
    {
        const std::string source =
            KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/opengles/Tests/fixtures/VertexColor300.glsl");
        creation.name = "Test/VertexColor";
        program.reset(GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
    }
    ~Scene()
    {
        fixture.device->DestroyGpuProgram(program.release());
        SetGfxDevice(previous);
    }

    // Clears to blue and draws sub-mesh 0 with the vertex-colour program.
    KelvoTesting::Frame Draw(Mesh& mesh)
    {
        GfxDeviceGLES& device = *fixture.device;
        device.SetViewport(RectInt{0, 0, 64, 64});
        device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {creation.parameters, program.get()};
        device.SetShadersThreadable(stages, nullptr, nullptr);
        DrawBuffersStreams streams;
        const uint32_t mask = ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelColor);
        EXPECT_TRUE(mesh.PrepareDrawBuffers(streams, mask));
        VertexStream vertexStreams[DrawBuffersStreams::kMaxStreams] = {};
        for (int s = 0; s < streams.streamCount; ++s)
            vertexStreams[s] = VertexStream{streams.buffers[s], streams.strides[s], 0};
        const DrawBuffersRange range = mesh.GetSubMeshDrawRange(0, false);
        device.DrawBuffers(streams.indexBuffer, int32_t(mesh.GetSharedMeshData().GetIndexStride()), vertexStreams,
            streams.streamCount, &range, 1, streams.declaration);
        return fixture.host.ReadColor();
    }

    KelvoTesting::GLESDeviceFixture fixture{64, 64};
    GfxDevice* previous;
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program;
};

size_t CountColour(const KelvoTesting::Frame& frame, const uint8_t (&rgba)[4])
{
    size_t count = 0;
    for (size_t i = 0; i + 4 <= frame.rgba.size(); i += 4)
        count += std::memcmp(&frame.rgba[i], rgba, 4) == 0;
    return count;
}

TEST(MeshGLES, QuadsAndStripsCoverThePixelsOfTheirTriangleLists)
{
    KELVO_REQUIRE_GL();
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        int32_t topology;
        std::vector<uint32_t> asList;
    };
    const Case cases[] = {
        {"quads", {0, 1, 2, 3, 4, 5, 6, 7}, kPrimitiveQuads, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        // Odd positions of the strip have their first two indices swapped.
        {"strip", {0, 1, 3, 2, 6, 5}, kPrimitiveTriangleStrip, {0, 1, 3, 3, 1, 2, 3, 2, 6, 6, 2, 5}},
    };
    Scene scene;
    ASSERT_NE(nullptr, scene.fixture.device);
    ASSERT_TRUE(scene.program->IsSupported());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHolder objects;
        Mesh* converted = MakeMesh(objects, c.indices, c.topology, true);
        Mesh* list = MakeMesh(objects, c.asList, kPrimitiveTriangles, true);
        const KelvoTesting::Frame expected = scene.Draw(*list);
        const KelvoTesting::Frame drawn = scene.Draw(*converted);
        const uint8_t green[4] = {0, 255, 64, 255};
        EXPECT_LT(200u, CountColour(expected, green));
        EXPECT_TRUE(expected.rgba == drawn.rgba);
        converted->UnloadGPUData();
        list->UnloadGPUData();
    }
}

TEST(MeshGLES, AMeshWithoutColoursIsWhiteUnderTheVertexColourProgram)
{
    KELVO_REQUIRE_GL();
    Scene scene;
    ASSERT_NE(nullptr, scene.fixture.device);
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles, false);
    const KelvoTesting::Frame frame = scene.Draw(*mesh);
    const uint8_t white[4] = {255, 255, 255, 255}, blue[4] = {0, 0, 255, 255};
    const size_t whitePixels = CountColour(frame, white);
    EXPECT_LT(300u, whitePixels);
    EXPECT_EQ(64u * 64u, whitePixels + CountColour(frame, blue));
    EXPECT_EQ(1, mesh->GetSharedMeshData().refCount.load()) << "the device handed the upload's reference back";
    mesh->UnloadGPUData();
}
}
