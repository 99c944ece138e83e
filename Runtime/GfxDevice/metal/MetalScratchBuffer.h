#pragma once
// MetalScratchBuffer: a pool of large Metal buffers ("chunks") that hands out byte ranges
// frame by frame. A chunk serves one frame: the first allocation of a new frame always takes
// another chunk, and a retired chunk is reused only once the GPU finished the frame that
// last used it (its stamp below the last completed frame number). When the retired list is
// full and every chunk is still in use, the oldest record gets a fresh Metal buffer instead
// of growing the list (a command buffer that still uses the old one keeps its own
// reference). The pool keeps about three frames' worth of chunks and trims every 60 frames.
//
// The frame numbers and the device's list of chunks whose pool died while the GPU could still
// read them live in MetalScratchContext, one per device.
//
// Allocate may be called from any thread (the pool's lock guards the chunks); OnFrameStart
// runs on the device's thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLDevice;
class MTLBuffer;

// One sub-range of a chunk.
struct ScratchAllocation
{
    MTLRef<MTLBuffer> buffer; // the chunk's buffer
    uint8_t* cpu = nullptr; // the chunk's contents (null for GPU-private memory)
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0; // frame number of the last CPU write or GPU use
};

// One Metal buffer of a pool.
struct ScratchChunk
{
    int32_t kind = 0;
    MTLRef<MTLBuffer> buffer;
    int32_t frame = 0; // the frame in which it last became the pool's current chunk
    uint32_t committedSize = 0;
    uint32_t usedSize = 0;
    uint32_t length = 0;
    uint8_t* cpu = nullptr;
};

// What the pools of one device share.
struct MetalScratchContext
{
    explicit MetalScratchContext(MTLDevice& d) : device(d) {}
    ~MetalScratchContext() { ReleaseRetiredChunks(true); }

    // Frees the retired chunks the GPU finished with (all of them with releaseAll), on
    // frames that are a multiple of 10 or when releaseAll.
    void ReleaseRetiredChunks(bool releaseAll);
    // Keeps a chunk the GPU may still read until it finished.
    void Retire(std::unique_ptr<ScratchChunk> chunk);
    // The GPU finished a range or chunk stamped with the frame.
    bool IsFinished(int32_t frame) const { return frame < int32_t(lastCompletedFrame.load(std::memory_order_acquire)); }
    int32_t CurrentFrame() const { return int32_t(currentFrame.load(std::memory_order_acquire)); }
    size_t RetiredCount() const;

    MTLDevice& device;
    std::atomic<uint32_t> currentFrame{0}; // advanced when a frame begins
    std::atomic<uint32_t> lastCompletedFrame{0}; // written by frame-completion handlers

private:
    mutable std::mutex m_Mutex;
    std::deque<std::unique_ptr<ScratchChunk>> m_Retired; // under m_Mutex
};

enum MetalScratchKind : int32_t
{
    kMetalScratchGeneral = 0, // the device's per-frame data and dynamic geometry
    kMetalScratchBufferStorage = 1, // own storage of a buffer
    kMetalScratchComputeStorage = 4, // own storage of a compute buffer
    kMetalScratchHeap = 5, // GPU-only intermediate data; served from shared buffers here
};

class MetalScratchBuffer
{
public:
    MetalScratchBuffer(MetalScratchContext& context, int32_t kind, uint32_t minimumChunkSize, int32_t maximumPoolSize,
        int32_t minimumKept);
    ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // The CPU address of a range of size bytes aligned as asked (0: none) and the record
    // filled; null (record untouched) when no range of that size can be had.
    uint8_t* Allocate(uint32_t size, ScratchAllocation* allocation, uint32_t alignment);
    // Per-frame statistics and trimming; a second call in one frame does nothing.
    void OnFrameStart();
    // Records the current chunk's used size as committed (the device committed its work).
    void MarkCommitted();
    // Heaps are not offered here: false.
    bool RegisterHeapAllocation(const ScratchAllocation&) { return false; }
    // Frees everything; a current chunk the GPU may still read moves to the context.
    void Reset();

    uint32_t GetMinimumChunkSize() const { return m_MinimumChunkSize; }
    bool IsFinishedFrame(int32_t frame) const { return m_Context.IsFinished(frame); }
    int32_t GetKind() const { return m_Kind; }

    // ---- public for tests: the pool's bookkeeping
    size_t GetRetiredCount() const;
    int32_t GetChunkBudget() const { return m_ChunkBudget; }
    const ScratchChunk* GetCurrentChunk() const { return m_Current.get(); }

private:
    void AcquireChunk(uint32_t size);
    MTLRef<MTLBuffer> CreateChunkBuffer(uint32_t size);
    void Trim();

    MetalScratchContext& m_Context;
    int32_t m_Kind;
    int32_t m_CreationSequence = -1;
    int32_t m_LastMaintainedFrame = -1;
    uint32_t m_MinimumChunkSize;
    int32_t m_MaximumPoolSize;
    int32_t m_MinimumKept;
    int32_t m_ChunkBudget = 0; // 3 x average acquisitions per frame; 0 while none
    uint32_t m_WindowFrames = 0, m_WindowAcquisitions = 0, m_FrameAcquisitions = 0, m_Average = 0;
    double m_WindowStart = 0.0;
    int32_t m_TrimLimit;
    int32_t m_FramesSinceTrimCheck = 0;
    std::unique_ptr<ScratchChunk> m_Current; // under m_Mutex
    std::deque<std::unique_ptr<ScratchChunk>> m_Retired; // oldest first; under m_Mutex
    mutable std::mutex m_Mutex;
};
