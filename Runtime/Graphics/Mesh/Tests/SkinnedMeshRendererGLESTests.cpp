// A skinned quad on Mesa: the CPU skinning job writes the renderer's mapped output buffer
// through the OpenGL ES device, and the quad drawn from that buffer covers the pixels numpy
// puts it on (tools/fixtures/skinned_quad_pixels.py).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

TEST(SkinnedMeshRendererGLES, ASkinnedQuadLandsWhereNumpyPutsIt)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture{64, 64};
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    const int savedWorkers = SetJobQueueWorkerCount(2);
    {
        RendererTypeCallbacks table(GetTransformChangeDispatch());
        SetRendererTypeCallbacks(&table);
        KelvoTesting::GameObjectWorld world([](MessageHandler&) {
            Renderer::InitializeClass();
            SkinnedMeshRenderer::InitializeClass();
        });
        SettingsTests::ObjectHolder objects;

        Mesh* mesh = objects.Make<Mesh>();
        const float corners[12] = {-0.5f, -0.5f, 0, 0, -0.5f, 0, 0, 0, 0, -0.5f, 0, 0};
        mesh->SetVertices(corners, 4);
        std::vector<uint8_t> green(16);
        for (int v = 0; v < 4; ++v)
            std::memcpy(&green[size_t(v) * 4], "\x00\xFF\x40\xFF", 4);
        mesh->SetColors32(green.data(), 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0, 0));
        const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
            {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
        const Matrix4x4f poses[2];
        mesh->SetBindPoses(poses, 2);

        GameObject& owner = world.CreateGameObject("quad", nullptr, true);
        SkinnedMeshRenderer& renderer = world.AddComponent<SkinnedMeshRenderer>(owner);
        Transform& bone0 = KelvoTesting::GameObjectWorld::TransformOf(world.CreateGameObject("bone0", nullptr, true));
        Transform& bone1 = KelvoTesting::GameObjectWorld::TransformOf(world.CreateGameObject("bone1", nullptr, true));
        bone0.SetPosition(Vector3f(0.25f, 0.25f, 0));
        bone1.SetPosition(Vector3f(0.25f, 0.5f, 0));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(&bone0));
        bones.push_back(PPtr<Transform>(&bone1));
        renderer.SetBones(bones);
        renderer.SetMesh(mesh->GetInstanceID());
        mesh->UploadBuffers();
        ASSERT_TRUE(renderer.SkinNow());
        renderer.WaitOnSkinningFence();
        ASSERT_NE(nullptr, renderer.GetOutputBuffer());

        // Drawn as the node would be: the mesh's streams with the output buffer as stream 0.
        GfxDeviceGLES& device = *fixture.device;
        const std::string source =
            KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/opengles/Tests/fixtures/VertexColor300.glsl");
        GpuProgramCreationParams creation;
        creation.name = "Test/VertexColor";
        std::unique_ptr<GpuProgram> program(
            GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
        ASSERT_TRUE(program->IsSupported());
        device.SetViewport(RectInt{0, 0, 64, 64});
        device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {creation.parameters, program.get()};
        device.SetShadersThreadable(stages, nullptr, nullptr);
        MeshRenderData data;
        MeshRenderData::Init(data, *mesh, nullptr, renderer.GetOutputBuffer(), nullptr);
        MeshDrawBuffers buffers;
        const uint32_t mask = ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelColor);
        ASSERT_TRUE(PrepareSubMeshDraw(buffers, device, data, mask, 0));
        device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount,
            &buffers.range, 1, buffers.declaration);
        const KelvoTesting::Frame frame = fixture.host.ReadColor();
        MeshRenderData::Release(data);
        device.DestroyGpuProgram(program.release());

        int lowColumn = 64, lowRow = 64, highColumn = 0, highRow = 0, count = 0;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column)
            {
                const uint8_t* p = &frame.rgba[size_t(row * 64 + column) * 4];
                if (p[0] != 0 || p[1] != 255)
                    continue;
                ++count;
                lowColumn = std::min(lowColumn, column);
                lowRow = std::min(lowRow, row);
                highColumn = std::max(highColumn, column + 1);
                highRow = std::max(highRow, row + 1);
            }
        // numpy: columns 24..39, rows 24..47 from the bottom, 384 pixels.
        EXPECT_EQ(24, lowColumn);
        EXPECT_EQ(24, lowRow);
        EXPECT_EQ(40, highColumn);
        EXPECT_EQ(48, highRow);
        EXPECT_EQ(384, count);

        world.DestroyGameObject(owner);
        SkinnedMeshRenderer::CleanupClass();
        Renderer::CleanupClass();
        SetRendererTypeCallbacks(nullptr);
    }
    SetJobQueueWorkerCount(savedWorkers);
    SetGfxDevice(previous);
}
