// Command buffers on Mesa: what a buffer draws at a camera event against the same drawing done
// directly, blits that read the active target, and the immediate run with the process-wide state.
#include <gtest/gtest.h>

#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/BlitTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/LogCapture.h"

using namespace BlitTesting;

namespace CommandBufferGLESTestsDetail
{
constexpr int32_t kSize = 16;

struct Scene
{
    explicit Scene(MesaBlit& mesa) : shaders(mesa.objects)
    {
        Shader* shader = MakeShader(mesa.objects, "Test/Yellow", {GlslPass(SolidProgram("1.0, 1.0, 0.0, 1.0"))}, false);
        material = Material::CreateFromShader(shader, 0);
        mesh = mesa.objects.Make<Mesh>();
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0);
    }
    ~Scene() { Object::DestroyAndFree(material); }

    BlitShaders shaders;
    Material* material;
    Mesh* mesh;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

RenderTextureDesc TempDesc()
{
    RenderTextureDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    desc.depthFormat = kDepthFormatNone;
    return desc;
}

// The buffer's drawing made directly: a cleared temporary, the mesh drawn into it with every
// pass, the temporary blitted onto the back buffer.
void DrawDirectly(MesaBlit& mesa, Scene& scene, ShaderPassContext& state)
{
    GfxDevice& device = *mesa.fixture.device;
    RenderTexture* temporary = GetRenderBufferManager().GetTextures().GetTempBuffer(TempDesc());
    RenderTexture::SetActive(temporary);
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    SharedMaterialData* data = scene.material->AcquireSharedData();
    MeshRenderData meshData{};
    MeshRenderData::Init(meshData, *scene.mesh, nullptr, nullptr, nullptr);
    device.SetWorldMatrixAndType(Identity(), 0);
    const int32_t channels = ApplyShaderPass(*data, state, *scene.material->GetShader(), 0);
    MeshDrawBuffers buffers;
    if (channels != -1 && PrepareSubMeshDraw(buffers, device, meshData, uint32_t(channels), 0))
        device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount, &buffers.range,
            1, buffers.declaration);
    MeshRenderData::Release(meshData);
    data->Release();
    Blit(state, temporary, nullptr, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    GetRenderBufferManager().GetTextures().ReleaseTempBuffer(temporary);
}

void RecordEffect(RenderingCommandBuffer& buffer, Scene& scene)
{
    const int32_t temp = ShaderPropertyID("_EffectTemp");
    buffer.GetTemporaryRTWithDescriptor(temp, TempDesc(), 1);
    buffer.SetRenderTarget(RenderTargetIdentifier::Temporary(temp), 0, 0, 0, 0);
    buffer.ClearRenderTarget(false, true, ColorRGBAf(0, 0, 1, 1), 1.0f);
    buffer.DrawMesh(scene.mesh->GetInstanceID(), Identity(), scene.material->GetInstanceID(), 0, -1, nullptr);
    buffer.Blit(RenderTargetIdentifier::Temporary(temp), RenderTargetIdentifier::Builtin(2), 0, -1, Vector2f(1, 1),
        Vector2f(0, 0));
}
}

using namespace CommandBufferGLESTestsDetail;

TEST(CommandBufferGLES, BuffersAtCameraEventsDrawWhatTheDirectDrawingDraws)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    Scene scene(mesa);
    GfxDevice& device = *mesa.fixture.device;
    ShaderPassContext state;
    device.SetViewport(RectInt{0, 0, kSize, kSize});
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    DrawDirectly(mesa, scene, state);
    const KelvoTesting::Frame direct = mesa.fixture.host.ReadColor();

    RenderTexture::SetActive(nullptr);
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    RecordEffect(*buffer, scene);
    AddCameraCommandBuffer(lists, 10, buffer);
    AddCameraCommandBuffer(lists, 20, buffer);
    RenderingCommandBuffer::ReleaseScriptReference(buffer);
    Matrix4x4f view = Identity();
    view.m_Data[13] = 2.0f;
    device.SetViewMatrix(view);
    RenderNodeQueue queue(kMemTempAlloc);
    LogCapture log;
    for (int32_t event : {10, 20})
    {
        SCOPED_TRACE(event);
        lists.ExecuteEvent(event, -1, state, &queue);
        EXPECT_EQ(device.GetBackBufferColorSurface(), device.GetActiveRenderColorSurface(0));
        EXPECT_EQ(2.0f, device.GetViewMatrix().m_Data[13]);
        const KelvoTesting::Frame frame = mesa.fixture.host.ReadColor();
        ASSERT_EQ(direct.rgba.size(), frame.rgba.size());
        EXPECT_TRUE(direct.rgba == frame.rgba);
    }
    EXPECT_TRUE(log.Messages().empty());
    // Yellow where the triangle covers the temporary, blue elsewhere.
    const uint8_t* corner = &direct.rgba[size_t((1 * direct.width + 1) * 4)];
    EXPECT_EQ(255, corner[0]);
    EXPECT_EQ(255, corner[1]);
    const uint8_t* far = &direct.rgba[size_t(((direct.height - 2) * direct.width + direct.width - 2) * 4)];
    EXPECT_EQ(0, far[0]);
    EXPECT_EQ(255, far[2]);
    queue.Cleanup(false);
}

TEST(CommandBufferGLES, ABlitFromTheActiveTargetReadsIt)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    RenderTexture* active = mesa.Target();
    RenderTexture* destination = mesa.Target();
    ASSERT_TRUE(active->Create());
    RenderTexture::SetActive(active);
    mesa.fixture.device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->Blit(RenderTargetIdentifier::Builtin(1), RenderTargetIdentifier::Instance(destination->GetInstanceID()), 0, -1,
        Vector2f(1, 1), Vector2f(0, 0));
    ExecuteCommandBufferNow(*buffer);
    RenderingCommandBuffer::ReleaseScriptReference(buffer);
    EXPECT_EQ(0xFF0000FFu, Texel(mesa.fixture, destination->GetTextureID(), 2, 2));
    EXPECT_EQ(active, RenderTexture::GetActive(0));
}

TEST(CommandBufferGLES, AnImmediateRunUsesTheProcessWideState)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    CreateGlobalShaderProperties();
    const int32_t name = ShaderPropertyID("_ImmediateRunValue");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetGlobalFloat(name, 3.0f);
    buffer->SetShaderKeyword(71, true);
    ExecuteCommandBufferNow(*buffer);
    RenderingCommandBuffer::ReleaseScriptReference(buffer);
    ShaderPassContext& global = GetGlobalShaderState();
    ASSERT_NE(nullptr, global.properties);
    EXPECT_EQ(3.0f, global.properties->GetFloat(global.properties->FindFloat(name)));
    EXPECT_TRUE(global.keywords.IsEnabled(71));
    global.keywords.Disable(71);
}
