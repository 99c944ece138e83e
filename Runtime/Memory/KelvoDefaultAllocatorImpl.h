#pragma once
// Member definitions of KelvoDefaultAllocator; included by its .cpp (which instantiates
// it over LowLevelAllocator) and by tests that instantiate it over a fake system heap.

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/KelvoDefaultAllocator.h"

namespace KelvoDefaultAllocatorDetail
{
// Logged when a block cannot be entered into the address map; the request then fails
// rather than hand out a block that its allocator could not recognise later.
void ReportUnrecordableBlock();
}

template<class LowLevel>
KelvoDefaultAllocator<LowLevel>::KelvoDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_MapBytes(0)
    , m_Small(GetAllocatorId())
{
}

template<class LowLevel>
KelvoDefaultAllocator<LowLevel>::~KelvoDefaultAllocator()
{
}

template<class LowLevel>
bool KelvoDefaultAllocator<LowLevel>::RegisterAllocation(const void* p, size_t size)
{
    int64_t nodeBytes = 0;
    bool recorded = m_Map.Insert(p, nodeBytes);
    m_MapBytes.fetch_add(nodeBytes, std::memory_order_relaxed);
    if (recorded)
        m_Small.CountExternalBlocks(static_cast<int64_t>(size), 1);
    return recorded;
}

template<class LowLevel>
bool KelvoDefaultAllocator<LowLevel>::UnregisterAllocation(const void* p, bool keepNodes)
{
    int64_t nodeBytes = 0;
    if (!m_Map.Remove(p, nodeBytes, keepNodes))
        return false;
    // Only now is p known to be ours, so only now is its header read.
    m_Small.CountExternalBlocks(-static_cast<int64_t>(AllocationHeader::GetSize(p)), -1);
    m_MapBytes.fetch_add(nodeBytes, std::memory_order_relaxed);
    return true;
}

template<class LowLevel>
void* KelvoDefaultAllocator<LowLevel>::Allocate(size_t size, size_t align)
{
    if (SmallBlockHeap::Serves(size, align))
        return m_Small.Allocate(size);
    size_t systemSize = size + align + 7;
    void* raw = LowLevel::Malloc(systemSize);
    if (raw == nullptr)
        return nullptr;
    void* user = AllocationHeader::Write(raw, size, align);
    if (!RegisterAllocation(user, size))
    {
        LowLevel::Free(raw, systemSize);
        KelvoDefaultAllocatorDetail::ReportUnrecordableBlock();
        return nullptr;
    }
    return user;
}

template<class LowLevel>
void* KelvoDefaultAllocator<LowLevel>::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (m_Small.OwnsAddress(p))
        return ReallocateSmall(p, size, align);
    // The block is forgotten before the system may hand its address to somebody else; its
    // path in the address map stays, so that recording it again cannot fail.
    if (!UnregisterAllocation(p, true))
    {
        ReportForeignPointer("Reallocate", p);
        return nullptr;
    }

    size_t oldSize = AllocationHeader::GetSize(p);
    size_t oldPadding = AllocationHeader::GetPadding(p);
    char* oldRaw = static_cast<char*>(AllocationHeader::GetRawPointer(p));
    size_t kept = oldSize < size ? oldSize : size;
    // The system block must still hold the kept bytes where they lie now (the old padding
    // may be larger than the new alignment allows for) until they are moved.
    size_t systemSize = size + align + 7;
    if (oldPadding + 8 + kept > systemSize)
        systemSize = oldPadding + 8 + kept;

    char* raw = static_cast<char*>(LowLevel::Realloc(oldRaw, systemSize, oldPadding + 8 + oldSize));
    if (raw == nullptr)
    {
        // The old block is untouched and still live.
        RegisterAllocation(p, oldSize);
        return nullptr;
    }
    size_t padding = AllocationHeader::PaddingFor(raw, align);
    if (padding != oldPadding)
        std::memmove(raw + padding + 8, raw + oldPadding + 8, kept);
    void* user = AllocationHeader::Write(raw, size, align);
    if (!RegisterAllocation(user, size))
    {
        // The data has moved already; the block is handed out unrecorded rather than lost
        // (its free will be refused and reported).
        KelvoDefaultAllocatorDetail::ReportUnrecordableBlock();
    }
    // The old path's nodes that nothing needs any more.
    int64_t nodeBytes = 0;
    m_Map.ReleaseEmptyPath(p, nodeBytes);
    m_MapBytes.fetch_add(nodeBytes, std::memory_order_relaxed);
    return user;
}

template<class LowLevel>
void KelvoDefaultAllocator<LowLevel>::Deallocate(void* p)
{
    if (p == nullptr || m_Small.Free(p))
        return;
    // A small block that is not live (freed already) is no more ours than a stranger's.
    if (m_Small.OwnsAddress(p) || !UnregisterAllocation(p))
    {
        ReportForeignPointer("Deallocate", p);
        return;
    }
    LowLevel::Free(AllocationHeader::GetRawPointer(p), AllocationHeader::GetSize(p));
}

template<class LowLevel>
bool KelvoDefaultAllocator<LowLevel>::TryDeallocate(void* p)
{
    if (p == nullptr || m_Small.Free(p))
        return p != nullptr;
    if (m_Small.OwnsAddress(p))
        return false;
    // One map operation answers ownership and forgets the block at once.
    if (!UnregisterAllocation(p))
        return false;
    LowLevel::Free(AllocationHeader::GetRawPointer(p), AllocationHeader::GetSize(p));
    return true;
}

template<class LowLevel>
bool KelvoDefaultAllocator<LowLevel>::Contains(const void* p) const
{
    return m_Small.OwnsAddress(p) ? m_Small.IsLiveBlock(p) : m_Map.Contains(p);
}

template<class LowLevel>
void* KelvoDefaultAllocator<LowLevel>::ReallocateSmall(void* p, size_t size, size_t align)
{
    if (!m_Small.IsLiveBlock(p))
    {
        ReportForeignPointer("Reallocate", p);
        return nullptr;
    }
    if (align <= 16 && m_Small.ResizeInPlace(p, size))
        return p;
    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr; // the old block stays as it is
    size_t oldSize = AllocationHeader::GetSize(p);
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    m_Small.Free(p);
    return fresh;
}

template<class LowLevel>
size_t KelvoDefaultAllocator<LowLevel>::GetReservedBytes() const
{
    return m_Small.GetExternalBytes() + kOverheadPerBlock * m_Small.GetExternalCount() + m_Small.GetSegmentBytes();
}

template<class LowLevel>
size_t KelvoDefaultAllocator<LowLevel>::GetBookkeepingBytes() const
{
    size_t count = m_Small.GetCount();
    size_t large = m_Small.GetExternalCount();
    size_t small = count > large ? count - large : 0;
    int64_t mapBytes = m_MapBytes.load(std::memory_order_relaxed);
    return kOverheadPerBlock * large + SmallBlockHeap::kPrefixSize * small + (mapBytes > 0 ? static_cast<size_t>(mapBytes) : 0);
}

template<class LowLevel>
size_t KelvoDefaultAllocator<LowLevel>::GetPtrSize(const void* p) const
{
    return AllocationHeader::GetSize(p);
}
