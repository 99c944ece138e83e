// Running command buffers on the journal device: what the run saves and restores, how recorded
// identifiers resolve, what each kind does, and that bad indices and kinds are refused with one
// message while the rest of the buffer stays safe.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

using namespace CommandBufferTesting;

namespace CommandBufferExecutionTestsDetail
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
}
using CommandBufferExecutionTestsDetail::Identity;

class CommandBufferExecution : public CommandBufferTest
{
};

TEST_F(CommandBufferExecution, AnEmptyBufferMakesNoDeviceCall)
{
    BufferHolder buffer;
    device.device.ClearJournal();
    Run(*buffer);
    EXPECT_TRUE(device.device.Journal().empty());
    EXPECT_EQ(0, state.executingCommandBuffer);
}

TEST_F(CommandBufferExecution, AnUnknownFirstKindRunsNothing)
{
    BufferHolder buffer;
    buffer->AppendCommand(60, 0, 4);
    buffer->SetViewport(Rectf(1, 2, 3, 4));
    LogCapture log;
    device.device.ClearJournal();
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(1, log.CountContaining("Unknown RenderingCommandBuffer command: 60 (previous command: 50) in Unnamed command buffer"));
    EXPECT_EQ(0, device.device.Count("SetViewport"));
}

TEST_F(CommandBufferExecution, AnUnknownKindInTheMiddleStopsTheRunAndTheStateComesBack)
{
    BufferHolder buffer;
    Matrix4x4f view = Identity();
    view.m_Data[12] = 5.0f;
    const Matrix4x4f savedView = device.device.GetViewMatrix();
    buffer->SetGlobalDepthBias(1.0f, 2.0f);
    buffer->EnableScissorRect(Rectf(1, 1, 2, 2));
    buffer->SetViewProjectionMatrices(&view, nullptr);
    buffer->SetGlobalFloat(ShaderPropertyID("_Before"), 1.0f);
    buffer->AppendCommand(99, 0, 4);
    buffer->SetGlobalFloat(ShaderPropertyID("_After"), 1.0f);
    LogCapture log;
    Run(*buffer);
    EXPECT_EQ(1, log.CountContaining("Unknown RenderingCommandBuffer command: 99 (previous command: 25)"));
    EXPECT_TRUE(state.properties->HasProperty(ShaderPropertyID("_Before")));
    EXPECT_FALSE(state.properties->HasProperty(ShaderPropertyID("_After")));
    float bias = -1.0f, slope = -1.0f;
    device.device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
    EXPECT_FALSE(device.device.IsScissorEnabled());
    EXPECT_EQ(0, std::memcmp(&savedView, &device.device.GetViewMatrix(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0, state.executingCommandBuffer);
}

TEST_F(CommandBufferExecution, TheCameraTargetWithoutACameraIsTheBackBuffer)
{
    RenderTexture* texture = MakeTexture();
    RenderTexture::SetActive(texture);
    BufferHolder buffer;
    buffer->SetRenderTarget(RenderTargetIdentifier::Builtin(2), 0, 0, 0, 0);
    LogCapture log;
    Run(*buffer, RenderingCommandBuffer::kGraphicsQueue, true);
    EXPECT_EQ(device.device.GetBackBufferColorSurface(), device.device.GetActiveRenderColorSurface(0));
    EXPECT_TRUE(log.Messages().empty());
    // Without keep-state the run binds the saved targets again.
    RenderTexture::SetActive(texture);
    Run(*buffer);
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
}

TEST_F(CommandBufferExecution, TemporariesBindUntilReleasedAndAMissingOneIsReported)
{
    const int32_t name = ShaderPropertyID("_CommandBufferTemp");
    BufferHolder buffer;
    buffer->GetTemporaryRT(name, 16, 16, 0, 1, 0, 1, 1, false, 0, false);
    buffer->SetRenderTarget(RenderTargetIdentifier::Temporary(name), 0, 0, 0, 0);
    LogCapture log;
    Run(*buffer, RenderingCommandBuffer::kGraphicsQueue, true);
    RenderTexture* bound = RenderTexture::GetActive(0);
    ASSERT_NE(nullptr, bound);
    EXPECT_EQ(16, bound->GetWidth());
    EXPECT_TRUE(log.Messages().empty());
    // Never released by the buffer: back in the pool once the run ended.
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    RenderTexture::SetActive(nullptr);

    BufferHolder released;
    released->GetTemporaryRT(name, 16, 16, 0, 1, 0, 1, 1, false, 0, false);
    released->ReleaseTemporaryRT(name);
    released->SetRenderTarget(RenderTargetIdentifier::Temporary(name), 0, 0, 0, 0);
    Run(*released);
    EXPECT_EQ(1, log.CountContaining(
        "CommandBuffer: temporary render texture _CommandBufferTemp not found while executing Unnamed command buffer (SetRenderTarget)"));
}

TEST_F(CommandBufferExecution, DrawsOffTheGraphicsQueueAreReportedOnce)
{
    Material* material = MakeMaterial(1);
    Mesh* mesh = MakeMesh();
    BufferHolder buffer;
    buffer->SetGlobalFloat(ShaderPropertyID("_X"), 1.0f);
    buffer->DrawMesh(mesh->GetInstanceID(), Identity(), material->GetInstanceID(), 0, -1, nullptr);
    LogCapture log;
    Run(*buffer);
    EXPECT_EQ(0, log.CountContaining("async compute"));
    Run(*buffer, 1);
    Run(*buffer, 1);
    EXPECT_EQ(1, log.CountContaining("Command buffer Unnamed command buffer contains at least one command (command type: 25) "
                                     "that is not suitable to be executed in async compute: (previous command: 50)"));
    EXPECT_EQ(1, log.CountContaining("(command type: 1) that is not suitable to be executed in async compute: (previous command: 25)"));
}

TEST_F(CommandBufferExecution, DrawMeshDrawsEverySelectedPassAndRefusesABadPassOnce)
{
    Material* material = MakeMaterial(2);
    Mesh* mesh = MakeMesh();
    const struct
    {
        int32_t pass;
        int draws;
    } cases[] = {{-1, 2}, {0, 1}, {1, 1}, {5, 0}, {-2, 0}};
    LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        BufferHolder buffer;
        buffer->DrawMesh(mesh->GetInstanceID(), Identity(), material->GetInstanceID(), 0, c.pass, nullptr);
        device.device.ClearJournal();
        Run(*buffer);
        Run(*buffer);
        EXPECT_EQ(2 * c.draws, DrawCount());
    }
    EXPECT_EQ(1, log.CountContaining("RenderingCommandBuffer: invalid pass index 5 in DrawMesh"));
    EXPECT_EQ(1, log.CountContaining("RenderingCommandBuffer: invalid pass index -2 in DrawMesh"));
}

TEST_F(CommandBufferExecution, ADestroyedMaterialSkipsItsDrawSilently)
{
    Material* material = MakeMaterial(1);
    Mesh* mesh = MakeMesh();
    BufferHolder buffer;
    buffer->DrawMesh(mesh->GetInstanceID(), Identity(), material->GetInstanceID(), 0, -1, nullptr);
    Destroy(material);
    LogCapture log;
    device.device.ClearJournal();
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(0, DrawCount());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CommandBufferExecution, AnInstancedDrawNeedsInstancingOnTheMaterial)
{
    Material* material = MakeMaterial(1);
    Mesh* mesh = MakeMesh();
    BufferHolder buffer;
    buffer->DrawMeshInstanced(mesh->GetInstanceID(), 0, material->GetInstanceID(), -1, nullptr);
    LogCapture log;
    device.device.ClearJournal();
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(0, DrawCount());
    EXPECT_EQ(1, log.CountContaining(
        "CommandBuffer: material 'Mat' cannot be used with DrawMeshInstanced because it doesn't enable instancing."));
    material->SetEnableInstancingVariants(true);
    Run(*buffer);
    EXPECT_EQ(1, DrawCount());
    EXPECT_FALSE(state.keywords.IsEnabled(25));
}

TEST_F(CommandBufferExecution, GlobalVectorsOfBuiltinIdsGoToTheDeviceTable)
{
    const int32_t builtin = int32_t(0x40000000u | 7u);
    BufferHolder buffer;
    buffer->SetGlobalVector(builtin, Vector4f(1, 2, 3, 4));
    buffer->SetGlobalVector(ShaderPropertyID("_Plain"), Vector4f(5, 6, 7, 8));
    Run(*buffer);
    const Vector4f stored = device.device.GetBuiltinParamValues().vectors[7];
    EXPECT_EQ(Vector4f(1, 2, 3, 4), stored);
    EXPECT_EQ(1, device.device.GetBuiltinParamValues().dirty);
    EXPECT_LT(state.properties->FindVector(builtin), 0);
    EXPECT_EQ(Vector4f(5, 6, 7, 8), state.properties->GetVector(state.properties->FindVector(ShaderPropertyID("_Plain"))));
}

// Pins: built-in ids, keyword indices and side-list indices from the stream indexed the device
// tables and lists unchecked.
TEST_F(CommandBufferExecution, OutOfRangeIndicesAreRefusedWithOneMessage)
{
    const struct
    {
        const char* name;
        void (*record)(RenderingCommandBuffer&);
        const char* message;
    } cases[] = {
        {"built-in vector", [](RenderingCommandBuffer& b) { b.SetGlobalVector(int32_t(0x40000000u | 500u), Vector4f(1, 1, 1, 1)); },
            "names built-in vector 500"},
        {"built-in matrix", [](RenderingCommandBuffer& b) { Matrix4x4f m; m.SetIdentity(); b.SetGlobalMatrix(int32_t(0x80000000u | 99u), m); },
            "names built-in matrix 99"},
        {"keyword", [](RenderingCommandBuffer& b) { b.SetShaderKeyword(300, true); }, "names keyword 300"},
        {"material index",
            [](RenderingCommandBuffer& b) {
                DrawMeshPayload& p = *static_cast<DrawMeshPayload*>(b.AppendCommand(kRenderCommandDrawMesh, sizeof(DrawMeshPayload), 4));
                p.material = 4;
                p.record = 0;
                p.propertyBlock = -1;
            },
            "names draw record 0"},
        {"target index",
            [](RenderingCommandBuffer& b) {
                SetRenderTargetPayload& p = *static_cast<SetRenderTargetPayload*>(
                    b.AppendCommand(kRenderCommandSetRenderTarget, sizeof(SetRenderTargetPayload), 4));
                p.target = RecordedTarget{7, 0, 5};
            },
            "names target texture 7"},
        {"colour count",
            [](RenderingCommandBuffer& b) {
                SetRenderTargetMultiPayload& p = *static_cast<SetRenderTargetMultiPayload*>(
                    b.AppendCommand(kRenderCommandSetRenderTargetMulti, sizeof(SetRenderTargetMultiPayload), 4));
                p.colorCount = 9;
            },
            "names colour target count 9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferHolder buffer;
        c.record(*buffer);
        LogCapture log;
        Run(*buffer);
        Run(*buffer);
        EXPECT_EQ(1, log.CountContaining(c.message));
        EXPECT_EQ(1u, log.Messages().size());
    }
    EXPECT_TRUE(state.keywords.IsEmpty());
}

TEST_F(CommandBufferExecution, ShaderKeywordIndicesPickWordAndBit)
{
    BufferHolder buffer;
    buffer->SetShaderKeyword(70, true);
    Run(*buffer);
    EXPECT_EQ(uint64_t(1) << 6, state.keywords.words[1]);
    EXPECT_EQ(0u, state.keywords.words[0]);
    BufferHolder off;
    off->SetShaderKeyword(70, false);
    Run(*off);
    EXPECT_TRUE(state.keywords.IsEmpty());
}

TEST_F(CommandBufferExecution, ARandomWriteTargetWithoutRandomWriteIsRefusedOnce)
{
    RenderTexture* plain = MakeTexture();
    plain->SetName("Plain");
    BufferHolder buffer;
    buffer->SetRandomWriteTarget(1, RenderTargetIdentifier::Instance(plain->GetInstanceID()));
    LogCapture log;
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(1, log.CountContaining(
        "CommandBuffer: RenderTexture 'Plain' cannot be used with SetRandomWriteTarget because it does not have random write enabled"));
    EXPECT_FALSE(plain->IsCreated());
}

TEST_F(CommandBufferExecution, ShadowSamplingModeIsUndoneAtTheEnd)
{
    RenderTexture* shadow = MakeTexture();
    shadow->SetColorFormat(kRTFormatShadowmap);
    shadow->SetFilterMode(1);
    BufferHolder buffer;
    buffer->SetShadowSamplingMode(RenderTargetIdentifier::Instance(shadow->GetInstanceID()), 1);
    Run(*buffer);
    EXPECT_EQ(0, shadow->GetShadowSamplingMode());
    EXPECT_EQ(1, shadow->GetSettings().m_FilterMode);
}

TEST_F(CommandBufferExecution, AMissingComputeShaderIsSkippedWithOneWarning)
{
    BufferHolder buffer;
    buffer->DispatchCompute(123456, 0, 1, 1, 1);
    buffer->SetComputeFloats(123456, 5, nullptr, 0);
    LogCapture log;
    Run(*buffer);
    Run(*buffer);
    EXPECT_EQ(1, log.CountContaining("CommandBuffer: compute shader of command 9 in Unnamed command buffer no longer exists"));
    EXPECT_EQ(1, log.CountContaining("CommandBuffer: compute shader of command 6 in Unnamed command buffer no longer exists"));
}

TEST_F(CommandBufferExecution, ViewportsAndClearsReachTheDevice)
{
    RenderTexture* target = MakeTexture(32, 32);
    RenderTexture::SetActive(target);
    BufferHolder buffer;
    buffer->SetViewport(Rectf(0, 0, 32, 32));
    buffer->ClearRenderTarget(true, true, ColorRGBAf(1, 0, 0, 1), 1.0f);
    device.device.ClearJournal();
    Run(*buffer);
    EXPECT_EQ(1, device.device.Count("Clear 7"));
    EXPECT_EQ((RectInt{0, 0, 32, 32}), device.device.GetViewport());
}

TEST_F(CommandBufferExecution, AComputeTextureMipOutOfRangeIsReportedEveryRun)
{
    ComputeShader* compute = objects.Make<ComputeShader>();
    RenderTexture* texture = MakeTexture(2, 2);
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    ASSERT_EQ(2, texture->GetMipmapCount());
    BufferHolder buffer;
    buffer->SetComputeTextureParam(compute->GetInstanceID(), 0, ShaderPropertyID("_Result"),
        RenderTargetIdentifier::Instance(texture->GetInstanceID()), 3);
    buffer->SetComputeTextureParam(compute->GetInstanceID(), 0, ShaderPropertyID("_Result"),
        RenderTargetIdentifier::Instance(texture->GetInstanceID()), 1);
    LogCapture log;
    Run(*buffer);
    Run(*buffer);
    const std::string message = "Attempting to bind MIP 3 of Texture ID " + std::to_string(texture->GetTextureID()) +
        " as an UAV, but the texture only has 2 MIP levels!";
    EXPECT_EQ(2, log.CountContaining(message));
    EXPECT_EQ(0, log.CountContaining("Attempting to bind MIP 1"));
}
