#pragma once
// A pool of equal-sized blocks carved from pages. Freed blocks go on a free list (the
// block's first word links to the next free one) and come back last-freed-first; pages
// are returned to the system only when the pool is destroyed. Not thread safe: owners
// lock around it where several threads share a pool.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class FixedSizeAllocator
{
public:
    static constexpr uint32_t kMinBlockSize = 8;
    static constexpr uint32_t kPageGranularity = 4096;

    // `threadSafe` and `name` are accepted for the callers' convenience and not kept.
    // The page size is raised to a multiple of 4096 that holds at least one block.
    FixedSizeAllocator(MemLabelId label, bool threadSafe, const char* name, uint32_t blockSize, uint32_t pageSize,
        uint32_t pageAlignment = 16);
    ~FixedSizeAllocator();

    FixedSizeAllocator(const FixedSizeAllocator&) = delete;
    FixedSizeAllocator& operator=(const FixedSizeAllocator&) = delete;

    // A block, or null (logged) when the request exceeds the block size or a new page
    // cannot be had.
    void* Allocate(size_t requestedSize);
    void* AllocateBlock() { return Allocate(m_BlockSize); }
    // Null does nothing.
    void Deallocate(void* block);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetPageSize() const { return m_PageSize; }
    uint32_t GetBlocksPerPage() const { return m_BlocksPerPage; }
    uint32_t GetPageAlignment() const { return m_PageAlignment; }
    size_t GetPageCount() const { return m_Pages.size(); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    bool AddPage();

    uint32_t m_BlockSize;
    uint32_t m_PageSize;
    uint32_t m_BlocksPerPage;
    dynamic_array<void*> m_Pages;
    void* m_FreeList;
    bool m_MayGrow;
    uint32_t m_PageAlignment;
    MemLabelId m_Label;
};

// The process-wide list of pools that managers register for memory reporting. The list
// exists while the start-up registration list is in force; outside that window
// registering does nothing and answers false. A pool stays listed until it is
// unregistered or destroyed.
bool RegisterFixedSizeAllocator(FixedSizeAllocator* pool);
void UnregisterFixedSizeAllocator(FixedSizeAllocator* pool);
// Calls visit for every registered pool (under the list's lock: visit must not register).
void ForEachRegisteredFixedSizeAllocator(void (*visit)(FixedSizeAllocator& pool, void* userData), void* userData);
size_t GetRegisteredFixedSizeAllocatorCount();
