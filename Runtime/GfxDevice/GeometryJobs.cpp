#include "Runtime/GfxDevice/GeometryJobs.h"

#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobBatchDispatcher.h"

namespace GeometryJobsDetail
{
// Jobs handed to the queue per batch while scheduling.
constexpr int kJobsPerBatch = 64;
// Draw ranges shifted on the stack; more go to temporary memory.
constexpr int32_t kStackRanges = 62;

GeometryJobTable g_Table;

class SharedReadLock
{
public:
    explicit SharedReadLock(SpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~SharedReadLock() { m_Lock.ReadUnlock(); }
    SharedReadLock(const SharedReadLock&) = delete;
    SharedReadLock& operator=(const SharedReadLock&) = delete;

private:
    SpinLock& m_Lock;
};

uint64_t RoundUpToStride(uint64_t total, uint32_t stride)
{
    return (total + stride - 1) / stride * stride;
}

// Grows the table to hold the largest slot the requests name.
template<typename Request> void GrowForRequests(GeometryJobTable& table, const Request* requests, int32_t count)
{
    uint32_t highest = 0;
    for (int32_t i = 0; i < count; ++i)
        highest = requests[i].jobIndex > highest ? requests[i].jobIndex : highest;
    if (count > 0)
        table.Grow(highest);
}

void StartEntry(GeometryJobTable::Entry& entry, int32_t kind)
{
    entry.kind = kind;
    entry.active = 1;
    entry.vertexBuffer = nullptr;
    entry.indexBufferOrData = nullptr;
    entry.vertexBytes = entry.indexBytes = 0;
}

void* MapChunk(GfxDevice& device, GeometryBufferChunk* chunk, uint64_t bytes)
{
    if (chunk == nullptr)
        return nullptr;
    if (chunk->mapped != nullptr)
        return chunk->mapped;
    GfxBuffer* buffer = ResolveGeometryBufferChunk(*chunk);
    if (buffer == nullptr || bytes == 0)
        return nullptr;
    return device.BeginBufferWrite(buffer, GetGeometryBufferChunkOffset(*chunk), bytes);
}
}

GeometryJobTable& GetGeometryJobTable()
{
    return GeometryJobsDetail::g_Table;
}

uint64_t GetGeometryBufferChunkOffset(const GeometryBufferChunk& chunk)
{
    if ((chunk.flags & GeometryBufferChunk::kFlagsNotSharedMask) != 0 || chunk.kind == 0)
        return 0;
    return GetSharedGeometryBuffers().GetWriteOffset(chunk.kind);
}

// ---- the counter

uint32_t GfxFencedCounter::Next()
{
    if (IsMainThread() && m_PendingFence != 0)
    {
        GetGfxDevice().WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
    }
    return m_Value.fetch_add(1, std::memory_order_acq_rel);
}

// ---- the table

GeometryJobTable::GeometryJobTable() : m_Entries(kMemGfxDevice)
{
}

void GeometryJobTable::Grow(uint32_t slot)
{
    const uint64_t wanted = (static_cast<uint64_t>(slot) + kGrowStep) / kGrowStep * kGrowStep;
    if (GetCapacity() >= wanted)
        return;
    SpinLock::AutoLock lock(m_TableLock);
    if (m_Entries.size() >= wanted)
        return;
    const size_t previous = m_Entries.size();
    m_Entries.resize_uninitialized(static_cast<size_t>(wanted));
    std::memset(static_cast<void*>(m_Entries.data() + previous), 0, (m_Entries.size() - previous) * sizeof(Entry));
    m_Capacity.store(static_cast<uint32_t>(wanted), std::memory_order_release);
}

GeometryJobTable::Entry GeometryJobTable::GetEntry(uint32_t slot)
{
    GeometryJobsDetail::SharedReadLock lock(m_TableLock);
    if (slot >= m_Entries.size())
        return Entry{};
    return m_Entries[slot];
}

void GeometryJobTable::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function,
    const GeometryJobRequest* requests, int32_t count)
{
    GeometryJobsDetail::GrowForRequests(*this, requests, count);
    // The dispatcher outlives the lock: destroying it hands over the last batch.
    JobBatchDispatcher dispatcher(0, GeometryJobsDetail::kJobsPerBatch);
    GeometryJobsDetail::SharedReadLock lock(m_TableLock);
    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobRequest& request = requests[i];
        Entry& entry = m_Entries[request.jobIndex];
        GeometryJobsDetail::StartEntry(entry, kEntryBufferWrites);
        GeometryJobData& data = *request.data;
        data.vertexData = data.indexData = nullptr;
        data.vertexBytes = data.indexBytes = 0;
        if (request.vertexBuffer != nullptr)
        {
            data.vertexData = device.BeginBufferWrite(request.vertexBuffer, request.vertexOffset, request.vertexBytes);
            data.vertexBytes = request.vertexBytes;
            if (data.vertexData != nullptr)
            {
                entry.vertexBuffer = request.vertexBuffer;
                entry.vertexBytes = request.vertexBytes;
            }
        }
        if (request.indexBuffer != nullptr)
        {
            data.indexData = device.BeginBufferWrite(request.indexBuffer, request.indexOffset, request.indexBytes);
            data.indexBytes = request.indexBytes;
            if (data.indexData != nullptr)
            {
                entry.indexBufferOrData = request.indexBuffer;
                entry.indexBytes = request.indexBytes;
            }
        }
        dispatcher.ScheduleJob(entry.fence, function, request.data);
    }
}

void GeometryJobTable::ScheduleComputeBufferJobs(GfxDevice&, GeometryJobFunc function, GeometryJobFenceFunc prepared,
    const ComputeBufferJobRequest* requests, int32_t count)
{
    GeometryJobsDetail::GrowForRequests(*this, requests, count);
    JobBatchDispatcher dispatcher(0, GeometryJobsDetail::kJobsPerBatch);
    GeometryJobsDetail::SharedReadLock lock(m_TableLock);
    for (int32_t i = 0; i < count; ++i)
    {
        const ComputeBufferJobRequest& request = requests[i];
        Entry& entry = m_Entries[request.jobIndex];
        GeometryJobsDetail::StartEntry(entry, kEntryComputeUpload);
        void* block = nullptr;
        if (request.computeBuffer != nullptr)
        {
            block = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, request.uploadSize, 16);
            entry.vertexBuffer = request.computeBuffer;
            entry.indexBufferOrData = block;
            entry.vertexBytes = request.uploadSize;
        }
        if (request.dataOut != nullptr)
            *request.dataOut = block;
        dispatcher.ScheduleJob(entry.fence, function, block);
        if (prepared != nullptr)
            prepared(entry.fence);
    }
}

void GeometryJobTable::ScheduleDynamicGeometryJob(GfxDevice& device, int32_t jobIndex, GeometryJobChunkFunc function,
    GeometryJobCombineFunc combine, GeometryJobFenceFunc fenceCallback, GeometryJobChunk* chunks, int32_t chunkCount,
    GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk)
{
    using GeometryJobsDetail::RoundUpToStride;
    // A stride of 0 would divide by zero in the alignment; such a chunk is left out.
    uint64_t vertexTotal = 0, indexTotal = 0;
    for (int32_t i = 0; i < chunkCount; ++i)
    {
        const GeometryJobChunk& chunk = chunks[i];
        if (chunk.vertexStride == 0 || chunk.indexStride == 0)
        {
            WarningStringMsg("ScheduleDynamicGeometryJob: chunk %d has a stride of 0 and is skipped", i);
            continue;
        }
        vertexTotal = RoundUpToStride(vertexTotal, chunk.vertexStride) + uint64_t(chunk.vertexCount) * chunk.vertexStride;
        indexTotal = RoundUpToStride(indexTotal, chunk.indexStride) + uint64_t(chunk.indexCount) * chunk.indexStride;
    }
    uint8_t* vertices = static_cast<uint8_t*>(GeometryJobsDetail::MapChunk(device, vertexChunk, vertexTotal));
    uint8_t* indices = static_cast<uint8_t*>(GeometryJobsDetail::MapChunk(device, indexChunk, indexTotal));
    uint64_t vertexAt = 0, indexAt = 0;
    for (int32_t i = 0; i < chunkCount; ++i)
    {
        GeometryJobChunk& chunk = chunks[i];
        chunk.vertexData = chunk.indexData = nullptr;
        if (chunk.vertexStride == 0 || chunk.indexStride == 0)
            continue;
        vertexAt = RoundUpToStride(vertexAt, chunk.vertexStride);
        indexAt = RoundUpToStride(indexAt, chunk.indexStride);
        if (chunk.vertexCount != 0 && vertices != nullptr)
            chunk.vertexData = vertices + vertexAt;
        if (chunk.indexCount != 0 && indices != nullptr)
            chunk.indexData = indices + indexAt;
        vertexAt += uint64_t(chunk.vertexCount) * chunk.vertexStride;
        indexAt += uint64_t(chunk.indexCount) * chunk.indexStride;
    }
    Grow(static_cast<uint32_t>(jobIndex));
    GeometryJobsDetail::SharedReadLock lock(m_TableLock);
    Entry& entry = m_Entries[static_cast<size_t>(jobIndex)];
    entry.kind = kEntryBufferWrites;
    entry.active = 1;
    // Chunks that came mapped are the caller's to end.
    const bool endVertices = vertices != nullptr && vertexChunk->mapped == nullptr;
    const bool endIndices = indices != nullptr && indexChunk->mapped == nullptr;
    entry.vertexBuffer = endVertices ? ResolveGeometryBufferChunk(*vertexChunk) : nullptr;
    entry.vertexBytes = endVertices ? static_cast<uint32_t>(vertexTotal) : 0;
    entry.indexBufferOrData = endIndices ? ResolveGeometryBufferChunk(*indexChunk) : nullptr;
    entry.indexBytes = endIndices ? static_cast<uint32_t>(indexTotal) : 0;
    ScheduleJobForEachDepends(entry.fence, function, chunks, chunkCount, JobFence(), combine);
    if (fenceCallback != nullptr)
        fenceCallback(entry.fence);
}

void GeometryJobTable::SyncJob(GfxDevice& device, int32_t jobIndex)
{
    if (jobIndex < 0 || static_cast<uint32_t>(jobIndex) >= GetCapacity())
        return;
    JobFence fence;
    {
        GeometryJobsDetail::SharedReadLock lock(m_TableLock);
        const Entry& entry = m_Entries[static_cast<size_t>(jobIndex)];
        if (!entry.active)
            return;
        fence = entry.fence;
    }
    if (!fence.IsEmpty())
        SyncFence(fence);
    GeometryJobsDetail::SharedReadLock lock(m_TableLock);
    SpinLock::AutoLock endLock(m_EndWriteLock);
    Entry& entry = m_Entries[static_cast<size_t>(jobIndex)];
    entry.fence.Clear();
    if (!entry.active)
        return;
    if (entry.kind == kEntryBufferWrites)
    {
        if (entry.vertexBuffer != nullptr)
            device.EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBufferOrData != nullptr)
            device.EndBufferWrite(static_cast<GfxBuffer*>(entry.indexBufferOrData), entry.indexBytes);
    }
    else
    {
        if (entry.vertexBuffer != nullptr && entry.vertexBytes != 0)
            device.SetComputeBufferData(entry.vertexBuffer, entry.indexBufferOrData, entry.vertexBytes, 0);
        if (entry.indexBufferOrData != nullptr)
            KELVO_FREE(kMemTempJobAlloc, entry.indexBufferOrData);
    }
    entry.vertexBuffer = nullptr;
    entry.indexBufferOrData = nullptr;
    entry.vertexBytes = entry.indexBytes = 0;
    entry.active = 0;
}

// ---- the base device's operations

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobRequest* requests, int32_t count)
{
    GetGeometryJobTable().ScheduleGeometryJobs(*this, function, requests, count);
}

void GfxDevice::ScheduleComputeBufferJobs(GeometryJobFunc function, GeometryJobFenceFunc prepared,
    const ComputeBufferJobRequest* requests, int32_t count)
{
    GetGeometryJobTable().ScheduleComputeBufferJobs(*this, function, prepared, requests, count);
}

bool GfxDevice::ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function,
    GeometryJobCombineFunc combine, GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount,
    GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk)
{
    if (jobIndex < 0)
        return false;
    GetGeometryJobTable().ScheduleDynamicGeometryJob(*this, jobIndex, function, combine, fence, chunks, chunkCount,
        vertexChunk, indexChunk);
    return false;
}

void GfxDevice::SyncGeometryJob(int32_t& jobIndex)
{
    if (jobIndex == -1)
        return;
    GetGeometryJobTable().SyncJob(*this, jobIndex);
    jobIndex = -1;
}

void GfxDevice::SyncAllGeometryJobs(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        GetGeometryJobTable().SyncJob(*this, i);
}

void GfxDevice::WaitForPendingJobs()
{
}

void GfxDevice::DrawGeometryJobBuffers(GeometryBufferChunk* vertexChunk, uint32_t vertexStride,
    GeometryBufferChunk* indexChunk, int32_t indexStride, int32_t jobIndex, const DrawBuffersRange* ranges,
    int32_t rangeCount, VertexDeclaration* declaration)
{
    GetGeometryJobTable().SyncJob(*this, jobIndex);
    VertexStream streams[2] = {};
    streams[0].buffer = vertexChunk != nullptr ? ResolveGeometryBufferChunk(*vertexChunk) : nullptr;
    streams[0].stride = vertexStride;
    int32_t streamCount = 1;
    if (declaration != nullptr && declaration->streamUsed[1])
    {
        uint64_t needed = 0;
        for (int32_t i = 0; i < rangeCount; ++i)
        {
            const uint64_t end = uint64_t(ranges[i].baseVertex) + ranges[i].firstVertex + ranges[i].vertexCount;
            needed = end > needed ? end : needed;
        }
        uint64_t stride = 0;
        streams[1].buffer = AcquireScratchBuffer(0, needed, stride);
        streams[1].stride = static_cast<uint32_t>(stride);
        streamCount = 2;
    }
    GfxBuffer* indexBuffer = indexChunk != nullptr ? ResolveGeometryBufferChunk(*indexChunk) : nullptr;
    const uint64_t vertexOffset = vertexChunk != nullptr ? GetGeometryBufferChunkOffset(*vertexChunk) : 0;
    const uint64_t indexOffset = indexChunk != nullptr ? GetGeometryBufferChunkOffset(*indexChunk) : 0;
    if (vertexOffset == 0 && indexOffset == 0)
    {
        DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        return;
    }
    DrawBuffersRange onStack[GeometryJobsDetail::kStackRanges];
    DrawBuffersRange* shifted = onStack;
    if (rangeCount > GeometryJobsDetail::kStackRanges)
        shifted = static_cast<DrawBuffersRange*>(
            KELVO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(rangeCount), 16));
    // Offsets are in bytes; ranges count vertices and indices.
    const uint32_t vertexShift = vertexStride != 0 ? static_cast<uint32_t>(vertexOffset / vertexStride) : 0;
    const uint32_t indexShift = indexStride > 0 ? static_cast<uint32_t>(indexOffset / uint32_t(indexStride)) : 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        shifted[i] = ranges[i];
        if (indexBuffer != nullptr)
            shifted[i].baseVertex += vertexShift;
        else
            shifted[i].firstVertex += vertexShift;
        shifted[i].firstIndex += indexShift;
    }
    DrawBuffers(indexBuffer, indexStride, streams, streamCount, shifted, rangeCount, declaration);
    if (shifted != onStack)
        KELVO_FREE(kMemTempAlloc, shifted);
}

void SyncGraphicsJobsOnDevice(GfxDevice& device)
{
    GfxFencedCounter& counter = GetGeometryJobTable().GetJobCounter();
    device.SyncAllGeometryJobs(static_cast<int32_t>(counter.TakeCount()));
    device.RunFrameCallbacks();
    counter.SetPendingFence(device.InsertCPUFence());
}

uint32_t GetGeometryJobsPendingFence()
{
    return GetGeometryJobTable().GetJobCounter().GetPendingFence();
}
