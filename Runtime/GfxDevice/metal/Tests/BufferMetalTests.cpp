// The Metal device's scratch pools and buffers: chunks per frame, renaming, reuse and the
// checked compute-buffer ranges.
#include <gtest/gtest.h>
#include <cstring>
#include <numeric>
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
// A pool over its own frame numbers, so tests move frames and GPU completion by hand.
struct PoolScope
{
    MetalDeviceScope scope;
    MetalScratchContext context{scope.Metal()};
    void Frame(uint32_t current, uint32_t completed)
    {
        context.currentFrame = current;
        context.lastCompletedFrame = completed;
    }
};

GfxBufferDesc Desc(uint64_t size, GfxBufferTarget target, GfxBufferUsage usage)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = usage;
    return desc;
}
}

TEST(MetalScratchBuffer, AllocationsOfOneFrameShareAChunkAndTheNextFrameTakesAnother)
{
    PoolScope pools;
    MetalScratchBuffer pool(pools.context, kMetalScratchGeneral, 0x400000, 16, 4);
    pools.Frame(1, 0);
    ScratchAllocation a, b, c;
    ASSERT_NE(nullptr, pool.Allocate(10, &a, 64));
    ASSERT_NE(nullptr, pool.Allocate(10, &b, 64));
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(0u, a.offset);
    EXPECT_EQ(64u, b.offset);
    EXPECT_EQ("ScratchBuffer0_0", a.buffer->label);
    pools.Frame(2, 0);
    ASSERT_NE(nullptr, pool.Allocate(10, &c, 64));
    EXPECT_NE(a.buffer, c.buffer);
    EXPECT_EQ(0u, c.offset);
    EXPECT_EQ(2, c.frame);
    // Once the GPU finished frame 1, its chunk is taken again.
    pools.Frame(3, 2);
    ScratchAllocation d;
    pool.Allocate(10, &d, 0);
    EXPECT_EQ(a.buffer, d.buffer);
}

TEST(MetalScratchBuffer, LargeRequestsGetTheNextPowerOfTwo)
{
    PoolScope pools;
    MetalScratchBuffer pool(pools.context, kMetalScratchGeneral, 0x400000, 16, 4);
    struct Case
    {
        uint32_t size, length;
    };
    uint32_t frame = 1;
    for (const Case& c : {Case{100, 0x400000}, Case{0x400000, 0x400000}, Case{5 << 20, 8 << 20}, Case{0x400001, 8 << 20}})
    {
        SCOPED_TRACE(c.size);
        pools.Frame(frame++, 0);
        ScratchAllocation allocation;
        ASSERT_NE(nullptr, pool.Allocate(c.size, &allocation, 0));
        EXPECT_EQ(c.length, allocation.buffer->length());
    }
}

TEST(MetalScratchBuffer, AFullListOfChunksInUseReusesTheOldestRecordWithANewBuffer)
{
    PoolScope pools;
    MetalScratchBuffer pool(pools.context, kMetalScratchGeneral, 1024, 16, 4);
    std::vector<ScratchAllocation> allocations(17);
    for (uint32_t frame = 1; frame <= 17; ++frame)
    {
        pools.Frame(frame, 0); // the GPU finished nothing
        pool.Allocate(16, &allocations[frame - 1], 0);
        pool.OnFrameStart();
    }
    // Sixteen records: fifteen retired and the current one.
    EXPECT_EQ(15u, pool.GetRetiredCount());
    pools.Frame(18, 0);
    ScratchAllocation next;
    ASSERT_NE(nullptr, pool.Allocate(16, &next, 0));
    EXPECT_EQ(15u, pool.GetRetiredCount());
    for (const ScratchAllocation& old : allocations)
        EXPECT_NE(old.buffer, next.buffer);
    EXPECT_EQ("ScratchBuffer0_17", next.buffer->label);
}

TEST(MetalScratchBuffer, AFrameWithoutAllocationsLeavesTheBudgetAlone)
{
    PoolScope pools;
    MetalScratchBuffer pool(pools.context, kMetalScratchGeneral, 1024, 16, 4);
    pools.Frame(1, 0);
    pool.Allocate(16, nullptr, 0);
    pools.Frame(2, 0);
    pool.OnFrameStart();
    EXPECT_EQ(3, pool.GetChunkBudget());
    pools.Frame(3, 0);
    pool.OnFrameStart();
    EXPECT_EQ(3, pool.GetChunkBudget());
}

TEST(MetalScratchBuffer, ADestroyedPoolsChunkInUseWaitsInTheDeviceList)
{
    PoolScope pools;
    {
        MetalScratchBuffer pool(pools.context, kMetalScratchBufferStorage, 64, 1, 1);
        pools.Frame(5, 0);
        pool.Allocate(64, nullptr, 0);
    }
    EXPECT_EQ(1u, pools.context.RetiredCount());
    pools.Frame(9, 6);
    pools.context.ReleaseRetiredChunks(false); // not a multiple of 10
    EXPECT_EQ(1u, pools.context.RetiredCount());
    pools.Frame(10, 6);
    pools.context.ReleaseRetiredChunks(false);
    EXPECT_EQ(0u, pools.context.RetiredCount());
}

TEST(BufferMetal, MultiBufferedBuffersRenameWhileTheGPUReadsAndStaticOnesWriteInPlace)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalScratchContext& context = device.GetScratchContext();
    struct Case
    {
        GfxBufferUsage usage;
        bool renames;
    };
    for (const Case& c : {Case{kGfxBufferUsageDynamic, true}, Case{kGfxBufferUsageStatic, false}})
    {
        SCOPED_TRACE(c.usage);
        auto* buffer = static_cast<BufferMetal*>(device.CreateGfxBuffer(Desc(8, kGfxBufferTargetVertex, c.usage)));
        const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        device.InitializeBuffer(buffer, first, 0);
        const MTLRef<MTLBuffer> before = buffer->allocation.buffer;
        // Next frame, the GPU has not finished the first: a partial write.
        context.currentFrame.fetch_add(1);
        uint8_t* bytes = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 4, 2));
        ASSERT_NE(nullptr, bytes);
        bytes[0] = 50;
        device.EndBufferWrite(buffer, 2);
        EXPECT_EQ(c.renames, before != buffer->allocation.buffer);
        const uint8_t* now = buffer->allocation.cpu + buffer->allocation.offset;
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 50, 6, 7, 8}), std::vector<uint8_t>(now, now + 8));
        device.DeleteBuffer(buffer);
    }
}

TEST(BufferMetal, AZeroSizeBufferGetsOneByteAndComputeBuffersACounter)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    auto* empty = static_cast<BufferMetal*>(device.CreateGfxBuffer(Desc(0, kGfxBufferTargetVertex, kGfxBufferUsageStatic)));
    device.InitializeBuffer(empty, nullptr, 0);
    EXPECT_EQ(std::string(MetalTests::kInitLine) + "Metal: buffer with 0 size was requested\n", console.Text());
    EXPECT_EQ(1u, empty->allocation.size);

    const uint32_t values[4] = {10, 11, 12, 13};
    auto* compute = static_cast<BufferMetal*>(device.CreateGfxBuffer(Desc(16, kGfxBufferTargetCompute, kGfxBufferUsageStatic)));
    device.InitializeBuffer(compute, values, 0);
    EXPECT_EQ(20u, compute->allocation.size);
    EXPECT_EQ(compute, device.GetComputeBuffer(compute->computeID));
    EXPECT_EQ("Compute_" + std::to_string(compute->computeID), compute->allocation.buffer->label);
    uint32_t read[2] = {};
    device.GetComputeBufferData(compute, read, 8, 4);
    EXPECT_EQ(11u, read[0]);
    EXPECT_EQ(12u, read[1]);
    device.SetComputeBufferCounterValue(compute, 77);
    uint32_t counter = 0;
    std::memcpy(&counter, compute->allocation.cpu + compute->allocation.offset, 4);
    EXPECT_EQ(77u, counter);
    device.SetComputeBufferCounterValue(empty, 5); // no counter: nothing
    EXPECT_EQ(0, empty->allocation.cpu[empty->allocation.offset]);
    const ComputeBufferID id = compute->computeID;
    device.DeleteBuffer(compute);
    EXPECT_EQ(nullptr, device.GetComputeBuffer(id));
    device.DeleteBuffer(empty);
}

// Before the fix an offset past the end made the copy length wrap and read far past the range.
TEST(BufferMetal, ComputeBufferRangesOutsideTheDataAreRefused)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const uint32_t values[4] = {1, 2, 3, 4};
    GfxBuffer* buffer = device.CreateGfxBuffer(Desc(16, kGfxBufferTargetCompute, kGfxBufferUsageStatic));
    device.InitializeBuffer(buffer, values, 0);
    struct Case
    {
        uint64_t size, offset;
    };
    for (const Case& c : {Case{8, 12}, Case{20, 0}, Case{4, 17}, Case{~0ull, 8}})
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset);
        LogCapture log;
        uint8_t out[32];
        std::memset(out, 0xAB, sizeof(out));
        device.GetComputeBufferData(buffer, out, c.size, c.offset);
        EXPECT_EQ(0xAB, out[0]);
        device.SetComputeBufferData(buffer, out, c.size, c.offset);
        EXPECT_EQ(2, log.CountContaining("Compute buffer range out of bounds"));
    }
    uint32_t read[4] = {};
    device.GetComputeBufferData(buffer, read, 16, 0);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), std::vector<uint32_t>(read, read + 4));
    device.DeleteBuffer(buffer);
}

TEST(BufferMetal, DynamicGeometryTakesSixtyFourByteAlignedRangesOfTheGeneralPool)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    std::unique_ptr<MetalDynamicVBOScratchMemory> memory;
    std::unique_ptr<BufferMetal> window(device.CreateDynamicVBOBuffer(kGfxBufferTargetVertex, memory));
    ASSERT_TRUE(memory->AllocateForBuffer(*window, 12));
    const uint32_t first = window->allocation.offset;
    ASSERT_TRUE(memory->AllocateForBuffer(*window, 12));
    EXPECT_EQ(0u, window->allocation.offset % 64);
    EXPECT_EQ(first + 64, window->allocation.offset);
    EXPECT_NE(nullptr, device.BeginBufferWrite(window.get(), 0, 0));
    EXPECT_EQ(12, window->writeLength);
    device.EndBufferWrite(window.get(), 12);
}
