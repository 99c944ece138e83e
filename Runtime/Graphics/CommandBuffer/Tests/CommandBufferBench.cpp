// A command buffer of 1,000 DrawMesh commands (one material, one mesh) executed on the OpenGL ES
// device, against the same draws made directly: apply the pass, set the world matrix, prepare
// the sub-mesh, draw. Both draw into one render texture and finish the device every iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/BenchGLESShell.h"
#include "Runtime/Testing/InstalledGfxDevice.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace CommandBufferBenchDetail
{
constexpr int kDraws = 1000;

const char* const kProgram =
    "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy * 0.01, 0.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 1.0, 0.0, 1.0); }\n#endif\n";

SerializedSubProgram Variant()
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = 4;
    const std::string text(kProgram);
    sub.m_Code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    return sub;
}

SerializedShader Form()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "P";
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zClip.val = 1.0f;
    pass.m_State.stencilReadMask.val = pass.m_State.stencilWriteMask.val = 255.0f;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp.val = 8.0f;
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    pass.progVertex.m_SubPrograms.push_back(Variant());
    pass.progFragment.m_SubPrograms.push_back(Variant());
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    SerializedShader form;
    form.m_Name = "Bench/Yellow";
    form.m_SubShaders.push_back(subShader);
    return form;
}

template<class T>
T* Make()
{
    Object* object = Object::CreateFromType(&T::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    T* typed = static_cast<T*>(object);
    typed->ResetToDefaults();
    return typed;
}

struct DrawScene
{
    DrawScene()
    {
        // kelvo-bench starts no engine: the start-up records and the object system come up once.
        static const bool started = [] {
            ExecuteInitializations();
            Object::InitializeObjectSystem();
            InitializeRuntimeTypes();
            return true;
        }();
        (void)started;
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device == nullptr)
            return;
        installed = std::make_unique<KelvoTesting::InstalledGfxDevice>(device.get());
        shader = Make<Shader>();
        shader->GetOrCreateParsedForm() = Form();
        shader->EnsureRuntimeForm();
        material = Material::CreateFromShader(shader, 0);
        mesh = Make<Mesh>();
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, Mesh::kIndices16Bit, 0);
        mesh->UploadBuffers();
        target = Make<RenderTexture>();
        target->SetWidth(64);
        target->SetHeight(64);
        RenderTexture::SetActive(target);
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        for (int i = 0; i < kDraws; ++i)
            buffer->DrawMesh(mesh->GetInstanceID(), Matrix(i), material->GetInstanceID(), 0, -1, nullptr);
    }
    ~DrawScene()
    {
        if (device == nullptr)
            return;
        buffer->Release();
        RenderTexture::SetActive(nullptr);
        for (Object* object : {static_cast<Object*>(target), static_cast<Object*>(material), static_cast<Object*>(mesh),
                 static_cast<Object*>(shader)})
            Object::DestroyAndFree(object);
        device->FinishRendering();
        installed.reset();
    }
    static Matrix4x4f Matrix(int i)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.m_Data[12] = float(i % 50);
        return m;
    }

    KelvoTesting::BenchGLESShell shell;
    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<KelvoTesting::InstalledGfxDevice> installed; // shaders are checked against the real device
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    RenderTexture* target = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
    ShaderPassContext state;
};

void BM_CommandBufferDrawMesh(benchmark::State& state)
{
    DrawScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    RenderNodeQueue queue(kMemTempAlloc);
    for (auto _ : state)
    {
        RenderingCommandBuffer::Execute(*scene.buffer, scene.state, queue, false, nullptr,
            RenderingCommandBuffer::kGraphicsQueue, nullptr);
        queue.Cleanup(true);
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_CommandBufferDrawMesh)->Unit(benchmark::kMillisecond);

void BM_DirectDrawMesh(benchmark::State& state)
{
    DrawScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    GfxDevice& device = *scene.device;
    for (auto _ : state)
    {
        SharedMaterialData* data = scene.material->AcquireSharedData();
        MeshRenderData meshData{};
        MeshRenderData::Init(meshData, *scene.mesh, nullptr, nullptr, nullptr);
        for (int i = 0; i < kDraws; ++i)
        {
            const int32_t channels = ApplyShaderPass(*data, scene.state, *scene.shader, 0);
            device.SetWorldMatrixAndType(DrawScene::Matrix(i), 0);
            MeshDrawBuffers buffers;
            if (channels != -1 && PrepareSubMeshDraw(buffers, device, meshData, uint32_t(channels), 0))
                device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount,
                    &buffers.range, 1, buffers.declaration);
        }
        MeshRenderData::Release(meshData);
        data->Release();
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_DirectDrawMesh)->Unit(benchmark::kMillisecond);
}
