#pragma once
// Job-temporary memory: any thread bumps an offset in the current block with two atomic
// additions; the mutex is taken only to change blocks. A block is reused once all its
// allocations are freed. Requests that do not fit any block go to TempOverflow.
// Allocations must be freed within four frames; FrameMaintenance reports older ones.
//
// Header of each allocation, the 16 bytes before it: the size, then a tag with the block
// index (bits 0-7), the overflow bit (8), the distance from the reserved space to the
// user pointer (9-31), the magic 0xD06F00D (32-59; 0xDCDCDCD once freed) and the frame
// index at allocation (60-63).

#include "Runtime/Memory/AllocationAddressMap.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

class ThreadsafeLinearAllocator final : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, bool leakCheck, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    void FrameMaintenance(bool cleanup) override;

    virtual void* AllocateOverflow(size_t size, size_t align);
    virtual void DeallocateOverflow(void* p);
    // Whether p is one of this allocator's live overflow allocations.
    virtual bool OverflowContains(const void* p) const;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> used;
        std::atomic<int32_t> live;
    };

    bool AddBlock();
    bool InBlocks(const void* p) const;
    // Drops one live reference of a block; the last one on an exhausted allocator makes
    // the block current again.
    void ReleaseBlockReference(int index);

    uint32_t m_BlockSize;
    uint32_t m_MaxBlockCount;
    Block* m_Blocks;
    std::atomic<int32_t> m_BlockCount;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_OverflowCount;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameIndex;
    std::atomic<int32_t> m_FrameLiveCount[4];
    bool m_LeakCheck;
    std::atomic<bool> m_ReportedRemaining;
    // Overflow allocations are recorded so that ownership and double frees are answered
    // without reading memory that may be gone.
    AllocationAddressMap m_OverflowMap;
};
