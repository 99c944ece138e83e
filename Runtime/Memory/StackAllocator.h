#pragma once
// Per-thread scratch stack behind TempAlloc: one system block taken up front, blocks
// bumped on top of each other. Each block has a 16-byte header right before it: the
// previous top block and its size * 2, plus 1 once freed. Freeing the top block pops it
// and every freed block below it; a block freed out of order stays until everything above
// it is gone. Requests that do not fit go to the allocator of the overflow label.
//
// One owner thread; its statistics are written without a lock (plain stores of atomics)
// so that other threads may read them. The live block count and bytes share one word, so
// a request changes one statistic and compares the peak.

#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class StackAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;

    StackAllocator(size_t size, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override {}
    // Every live block has its 16-byte header; counted from the block count rather than
    // on every request.
    size_t GetBookkeepingBytes() const override { return kHeaderSize * GetAllocationCount(); }
    size_t GetAllocatedBytes() const override { return static_cast<size_t>(m_Live.load(std::memory_order_relaxed) & kLiveBytesMask); }
    uint32_t GetAllocationCount() const override { return static_cast<uint32_t>(m_Live.load(std::memory_order_relaxed) >> kLiveCountShift); }

    // Marks every live block freed and empties the stack (pooled scratch stacks use it).
    void ReleaseAll();

    // The common cases, inline for the TempAlloc path. A block on the stack's own memory,
    // or null when the request does not fit (the caller then asks Allocate).
    void* TryAllocateInBlock(size_t size, size_t align)
    {
        char* user = align <= kHeaderSize ? m_FreeStart + kHeaderSize
                                          : reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(m_FreeStart) + kHeaderSize, align));
        if (size > kMaxBlockSize || user > m_BlockEnd || static_cast<size_t>(m_BlockEnd - user) < AlignUp(size, kHeaderSize))
            return nullptr;
        Header* header = HeaderOf(user);
        header->previous = m_Top;
        header->sizeAndFreed = static_cast<uint32_t>(size * 2);
        m_Top = user;
        m_FreeStart = user + AlignUp(size, kHeaderSize);
        CountLive(kOneLiveBlock + size);
        return user;
    }
    // Frees a block that lies in the stack's own memory (InBlock).
    void FreeInBlock(void* p)
    {
        Header* header = HeaderOf(p);
        // A second free of a block that is still on the stack changes nothing.
        if ((header->sizeAndFreed & 1) != 0)
            return;
        UncountLive(kOneLiveBlock + (header->sizeAndFreed >> 1));
        header->sizeAndFreed |= 1;
        if (p != m_Top)
        {
            ++m_FreedBelowTop;
            return;
        }
        // The new top is read from p's own header, not from the stack's fields: frees in
        // reverse order do not wait on each other.
        m_FreeStart = reinterpret_cast<char*>(header);
        m_Top = header->previous;
        if (m_Top == nullptr)
            m_FreeStart = m_Block;
        else if (m_FreedBelowTop != 0)
            PopFreedBlocks();
    }

    // Inside the stack's own block (not its overflow).
    bool InBlock(const void* p) const { return static_cast<const char*>(p) >= m_Block && static_cast<const char*>(p) < m_BlockEnd; }
    bool OwnsTopOrBlock(const void* p) const { return p != nullptr && (p == m_Top || (m_Top != nullptr && InBlock(p))); }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }
    BaseAllocator* GetOverflowAllocator() const;
    const void* GetTop() const { return m_Top; }

private:
    // The header keeps the size in 31 bits.
    static constexpr size_t kMaxBlockSize = 0x7fffffff;
    // m_Live: live blocks above bit 40, their bytes below (a stack holds far less than
    // 1 TB, in far fewer than 2^24 blocks).
    static constexpr int kLiveCountShift = 40;
    static constexpr uint64_t kOneLiveBlock = uint64_t(1) << kLiveCountShift;
    static constexpr uint64_t kLiveBytesMask = kOneLiveBlock - 1;
    void CountLive(uint64_t delta)
    {
        uint64_t live = m_Live.load(std::memory_order_relaxed) + delta;
        m_Live.store(live, std::memory_order_relaxed);
        if ((live & kLiveBytesMask) > m_PeakBytes.load(std::memory_order_relaxed))
            m_PeakBytes.store(live & kLiveBytesMask, std::memory_order_relaxed);
    }
    void UncountLive(uint64_t delta) { m_Live.store(m_Live.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed); }
    static uintptr_t AlignUp(uintptr_t value, size_t align) { return (value + align - 1) & ~static_cast<uintptr_t>(align - 1); }

    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed;
        uint32_t unused;
    };
    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize); }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (HeaderOf(p)->sizeAndFreed & 1) != 0; }
    // Pops the freed blocks now on top; the free area then starts where the lowest popped
    // block's header was (the block's start when the stack is empty).
    void PopFreedBlocks()
    {
        char* top = m_Top;
        while (top != nullptr && IsFreed(top))
        {
            m_FreeStart = reinterpret_cast<char*>(HeaderOf(top));
            top = HeaderOf(top)->previous;
            --m_FreedBelowTop;
        }
        m_Top = top;
        if (top == nullptr)
            m_FreeStart = m_Block;
    }

    char* m_Block;
    size_t m_BlockSize;
    size_t m_ConfiguredSize;
    MemLabelId m_OverflowLabel;
    char* m_Top;
    // First byte past the top block (16-aligned): where the next header goes.
    char* m_FreeStart;
    char* m_BlockEnd;
    // Freed blocks still under the top; while there are none, a free of the top block
    // need not look at the blocks below it.
    size_t m_FreedBelowTop;
    std::atomic<uint64_t> m_Live;
};
