#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"

namespace GeometryJobsTestsDetail
{
// Fills the mapped vertex bytes with 0xAB and the index bytes with 0xCD.
void FillJob(void* userData)
{
    GeometryJobData* data = static_cast<GeometryJobData*>(userData);
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0xAB, data->vertexBytes);
    if (data->indexData != nullptr)
        std::memset(data->indexData, 0xCD, data->indexBytes);
}

std::atomic<int> g_ChunkJobs{0};
std::atomic<int> g_Combines{0};

void ChunkJob(void* chunks, unsigned index)
{
    GeometryJobChunk& chunk = static_cast<GeometryJobChunk*>(chunks)[index];
    if (chunk.vertexData != nullptr)
        std::memset(chunk.vertexData, int(index + 1), size_t(chunk.vertexCount) * chunk.vertexStride);
    g_ChunkJobs.fetch_add(1);
}

void CombineJob(void*)
{
    g_Combines.fetch_add(1);
}

class FixedOffsets : public SharedGeometryBuffers
{
public:
    uint64_t vertexOffset = 0;
    uint64_t indexOffset = 0;
    uint64_t GetWriteOffset(uint32_t kind) const override
    {
        return kind == GeometryBufferChunk::kKindIndices ? indexOffset : vertexOffset;
    }
};

GfxBuffer* MakeBuffer(GfxDevice& device, GfxBufferTarget target, uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = target == kGfxBufferTargetIndex ? 2 : 0;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, nullptr, 0);
    return buffer;
}

GeometryBufferChunk OwnChunk(GfxBuffer* buffer, uint32_t kind)
{
    GeometryBufferChunk chunk{};
    chunk.buffer = buffer;
    chunk.kind = kind;
    return chunk;
}
}

using namespace GeometryJobsTestsDetail;

TEST(GeometryJobsTests, ChunksStartAtTheRunningTotalRoundedUpToTheirStride)
{
    struct Case
    {
        uint32_t strides[2];
        uint32_t counts[2];
        size_t secondAt;
        uint64_t total;
    };
    const Case cases[] = {
        {{24, 24}, {10, 5}, 240, 360},
        {{20, 24}, {10, 5}, 216, 336}, // 200 rounded up to a multiple of 24
        {{24, 16}, {10, 0}, 0, 240}, // an empty chunk gets no pointer
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.total);
        KelvoTesting::JournalGfxDevice device;
        GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 1024);
        GfxBuffer* indices = MakeBuffer(device, kGfxBufferTargetIndex, 256);
        GeometryJobChunk chunks[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            chunks[i].vertexCount = c.counts[i];
            chunks[i].vertexStride = c.strides[i];
            chunks[i].indexCount = 3;
            chunks[i].indexStride = 2;
        }
        GeometryBufferChunk vertexChunk = OwnChunk(vertices, 2);
        GeometryBufferChunk indexChunk = OwnChunk(indices, GeometryBufferChunk::kKindIndices);
        g_ChunkJobs = 0;
        g_Combines = 0;
        EXPECT_FALSE(device.ScheduleDynamicGeometryJob(3, ChunkJob, CombineJob, nullptr, chunks, 2, &vertexChunk,
            &indexChunk));
        if (c.counts[1] != 0)
            EXPECT_EQ(c.secondAt, size_t(static_cast<uint8_t*>(chunks[1].vertexData)
                - static_cast<uint8_t*>(chunks[0].vertexData)));
        else
            EXPECT_EQ(nullptr, chunks[1].vertexData);
        int32_t slot = 3;
        device.SyncGeometryJob(slot);
        EXPECT_EQ(-1, slot);
        EXPECT_EQ(2, g_ChunkJobs.load());
        EXPECT_EQ(1, g_Combines.load());
        const auto ended = device.EndedWrites();
        ASSERT_EQ(2u, ended.size());
        EXPECT_EQ(c.total, ended[0].second);
        EXPECT_EQ(12u, ended[1].second);
    }
}

// A stride of 0 used to divide by zero while the totals were rounded up.
TEST(GeometryJobsTests, AChunkWithAStrideOfZeroIsLoggedAndSkipped)
{
    KelvoTesting::JournalGfxDevice device;
    LogCapture log;
    GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 1024);
    GeometryJobChunk chunks[2] = {{nullptr, nullptr, 4, 0, 0, 2}, {nullptr, nullptr, 4, 0, 8, 2}};
    GeometryBufferChunk vertexChunk = OwnChunk(vertices, 2);
    device.ScheduleDynamicGeometryJob(4, ChunkJob, CombineJob, nullptr, chunks, 2, &vertexChunk, nullptr);
    EXPECT_TRUE(log.Contains("ScheduleDynamicGeometryJob: chunk 0 has a stride of 0 and is skipped"));
    EXPECT_EQ(nullptr, chunks[0].vertexData);
    EXPECT_NE(nullptr, chunks[1].vertexData);
    int32_t slot = 4;
    device.SyncGeometryJob(slot);
    ASSERT_EQ(1u, device.EndedWrites().size());
    EXPECT_EQ(32u, device.EndedWrites()[0].second);
}

TEST(GeometryJobsTests, SyncOfAnInactiveSlotReturnsAtOnceAndMinusOneStaysMinusOne)
{
    KelvoTesting::JournalGfxDevice device;
    int32_t none = -1;
    device.SyncGeometryJob(none);
    EXPECT_EQ(-1, none);
    int32_t unused = 100;
    device.SyncGeometryJob(unused);
    EXPECT_EQ(-1, unused);
    EXPECT_TRUE(device.EndedWrites().empty());
}

TEST(GeometryJobsTests, AFailedVertexMappingHandsTheJobANullPointerAndEndsOnlyTheIndices)
{
    KelvoTesting::JournalGfxDevice device;
    GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 64);
    GfxBuffer* indices = MakeBuffer(device, kGfxBufferTargetIndex, 64);
    device.unmappableBuffer = vertices;
    GeometryJobData data{};
    const GeometryJobRequest request{5, &data, vertices, 0, 32, indices, 8, 16};
    device.ScheduleGeometryJobs(FillJob, &request, 1);
    int32_t slot = 5;
    device.SyncGeometryJob(slot);
    EXPECT_EQ(nullptr, data.vertexData);
    const auto ended = device.EndedWrites();
    ASSERT_EQ(1u, ended.size());
    EXPECT_EQ(indices, ended[0].first);
    EXPECT_EQ(16u, ended[0].second);
    const auto* owned = static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(indices);
    EXPECT_EQ(0, owned->bytes[7]);
    EXPECT_EQ(0xCD, owned->bytes[8]);
    EXPECT_EQ(0xCD, owned->bytes[23]);
    EXPECT_EQ(0, owned->bytes[24]);
}

TEST(GeometryJobsTests, ComputeUploadsReachTheBufferWhenTheSlotIsSynced)
{
    KelvoTesting::JournalGfxDevice device;
    GfxBuffer* buffer = MakeBuffer(device, kGfxBufferTargetCompute, 64);
    void* block = nullptr;
    const ComputeBufferJobRequest request{6, &block, buffer, 16};
    static std::atomic<int> prepared{0};
    prepared = 0;
    device.ScheduleComputeBufferJobs([](void* data) { std::memset(data, 0x5A, 16); },
        [](const JobFence&) { prepared.fetch_add(1); }, &request, 1);
    EXPECT_NE(nullptr, block);
    EXPECT_EQ(1, prepared.load());
    int32_t slot = 6;
    device.SyncGeometryJob(slot);
    EXPECT_EQ(1, device.Count("SetComputeBufferData 16 0"));
    EXPECT_EQ(0x5A, static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(buffer)->bytes[15]);
    EXPECT_EQ(0, static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(buffer)->bytes[16]);
}

TEST(GeometryJobsTests, DrawRangesShiftByTheChunksOffsetsInTheSharedBuffers)
{
    struct Case
    {
        uint64_t vertexOffset, indexOffset;
        bool withIndices;
        uint32_t baseVertex, firstVertex, firstIndex;
    };
    const Case cases[] = {
        {0, 0, true, 1, 2, 3}, // unchanged
        {240, 12, true, 11, 2, 9}, // 240 / 24 vertices, 12 / 2 indices
        {240, 0, false, 1, 12, 3}, // no index buffer: the first vertex moves
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertexOffset + c.indexOffset);
        KelvoTesting::JournalGfxDevice device;
        FixedOffsets offsets;
        offsets.vertexOffset = c.vertexOffset;
        offsets.indexOffset = c.indexOffset;
        SharedGeometryBuffers* previous = SetSharedGeometryBuffers(&offsets);
        GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 1024);
        GfxBuffer* indices = MakeBuffer(device, kGfxBufferTargetIndex, 256);
        GeometryBufferChunk vertexChunk = OwnChunk(vertices, 2);
        GeometryBufferChunk indexChunk = OwnChunk(c.withIndices ? indices : nullptr, GeometryBufferChunk::kKindIndices);
        const DrawBuffersRange range{kPrimitiveTriangles, 3, 6, 1, 2, 4, 0, 0};
        device.DrawGeometryJobBuffers(&vertexChunk, 24, &indexChunk, 2, -1, &range, 1, nullptr);
        SetSharedGeometryBuffers(previous);
        ASSERT_EQ(1u, device.DrawnRanges().size());
        EXPECT_EQ(c.baseVertex, device.DrawnRanges()[0].baseVertex);
        EXPECT_EQ(c.firstVertex, device.DrawnRanges()[0].firstVertex);
        EXPECT_EQ(c.firstIndex, device.DrawnRanges()[0].firstIndex);
        EXPECT_EQ(6u, device.DrawnRanges()[0].indexCount);
    }
}

TEST(GeometryJobsTests, ManyShiftedRangesAreAllDrawn)
{
    KelvoTesting::JournalGfxDevice device;
    FixedOffsets offsets;
    offsets.vertexOffset = 48;
    SharedGeometryBuffers* previous = SetSharedGeometryBuffers(&offsets);
    GfxBuffer* vertices = MakeBuffer(device, kGfxBufferTargetVertex, 1024);
    GeometryBufferChunk vertexChunk = OwnChunk(vertices, 2);
    std::vector<DrawBuffersRange> ranges(100, DrawBuffersRange{kPrimitiveTriangles, 0, 3, 0, 0, 3, 0, 0});
    device.DrawGeometryJobBuffers(&vertexChunk, 24, nullptr, 2, -1, ranges.data(), 100, nullptr);
    SetSharedGeometryBuffers(previous);
    ASSERT_EQ(100u, device.DrawnRanges().size());
    EXPECT_EQ(2u, device.DrawnRanges()[99].firstVertex);
}

// The 129th slot of a frame grows the table while other threads go on scheduling into
// their own slots; every job must still see its mapping and every slot be ended once.
TEST(GeometryJobsTests, TheTableGrowsWhileOtherThreadsSchedule)
{
    const int previousWorkers = SetJobQueueWorkerCount(3);
    {
        KelvoTesting::JournalGfxDevice device;
        GeometryJobTable table;
        table.Grow(0);
        EXPECT_EQ(128u, table.GetCapacity());
        constexpr int kThreads = 4;
        constexpr uint32_t kSlotsPerThread = 100;
        std::vector<GfxBuffer*> buffers;
        for (uint32_t i = 0; i < kThreads * kSlotsPerThread; ++i)
            buffers.push_back(MakeBuffer(device, kGfxBufferTargetVertex, 16));
        std::vector<GeometryJobData> data(kThreads * kSlotsPerThread);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (uint32_t i = 0; i < kSlotsPerThread; ++i)
                {
                    const uint32_t slot = uint32_t(t) + i * kThreads;
                    const GeometryJobRequest request{slot, &data[slot], buffers[slot], 0, 16, nullptr, 0, 0};
                    table.ScheduleGeometryJobs(device, FillJob, &request, 1);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(512u, table.GetCapacity());
        for (uint32_t slot = 0; slot < kThreads * kSlotsPerThread; ++slot)
            table.SyncJob(device, int32_t(slot));
        EXPECT_EQ(size_t(kThreads * kSlotsPerThread), device.EndedWrites().size());
        for (GfxBuffer* buffer : buffers)
            EXPECT_EQ(0xAB, static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(buffer)->bytes[15]);
    }
    SetJobQueueWorkerCount(previousWorkers);
}

TEST(GeometryJobsTests, TheSlotAfter128GrowsTheTableTo256)
{
    KelvoTesting::JournalGfxDevice device;
    GeometryJobTable table;
    GeometryJobData data[2] = {};
    const GeometryJobRequest first{127, &data[0], nullptr, 0, 0, nullptr, 0, 0};
    table.ScheduleGeometryJobs(device, FillJob, &first, 1);
    EXPECT_EQ(128u, table.GetCapacity());
    const GeometryJobRequest next{128, &data[1], nullptr, 0, 0, nullptr, 0, 0};
    table.ScheduleGeometryJobs(device, FillJob, &next, 1);
    EXPECT_EQ(256u, table.GetCapacity());
    table.SyncJob(device, 127);
    table.SyncJob(device, 128);
    EXPECT_FALSE(table.GetEntry(128).active);
}
