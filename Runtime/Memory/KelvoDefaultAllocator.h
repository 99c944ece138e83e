#pragma once
// The engine's general-purpose heap allocator.
//
// Blocks of up to 1 KB with alignment 16 come from a small-block heap (SmallBlockHeap.h):
// size classes in segments of the allocator's own, a per-thread cache in front, and the
// ownership test answered by the segment table and the block's own state word.
//
// Larger or more aligned blocks come from the low-level (system) allocator with an 8-byte
// header in front of them:
//
//   raw ... [0xAB fill] [pad * 2 + 1 : 32 bits] [size << 1 | padded : 64 bits] user ...
//
// The user pointer is the first address at or after raw + 8 that has the requested
// alignment; pad = user - raw - 8. Without padding the header's bit 0 is clear. Each live
// large block counts 23 bytes of overhead. Every live large block start is recorded in an
// address map, so Contains answers for any pointer without reading memory around it.
// Small blocks carry the same size word right before the user pointer, so GetPtrSize
// reads both kinds alike.
//
// The low-level allocator is a template parameter so that tests can hand out chosen
// addresses. The member definitions live in KelvoDefaultAllocatorImpl.h.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/AllocationAddressMap.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/SmallBlockHeap.h"

class LowLevelAllocator;

namespace AllocationHeader
{
// Bytes before the header so that raw + pad + 8 is a multiple of align.
inline size_t PaddingFor(const void* raw, size_t align)
{
    return (align - 1) & (static_cast<size_t>(0) - reinterpret_cast<uintptr_t>(raw) - 8);
}
// Writes the header (and padding marks) into a system block and returns the user pointer.
void* Write(void* raw, size_t size, size_t align);
size_t GetSize(const void* user);
size_t GetPadding(const void* user);
void* GetRawPointer(const void* user);
}

template<class LowLevel>
class KelvoDefaultAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kOverheadPerBlock = 23;

    explicit KelvoDefaultAllocator(const char* name);
    ~KelvoDefaultAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetBlockSize(const void* p) const { return GetPtrSize(p); }
    const AllocationAddressMap& GetAddressMap() const { return m_Map; }

    // Statistics cover both kinds of block. A large block takes its size + 23 bytes from
    // the system and counts 23 bytes of overhead, a small one its 16-byte prefix; the
    // small blocks' segments count as reserved, the address map's nodes as bookkeeping.
    size_t GetAllocatedBytes() const override { return m_Small.GetBytes(); }
    uint32_t GetAllocationCount() const override { return static_cast<uint32_t>(m_Small.GetCount()); }
    size_t GetPeakBytes() const override { return m_Small.GetPeak(); }
    size_t GetReservedBytes() const override;
    size_t GetBookkeepingBytes() const override;
    // Free small blocks parked in the threads' caches.
    size_t GetCachedIdleBytes() const { return m_Small.GetCachedIdleBytes(); }
    const SmallBlockHeap& GetSmallBlockHeap() const { return m_Small; }

private:
    // Record / forget a live block with its statistics. Registering fails only when the
    // address map cannot get memory; unregistering fails when p is not a live block of ours.
    // `keepNodes`: see AllocationAddressMap::Remove.
    bool RegisterAllocation(const void* p, size_t size);
    bool UnregisterAllocation(const void* p, bool keepNodes = false);
    // Reallocate of a block of the small-block heap: in place within its size class,
    // otherwise moved to a fresh block.
    void* ReallocateSmall(void* p, size_t size, size_t align);

    AllocationAddressMap m_Map;
    std::atomic<int64_t> m_MapBytes;
    SmallBlockHeap m_Small;
};

extern template class KelvoDefaultAllocator<LowLevelAllocator>;
