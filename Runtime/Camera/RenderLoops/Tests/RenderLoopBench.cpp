// Main-thread time of the render loop over visible cubes (8 materials of one shader) against a
// naive loop that applies each object's pass, sets its world matrix and draws, in scene order,
// through the same OpenGL ES device and 64 x 64 target.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "Platform/iOS/OpenGLES/EAGLOffscreenLayer.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/AxisCamera.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/BenchGLESShell.h"
#include "Runtime/Testing/SourceTree.h"

namespace RenderLoopBenchDetail
{
constexpr int32_t kSize = 64;
constexpr int kMaterials = 8;

GfxBuffer* g_CubeBuffer = nullptr;
VertexDeclaration* g_CubeDeclaration = nullptr;

void DrawCube(GfxDevice& device)
{
    const VertexStream stream{g_CubeBuffer, 12, 0};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 36;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, g_CubeDeclaration);
}

void DrawCubeNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
{
    GfxDevice& device = GetGfxDevice();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (count > 1)
            device.SetWorldMatrixAndType(queue.GetNode(items[i].nodeIndex).worldMatrix, 0);
        DrawCube(device);
    }
}


struct BenchScene
{
    explicit BenchScene(int count)
    {
        Object::InitializeObjectSystem();
        InitializeRuntimeTypes();
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device == nullptr)
            return;
        previous = SetGfxDevice(device.get());
        layer.Create(kSize, kSize);
        RenderSurfaceGLES color{};
        color.width = color.scaledWidth = kSize;
        color.height = color.scaledHeight = kSize;
        color.samples = 1;
        color.mipCount = 1;
        color.dim = 2;
        color.renderbuffer = layer.color;
        color.format = 8;
        RenderSurfaceGLES depth = color;
        depth.renderbuffer = layer.depthStencil;
        depth.format = 92;
        device->SetBackBufferFramebuffer(color, depth, layer.framebuffer);
        device->SetViewport(RectInt{0, 0, kSize, kSize});

        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        std::vector<float> vertices;
        for (const auto& q : faces)
            for (int corner : {q[0], q[1], q[2], q[0], q[2], q[3]})
                vertices.insert(vertices.end(), {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f});
        GfxBufferDesc desc;
        desc.size = vertices.size() * sizeof(float);
        desc.stride = 12;
        g_CubeBuffer = device->CreateGfxBuffer(desc);
        device->InitializeBuffer(g_CubeBuffer, vertices.data(), 0);
        VertexChannelsInfo layout;
        layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
        g_CubeDeclaration = device->GetVertexDeclaration(layout);

        shader = static_cast<Shader*>(Object::CreateFromType(&Shader::GetTypeStatic(), &Shader::GetTypeStatic(), 0,
            kMemBaseObject, kCreationModeDefault));
        SerializedShader& parsed = shader->GetOrCreateParsedForm();
        parsed.m_Name = "Bench/Unlit Cube";
        SerializedSubShader subShader;
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = "P";
        pass.m_State.zTest.val = 4.0f;
        pass.m_State.zWrite.val = 1.0f;
        pass.m_State.culling.val = 0.0f;
        pass.m_State.m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID("FORWARDBASE");
        pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
        const std::string code = KelvoTesting::ReadSourceTreeFile("Runtime/Camera/RenderLoops/Tests/fixtures/UnlitCube300.glsl");
        SerializedSubProgram variant;
        variant.m_GpuProgramType = 4;
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        pass.progVertex.m_SubPrograms.push_back(variant);
        pass.progFragment.m_SubPrograms.push_back(variant);
        subShader.m_Passes.push_back(pass);
        parsed.m_SubShaders.push_back(subShader);
        shader->OnAfterLoad(kAfterLoadFromFile);

        for (int m = 0; m < kMaterials; ++m)
        {
            SharedMaterialData* material = SharedMaterialData::Create(kMemMaterial);
            material->shader = shader;
            material->flags = SharedMaterialData::kFlagBuilt;
            material->properties->SetVector(ShaderPropertyID("_Color"), Vector4f(float(m) / kMaterials, 0, 0, 1));
            materials.push_back(material);
        }
        scene = GetOrCreateSharedRendererScene(cull);
        slots.resize(size_t(count));
        dynamic_array<RenderNode>& nodes = scene->GetQueue().GetNodes();
        for (int i = 0; i < count; ++i)
        {
            RenderNode node;
            const Vector3f position(float(i % 40) - 20.0f, float((i / 40) % 40) - 20.0f, float(i / 1600) * 2.0f);
            node.worldMatrix.SetTranslate(position);
            node.worldBounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
            slots[size_t(i)] = RenderNodeMaterial{materials[size_t(i % kMaterials)], 2000};
            node.materials = &slots[size_t(i)];
            node.materialCount = 1;
            node.drawCallback = &DrawCubeNodes;
            nodes.push_back(node);
        }
    }
    ~BenchScene()
    {
        if (device == nullptr)
            return;
        ReleaseSharedRendererScene(cull);
        for (SharedMaterialData* material : materials)
            material->Release();
        Object::DestroyAndFree(shader);
        device->DeleteBuffer(g_CubeBuffer);
        device->FinishRendering();
        layer.Release();
        SetGfxDevice(previous);
    }

    KelvoTesting::BenchGLESShell shell;
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previous = nullptr;
    EAGLOffscreenLayer layer;
    Shader* shader = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<RenderNodeMaterial> slots;
    CullingOutput cull;
    SharedRendererScene* scene = nullptr;
    RenderLoopTestSupport::AxisCamera camera{60.0f, kSize};
};
}

using namespace RenderLoopBenchDetail;

static void BM_DoRenderLoopCubes(benchmark::State& state)
{
    BenchScene scene(int(state.range(0)));
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    RenderLoop loop(scene.camera);
    CameraShadowCache cache;
    SetCameraMatricesForRender(scene.camera, true);
    for (auto _ : state)
    {
        DoRenderLoop(loop, 1, scene.cull, cache);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DoRenderLoopCubes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_NaiveLoopCubes(benchmark::State& state)
{
    BenchScene scene(int(state.range(0)));
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDevice& device = *scene.device;
    SetCameraMatricesForRender(scene.camera, true);
    device.SetViewMatrix(scene.camera.GetViewMatrix());
    ShaderPass& pass = *scene.shader->GetParsedShader()->subShaders[0]->GetPass(0);
    GlobalShaderState& context = GetGlobalShaderState();
    for (auto _ : state)
    {
        device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        for (const RenderNode& node : scene.scene->GetQueue().GetNodes())
        {
            const SharedMaterialData& material = *node.materials[0].data;
            pass.Apply(int32_t(material.stateKey), material.properties, context, scene.shader, nullptr, nullptr, nullptr);
            device.SetWorldMatrix(node.worldMatrix);
            DrawCube(device);
        }
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NaiveLoopCubes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
