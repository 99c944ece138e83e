#pragma once
// The pool of asynchronous texture-upload request records. The start-up run creates it with
// 32 free records; taking a record pops one (a fresh record when none is free), giving it
// back pushes it. The free list is a lock-free stack, so any thread takes and gives back
// without waiting. The clean-up run frees every free record and the pool; records still
// taken then belong to their holders.
//
// A record starts with its counters and pointers cleared and its two texts empty (label
// String); the texture uploads fill the rest.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Utilities/CoreString.h"

struct alignas(16) AsyncUploadRequest
{
    AtomicNode link; // the free list's link; the pool's alone
    uint64_t counters[4] = {};
    void* pointers[4] = {};
    core::string path{kMemString};
    core::string name{kMemString};
};

class AsyncUploadRequestPool
{
public:
    static constexpr int kPreallocatedCount = 32;

    AsyncUploadRequestPool();
    ~AsyncUploadRequestPool();
    AsyncUploadRequestPool(const AsyncUploadRequestPool&) = delete;
    AsyncUploadRequestPool& operator=(const AsyncUploadRequestPool&) = delete;

    AsyncUploadRequest* Take();
    // The record comes back cleared for its next user.
    void Return(AsyncUploadRequest* request);
    // Records this pool ever allocated.
    int32_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }

private:
    AsyncUploadRequest* Allocate();

    AtomicStack* m_Free;
    std::atomic<int32_t> m_Allocated{0};
};

// The process-wide pool between the start-up and clean-up runs; null outside them.
AsyncUploadRequestPool* GetAsyncUploadRequestPool();
