// Pooled GL buffers against Mesa: reuse by size, frames in flight, ageing, unbinding before
// deletion, and the uniform buffers' shadow copies.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace DataBufferGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;

// A buffer of a size, idle and back in the pool.
DataBufferGLES* FreeBuffer(DataBufferPoolGLES& pool, uint64_t size, int32_t usage)
{
    DataBufferGLES* buffer = new DataBufferGLES(pool, size, usage, false);
    buffer->Release();
    return buffer;
}

TEST(DataBufferPoolGLES, DynamicUsagesNeedTheExactSizeOthersTakeUpToHalfAgainAsMuch)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    DataBufferPoolGLES pool(fixture.device->GetApiLayer());
    DataBufferGLES* dynamic1024 = FreeBuffer(pool, 1024, kDataBufferDynamicVertex);
    DataBufferGLES* taken = pool.Acquire(1000, kDataBufferDynamicVertex, false);
    EXPECT_NE(dynamic1024, taken);
    EXPECT_EQ(1000u, taken->GetSize());
    delete taken;

    DataBufferGLES* of1600 = FreeBuffer(pool, 1600, kDataBufferStaticVertex);
    EXPECT_NE(of1600, taken = pool.Acquire(1000, kDataBufferStaticVertex, false));
    delete taken;
    DataBufferGLES* of1400 = FreeBuffer(pool, 1400, kDataBufferStaticVertex);
    EXPECT_EQ(of1400, taken = pool.Acquire(1000, kDataBufferStaticVertex, false));
    delete taken;
    EXPECT_EQ(64u, (taken = pool.Acquire(10, kDataBufferStaticVertex, false))->GetSize());
    delete taken;
}

TEST(DataBufferPoolGLES, WithoutFencesTheCompletedFrameTrailsByFour)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool fences = caps.hasFenceSync;
    caps.hasFenceSync = false;
    {
        DataBufferPoolGLES pool(fixture.device->GetApiLayer());
        DataBufferGLES* buffer = pool.Acquire(256, kDataBufferStaticVertex, false);
        buffer->MarkUsed();
        const uint32_t used = pool.GetCurrentFrame();
        buffer->Release();
        EXPECT_EQ(1u, pool.GetPendingCount());
        while (pool.GetCurrentFrame() < used + 4)
        {
            EXPECT_TRUE(buffer->IsInFlight());
            pool.EndFrame();
        }
        EXPECT_EQ(pool.GetCurrentFrame() - 4, pool.GetCompletedFrame());
        EXPECT_FALSE(buffer->IsInFlight());
        EXPECT_EQ(0u, pool.GetPendingCount());
        EXPECT_EQ(1u, pool.GetFreeCount(kDataBufferStaticVertex));
    }
    caps.hasFenceSync = fences;
}

TEST(DataBufferPoolGLES, LargeIdleBuffersAgeOutAfterNineFramesSmallOnesAfterFiftyNine)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    DataBufferPoolGLES pool(fixture.device->GetApiLayer());
    struct Case
    {
        uint64_t size;
        uint32_t idleFrames;
    };
    for (const Case& c : {Case{400000, 9}, Case{4, 59}})
    {
        SCOPED_TRACE(c.size);
        DataBufferGLES* buffer = pool.Acquire(c.size, kDataBufferDynamicIndex, false);
        buffer->MarkUsed();
        const uint32_t used = pool.GetCurrentFrame();
        buffer->Release();
        while (pool.GetFreeCount(kDataBufferDynamicIndex) + pool.GetPendingCount() > 0)
            pool.EndFrame();
        const uint32_t deletedAt = pool.GetCurrentFrame();
        EXPECT_EQ(0u, deletedAt % 10);
        EXPECT_GE(deletedAt - used, c.idleFrames);
        EXPECT_LT(deletedAt - used, c.idleFrames + 10);
    }
}

TEST(DataBufferPoolGLES, DeletingABufferBoundToAUniformPointUnbindsItFirst)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    uint32_t name = api.CreateBuffer(kGLBufferUniform, 64, nullptr, GL_DYNAMIC_DRAW);
    api.BindUniformBuffer(5, name);
    GLCallRecorder recorder(api.GetFunctions());
    api.DeleteBuffer(name);
    const std::vector<KelvoTesting::GLCall> calls = recorder.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("glBindBufferBase", calls[calls.size() - 2].name);
    EXPECT_EQ((std::vector<double>{double(GL_UNIFORM_BUFFER), 5, 0}), calls[calls.size() - 2].args);
    EXPECT_EQ("glDeleteBuffers", calls.back().name);
    EXPECT_EQ(kInvalidGLName, name);
}

TEST(DataBufferPoolGLES, AnInvalidUsageIsLoggedAndStillWorks)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    DataBufferPoolGLES pool(fixture.device->GetApiLayer());
    LogCapture log;
    DataBufferGLES buffer(pool, 16, 11, false);
    EXPECT_EQ(1, log.CountContaining("ERROR: Invalid DataBufferGLES usage: 11"));
    EXPECT_EQ(kInvalidDataBufferTarget, DataBufferGLES::TargetForUsage(11));
}

// Before the fix an update past the shadow copy's end wrote beyond it.
TEST(UniformBufferCacheGLES, UpdatesPastTheEndAreRefusedAndEqualBytesStayClean)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    UniformBufferCacheGLES cache;
    const uint8_t zeros[16] = {};
    const int32_t index = cache.FindOrAdd((uint64_t(16) << 32) | 7, zeros, 16);
    EXPECT_EQ(index, cache.Find((uint64_t(16) << 32) | 7));
    EXPECT_EQ(-1, cache.Find(7));
    cache.SetBindIndex(index, 2);
    cache.Apply();
    EXPECT_FALSE(cache.IsDirty(index));
    EXPECT_NE(0, fixture.device->GetApiLayer().GetInteger(GL_UNIFORM_BUFFER_BINDING));
    const uint32_t zero = 0, five = 5;
    cache.Update(index, 12, &zero, 4);
    EXPECT_FALSE(cache.IsDirty(index));
    cache.Update(index, 14, &five, 4); // past the end: refused
    cache.Update(index, 0xFFFFFFF0u, &five, 4);
    cache.Update(5, 0, &five, 4); // no such record
    EXPECT_FALSE(cache.IsDirty(index));
    cache.Update(index, 12, &five, 4);
    EXPECT_TRUE(cache.IsDirty(index));
    cache.Clear();
}
std::vector<uint8_t> ReadBack(ApiLayerGLES& api, uint32_t name, uint64_t size)
{
    const void* memory = api.MapBufferRange(name, kGLBufferCopyWrite, 0, size, GL_MAP_READ_BIT);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(memory), static_cast<const uint8_t*>(memory) + size);
    api.UnmapBuffer(name, kGLBufferCopyWrite);
    return bytes;
}

TEST(BufferGLES, DeviceBuffersHoldTheirBytesAndWritesInFlightTakeAnotherBuffer)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    GfxBufferDesc desc;
    desc.size = 12;
    desc.usage = kGfxBufferUsageDynamic;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    device.InitializeBuffer(buffer, bytes, 0);
    DataBufferGLES* first = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), ReadBack(api, first->GetName(), 12));

    first->MarkUsed(); // the GPU reads it this frame
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 4, 4));
    ASSERT_NE(nullptr, write);
    write[0] = 99;
    device.EndBufferWrite(buffer, 1);
    DataBufferGLES* second = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    EXPECT_NE(first, second);
    EXPECT_EQ(1u, GetDataBufferPool().GetPendingCount());
    std::vector<uint8_t> expected(bytes, bytes + 12);
    expected[4] = 99; // the rest carried over from the buffer in flight
    EXPECT_EQ(expected, ReadBack(api, second->GetName(), 12));
    EXPECT_EQ(nullptr, device.BeginBufferWrite(buffer, 10, 4)); // past the end
    device.DeleteBuffer(buffer);
}
}
