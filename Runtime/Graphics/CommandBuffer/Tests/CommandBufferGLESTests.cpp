// Command buffers on Mesa: what a buffer draws at a camera event against the same drawing done
// directly, blits that read the active target, and the immediate run with the process-wide state.
#include <gtest/gtest.h>

#include <vector>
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
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, Mesh::kIndices16Bit, 0);
        mesh->UploadBuffers();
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
// pass, the temporary blitted onto the camera's target.
void DrawDirectly(MesaBlit& mesa, Scene& scene, ShaderPassContext& state, RenderTexture* cameraTarget)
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
    Blit(state, temporary, cameraTarget, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    GetRenderBufferManager().GetTextures().ReleaseTempBuffer(temporary);
}

// The camera's target stands in a render texture: the test host has no back-buffer surfaces.
void RecordEffect(RenderingCommandBuffer& buffer, Scene& scene, RenderTexture* cameraTarget)
{
    const int32_t temp = ShaderPropertyID("_EffectTemp");
    buffer.GetTemporaryRTWithDescriptor(temp, TempDesc(), 1);
    buffer.SetRenderTarget(RenderTargetIdentifier::Temporary(temp), 0, 0, 0, 0);
    buffer.ClearRenderTarget(false, true, ColorRGBAf(0, 0, 1, 1), 1.0f);
    buffer.DrawMesh(scene.mesh->GetInstanceID(), Identity(), scene.material->GetInstanceID(), 0, -1, nullptr);
    buffer.Blit(RenderTargetIdentifier::Temporary(temp), RenderTargetIdentifier::Instance(cameraTarget->GetInstanceID()),
        0, -1, Vector2f(1, 1), Vector2f(0, 0));
}

std::vector<uint32_t> Pixels(MesaBlit& mesa, RenderTexture* texture)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            pixels.push_back(Texel(mesa.fixture, texture->GetTextureID(), x, y));
    return pixels;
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
    CreateGlobalShaderProperties();
    ShaderPassContext& state = GetGlobalShaderState();
    RenderTexture* direct = mesa.Target(kSize, kSize);
    RenderTexture* camera = mesa.Target(kSize, kSize);
    for (RenderTexture* target : {direct, camera})
    {
        ASSERT_TRUE(target->Create());
        RenderTexture::SetActive(target);
        device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    DrawDirectly(mesa, scene, state, direct);
    const std::vector<uint32_t> expected = Pixels(mesa, direct);
    // Yellow where the triangle covers the temporary, blue elsewhere.
    EXPECT_EQ(0xFF00FFFFu, expected[size_t(1 * kSize + 1)]);
    EXPECT_EQ(0xFFFF0000u, expected[size_t((kSize - 2) * kSize + kSize - 2)]);

    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    RecordEffect(*buffer, scene, camera);
    AddCameraCommandBuffer(lists, 10, buffer);
    AddCameraCommandBuffer(lists, 20, buffer);
    RenderingCommandBuffer::ReleaseScriptReference(buffer);
    Matrix4x4f view = Identity();
    view.m_Data[13] = 2.0f;
    RenderNodeQueue queue(kMemTempAlloc);
    LogCapture log;
    for (int32_t event : {10, 20})
    {
        SCOPED_TRACE(event);
        RenderTexture::SetActive(camera);
        device.SetViewMatrix(view);
        lists.ExecuteEvent(event, -1, state, &queue);
        EXPECT_EQ(camera, RenderTexture::GetActive(0));
        EXPECT_EQ(2.0f, device.GetViewMatrix().m_Data[13]);
        EXPECT_EQ(expected, Pixels(mesa, camera));
    }
    EXPECT_TRUE(log.Messages().empty());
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
