// The OpenGL ES device behind the threaded device's client on Mesa: one frame drawn directly,
// through the inline client and through the client with its worker thread gives the same
// pixels. Programs and buffers are made on the creating thread before the worker takes the
// context; everything else goes through the device under test.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/SourceTree.h"

namespace
{
std::vector<uint8_t> ReadProgramSource(const char* name)
{
    const std::string source =
        KelvoTesting::ReadSourceTreeFile(std::string("Runtime/GfxDevice/opengles/Tests/fixtures/") + name);
    return std::vector<uint8_t>(source.begin(), source.end());
}

struct ThreadedProgram
{
    explicit ThreadedProgram(const char* fixture)
    {
        creation.name = "Test/Threaded";
        program = GetGpuProgramBackend().CreateGlslProgram(ReadProgramSource(fixture), creation);
    }
    GpuProgramCreationParams creation;
    GpuProgram* program = nullptr;
};

enum class Path
{
    kDirect,
    kInline,
    kThreaded
};

VertexChannelsInfo Layout(bool withUV)
{
    VertexChannelsInfo info;
    info.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    if (withUV)
        info.channels[VertexChannelsInfo::kChannelTexCoord0] = ChannelInfo{0, 12, 0, 2};
    return info;
}

GfxBuffer* Filled(GfxDevice& device, GfxBufferTarget target, const void* data, uint64_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, data, 0);
    return buffer;
}

// The frame: clear, a textured quad uploaded through the device under test, an orange triangle.
std::vector<uint8_t> DrawFrame(Path path)
{
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    EXPECT_NE(nullptr, fixture.device);
    if (fixture.device == nullptr)
        return {};
    GfxDeviceGLES& real = *fixture.device;
    ThreadedProgram colorProgram("UnlitColor300.glsl");
    ThreadedProgram textureProgram("UnlitTexture300.glsl");
    const float triangle[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const uint16_t quadIndices[] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* triangleBuffer = Filled(real, kGfxBufferTargetVertex, triangle, sizeof(triangle), 12);
    GfxBuffer* quadBuffer = Filled(real, kGfxBufferTargetVertex, quad, sizeof(quad), 20);
    GfxBuffer* indexBuffer = Filled(real, kGfxBufferTargetIndex, quadIndices, sizeof(quadIndices), 2);
    VertexDeclaration* positions = real.GetVertexDeclaration(Layout(false));
    VertexDeclaration* withUV = real.GetVertexDeclaration(Layout(true));

    std::unique_ptr<GfxDeviceClient> client;
    GfxDevice* device = &real;
    if (path != Path::kDirect)
    {
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, 0, 1 << 16, nullptr, path == Path::kThreaded);
        client->AttachRealDevice(&real, false);
        client->StartWorkerThread();
        device = client.get();
    }
    auto bind = [&](ThreadedProgram& program) {
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {program.creation.parameters, program.program};
        if (client != nullptr)
            client->SetShadersMainThread(stages, nullptr, nullptr);
        else
            real.SetShadersThreadable(stages, nullptr, nullptr);
    };

    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device->SetDepthState(device->CreateDepthState(GfxDepthState{0, 8}));
    device->SetRasterState(device->CreateRasterState(GfxRasterState{}));

    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255};
    const TextureID texture = device->AllocateTextureID();
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, 8, 1, 0, 0);
    bind(textureProgram);
    ShaderPropertySheet textureSheet;
    textureSheet.SetTextureByID(ShaderPropertyID("_MainTex"), texture, 2);
    device->SetShaderPropertiesCopied(textureSheet);
    const VertexStream quadStream{quadBuffer, 20, 0};
    DrawBuffersRange quadRange{};
    quadRange.topology = kPrimitiveQuads;
    quadRange.indexCount = 6;
    quadRange.vertexCount = 4;
    device->DrawBuffers(indexBuffer, 2, &quadStream, 1, &quadRange, 1, withUV);

    bind(colorProgram);
    ShaderPropertySheet colorSheet;
    colorSheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 0.5f, 0, 1));
    device->SetShaderPropertiesCopied(colorSheet);
    Matrix4x4f world;
    world.SetIdentity();
    device->SetWorldMatrix(world);
    const VertexStream triangleStream{triangleBuffer, 12, 0};
    DrawBuffersRange triangleRange{};
    triangleRange.topology = kPrimitiveTriangles;
    triangleRange.vertexCount = 3;
    device->DrawBuffers(nullptr, &triangleStream, 1, &triangleRange, 1, positions);

    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    device->DeleteTexture(texture);
    device->DeleteBuffer(triangleBuffer);
    device->DeleteBuffer(quadBuffer);
    device->DeleteBuffer(indexBuffer);
    device->DestroyGpuProgram(colorProgram.program);
    device->DestroyGpuProgram(textureProgram.program);
    if (client != nullptr)
    {
        // The concrete device stays with this thread and becomes the process's real device
        // until the fixture destroys it.
        GfxDevice* previousReal = GetRealGfxDevicePtr();
        client->ShutdownWorker();
        if (path == Path::kThreaded)
            EXPECT_EQ(&real, GetRealGfxDevicePtr());
        client.reset();
        SetRealGfxDevice(previousReal == &real ? nullptr : previousReal);
    }
    real.FreeTextureID(texture);
    return pixels;
}
}

TEST(ThreadedGLES, DirectInlineAndThreadedGiveTheSamePixels)
{
    KELVO_REQUIRE_GL();
    const std::vector<uint8_t> direct = DrawFrame(Path::kDirect);
    ASSERT_EQ(64u * 64u * 4u, direct.size());
    // The triangle's colour in the middle, the texture's red quadrant in a corner.
    const uint8_t* middle = &direct[(32 * 64 + 32) * 4];
    EXPECT_EQ(255, middle[0]);
    EXPECT_EQ(128, middle[1]);
    EXPECT_EQ(0, middle[2]);
    EXPECT_EQ(255, direct[(2 * 64 + 2) * 4 + 0]);
    EXPECT_EQ(0, direct[(2 * 64 + 2) * 4 + 2]);
    EXPECT_EQ(direct, DrawFrame(Path::kInline));
    EXPECT_EQ(direct, DrawFrame(Path::kThreaded));
}
