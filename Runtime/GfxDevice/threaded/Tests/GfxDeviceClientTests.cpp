// The threaded device: one scripted frame run direct, through the inline client and through
// the client with its worker thread gives the same journal on the concrete device; the
// client's local answers, its synchronisation with the worker, the worker's error reports,
// display lists, the threaded dynamic vertex buffer and asynchronous readback.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

using KelvoTesting::ConsoleCapture;
using KelvoTesting::JournalGfxDevice;

namespace
{
enum class Mode
{
    kDirect,
    kInline,
    kThreaded
};

// A concrete journal device, optionally behind a client (inline or with a worker thread).
struct DeviceUnderTest
{
    explicit DeviceUnderTest(Mode mode, GraphicsDeviceType renderer = kGfxRendererOpenGLES3x,
        uint32_t streamSize = GfxDeviceClient::kDefaultStreamSize)
        : previousReal(GetRealGfxDevicePtr())
    {
        journal = new JournalGfxDevice(renderer);
        if (mode == Mode::kDirect)
        {
            owned.reset(journal);
            device = journal;
            return;
        }
        client = new GfxDeviceClient(kMemGfxDevice, 0, streamSize, nullptr, mode == Mode::kThreaded);
        client->AttachRealDevice(journal, true);
        client->StartWorkerThread();
        device = client;
    }
    ~DeviceUnderTest()
    {
        delete client;
        SetRealGfxDevice(previousReal);
    }
    // Waits until the worker ran everything recorded so far.
    void Sync()
    {
        if (client != nullptr && client->IsThreaded())
            client->FinishRendering();
    }
    // The journal without the answers the client asks for itself and the final wait.
    std::vector<std::string> Lines()
    {
        Sync();
        std::vector<std::string> lines;
        for (const std::string& line : journal->Journal())
            if (line != "FinishRendering" && line.rfind("IsValidState", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    GfxDevice* previousReal;
    JournalGfxDevice* journal = nullptr;
    std::unique_ptr<JournalGfxDevice> owned;
    GfxDeviceClient* client = nullptr;
    GfxDevice* device = nullptr;
};

GfxBuffer* MakeBuffer(GfxDevice& device, GfxBufferTarget target, uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = target == kGfxBufferTargetIndex ? 2 : 12;
    return device.CreateGfxBuffer(desc);
}

// About forty calls of one frame: states, matrices, draws, uploads, surfaces, buffers, programs.
void RunScriptedFrame(GfxDevice& device)
{
    GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 36);
    GfxBuffer* indices = MakeBuffer(device, kGfxBufferTargetIndex, 6);
    device.BeginFrame();
    device.SetViewport(RectInt{0, 0, 64, 32});
    device.SetScissorRect(RectInt{1, 2, 30, 20});
    device.DisableScissor();
    GfxBlendState blend{};
    blend.targets[0].writeMask = 15;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxDepthState depth{1, 4};
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster{2, 0, 0.0f, 1, {0, 0, 0}};
    device.SetRasterState(device.CreateRasterState(raster));
    GfxStencilState stencil{};
    device.SetStencilState(device.CreateStencilState(stencil), 3);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    device.SetWorldMatrix(matrix);
    device.SetViewMatrix(matrix);
    device.SetProjectionMatrix(matrix);
    device.SetSRGBWrite(true);
    device.SetWireframe(false);
    device.SetInvertedWinding(true);
    device.SetForceCullMode(1);
    device.SetGlobalInvertedWinding(false);
    device.SetInvertProjectionMatrix(true);
    device.Clear(7, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    device.UploadTexture2D(40, 2, texels, 16, 2, 2, 4, 1, 0, 0);
    device.UploadTextureSubData2D(40, texels, 4, 0, 1, 1, 1, 1, 4, 0);
    GfxTextureParam textures[2] = {{0, 0, 0, 40}, {1, 1, 0, 41}};
    device.SetTextures(1, 2, textures);
    GfxTextureSamplingParams sampling{2, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    device.SetTextureSamplingParams(40, sampling);
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    device.InitializeBuffer(vertices, triangle, 0);
    const uint16_t triangleIndices[3] = {0, 1, 2};
    device.UpdateBuffer(indices, triangleIndices, 0);
    if (void* write = device.BeginBufferWrite(vertices, 12, 12))
    {
        const float vertex[3] = {2, 2, 2};
        std::memcpy(write, vertex, 12);
        device.EndBufferWrite(vertices, 12);
    }
    const uint8_t rangeBytes[4] = {9, 9, 9, 9};
    GfxBufferRange range{0, 4, rangeBytes};
    device.UpdateBufferRanges(vertices, &range, 1, 0, 4, 0);
    const VertexStream stream{vertices, 12, 0};
    DrawBuffersRange draw{};
    draw.indexCount = 3;
    device.DrawBuffers(indices, 2, &stream, 1, &draw, 1, nullptr);
    RenderSurfaceHandle surface = device.AllocRenderSurfaceObject(true);
    surface->width = 8;
    surface->height = 8;
    surface->textureID = 42;
    device.CreateColorSurfacePlatform(surface, 4);
    RenderTargetSetup targets{};
    targets.colors[0] = surface;
    targets.colorCount = 1;
    targets.cubeFace = -1;
    device.SetRenderTargets(targets);
    draw.topology = kPrimitiveLines;
    device.DrawBuffers(indices, 2, &stream, 1, &draw, 1, nullptr);
    targets.colors[0] = device.GetBackBufferColorSurface();
    device.SetRenderTargets(targets);
    device.DestroyRenderSurfacePlatform(surface);
    device.DeallocRenderSurfaceObject(surface);
    GpuProgramCreationParams creation;
    GpuProgram* program = device.CreateGpuProgram(1, std::vector<uint8_t>{1, 2, 3}, creation);
    device.DestroyGpuProgram(program);
    device.DeleteTexture(40);
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.EndFrame();
    device.PresentFrame(GfxDevice::kAllDisplays);
}

TEST(GfxDeviceClientTests, AScriptedFrameGivesTheSameJournalDirectInlineAndThreaded)
{
    std::vector<std::string> journals[3];
    std::vector<std::vector<uint8_t>> drawn[3];
    const Mode modes[3] = {Mode::kDirect, Mode::kInline, Mode::kThreaded};
    for (int i = 0; i < 3; ++i)
    {
        DeviceUnderTest under(modes[i]);
        under.journal->ClearJournal();
        RunScriptedFrame(*under.device);
        journals[i] = under.Lines();
        drawn[i] = under.journal->DrawnVertices();
    }
    EXPECT_GE(journals[0].size(), 25u);
    EXPECT_EQ(journals[0], journals[1]);
    EXPECT_EQ(journals[0], journals[2]);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(drawn[0], drawn[2]);
    ASSERT_EQ(2u, drawn[0].size());
}

// ---- construction through the setup

GfxDevice* MakeJournalDevice(GraphicsDeviceType renderer)
{
    return new JournalGfxDevice(renderer);
}

TEST(GfxDeviceClientTests, TheSetupBuildsTheClientAndStartsTheWorkerOnlyInTheWorkerMode)
{
    struct Case
    {
        GfxDeviceThreadingMode mode;
        const char* console;
        bool client, thread;
    };
    const Case cases[] = {
        {kDeviceThreadingDirect, "", false, false},
        {kDeviceThreadingClientInline, "GfxDevice: creating device client; threaded=0\n", true, false},
        {kDeviceThreadingWorker, "GfxDevice: creating device client; threaded=1\n", true, true},
    };
    GfxDevice* previousReal = GetRealGfxDevicePtr();
    const GfxDeviceThreadingMode previousMode = GetGfxDeviceThreadingMode();
    SetRealGfxDeviceFactory(MakeJournalDevice);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        SetGfxDeviceThreadingMode(c.mode);
        ConsoleCapture console;
        GfxDevice* device = CreateClientGfxDevice(kGfxRendererMetal, 0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.console, console.Text());
        EXPECT_EQ(c.client, device->IsClientDevice());
        if (c.client)
        {
            GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
            ASSERT_EQ(c.thread, client->GetWorker()->HasThread());
            if (c.thread)
            {
                Thread& thread = *client->GetWorker()->GetThread();
                EXPECT_EQ("KelvoGfxDeviceWorker", std::string(thread.GetName().c_str()));
                EXPECT_EQ(kRealtimePriority, thread.GetPriority());
                EXPECT_EQ(0x40000u, thread.GetTempAllocatorSize());
                // Metal wraps every command in an autorelease pool. The worker opens the pool of
                // the next command before it blocks reading it, so only one new pool is certain by
                // the time FinishRendering returns.
                const uint64_t pools = GetAutoreleasePoolCount();
                device->Flush();
                device->FinishRendering();
                EXPECT_GE(GetAutoreleasePoolCount(), pools + 1);
            }
        }
        delete device;
        SetRealGfxDevice(nullptr);
    }
    SetRealGfxDeviceFactory(nullptr);
    SetGfxDeviceThreadingMode(previousMode);
    SetRealGfxDevice(previousReal);
}

// ---- answers the client gives itself

TEST(GfxDeviceClientTests, LocalAnswersNeedNoWorker)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();

    GfxBlendState blend{};
    blend.targets[0].writeMask = 15;
    const uint32_t before = stream.GetWritePosition();
    const DeviceBlendState* first = client.CreateBlendState(blend);
    const uint32_t once = stream.GetWritePosition();
    EXPECT_EQ(first, client.CreateBlendState(blend));
    EXPECT_EQ(once, stream.GetWritePosition());
    EXPECT_EQ(16u, once - before); // the id, 4 bytes of alignment, the pointer

    const uint32_t position = stream.GetWritePosition();
    client.SetInvertProjectionMatrix(false);
    EXPECT_EQ(position, stream.GetWritePosition());

    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetScissorRect(RectInt{1, 2, 3, 4});
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    GfxBuffer* buffer = MakeBuffer(client, kGfxBufferTargetVertex, 24);
    EXPECT_NE(nullptr, client.BeginBufferWrite(buffer, 0, 0));
    const uint32_t atWrite = stream.GetWritePosition();
    client.EndBufferWrite(buffer, 0);
    EXPECT_EQ(atWrite, stream.GetWritePosition());
    client.DeleteBuffer(buffer);
}

TEST(GfxDeviceClientTests, MismatchedColourAndDepthSizesAreReported)
{
    DeviceUnderTest under(Mode::kInline);
    RenderSurfaceHandle color = under.device->AllocRenderSurfaceObject(true);
    RenderSurfaceHandle depth = under.device->AllocRenderSurfaceObject(false);
    color->width = 16;
    color->height = 16;
    depth->width = 8;
    depth->height = 16;
    LogCapture log;
    RenderTargetSetup setup{};
    setup.colors[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    under.device->SetRenderTargets(setup);
    EXPECT_EQ(std::vector<std::string>{"Dimensions of color surface does not match dimensions of depth surface"},
        log.Messages());
    under.device->DeallocRenderSurfaceObject(color);
    under.device->DeallocRenderSurfaceObject(depth);
}

TEST(GfxDeviceClientTests, TargetSizesComeFromTheClientRecordOrItsRealOne)
{
    DeviceUnderTest under(Mode::kInline);
    GfxDevice& device = *under.device;
    EXPECT_EQ(0, device.GetActiveRenderTargetWidth());
    RenderSurfaceHandle color = device.AllocRenderSurfaceObject(true);
    static_cast<ClientRenderSurface*>(color)->real->width = 32;
    static_cast<ClientRenderSurface*>(color)->real->height = 16;
    RenderTargetSetup setup{};
    setup.colors[0] = color;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(32, device.GetActiveRenderTargetWidth());
    EXPECT_EQ(16, device.GetActiveRenderTargetHeight());
    color->width = 8;
    EXPECT_EQ(8, device.GetActiveRenderTargetWidth());
    EXPECT_EQ(color, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(nullptr, device.GetActiveRenderColorSurface(1));
    device.DeallocRenderSurfaceObject(color);
}

TEST(GfxDeviceClientTests, ShutdownWorkerDoesNothingInlineOrWithAnExternalWorker)
{
    {
        DeviceUnderTest under(Mode::kInline);
        under.client->ShutdownWorker();
        EXPECT_FALSE(under.client->IsThreaded());
        EXPECT_FALSE(under.client->GetWorker()->HasThread());
    }
    {
        GfxDeviceWorker worker(nullptr);
        GfxDeviceClient client(kMemGfxDevice, GfxDeviceClient::kFlagExternalWorker, 4096, &worker, true);
        JournalGfxDevice journal(kGfxRendererOpenGLES3x);
        client.AttachRealDevice(&journal, false);
        client.ShutdownWorker();
        EXPECT_TRUE(client.IsThreaded());
        EXPECT_TRUE(client.IsRecording());
        worker.SetRealDevice(nullptr, false);
    }
    {
        DeviceUnderTest under(Mode::kThreaded);
        under.client->ShutdownWorker();
        EXPECT_FALSE(under.client->IsThreaded());
        EXPECT_FALSE(under.client->GetWorker()->HasThread());
        under.client->Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        EXPECT_EQ("Clear 1", under.journal->Journal().back());
    }
}

// ---- the worker's errors

TEST(GfxDeviceClientTests, WorkerReportsIllegalBufferWritesAndUnknownCommands)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    GfxBuffer* buffer = MakeBuffer(client, kGfxBufferTargetVertex, 24);
    const uint8_t zeros[24] = {};
    client.InitializeBuffer(buffer, zeros, 0);
    under.Sync();
    LogCapture log;
    // A write of 16 bytes at 16 into 24 bytes, recorded by hand as the client would.
    struct
    {
        GfxBuffer* buffer;
        uint64_t offset, size;
    } record = {buffer, 16, 16};
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    client.WriteId(kGfxCmd_WriteBuffer);
    client.WriteRecord(&record, 24, 8);
    client.WriteDataBlock(data, 16, false);
    client.Flush();
    client.WriteId(kGfxCmd_UnhandledWithoutOperation);
    under.Sync();
    const std::vector<std::string> expected = {"Illegal offset/size in BeginBufferWrite()",
        "Gfx command not handled: 10050 (Last command: 10101)"};
    EXPECT_EQ(expected, log.Messages());
    const auto* bytes = static_cast<JournalGfxDevice::Buffer*>(buffer);
    EXPECT_EQ(std::vector<uint8_t>(24, 0), bytes->bytes);
    client.DeleteBuffer(buffer);
}

// ---- synchronisation

TEST(GfxDeviceClientTests, FencesWrapPastTheLargestValueOnBothSides)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    client.PresetFenceCounter(0xFFFFFFFFu);
    client.GetWorker()->PresetProcessedFences(0xFFFFFFFFu);
    const uint32_t fence = client.InsertCPUFence();
    EXPECT_EQ(1u, fence);
    client.WaitOnCPUFence(fence);
    EXPECT_EQ(1u, client.GetWorker()->GetProcessedFences());
    EXPECT_TRUE(client.HasCPUFencePassed(fence));

    LogCapture log;
    client.WaitOnCPUFence(fence + 1);
    EXPECT_EQ(std::vector<std::string>{"CPU fence is invalid or very old!"}, log.Messages());

    DeviceUnderTest inlineDevice(Mode::kInline);
    EXPECT_EQ(0u, inlineDevice.client->InsertCPUFence());
    EXPECT_TRUE(inlineDevice.client->HasCPUFencePassed(0));
}

TEST(GfxDeviceClientTests, OwnershipMovesOnlyOnTheFirstAcquireAndTheLastRelease)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    const uint32_t start = stream.GetWritePosition();
    client.AcquireThreadOwnership();
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsRecording());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsRecording());
    EXPECT_EQ(start + 4, stream.GetWritePosition()); // one release command
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsRecording());
    EXPECT_EQ(start + 8, stream.GetWritePosition()); // and one acquire command
    EXPECT_FALSE(IsRealGfxDeviceThread());
    const uint32_t* words = reinterpret_cast<const uint32_t*>(stream.GetBuffer() + start);
    EXPECT_EQ(uint32_t(kGfxCmd_ReleaseThreadOwnership), words[0]);
    EXPECT_EQ(uint32_t(kGfxCmd_AcquireThreadOwnership), words[1]);
}

TEST(GfxDeviceClientTests, ASecondPresentDoesNotAskForASecondSignal)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    const uint32_t first = stream.GetWritePosition();
    client.PresentFrame(GfxDevice::kAllDisplays);
    const uint32_t second = stream.GetWritePosition();
    client.PresentFrame(GfxDevice::kAllDisplays);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.GetBuffer());
    EXPECT_EQ(1, bytes[first + 4]);
    EXPECT_EQ(0, bytes[second + 4]);
    EXPECT_EQ(2, client.GetPresentCount());
    client.BeginFrame(); // waits for the one signal
    client.EndFrame();
    client.BeginFrame(); // nothing pending: no wait
    client.EndFrame();
    under.Sync();
    EXPECT_EQ(2, under.journal->Count("PresentFrame -1"));
    EXPECT_EQ(2, under.journal->Count("BeginFrame"));
}

TEST(GfxDeviceClientTests, ProgramsMadeFromTheMainThreadGoThroughTheRequestQueue)
{
    DeviceUnderTest under(Mode::kThreaded);
    GpuProgramCreationParams creation;
    GpuProgram* program = under.client->CreateGpuProgram(1, std::vector<uint8_t>{7, 7}, creation);
    EXPECT_NE(nullptr, program);
    under.Sync();
    EXPECT_EQ(1, under.journal->Count("CreateGpuProgram 1 2"));
    under.client->DestroyGpuProgram(program);
}

// ---- display lists

TEST(GfxDeviceClientTests, AListWithAnUploadIsNotKeptButTheUploadHappens)
{
    for (Mode mode : {Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        ASSERT_TRUE(under.device->BeginRecordingDisplayList());
        const uint8_t texels[4] = {1, 2, 3, 4};
        under.device->UploadTexture2D(50, 2, texels, 4, 1, 1, 4, 1, 0, 0);
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(under.device->EndRecordingDisplayList(list));
        EXPECT_EQ(nullptr, list);
        under.Sync();
        EXPECT_EQ(1, under.journal->Count("UploadTexture2D 50"));
    }
}

TEST(GfxDeviceClientTests, AListPlaysItsCommandsEachTimeItIsCalled)
{
    for (Mode mode : {Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        ASSERT_TRUE(under.device->BeginRecordingDisplayList());
        under.device->Clear(3, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        under.device->SetViewport(RectInt{0, 0, 4, 4});
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(under.device->EndRecordingDisplayList(list));
        ASSERT_NE(nullptr, list);
        list->Call(nullptr);
        list->Call(nullptr);
        // Released right after a recorded call: the worker destroys it after playing.
        list->Release();
        under.Sync();
        EXPECT_EQ(3, under.journal->Count("Clear 3"));
        EXPECT_EQ(3, under.journal->Count("SetViewport"));
    }
}

TEST(GfxDeviceClientTests, AListCalledInsideAnotherListIsHeldByIt)
{
    DeviceUnderTest under(Mode::kInline);
    GfxDevice& device = *under.device;
    ASSERT_TRUE(device.BeginRecordingDisplayList());
    device.Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    GfxDisplayList* inner = nullptr;
    ASSERT_TRUE(device.EndRecordingDisplayList(inner));
    ASSERT_TRUE(device.BeginRecordingDisplayList());
    inner->Call(nullptr);
    GfxDisplayList* outer = nullptr;
    ASSERT_TRUE(device.EndRecordingDisplayList(outer));
    EXPECT_EQ(2, inner->GetRefCount());
    outer->Call(nullptr);
    outer->Call(nullptr);
    EXPECT_EQ(2, inner->GetRefCount()); // playing takes and drops its own reference
    outer->Release();
    EXPECT_EQ(1, inner->GetRefCount());
    inner->Release();
    // The inner list ran when recorded, in the outer list's first run and in two calls.
    EXPECT_EQ(4, under.journal->Count("Clear 1"));
}

TEST(GfxDeviceClientTests, PatchesFillMissingSlotsWithZerosAndIdentities)
{
    DeviceUnderTest under(Mode::kInline);
    GfxDeviceClient& client = *under.client;
    RecordingContext context;
    // A projection matrix whose 64 bytes hold 4 patched vectors, then a world matrix that is
    // patched whole, then the end of the list.
    std::vector<uint8_t> bytes(4 + 64 + 4 + 64 + 4, 0xEE);
    const uint32_t words[3] = {kGfxCmd_SetProjectionMatrix, kGfxCmd_SetWorldMatrix, kGfxCmd_EndDisplayList};
    std::memcpy(bytes.data(), &words[0], 4);
    std::memcpy(bytes.data() + 68, &words[1], 4);
    std::memcpy(bytes.data() + 136, &words[2], 4);
    const int32_t vectorName = ShaderPropertyID("_PatchVectors");
    const int32_t matrixName = ShaderPropertyID("_PatchMissingMatrix");
    ValuePatch vectors{4, vectorName, -1, 0, 0, (4u << 16) | 4u, 0};
    ValuePatch matrix{72, matrixName, -1, 0, 0, (1u << 16) | 1u, 0};
    context.patches.patches[ValuePatchList::kVectors].push_back(vectors);
    context.patches.totals[ValuePatchList::kVectors] = 4;
    context.patches.patches[ValuePatchList::kMatrices].push_back(matrix);
    context.patches.totals[ValuePatchList::kMatrices] = 1;
    ThreadedDisplayList* list = new (KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ThreadedDisplayList), 16))
        ThreadedDisplayList(client, bytes.data(), bytes.size(), context, {});
    ShaderPropertySheet sheet(kMemTempAlloc);
    const Vector4f two[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    sheet.SetArray(vectorName, kShaderPropVector, two, 2);
    list->Call(&sheet);
    const float* values = reinterpret_cast<const float*>(list->GetBytes().data() + 4);
    const float expectedVectors[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expectedVectors, values, sizeof(expectedVectors)));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, std::memcmp(&identity, values + 17, 64));
    EXPECT_EQ(0, std::memcmp(&identity, &under.journal->GetWorldMatrix(), 64));
    list->Release();
}

// ---- threaded dynamic vertex buffer

TEST(GfxDeviceClientTests, DynamicChunksAreStagedAndSentWithTheCountsReleased)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    auto& vbo = static_cast<ThreadedDynamicVBO&>(client.GetDynamicVBO());
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 100, 2, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(2400u, vbo.GetStagedVertexBytes());
    ASSERT_NE(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    for (int i = 0; i < 2400; ++i)
        chunk.vertices[i] = uint8_t(i);
    const uint32_t start = stream.GetWritePosition();
    vbo.ReleaseChunk(60, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.GetBuffer()) + start;
    uint32_t id, length;
    std::memcpy(&id, bytes, 4);
    std::memcpy(&length, bytes + 8 + 88, 4); // id, alignment, record, then the streamed size
    EXPECT_EQ(uint32_t(kGfxCmd_DynVBOChunk), id);
    EXPECT_EQ(1440u, length);
    EXPECT_EQ(0u, vbo.GetStagedVertexBytes());
    vbo.DrawChunk(nullptr);
    under.Sync();

    // Indices asked for and none released: nothing is sent and the draw records nothing.
    ASSERT_TRUE(vbo.GetChunk(24, 10, 2, 30, kPrimitiveTriangles, chunk));
    const uint32_t before = stream.GetWritePosition();
    vbo.ReleaseChunk(10, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_EQ(before, stream.GetWritePosition());

    // More than was asked for is clamped to the chunk.
    ASSERT_TRUE(vbo.GetChunk(4, 2, 2, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(1000, 0);
    EXPECT_EQ(2u, vbo.GetChunkRecord().vertexCount);
    under.Sync();
}

// Regression: ranged and instanced chunk draws on the threaded buffer drew nothing, or one instance.
TEST(GfxDeviceClientTests, RangedAndInstancedChunkDrawsReachTheDeviceInEveryMode)
{
    std::vector<DrawBuffersRange> drawn[3];
    const Mode modes[3] = {Mode::kDirect, Mode::kInline, Mode::kThreaded};
    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE(m);
        DeviceUnderTest under(modes[m]);
        DynamicVBO& vbo = under.device->GetDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(24, 10, 2, 12, kPrimitiveLineStrip, chunk));
        for (int i = 0; i < 240; ++i)
            chunk.vertices[i] = uint8_t(i);
        for (uint16_t i = 0; i < 12; ++i)
            chunk.indices[i] = uint16_t(i % 10);
        vbo.ReleaseChunk(10, 12);
        DrawBuffersRange ranges[2] = {{kPrimitiveLineStrip, 0, 0, 0, 0, 5, 0, 0},
            {kPrimitiveLineStrip, 0, 0, 0, 5, 5, 0, 0}};
        vbo.DrawChunkRanges(nullptr, ranges, 2);
        vbo.DrawChunkRanges(nullptr, ranges, 0); // no range: nothing
        vbo.SetInstanceCount(3);
        vbo.DrawChunk(nullptr);
        vbo.SetInstanceCount(0);
        under.Sync();
        drawn[m] = under.journal->DrawnRanges();
        ASSERT_EQ(3u, drawn[m].size());
        EXPECT_EQ(5u, drawn[m][1].firstVertex);
        EXPECT_EQ(3u, drawn[m][2].instanceCount);
        EXPECT_EQ(12u, drawn[m][2].indexCount);
    }
    for (int m = 1; m < 3; ++m)
        EXPECT_EQ(0, std::memcmp(drawn[0].data(), drawn[m].data(), 3 * sizeof(DrawBuffersRange))) << m;
}

TEST(GfxDeviceClientTests, DynamicChunksWithoutRecordingGoToTheConcreteBuffer)
{
    DeviceUnderTest under(Mode::kInline);
    auto& vbo = under.client->GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 0, kPrimitiveTriangles, chunk));
    EXPECT_TRUE(under.journal->GetDynamicVBO().IsChunkTaken());
    vbo.ReleaseChunk(3, 0);
    EXPECT_FALSE(under.journal->GetDynamicVBO().IsChunkTaken());
}

// ---- compute

TEST(GfxDeviceClientTests, ConstantBufferSizesReachTheDeviceInEveryMode)
{
    const uint64_t ids[2] = {0x1234567890ull, 7};
    const int32_t pairs[4] = {16, 64, 32, 128};
    for (Mode mode : {Mode::kDirect, Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        under.journal->ClearJournal();
        under.device->SetConstantBufferSizes(ids, pairs, 2);
        under.device->SetConstantBufferSizes(ids, pairs, 0);
        const std::vector<std::string> expected = {"SetConstantBufferSizes 78187493520 64 7 128"};
        EXPECT_EQ(expected, under.Lines()) << int(mode);
    }
}

TEST(GfxDeviceClientTests, MoreComputeConstantBuffersThanTheArraysHoldAreRefused)
{
    for (Mode mode : {Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        GfxDeviceClient& client = *under.client;
        int32_t sizes[17];
        std::fill(sizes, sizes + 17, 64);
        ConstantBufferHandle handles[17] = {};
        LogCapture log;
        const uint32_t position = client.IsThreaded() ? client.GetCurrentStream()->GetWritePosition() : 0;
        client.CreateComputeConstantBuffers(17, sizes, handles);
        client.UpdateComputeConstantBuffers(17, handles, 0, 0, nullptr, sizes, sizes, sizes);
        client.DestroyComputeConstantBuffers(17, handles);
        EXPECT_EQ(3u, log.Messages().size());
        EXPECT_EQ("Too many compute constant buffers: 17 (at most 16)", log.Messages()[0]);
        EXPECT_EQ(nullptr, handles[0]);
        if (client.IsThreaded())
            EXPECT_EQ(position, client.GetCurrentStream()->GetWritePosition());

        client.CreateComputeConstantBuffers(16, sizes, handles);
        EXPECT_NE(nullptr, handles[15]);
        const uint8_t data[64] = {};
        client.UpdateComputeConstantBuffers(16, handles, 0xFFFF, 64, data, sizes, sizes, sizes);
        client.DestroyComputeConstantBuffers(16, handles);
        EXPECT_EQ(nullptr, handles[15]);
        const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ComputeProgramHandle program = client.CreateComputeProgram(code, 8, "Kernel");
        EXPECT_NE(nullptr, program);
        client.DispatchComputeProgram(&program, 1, 1, 1);
        client.DestroyComputeProgram(program);
        EXPECT_EQ(nullptr, program);
        under.Sync();
        EXPECT_EQ(3u, log.Messages().size());
    }
}

// ---- asynchronous readback

TEST(GfxDeviceClientTests, ReadbackProxiesFollowTheWorkersAnswers)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    GfxAsyncReadbackData* record = client.CreateAsyncReadbackData();
    EXPECT_EQ(kAsyncReadbackStatusUnsupported, record->status);
    uint8_t destination[16];
    AsyncReadbackRequest request;
    request.resourceID = 3;
    request.destination = destination;
    request.width = 16;
    request.height = request.depth = 1;
    LogCapture log;
    client.RequestAsyncReadback(record, &request);
    EXPECT_EQ(1, record->status);
    client.RequestAsyncReadback(record, &request); // before the worker ran the first
    EXPECT_EQ(1, record->status);
    under.Sync();
    client.UpdateAsyncReadbackData(record, false);
    EXPECT_EQ(kAsyncReadbackStatusUnsupported, record->status);
    EXPECT_EQ(2u, log.Messages().size());
    const uint32_t position = client.GetCurrentStream()->GetWritePosition();
    client.UpdateAsyncReadbackData(record, true);
    EXPECT_EQ(position, client.GetCurrentStream()->GetWritePosition());
    client.DeleteAsyncReadbackData(record);
    EXPECT_EQ(nullptr, record);
    under.Sync();
}

TEST(GfxDeviceClientTests, ReadbackRequestsAreValidatedInSixtyFourBits)
{
    uint8_t destination[4];
    AsyncReadbackRequest buffer;
    buffer.resourceID = 1;
    buffer.destination = destination;
    buffer.width = 4;
    buffer.height = buffer.depth = 1;
    struct Case
    {
        const char* what;
        std::function<void(AsyncReadbackRequest&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"whole buffer", [](AsyncReadbackRequest&) {}, true},
        {"no resource", [](AsyncReadbackRequest& r) { r.resourceID = 0; }, false},
        {"no destination", [](AsyncReadbackRequest& r) { r.destination = nullptr; }, false},
        {"buffer with a format", [](AsyncReadbackRequest& r) { r.format = 4; }, false},
        {"texture without a format", [](AsyncReadbackRequest& r) { r.kind = kAsyncReadbackTexture2D; }, false},
        {"negative origin", [](AsyncReadbackRequest& r) { r.x = -1; }, false},
        {"zero width", [](AsyncReadbackRequest& r) { r.width = 0; }, false},
        {"past the end", [](AsyncReadbackRequest& r) { r.x = 1; }, false},
        {"overflowing sum", [](AsyncReadbackRequest& r) { r.x = 0x7FFFFFFF; r.width = 0x7FFFFFFF; }, false},
        {"mip beyond", [](AsyncReadbackRequest& r) { r.mipLevel = 1; }, false},
    };
    for (const Case& c : cases)
    {
        AsyncReadbackRequest request = buffer;
        c.change(request);
        EXPECT_EQ(c.valid, ValidateReadbackRequest(request, 4, 1, 1, 1)) << c.what;
    }
    AsyncReadbackRequest texture = buffer;
    texture.kind = kAsyncReadbackTexture3D;
    texture.format = 4;
    texture.width = texture.height = 2;
    texture.depth = 2;
    texture.mipLevel = 1;
    EXPECT_TRUE(ValidateReadbackRequest(texture, 4, 4, 4, 3));
    texture.depth = 3;
    EXPECT_FALSE(ValidateReadbackRequest(texture, 4, 4, 4, 3));
    texture.kind = kAsyncReadbackTexture2DArray;
    EXPECT_TRUE(ValidateReadbackRequest(texture, 4, 4, 4, 3)); // layers are not reduced by the mip
}

// ---- the second group of operations

// What a frame of the second group gives back to its caller.
struct SecondGroupAnswers
{
    SparseTextureInfo sparse{0, 0};
    std::vector<uint8_t> readBack;
    int32_t sheetReferences = 0;
    int32_t queryReferences = 0;
};

void IgnorePluginEvent(int32_t, void*)
{
}

// Stereo, instancing, texture arrays and copies, sparse textures, names, surface hints,
// indirect and procedural draws, random writes, plug-in events, statistics, render passes.
SecondGroupAnswers RunSecondGroupFrame(GfxDevice& device)
{
    SecondGroupAnswers answers;
    GfxBuffer* data = MakeBuffer(device, kGfxBufferTargetVertex, 36);
    const uint8_t bytes[36] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    device.InitializeBuffer(data, bytes, 0);
    device.BeginFrame();
    Matrix4x4f eyeMatrix;
    eyeMatrix.SetIdentity();
    eyeMatrix.Get(0, 3) = 7.0f;
    device.SetStereoMatrix(1, 0, eyeMatrix);
    device.SetStereoViewport(0, RectInt{0, 0, 32, 16});
    device.SaveStereoMatrices();
    device.RestoreStereoMatrices();
    device.SetStereoTarget(1);
    device.EndStereoTarget();
    device.SetSinglePassStereo(2);
    device.SetSinglePassStereo(0);
    const uint8_t constants[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    device.UpdateConstantBuffer(77, constants, 8);
    const uint64_t ids[2] = {5, 6}, keys[2] = {50, 60};
    device.SetInstancingConstantBuffers(ids, keys, 2, 9);
    std::vector<uint8_t> layers(3 * 16);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i] = uint8_t(i * 3);
    device.UploadTexture2DArray(60, layers.data(), 16, 2, 2, 3, 4, 1, 0);
    device.UploadTextureCubeArray(61, layers.data(), 4, 1, 2, 4, 1, 0);
    device.CopyTexture(60, 62);
    device.CopyTextureRegion(60, 1, 0, 5, 1, 1, 0, 1, 1, 1, 62, 2, 0, 5, 0, 0, 0);
    answers.sparse = device.CreateSparseTexture(63, 256, 256, 4, 1);
    device.UploadSparseTextureTile(63, 1, 2, 0, bytes, 12, 4);
    device.UploadSparseTextureTile(63, 1, 3, 0, nullptr, 0, 4);
    device.SetTextureName(60, "Layers");
    device.SetBufferName(data, "Data");
    RenderSurfaceHandle surface = device.AllocRenderSurfaceObject(true);
    surface->width = surface->height = 4;
    surface->textureID = 64;
    device.CreateColorSurfacePlatform(surface, 4);
    device.SetRenderSurfaceName(surface, "Target");
    device.SetColorSurfaceLoadStore(surface, 1, 0, true, 0.5f);
    RenderPassSetup pass;
    RenderPassAttachmentDesc attachment;
    attachment.surface = surface;
    attachment.loadAction = kLoadActionClear;
    attachment.SetClearColor(ColorRGBAf(0, 1, 0, 1));
    pass.attachments.push_back(attachment);
    pass.subPasses.resize(1);
    pass.subPasses[0].colorAttachments.push_back(0);
    device.BeginRenderPass(pass);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    device.EndRenderPass();
    const VertexStream stream{data, 12, 0};
    device.DrawBuffersIndirect(nullptr, &stream, 1, nullptr, kPrimitiveTriangles, 8, 16);
    device.DrawIndexedNullGeometry(kPrimitiveLines, data, 6, 1, 2);
    device.SetRandomWriteTargetTexture(1, 60);
    device.ClearRandomWriteTargets();
    device.SetGlobalDepthBias(1.5f, 2.25f);
    device.IssuePluginEvent(12);
    const uint8_t itemData[6] = {1, 2, 3, 4, 5, 6};
    GfxDrawBatch batch;
    batch.itemCount = 3;
    batch.itemData = itemData;
    batch.itemDataSize = sizeof(itemData);
    device.DrawBatch(batch);
    const VertexStream skinStreams[2] = {{data, 12, 0}, {data, 20, 0}};
    SkinMeshInfo skin;
    skin.streamCount = 2;
    skin.vertexCount = 3;
    skin.bonesPerVertex = 4;
    skin.channelMask = 7;
    skin.destinationStride = 40;
    skin.lastThisFrame = 1;
    device.SkinOnGPU(skinStreams, skin);
    PluginExtensionParams extension;
    extension.kind = 3;
    extension.surface = surface;
    extension.userData[0] = 99;
    device.IssuePluginExtensionEvent(IgnorePluginEvent, &extension);
    PooledGpuQuery* query = KELVO_NEW(PooledGpuQuery, kMemTempAlloc)(kMemTempAlloc);
    query->category = 2;
    device.BeginPooledGpuQuery(query, 1);
    device.SetGpuQueryCategory(2);
    device.EndPooledGpuQuery(query, 0);
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemTempAlloc)(kMemTempAlloc);
    sheet->SetFloat(ShaderPropertyID("_SecondGroupValue"), 3.0f);
    device.SetShaderPropertiesShared(*sheet);
    answers.readBack.resize(8);
    device.GetComputeBufferData(data, answers.readBack.data(), 8, 4);
    device.ResetFrameStats();
    RenderTargetSetup targets{};
    targets.colors[0] = device.GetBackBufferColorSurface();
    targets.colorCount = 1;
    targets.cubeFace = -1;
    device.SetRenderTargets(targets);
    device.DestroyRenderSurfacePlatform(surface);
    device.DeallocRenderSurfaceObject(surface);
    device.DeleteBuffer(data);
    device.EndFrame();
    device.FinishRendering();
    answers.sheetReferences = sheet->GetRefCount();
    sheet->Release();
    answers.queryReferences = query->GetRefCount();
    query->Release();
    return answers;
}

TEST(GfxDeviceClientTests, ASecondGroupFrameGivesTheSameJournalDirectInlineAndThreaded)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const bool nativePasses = caps->hasNativeRenderPass;
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native render passes" : "emulated render passes");
        caps->hasNativeRenderPass = native;
        std::vector<std::string> journals[3];
        SecondGroupAnswers answers[3];
        const Mode modes[3] = {Mode::kDirect, Mode::kInline, Mode::kThreaded};
        for (int i = 0; i < 3; ++i)
        {
            DeviceUnderTest under(modes[i]);
            under.journal->sparseTileSize = SparseTextureInfo{4, 8};
            under.journal->ClearJournal();
            answers[i] = RunSecondGroupFrame(*under.device);
            journals[i] = under.Lines();
        }
        EXPECT_GE(journals[0].size(), 30u);
        EXPECT_EQ(journals[0], journals[1]);
        EXPECT_EQ(journals[0], journals[2]);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(4, answers[i].sparse.tileWidth);
            EXPECT_EQ(8, answers[i].sparse.tileHeight);
            EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}), answers[i].readBack);
            // The worker dropped the reference the command carried.
            EXPECT_EQ(1, answers[i].sheetReferences);
            EXPECT_EQ(1, answers[i].queryReferences);
        }
        for (const char* line : {"DrawBatch 3 6 21", "SkinOnGPU 2 32 3 4 7 40 1", "IssuePluginExtensionEvent 3 0 64 99",
                 "BeginPooledGpuQuery 2 1", "EndPooledGpuQuery 2 0"})
            EXPECT_EQ(1, std::count(journals[2].begin(), journals[2].end(), line)) << line;
        EXPECT_EQ(1, std::count(journals[2].begin(), journals[2].end(), "UploadSparseTextureTile 63 1 3 0 0 4 0"));
    }
    caps->hasNativeRenderPass = nativePasses;
}

namespace CallbackOrder
{
std::mutex g_Lock; // the worker thread calls too
std::vector<std::string> g_Calls;
GfxDevice* g_Client = nullptr;

void Record(GfxDevice& device, bool onRenderThread)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Calls.push_back(std::string(&device == g_Client ? "client " : "device ") + (onRenderThread ? "1" : "0"));
}
}

TEST(GfxDeviceClientTests, RenderThreadCallbacksRunOnTheCallerFirstThenOnTheDevice)
{
    struct Case
    {
        Mode mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {Mode::kInline, {"client 1", "device 0", "device 1"}},
        {Mode::kThreaded, {"client 0", "client 0", "device 1", "device 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode == Mode::kThreaded ? "threaded" : "inline");
        DeviceUnderTest under(c.mode);
        CallbackOrder::g_Client = under.client;
        CallbackOrder::g_Calls.clear();
        under.client->ExecuteOnRenderThread(CallbackOrder::Record);
        under.client->RegisterFrameCallback(CallbackOrder::Record);
        under.journal->RegisterFrameCallback(CallbackOrder::Record);
        under.client->RunFrameCallbacks();
        under.Sync();
        std::vector<std::string> calls = CallbackOrder::g_Calls;
        if (c.mode == Mode::kThreaded)
            std::stable_sort(calls.begin(), calls.end());
        EXPECT_EQ(c.expected, calls);
    }
}

TEST(GfxDeviceClientTests, InstancingBlocksGoToTheWorkerWhichWaitsForTheFenceAndFreesThem)
{
    for (Mode mode : {Mode::kDirect, Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        under.journal->ClearJournal();
        const uint64_t ids[2] = {11, 12}, sizes[2] = {4, 8};
        void* blocks[2] = {};
        under.device->AllocateInstancingConstantBufferMemory(blocks, ids, sizes, 2);
        std::memset(blocks[0], 1, 4);
        std::memset(blocks[1], 2, 8);
        JobFence fence;
        under.device->UpdateInstancingConstantBuffers(&fence, blocks, ids, sizes, 2);
        EXPECT_EQ(nullptr, blocks[0]);
        EXPECT_TRUE(fence.IsEmpty());
        EXPECT_EQ((std::vector<std::string>{"UpdateConstantBuffer 4", "UpdateConstantBuffer 8"}), under.Lines());
        using Update = std::pair<uint64_t, std::vector<uint8_t>>;
        const std::vector<Update>& updates = under.journal->ConstantBufferUpdates();
        ASSERT_LE(2u, updates.size());
        EXPECT_EQ((std::vector<Update>{{11, std::vector<uint8_t>(4, 1)}, {12, std::vector<uint8_t>(8, 2)}}),
            std::vector<Update>(updates.end() - 2, updates.end()));
    }
}

TEST(GfxDeviceClientTests, AListWithATextureCopyIsNotKept)
{
    for (Mode mode : {Mode::kInline, Mode::kThreaded})
    {
        DeviceUnderTest under(mode);
        ASSERT_TRUE(under.device->BeginRecordingDisplayList());
        under.device->CopyTexture(70, 71);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(under.device->EndRecordingDisplayList(list));
        EXPECT_EQ(nullptr, list);
        under.Sync();
        EXPECT_EQ(1, under.journal->Count("CopyTexture 70 71"));
    }
}

TEST(GfxDeviceClientTests, ABackBufferSwitchRelinksTheClientsBackBufferSurfaces)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    under.client->SetActiveContext(reinterpret_cast<void*>(uintptr_t(0x40)));
    under.client->SetActiveDisplay(1);
    under.Sync();
    EXPECT_EQ(1u, under.journal->GetActiveDisplay());
    EXPECT_EQ(1u, client.GetActiveDisplay());
    EXPECT_EQ(under.journal->GetBackBufferColorSurface(),
        static_cast<ClientRenderSurface*>(client.GetBackBufferColorSurface())->real);
    EXPECT_EQ(under.journal->GetBackBufferDepthSurface(),
        static_cast<ClientRenderSurface*>(client.GetBackBufferDepthSurface())->real);
}

// Regression: an upload without data copied from a null pointer into the stream.
TEST(GfxDeviceClientTests, AnUploadWithoutDataSendsZerosInItsPlace)
{
    DeviceUnderTest under(Mode::kThreaded);
    under.device->UploadTexture2DArray(80, nullptr, 8, 2, 1, 3, 4, 1, 0);
    under.device->UploadTexture3D(81, nullptr, 64, 4, 4, 4, 4, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"UploadTexture2DArray 80 8 2 1 3 4 1 0 0", "UploadTexture3D 81"}),
        under.Lines());
}
}

// ---- records that cross as copies, pooled queries, scratch buffers, device recovery

namespace ExtensionEvents
{
std::mutex g_Lock; // the worker thread calls too
std::vector<PluginExtensionParams> g_Seen;

void Record(int32_t eventId, void* data)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (eventId == 6 && data != nullptr)
        g_Seen.push_back(*static_cast<const PluginExtensionParams*>(data));
}
}

TEST(GfxDeviceClientTests, ExtensionEventsCarryACopyOfTheirBlockAndTheRealSurface)
{
    for (Mode mode : {Mode::kInline, Mode::kThreaded})
    {
        SCOPED_TRACE(mode == Mode::kInline ? "inline" : "threaded");
        ExtensionEvents::g_Seen.clear();
        DeviceUnderTest under(mode);
        GfxDevice& device = *under.device;
        RenderSurfaceHandle surface = device.AllocRenderSurfaceObject(true);
        surface->width = surface->height = 4;
        device.CreateColorSurfacePlatform(surface, 4);
        {
            PluginExtensionParams params;
            params.kind = 5;
            params.surface = surface;
            device.IssuePluginExtensionEvent(ExtensionEvents::Record, &params);
            params.kind = 6; // the caller's block may change or die once the call returned
        }
        under.Sync();
        ASSERT_EQ(1u, ExtensionEvents::g_Seen.size());
        EXPECT_EQ(5u, ExtensionEvents::g_Seen[0].kind);
        EXPECT_EQ(AsClientSurface(surface)->real, ExtensionEvents::g_Seen[0].surface);
        EXPECT_NE(nullptr, ExtensionEvents::g_Seen[0].surface);
        device.DestroyRenderSurfacePlatform(surface);
        device.DeallocRenderSurfaceObject(surface);
    }
}

TEST(GfxDeviceClientTests, SkinningWithoutStreamsSendsOnlyTheHeader)
{
    DeviceUnderTest under(Mode::kThreaded);
    SkinMeshInfo skin;
    skin.streamCount = -2;
    skin.vertexCount = 8;
    under.device->SkinOnGPU(nullptr, skin);
    skin.streamCount = 3;
    under.device->SkinOnGPU(nullptr, skin);
    under.Sync();
    EXPECT_EQ(2, under.journal->Count("SkinOnGPU 0 0 8 0 0 0 0"));
}

// A list would drop the reference it carries each time it is played, though it was taken once.
TEST(GfxDeviceClientTests, AListWithAPooledQueryIsNotKeptAndDropsItsReferenceOnce)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    PooledGpuQuery* query = KELVO_NEW(PooledGpuQuery, kMemTempAlloc)(kMemTempAlloc);
    ASSERT_TRUE(client.BeginRecordingDisplayList());
    client.BeginPooledGpuQuery(query, 1);
    EXPECT_EQ(2, query->GetRefCount()); // until the worker has run the scope
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(client.EndRecordingDisplayList(list));
    EXPECT_EQ(nullptr, list);
    under.Sync();
    EXPECT_EQ(1, query->GetRefCount());
    EXPECT_EQ(1, under.journal->Count("BeginPooledGpuQuery 0 1"));
    query->Release();
}

TEST(GfxDeviceClientTests, WithZeroStrideStreamsTheClientHandsOutTheDevicesScratchBuffers)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const bool zeroStride = caps->supportsZeroStrideStreams;
    const GfxDevice* previousReal = GetRealGfxDevicePtr();
    JournalGfxDevice* journal = new JournalGfxDevice(kGfxRendererOpenGLES3x);
    uint64_t stride = 0;
    caps->supportsZeroStrideStreams = false;
    GfxBuffer* owned[2] = {journal->AcquireScratchBuffer(0, 1, stride), journal->AcquireScratchBuffer(1, 1, stride)};
    caps->supportsZeroStrideStreams = true;
    GfxDeviceClient* client = new GfxDeviceClient(kMemGfxDevice, 0, GfxDeviceClient::kDefaultStreamSize, nullptr, true);
    client->AttachRealDevice(journal, true);
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind);
        stride = 99;
        EXPECT_EQ(owned[kind], client->AcquireScratchBuffer(kind, 5, stride));
        EXPECT_EQ(0u, stride);
    }
    delete client; // the device keeps and deletes its buffers
    SetRealGfxDevice(const_cast<GfxDevice*>(previousReal));
    caps->supportsZeroStrideStreams = zeroStride;
}

TEST(GfxDeviceClientTests, RecoveringTheDeviceFinishesGraphicsJobsFirst)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    client.PresetFenceCounter(100);
    client.GetWorker()->PresetProcessedFences(100);
    under.journal->invalidStateAnswers = 1;
    client.BeginFrame();
    EXPECT_TRUE(client.HandleInvalidState());
    // The jobs were synced and a fence stored for the next job user before the device was reset.
    EXPECT_EQ(101u, GetGeometryJobsPendingFence());
    client.EndFrame();
    const std::vector<std::string> lines = under.Lines();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame", "HandleInvalidState 1", "BeginFrame", "EndFrame"}),
        lines);
}

TEST(GfxDeviceClientTests, PacingAtTheWaitForPresentPointSyncsGraphicsJobs)
{
    DeviceUnderTest under(Mode::kThreaded);
    GfxDeviceClient& client = *under.client;
    client.PresetFenceCounter(200);
    client.GetWorker()->PresetProcessedFences(200);
    client.SetGfxJobsSyncPoint(kGfxJobsSyncEndOfFrame);
    client.BeginFrame();
    client.EndFrame();
    EXPECT_NE(201u, GetGeometryJobsPendingFence());
    client.SetGfxJobsSyncPoint(kGfxJobsSyncWaitForPresent);
    client.BeginFrame();
    client.EndFrame();
    EXPECT_EQ(201u, GetGeometryJobsPendingFence());
    under.Sync();
}
