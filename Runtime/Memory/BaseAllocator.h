#pragma once
// Common base of every allocator the memory manager routes requests to: the name shown
// in memory reports, a process-wide id and the statistics every allocator keeps.
//
// Callers (the memory manager) always pass a size of at least 1 and a power-of-two
// alignment of at least 16.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threading/SpinLock.h"

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees p when this allocator owns it; false (and nothing freed) otherwise.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // The size requested for a live block of this allocator.
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsActiveOnThread() const { return true; }

    virtual size_t GetAllocatedBytes() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakBytes() const { return m_PeakBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookkeepingBytes() const { return m_BookkeepingBytes.load(std::memory_order_relaxed); }
    virtual uint32_t GetAllocationCount() const { return m_AllocationCount.load(std::memory_order_relaxed); }

    // Per-thread set-up and tear-down (the thread-local allocator keeps one stack per thread).
    virtual void AttachThread(BaseAllocator* allocator) {}
    virtual void DetachThread() {}
    virtual void FrameMaintenance(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorId() const { return m_AllocatorId; }

protected:
    // Statistics of a block handed out or returned: `overhead` counts as bookkeeping,
    // `reserved` as memory taken from the system for it. These take the statistics lock:
    // several threads may allocate from the same allocator.
    void RegisterAllocationData(size_t size, size_t overhead, size_t reserved);
    void RegisterDeallocationData(size_t size, size_t overhead, size_t reserved);
    // Bookkeeping that is not tied to one block (address-map nodes, tables).
    void AddBookkeeping(int64_t delta);

    // Single-writer variants for allocators that only their owning thread changes
    // (the per-thread stacks): plain stores, no lock; other threads may still read.
    void RegisterAllocationDataOwner(size_t size, size_t overhead, size_t reserved)
    {
        size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed) + size;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        if (overhead != 0)
            m_BookkeepingBytes.store(m_BookkeepingBytes.load(std::memory_order_relaxed) + overhead, std::memory_order_relaxed);
        if (reserved != 0)
            m_ReservedBytes.store(m_ReservedBytes.load(std::memory_order_relaxed) + reserved, std::memory_order_relaxed);
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (allocated > m_PeakBytes.load(std::memory_order_relaxed))
            m_PeakBytes.store(allocated, std::memory_order_relaxed);
    }
    void RegisterDeallocationDataOwner(size_t size, size_t overhead, size_t reserved)
    {
        m_AllocatedBytes.store(m_AllocatedBytes.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        if (overhead != 0)
            m_BookkeepingBytes.store(m_BookkeepingBytes.load(std::memory_order_relaxed) - overhead, std::memory_order_relaxed);
        if (reserved != 0)
            m_ReservedBytes.store(m_ReservedBytes.load(std::memory_order_relaxed) - reserved, std::memory_order_relaxed);
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

    // An allocator asked to free or resize memory it never handed out keeps its hands off
    // the block; the report names the pointer.
    void ReportForeignPointer(const char* operation, const void* p) const;

    const char* m_Name;
    int32_t m_AllocatorId;
    // The statistics change on every request from any thread: they get their own cache
    // line so that the object's other fields (and its vtable pointer) stay shared.
    alignas(64) std::atomic<uint32_t> m_AllocationCount;
    std::atomic<size_t> m_AllocatedBytes;
    std::atomic<size_t> m_ReservedBytes;
    std::atomic<size_t> m_PeakBytes;
    std::atomic<size_t> m_BookkeepingBytes;
    mutable SpinLock m_StatsLock;
    // Keeps a derived class's first fields off the statistics line.
    alignas(64) char m_StatsLineEnd[1];
};
