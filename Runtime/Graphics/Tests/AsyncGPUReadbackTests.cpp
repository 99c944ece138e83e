// Asynchronous GPU readbacks: the argument checks with their texts, the destination memory,
// the OpenGL ES device's refusal, completed copies on the Metal stand-in, and the queue's
// frame rules with managed delegates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/InstalledGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace AsyncGPUReadbackTestsDetail
{
using namespace TextureTests;
using KelvoTesting::InstalledGfxDevice;
using KelvoTesting::JournalGfxDevice;

constexpr const char* kProbeImage = "KelvoEngine.ReadbackProbe.Tests.dll";

// The request value a delegate receives.
struct ProbeRequest
{
    KELVO_STRUCT(ProbeRequest)
    intptr_t node = 0;
    uint32_t version = 0;
};

// A completion delegate: records what it was invoked with; throws when asked to.
class ReadbackProbe : public System::Object
{
    KELVO_CLASS(ReadbackProbe, System::Object)
public:
    bool throws = false;
    void Invoke(ProbeRequest request)
    {
        s_Calls.push_back({this, request.node, request.version});
        if (throws)
            managed::Raise<System::InvalidOperationException>(managed::Str("delegate failed"));
    }
    struct Call
    {
        ReadbackProbe* probe;
        intptr_t node;
        uint32_t version;
    };
    static inline std::vector<Call> s_Calls;
};

// The managed-handle backend and a queue of its own for the test.
struct QueueScope
{
    QueueScope()
    {
        Scripting::InstallScriptingGCHandleBackend();
        ReadbackProbe::s_Calls.clear();
    }
    AsyncGPUReadbackManager queue;
};

std::unique_ptr<ComputeBuffer> MakeBuffer(uint64_t count, uint64_t stride)
{
    auto buffer = std::make_unique<ComputeBuffer>(count, stride, 0);
    std::vector<uint8_t> bytes(count * stride);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(100 + i);
    buffer->SetData(bytes.data(), bytes.size(), 0);
    return buffer;
}
}
using namespace AsyncGPUReadbackTestsDetail;

KELVO_REFLECT_AS_IN(AsyncGPUReadbackTestsDetail::ProbeRequest, "KelvoEngine.Rendering", "AsyncGPUReadbackRequest",
    AsyncGPUReadbackTestsDetail::kProbeImage)
{
    KELVO_FIELD(node);
    KELVO_FIELD(version);
}
KELVO_REFLECT_AS_IN(AsyncGPUReadbackTestsDetail::ReadbackProbe, "ReadbackTests", "ReadbackProbe",
    AsyncGPUReadbackTestsDetail::kProbeImage)
{
    KELVO_FIELD(throws);
    KELVO_METHOD(Invoke);
}

TEST(AsyncGPUReadbackData, SmallDestinationsUseTheInlineBuffer)
{
    const struct
    {
        uint32_t capacity;
        bool inlined;
    } cases[] = {{1, true}, {64, true}, {65, false}, {4096, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        AsyncGPUReadbackData data;
        data.Init(c.capacity, true);
        EXPECT_EQ(c.inlined, data.UsesInlineBuffer());
        EXPECT_EQ(c.capacity, data.GetCapacity());
        EXPECT_NE(nullptr, data.GetData());
        EXPECT_EQ(1u, AsyncGPUReadbackData::GetLinkedCount());
        data.Reset();
        EXPECT_EQ(0u, AsyncGPUReadbackData::GetLinkedCount());
    }
}

TEST(AsyncGPUReadbackData, ArgumentChecksSizeOrRefuse)
{
    JournalGfxDevice device;
    CapsScope caps;
    caps.caps().shaderCaps |= kShaderCapsCompute;
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 256, 128, true);
    Texture2D* compressed = objects.Make<Texture2D>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, 0));
    compressed->UploadTexture();
    ComputeBuffer buffer(10, 4, 0);
    const struct
    {
        const char* what;
        std::function<uint32_t()> check;
        uint32_t size;
        const char* message;
    } cases[] = {
        {"mip 2 to its edge", [&] { return CheckTextureReadbackArguments(texture, 2, 60, 4, 30, 2, 0, 1, 4); }, 32,
            nullptr},
        {"mip 2 one texel past", [&] { return CheckTextureReadbackArguments(texture, 2, 61, 4, 0, 1, 0, 1, 4); }, 0,
            "AsyncGPUReadback - Out of bounds arguments - src offset:(61,0,0) dst dim:(4,1,1) src dim:(64,32,1)"},
        {"mip 2 one row past", [&] { return CheckTextureReadbackArguments(texture, 2, 0, 1, 31, 2, 0, 1, 4); }, 0,
            "AsyncGPUReadback - Out of bounds arguments - src offset:(0,31,0) dst dim:(1,2,1) src dim:(64,32,1)"},
        {"no texture", [&] { return CheckTextureReadbackArguments(nullptr, 0, 0, 1, 0, 1, 0, 1, 4); }, 0,
            "AsyncGPUReadback - Texture is NULL"},
        {"compressed", [&] { return CheckTextureReadbackArguments(compressed, 0, 0, 1, 0, 1, 0, 1, 4); }, 0,
            "AsyncGPUReadback - Compressed texture format is not supported"},
        {"mip past the chain", [&] { return CheckTextureReadbackArguments(texture, 9, 0, 1, 0, 1, 0, 1, 4); }, 0,
            "AsyncGPUReadback - Invalid mipIndex: 9"},
        {"empty box", [&] { return CheckTextureReadbackArguments(texture, 0, 0, 0, 0, 1, 0, 1, 4); }, 0,
            "AsyncGPUReadback - width, height and depth cannot be 0"},
        {"buffer range past the end", [&] { return CheckBufferReadbackArguments(&buffer, 40, 4); }, 0,
            "AsyncGPUReadback - Out of bounds arguments - src offset:4 dst size:40 src size:40"},
        {"buffer range to the end", [&] { return CheckBufferReadbackArguments(&buffer, 36, 4); }, 36, nullptr},
        // The sum used to be taken in 32 bits: this offset wrapped it back under the size.
        {"buffer offset wrapping 32 bits", [&] { return CheckBufferReadbackArguments(&buffer, 8, 0xFFFFFFFCu); }, 0,
            "AsyncGPUReadback - Out of bounds arguments - src offset:4294967292 dst size:8 src size:40"},
        {"no buffer", [&] { return CheckBufferReadbackArguments(nullptr, 4, 0); }, 0,
            "AsyncGPUReadback - ComputeBuffer is NULL"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(c.size, c.check());
        if (c.message != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        else
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    }
}

TEST(AsyncGPUReadbackData, TheOpenGLESDeviceRefusesWithItsMessage)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(16, 16);
    ASSERT_NE(nullptr, fixture.device);
    InstalledGfxDevice installed(fixture.device.get());
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 8, 8, false);
    texture->UploadTexture();
    AsyncGPUReadbackData data;
    data.Init(256, true);
    std::memset(const_cast<uint8_t*>(data.GetData()), 0x5A, 256);
    LogCapture log;
    EXPECT_EQ(0x7FFFFFFF, data.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32));
    EXPECT_EQ(1, log.CountContaining("This GfxDevice does not support asynchronous readback"));
    EXPECT_EQ(0x7FFFFFFF, data.Update(true));
    EXPECT_EQ(0x5A, data.GetData()[17]); // untouched
}

TEST(AsyncGPUReadbackData, TheMetalStandInDeliversTheBytesAndResetWaits)
{
    MetalTests::MetalDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    InstalledGfxDevice installed(scope.device.get());
    ObjectHolder objects;
    Texture2D* texture = MakeNumbered(objects, 8, 4, false);
    texture->UploadTexture();
    AsyncGPUReadbackData data;
    data.Init(8 * 4 * 4, true);
    MTLHostGPU::Hold();
    EXPECT_EQ(1, data.RequestTexture(texture, 0, 0, 8, 0, 4, 0, 1, kTexFormatRGBA32));
    EXPECT_EQ(1, data.Update(false));
    MTLHostGPU::Release();
    EXPECT_EQ(0, data.Update(true));
    EXPECT_EQ(8u * 4u, data.GetLayerSize() / 4u);
    EXPECT_EQ(0, std::memcmp(texture->GetTextureData()->GetMipData(0, 0), data.GetData(), 8 * 4 * 4));

    // Resetting a copy still in flight waits for it (the device record goes only afterwards).
    MTLHostGPU::Hold();
    EXPECT_EQ(1, data.RequestTexture(texture, 0, 0, 8, 0, 4, 0, 1, kTexFormatRGBA32));
    MTLHostGPU::Release();
    data.Reset();
    EXPECT_EQ(0x7FFFFFFF, data.GetStatus());
    EXPECT_EQ(nullptr, data.GetData());
}

TEST(AsyncGPUReadbackManager, NodesLiveOneFrameAfterCompletionAndOldHandlesGoStale)
{
    MetalTests::MetalDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    InstalledGfxDevice installed(scope.device.get());
    QueueScope queues;
    AsyncGPUReadbackManager& queue = queues.queue;
    std::unique_ptr<ComputeBuffer> buffer = MakeBuffer(8, 4);

    MTLHostGPU::Hold();
    const AsyncGPUReadbackRequest request = queue.RequestBuffer(buffer.get(), 16, 8);
    ASSERT_NE(nullptr, request.node);
    managed::Ref<ReadbackProbe> probe = managed::New<ReadbackProbe>();
    queue.SetCallback(request.node, probe);
    queue.Update(); // frame N-1: still in flight
    EXPECT_TRUE(ReadbackProbe::s_Calls.empty());
    EXPECT_EQ(1u, queue.GetPendingCount());
    MTLHostGPU::Release();
    MTLHostGPU::WaitIdle();

    // Frame N: finished, delegate invoked with the current handle; the data is readable.
    queue.Update();
    ASSERT_EQ(1u, ReadbackProbe::s_Calls.size());
    EXPECT_EQ(reinterpret_cast<intptr_t>(request.node), ReadbackProbe::s_Calls[0].node);
    EXPECT_EQ(request.version, ReadbackProbe::s_Calls[0].version);
    EXPECT_EQ(1u, queue.GetCompletedCount());
    EXPECT_EQ(0, queue.GetStatus(request));
    ASSERT_NE(nullptr, queue.GetData(request));
    EXPECT_EQ(108, queue.GetData(request)->GetData()[0]);

    // Frame N+1: recycled, the handle reads as stale; the node serves the next request.
    queue.Update();
    EXPECT_EQ(1u, queue.GetFreeCount());
    EXPECT_TRUE(queue.IsStale(request));
    EXPECT_EQ(0x7FFFFFFF, queue.GetStatus(request));
    const AsyncGPUReadbackRequest next = queue.RequestBuffer(buffer.get(), 4, 0);
    EXPECT_EQ(request.node, next.node);
    EXPECT_EQ(request.version + 1, next.version);
    EXPECT_EQ(1u, ReadbackProbe::s_Calls.size());

    // Retiring everything while a copy is in flight (the managed domain going away) waits for
    // the copy and invokes no delegate.
    MTLHostGPU::Hold();
    const AsyncGPUReadbackRequest inFlight = queue.RequestBuffer(buffer.get(), 4, 0);
    queue.SetCallback(inFlight.node, probe);
    MTLHostGPU::Release();
    queue.CompleteAll();
    EXPECT_TRUE(queue.IsStale(inFlight));
    EXPECT_EQ(0u, queue.GetPendingCount());
    queue.Update();
    EXPECT_EQ(1u, ReadbackProbe::s_Calls.size());
}

TEST(AsyncGPUReadbackManager, AThrowingDelegateIsLoggedAndTheOthersStillRun)
{
    MetalTests::MetalDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    InstalledGfxDevice installed(scope.device.get());
    QueueScope queues;
    AsyncGPUReadbackManager& queue = queues.queue;
    std::unique_ptr<ComputeBuffer> buffer = MakeBuffer(8, 4);
    managed::Ref<ReadbackProbe> thrower = managed::New<ReadbackProbe>();
    thrower->throws = true;
    managed::Ref<ReadbackProbe> second = managed::New<ReadbackProbe>();
    MTLHostGPU::Hold();
    const AsyncGPUReadbackRequest a = queue.RequestBuffer(buffer.get(), 4, 0);
    const AsyncGPUReadbackRequest b = queue.RequestBuffer(buffer.get(), 4, 4);
    queue.SetCallback(a.node, thrower);
    queue.SetCallback(b.node, second);
    MTLHostGPU::Release();
    MTLHostGPU::WaitIdle();
    LogCapture log;
    queue.Update();
    EXPECT_EQ(1, log.CountContaining("delegate failed"));
    ASSERT_EQ(2u, ReadbackProbe::s_Calls.size());
    EXPECT_EQ(thrower.Get(), ReadbackProbe::s_Calls[0].probe);
    EXPECT_EQ(second.Get(), ReadbackProbe::s_Calls[1].probe);
    queue.CompleteAll();
}

TEST(AsyncGPUReadbackManager, FailedRequestsCallBackAtOnceAndRetiredOnesNever)
{
    JournalGfxDevice device; // refuses every readback
    CapsScope caps;
    caps.caps().shaderCaps |= kShaderCapsCompute;
    QueueScope queues;
    AsyncGPUReadbackManager& queue = queues.queue;
    ComputeBuffer buffer(8, 4, 0);
    {
        LogCapture log;
        const AsyncGPUReadbackRequest failed = queue.RequestBuffer(&buffer, 4, 0);
        ASSERT_NE(nullptr, failed.node);
        managed::Ref<ReadbackProbe> probe = managed::New<ReadbackProbe>();
        queue.SetCallback(failed.node, probe);
        ASSERT_EQ(1u, ReadbackProbe::s_Calls.size());
        EXPECT_EQ(probe.Get(), ReadbackProbe::s_Calls[0].probe);
        EXPECT_EQ(0x7FFFFFFF, queue.GetStatus(failed));
    }

    // Retiring everything (the managed domain going away) invokes nothing and frees the nodes.
    ReadbackProbe::s_Calls.clear();
    const AsyncGPUReadbackRequest pending = queue.RequestBuffer(&buffer, 4, 0);
    queue.CompleteAll();
    EXPECT_TRUE(queue.IsStale(pending));
    EXPECT_EQ(0u, queue.GetPendingCount());
    EXPECT_EQ(0u, queue.GetCompletedCount());
    queue.Update();
    EXPECT_TRUE(ReadbackProbe::s_Calls.empty());
    // A request the checks refuse never takes a node.
    LogCapture log;
    EXPECT_EQ(nullptr, queue.RequestBuffer(&buffer, 64, 0).node);
}
