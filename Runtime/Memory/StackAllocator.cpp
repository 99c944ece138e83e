#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>

namespace StackAllocatorDetail
{
inline size_t OverflowAlignment(size_t align)
{
    return ((align - 1) | 15) + 1;
}
}

StackAllocator::StackAllocator(size_t size, MemLabelId overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(std::malloc(size)))
    , m_BlockSize(m_Block != nullptr ? size : 0)
    , m_ConfiguredSize(size)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
    , m_FreeStart(m_Block)
    , m_BlockEnd(m_Block + m_BlockSize)
    , m_FreedBelowTop(0)
    , m_Live(0)
{
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    std::free(m_Block);
}

BaseAllocator* StackAllocator::GetOverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t align)
{
    if (void* p = TryAllocateInBlock(size, align))
        return p;
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->Allocate(size, StackAllocatorDetail::OverflowAlignment(align)) : nullptr;
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (InBlock(p))
    {
        FreeInBlock(p);
        return true;
    }
    if (BaseAllocator* overflow = GetOverflowAllocator())
        overflow->Deallocate(p);
    return true;
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    using namespace StackAllocatorDetail;
    if (p == nullptr)
        return Allocate(size, align);
    if (!InBlock(p))
    {
        BaseAllocator* overflow = GetOverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(p, size, OverflowAlignment(align)) : nullptr;
    }

    size_t oldSize = SizeOf(p);
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
    // The top block may grow up to the block's end; any other block may shrink in place.
    bool fits = p == m_Top ? size <= static_cast<size_t>(m_BlockEnd - static_cast<char*>(p)) : size <= oldSize;
    if (aligned && fits && size <= kMaxBlockSize)
    {
        Header* header = HeaderOf(p);
        header->sizeAndFreed = static_cast<uint32_t>(size * 2) | (header->sizeAndFreed & 1);
        if (p == m_Top)
            m_FreeStart = static_cast<char*>(p) + AlignUp(size, kHeaderSize);
        UncountLive(kOneLiveBlock + oldSize);
        CountLive(kOneLiveBlock + size);
        return p;
    }

    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return fresh;
}

bool StackAllocator::Contains(const void* p) const
{
    if (OwnsTopOrBlock(p))
        return true;
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (p == nullptr)
        return 0;
    if (InBlock(p))
        return SizeOf(p);
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

void StackAllocator::ReleaseAll()
{
    for (char* block = m_Top; block != nullptr; block = HeaderOf(block)->previous)
    {
        if (IsFreed(block))
            continue;
        size_t size = SizeOf(block);
        UncountLive(kOneLiveBlock + size);
        HeaderOf(block)->sizeAndFreed |= 1;
    }
    m_Top = nullptr;
    m_FreeStart = m_Block;
    m_FreedBelowTop = 0;
}
