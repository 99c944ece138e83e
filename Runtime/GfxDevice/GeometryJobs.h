#pragma once
// Geometry jobs: renderers that generate vertices and indices every frame fill the device's
// buffers from worker jobs. The base device's geometry-job operations (GfxDevice.h) share one
// process-wide table of job slots; a slot number is handed out per frame by the table's
// fenced counter, the slot's buffers are mapped when the job is scheduled and ended when the
// slot is synced (by the draw that reads them, or by the per-frame sync of every slot handed
// out).
//
// Locks: the table's slot array is guarded by a reader/writer spin lock. Every access to a
// slot holds it shared; only growth (which may move the slots) holds it exclusively. Waiting
// for a job happens outside every lock; ending buffer writes is serialised by a second lock
// so that two threads never call EndBufferWrite at once. A slot is written only by the thread
// that claimed it, by its job and by the thread that syncs it.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

// What a buffer-write job fills; owned by the caller of ScheduleGeometryJobs. The pointers are
// null when the buffer is absent or could not be mapped.
struct GeometryJobData
{
    void* vertexData;
    void* indexData;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

// One job of ScheduleGeometryJobs (also carried by the threaded device's command stream).
struct GeometryJobRequest
{
    uint32_t jobIndex;
    GeometryJobData* data;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexBytes;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexBytes;
};
static_assert(sizeof(GeometryJobRequest) == 48);

// One job of ScheduleComputeBufferJobs: the job writes uploadSize bytes into the block whose
// address lands in *dataOut; the sync uploads the block to the compute buffer.
struct ComputeBufferJobRequest
{
    uint32_t jobIndex;
    void** dataOut;
    GfxBuffer* computeBuffer;
    uint32_t uploadSize;
};

// One chunk of ScheduleDynamicGeometryJob; the operation writes the two pointers.
struct GeometryJobChunk
{
    void* vertexData;
    void* indexData;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexStride;
};
static_assert(sizeof(GeometryJobChunk) == 32);

// A reservation in the shared dynamic geometry buffers (SharedGeometryBuffers.h).
struct GeometryBufferChunk
{
    static constexpr uint32_t kFlagsNotSharedMask = 0xFF; // a non-zero low byte: not in the shared buffers
    static constexpr uint32_t kKindIndices = 1; // any other non-zero kind holds vertices

    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t kind;
    uint64_t reserved;
    void* mapped; // memory already mapped for the chunk; null when the operation maps it
};
static_assert(sizeof(GeometryBufferChunk) == 32);

// A counter whose first main-thread use after a sync point waits for that point's CPU fence,
// so that slot 0 is not reused before the device reached the previous sync point.
class GfxFencedCounter
{
public:
    // The next slot of the current frame. On the main thread it first waits for the pending
    // fence (GetGfxDevice().WaitOnCPUFence) and clears it; other threads skip the wait.
    uint32_t Next();
    // The slots handed out since the last call, resetting the count to 0 in one exchange.
    uint32_t TakeCount() { return m_Value.exchange(0, std::memory_order_acq_rel); }
    // Main thread: the fence the next main-thread Next waits for (0 none).
    void SetPendingFence(uint32_t fence) { m_PendingFence = fence; }
    uint32_t GetPendingFence() const { return m_PendingFence; }

private:
    std::atomic<uint32_t> m_Value{0};
    uint32_t m_PendingFence = 0; // main thread only
};

// The process-wide table of geometry-job slots.
class GeometryJobTable
{
public:
    static constexpr uint32_t kGrowStep = 128;

    enum EntryKind : int32_t
    {
        kEntryBufferWrites = 0,
        kEntryComputeUpload = 1,
    };

    struct Entry
    {
        int32_t kind;
        JobFence fence; // empty when none or already waited for
        uint8_t active; // holds writes that must still be ended
        GfxBuffer* vertexBuffer; // the compute buffer for uploads
        void* indexBufferOrData; // the index buffer, or the upload's block (label TempJobAlloc)
        uint32_t vertexBytes; // the upload's size for uploads
        uint32_t indexBytes;
    };

    GeometryJobTable();
    GeometryJobTable(const GeometryJobTable&) = delete;
    GeometryJobTable& operator=(const GeometryJobTable&) = delete;

    // Grows the slot array so that index `slot` exists, in steps of kGrowStep; never shrinks.
    void Grow(uint32_t slot);
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    GfxFencedCounter& GetJobCounter() { return m_JobCounter; }

    // ---- the base device's operations (GfxDevice.h says what each does)
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function, const GeometryJobRequest* requests,
        int32_t count);
    void ScheduleComputeBufferJobs(GfxDevice& device, GeometryJobFunc function, GeometryJobFenceFunc prepared,
        const ComputeBufferJobRequest* requests, int32_t count);
    void ScheduleDynamicGeometryJob(GfxDevice& device, int32_t jobIndex, GeometryJobChunkFunc function,
        GeometryJobCombineFunc combine, GeometryJobFenceFunc fenceCallback, GeometryJobChunk* chunks,
        int32_t chunkCount, GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk);
    // Waits for the slot's job and ends its writes; an inactive slot returns at once.
    void SyncJob(GfxDevice& device, int32_t jobIndex);

    // ---- for tests: a copy of one slot, read under the lock
    Entry GetEntry(uint32_t slot);

private:
    dynamic_array<Entry> m_Entries;
    std::atomic<uint32_t> m_Capacity{0}; // m_Entries.size(), readable without the lock
    GfxFencedCounter m_JobCounter;
    SpinLock m_TableLock; // shared: slot access; exclusive: growth
    SpinLock m_EndWriteLock;
};

// The table (created with the program's statics, destroyed at exit).
GeometryJobTable& GetGeometryJobTable();

// Where in the frame graphics jobs are synced (SyncGraphicsJobs, GfxDeviceSetup.h) (the "gfx-jobs-sync" words).
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncEndOfFrame = 0, // "end-of-frame"
    kGfxJobsSyncAfterScriptUpdate = 1, // "after-script-update"
    kGfxJobsSyncAfterScriptLateUpdate = 2, // "after-script-late-update"
    kGfxJobsSyncWaitForPresent = 3, // "wait-for-present"
    kGfxJobsSyncAlways = 4, // a caller that wants the sync unconditionally
};

// Syncs the outstanding geometry jobs on the device, runs its frame callbacks and stores a
// CPU fence for the next geometry-job user. The device's thread.
void SyncGraphicsJobsOnDevice(GfxDevice& device);
// The CPU fence SyncGraphicsJobsOnDevice stored last.
uint32_t GetGeometryJobsPendingFence();

// The byte offset of a chunk in its buffer: 0 for chunks outside the shared buffers or of
// kind 0, else the shared buffers' current write offset for that kind.
uint64_t GetGeometryBufferChunkOffset(const GeometryBufferChunk& chunk);
