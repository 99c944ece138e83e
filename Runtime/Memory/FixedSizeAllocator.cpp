#include "Runtime/Memory/FixedSizeAllocator.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Threading/SpinLock.h"

namespace FixedSizeAllocatorDetail
{
// Block sizes need not be multiples of the pointer size, so the links are copied
// rather than stored through a (possibly misaligned) pointer.
inline void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

struct PoolList
{
    explicit PoolList(MemLabelId label) : pools(label) {}
    SpinLock lock;
    dynamic_array<FixedSizeAllocator*> pools;
};

RuntimeStatic<PoolList> g_PoolList(kMemPoolAlloc, "Memory", "FixedSizeAllocators");
}

FixedSizeAllocator::FixedSizeAllocator(MemLabelId label, bool, const char*, uint32_t blockSize, uint32_t pageSize,
    uint32_t pageAlignment)
    : m_Pages(label)
    , m_FreeList(nullptr)
    , m_MayGrow(true)
    , m_PageAlignment(pageAlignment != 0 ? pageAlignment : 16)
    , m_Label(label)
{
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    // A page smaller than one block would add pages forever without yielding a block.
    uint64_t page = pageSize < m_BlockSize ? m_BlockSize : pageSize;
    page = (page + kPageGranularity - 1) / kPageGranularity * kPageGranularity;
    m_PageSize = page > 0x80000000u ? 0x80000000u : static_cast<uint32_t>(page);
    m_BlocksPerPage = m_PageSize / m_BlockSize;
}

FixedSizeAllocator::~FixedSizeAllocator()
{
    UnregisterFixedSizeAllocator(this);
    for (void* page : m_Pages)
        FreeLabelled(page, m_Label);
    m_Pages.clear_dealloc();
    m_FreeList = nullptr;
}

bool FixedSizeAllocator::AddPage()
{
    // A block too large for the largest page cannot be served at all.
    char* page = m_BlocksPerPage == 0 ? nullptr
        : static_cast<char*>(AllocateLabelledWithOptions(m_PageSize, m_PageAlignment, m_Label, kAllocateOptionNone, "", __LINE__));
    if (page == nullptr)
    {
        DebugStringToFile("out of memory!", __LINE__, kLogModeErrorPlain);
        return false;
    }
    m_Pages.push_back(page);
    // Address order within the page, so a fresh page hands out its blocks front to back.
    char* block = page;
    for (uint32_t i = 1; i < m_BlocksPerPage; ++i, block += m_BlockSize)
        FixedSizeAllocatorDetail::WriteLink(block, block + m_BlockSize);
    FixedSizeAllocatorDetail::WriteLink(block, m_FreeList);
    m_FreeList = page;
    return true;
}

void* FixedSizeAllocator::Allocate(size_t requestedSize)
{
    if (requestedSize > m_BlockSize)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorPlain, 0, "requested larger amount than block size! requested: %d, blocksize: %d",
            static_cast<int>(requestedSize), static_cast<int>(m_BlockSize));
        return nullptr;
    }
    if (m_FreeList == nullptr && (!m_MayGrow || !AddPage()))
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = FixedSizeAllocatorDetail::ReadLink(block);
    return block;
}

void FixedSizeAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    FixedSizeAllocatorDetail::WriteLink(block, m_FreeList);
    m_FreeList = block;
}

bool RegisterFixedSizeAllocator(FixedSizeAllocator* pool)
{
    FixedSizeAllocatorDetail::PoolList* list = FixedSizeAllocatorDetail::g_PoolList.Get();
    if (list == nullptr || pool == nullptr)
        return false;
    SpinLock::AutoLock lock(list->lock);
    for (FixedSizeAllocator* registered : list->pools)
        if (registered == pool)
            return true;
    list->pools.push_back(pool);
    return true;
}

void UnregisterFixedSizeAllocator(FixedSizeAllocator* pool)
{
    FixedSizeAllocatorDetail::PoolList* list = FixedSizeAllocatorDetail::g_PoolList.Get();
    if (list == nullptr)
        return;
    SpinLock::AutoLock lock(list->lock);
    for (size_t i = 0; i < list->pools.size(); ++i)
    {
        if (list->pools[i] == pool)
        {
            list->pools.erase(list->pools.begin() + i);
            return;
        }
    }
}

void ForEachRegisteredFixedSizeAllocator(void (*visit)(FixedSizeAllocator& pool, void* userData), void* userData)
{
    FixedSizeAllocatorDetail::PoolList* list = FixedSizeAllocatorDetail::g_PoolList.Get();
    if (list == nullptr || visit == nullptr)
        return;
    SpinLock::AutoLock lock(list->lock);
    for (FixedSizeAllocator* pool : list->pools)
        visit(*pool, userData);
}

size_t GetRegisteredFixedSizeAllocatorCount()
{
    FixedSizeAllocatorDetail::PoolList* list = FixedSizeAllocatorDetail::g_PoolList.Get();
    if (list == nullptr)
        return 0;
    SpinLock::AutoLock lock(list->lock);
    return list->pools.size();
}
