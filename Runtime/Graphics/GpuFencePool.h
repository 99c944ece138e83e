#pragma once
// GpuFencePool: the process-wide pool of reference-counted GPU fence records. Whoever runs a
// command buffer acquires a record around it and hands it to the device's fence operations; a
// threaded device's client adds a reference per queued fence command, which the worker drops.
// The pool holds one reference from acquisition until it finds the fence passed: it polls the
// pending records once per frame, and a record goes back to the free list when its last
// reference is gone, its device fence released (GfxDevice::ReleaseGpuQuery).
//
// Lock-free: acquisition runs on the recording thread, releases may come from the graphics
// worker; the stacks are lock-free and the counters atomic. The last release (acq_rel) sees the
// final state of the record. The pool lives as long as the graphics device.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/AtomicContainers.h"

struct GpuQuery;

struct alignas(16) GpuFenceRecord
{
    AtomicNode link; // the stacks' link (first, so a node is its record)
    GpuQuery* fence = nullptr; // the device's fence; null when none
    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> passed{1};
};

class GpuFencePool
{
public:
    static constexpr int32_t kInitialRecords = 32;

    GpuFencePool();
    // Frees the records of the free list; pending ones are dropped with the pool's references.
    ~GpuFencePool();
    GpuFencePool(const GpuFencePool&) = delete;
    GpuFencePool& operator=(const GpuFencePool&) = delete;

    // A record with one more reference, also put on the pending stack.
    GpuFenceRecord* Acquire();
    // One reference fewer; at zero the fence is released and the record freed for reuse.
    void Release(GpuFenceRecord* record);
    // Once per frame: every pending record whose fence passed loses the pool's reference; the
    // others wait for the next poll.
    void PollPending();

    // Records allocated so far (32 at creation) and those in the free list.
    int32_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }
    int32_t GetFreeCount() const;

private:
    GpuFenceRecord* NewRecord();

    AtomicStack m_Free;
    AtomicStack m_PendingA;
    AtomicStack m_PendingB;
    AtomicStack* m_Current;
    std::atomic<int32_t> m_Allocated{0};
};

// The global pool (null before CreateGpuFencePool and after DestroyGpuFencePool).
GpuFencePool* GetGpuFencePool();
void CreateGpuFencePool();
void DestroyGpuFencePool();
