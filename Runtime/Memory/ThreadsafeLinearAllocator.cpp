#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ThreadsafeLinearAllocatorDetail
{
constexpr uint64_t kMagic = 0xD06F00D;
constexpr uint64_t kFreedMagic = 0xDCDCDCD;
constexpr uint64_t kMagicMask = 0x0FFFFFFFull << 32;
constexpr uint64_t kOverflowBit = 1ull << 8;
constexpr uint64_t kMaxDistance = (1ull << 23) - 1;

inline uint64_t* TagOf(void* p) { return reinterpret_cast<uint64_t*>(static_cast<char*>(p) - 8); }
inline uint64_t* SizeFieldOf(void* p) { return reinterpret_cast<uint64_t*>(static_cast<char*>(p) - 16); }

const char* const kLeakDebugHint = "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlockCount, bool leakCheck, const char* name)
    : BaseAllocator(name)
    , m_BlockSize(static_cast<uint32_t>(blockSize))
    , m_MaxBlockCount(maxBlockCount > 0 ? static_cast<uint32_t>(maxBlockCount) : 0)
    , m_Blocks(nullptr)
    , m_BlockCount(0)
    , m_CurrentBlock(-1)
    , m_OverflowCount(0)
    , m_FrameIndex(0)
    , m_LeakCheck(leakCheck)
    , m_ReportedRemaining(false)
{
    for (std::atomic<int32_t>& count : m_FrameLiveCount)
        count.store(0, std::memory_order_relaxed);
    if (m_MaxBlockCount > 256)
        m_MaxBlockCount = 256; // the tag has 8 bits for the block index
    if (m_MaxBlockCount > 0)
        m_Blocks = static_cast<Block*>(std::malloc(sizeof(Block) * m_MaxBlockCount));
    if (m_Blocks != nullptr)
    {
        for (uint32_t i = 0; i < m_MaxBlockCount; ++i)
            new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
        AddBlock();
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_BlockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        std::free(m_Blocks[i].memory);
    std::free(m_Blocks);
    m_Blocks = nullptr;
    m_BlockCount.store(0, std::memory_order_relaxed);
    m_CurrentBlock.store(-1, std::memory_order_relaxed);
}

bool ThreadsafeLinearAllocator::AddBlock()
{
    if (m_Blocks == nullptr)
        return false;
    int current = m_CurrentBlock.load(std::memory_order_acquire);
    int count = m_BlockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        if (i == current || m_Blocks[i].live.load(std::memory_order_acquire) != 0)
            continue;
        // Reset before publishing: a thread that still holds the old index re-checks the
        // current index after taking its live reference and backs off.
        m_Blocks[i].used.store(0, std::memory_order_release);
        if (m_CurrentBlock.compare_exchange_strong(current, i, std::memory_order_acq_rel))
            return true;
    }
    if (static_cast<uint32_t>(count) >= m_MaxBlockCount)
        return false;
    char* memory = static_cast<char*>(std::malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].used.store(0, std::memory_order_relaxed);
    m_Blocks[count].live.store(0, std::memory_order_relaxed);
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

void ThreadsafeLinearAllocator::ReleaseBlockReference(int index)
{
    if (m_Blocks[index].live.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (m_CurrentBlock.load(std::memory_order_acquire) == -1 && m_Blocks[index].live.load(std::memory_order_acquire) == 0)
    {
        m_Blocks[index].used.store(0, std::memory_order_release);
        m_CurrentBlock.store(index, std::memory_order_release);
    }
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t align)
{
    using namespace ThreadsafeLinearAllocatorDetail;
    if (align + 15 > kMaxDistance)
        return nullptr; // the distance would not fit in the tag
    size_t need = size + align + 15;
    char* space = nullptr;
    int blockIndex = -1;

    if (need < m_BlockSize)
    {
        for (;;)
        {
            int index = m_CurrentBlock.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            block.live.fetch_add(1, std::memory_order_acq_rel);
            // The block may have stopped being current (and be about to be reset) between
            // reading the index and taking the reference.
            if (m_CurrentBlock.load(std::memory_order_acquire) != index)
            {
                ReleaseBlockReference(index);
                continue;
            }
            uint32_t used = block.used.fetch_add(static_cast<uint32_t>(need), std::memory_order_acq_rel) + static_cast<uint32_t>(need);
            if (used <= m_BlockSize && used >= need)
            {
                space = block.memory + (used - need);
                blockIndex = index;
                break;
            }
            ReleaseBlockReference(index);
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load(std::memory_order_acquire) == index && !AddBlock())
            {
                int expected = index;
                m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
                break;
            }
        }
    }

    uint32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    uint64_t tagBase = (kMagic << 32) | (static_cast<uint64_t>(frame) << 60);
    if (space == nullptr)
    {
        space = static_cast<char*>(AllocateOverflow(need, 16));
        if (space == nullptr)
            return nullptr;
    }
    uintptr_t user = (reinterpret_cast<uintptr_t>(space) + align + 15) & ~static_cast<uintptr_t>(align - 1);
    uint64_t distance = user - reinterpret_cast<uintptr_t>(space);
    void* p = reinterpret_cast<void*>(user);
    *SizeFieldOf(p) = size;
    if (blockIndex >= 0)
    {
        *TagOf(p) = tagBase | (distance << 9) | static_cast<uint64_t>(blockIndex);
    }
    else
    {
        int64_t nodeBytes = 0;
        if (!m_OverflowMap.Insert(p, nodeBytes))
        {
            DeallocateOverflow(space);
            return nullptr;
        }
        *TagOf(p) = tagBase | (distance << 9) | kOverflowBit;
        m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    }
    m_FrameLiveCount[frame].fetch_add(1, std::memory_order_acq_rel);
    return p;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* p) const
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    const char* c = static_cast<const char*>(p);
    for (int i = 0; i < count; ++i)
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    using namespace ThreadsafeLinearAllocatorDetail;
    if (p == nullptr)
        return;
    // Only memory of our blocks or a live overflow allocation is read; anything else is
    // reported like a bad tag.
    bool inBlocks = InBlocks(p);
    if (!inBlocks && !(m_OverflowCount.load(std::memory_order_acquire) > 0 && m_OverflowMap.Contains(p)))
    {
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", __LINE__, kLogModeError);
        return;
    }
    uint64_t* tagField = TagOf(p);
    uint64_t tag = __atomic_load_n(tagField, __ATOMIC_ACQUIRE);
    for (;;)
    {
        if (((tag & kMagicMask) >> 32) != kMagic)
        {
            DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", __LINE__, kLogModeError);
            return;
        }
        uint64_t freed = (tag & ~kMagicMask) | (kFreedMagic << 32);
        // Two threads freeing the same pointer: exactly one wins.
        if (__atomic_compare_exchange_n(tagField, &tag, freed, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            break;
    }
    m_FrameLiveCount[tag >> 60].fetch_sub(1, std::memory_order_acq_rel);
    if ((tag & kOverflowBit) != 0)
    {
        int64_t nodeBytes = 0;
        m_OverflowMap.Remove(p, nodeBytes);
        uint64_t distance = (tag >> 9) & kMaxDistance;
        DeallocateOverflow(static_cast<char*>(p) - distance);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    else
    {
        ReleaseBlockReference(static_cast<int>(tag & 0xFF));
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (!Contains(p))
    {
        ReportForeignPointer("Reallocate", p);
        return nullptr;
    }
    size_t oldSize = GetPtrSize(p);
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0)
        return p;
    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (InBlocks(p))
        return true;
    return m_OverflowCount.load(std::memory_order_acquire) > 0 && OverflowContains(p);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? static_cast<size_t>(*ThreadsafeLinearAllocatorDetail::SizeFieldOf(const_cast<void*>(p))) : 0;
}

size_t ThreadsafeLinearAllocator::GetAllocatedBytes() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].live.load(std::memory_order_relaxed) > 0)
        {
            uint32_t used = m_Blocks[i].used.load(std::memory_order_relaxed);
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return static_cast<size_t>(m_BlockSize) * static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire));
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, size_t align)
{
    // The manager reports a failure once, for the original request.
    return AllocateLabelledWithOptions(size, align, kMemTempOverflow, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void ThreadsafeLinearAllocator::DeallocateOverflow(void* p)
{
    FreeLabelled(p, kMemTempOverflow);
}

bool ThreadsafeLinearAllocator::OverflowContains(const void* p) const
{
    return m_OverflowMap.Contains(p);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    using namespace ThreadsafeLinearAllocatorDetail;
    uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) & 3;
    int32_t old = m_FrameLiveCount[next].exchange(0, std::memory_order_acq_rel);
    if (old > 0 && m_LeakCheck)
    {
        DebugStringToFile("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", __LINE__, kLogModeWarningNoStack);
        DebugStringToFile(kLeakDebugHint, __LINE__, kLogModeWarningNoStack);
    }
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (cleanup && !m_ReportedRemaining.load(std::memory_order_relaxed))
    {
        bool remaining = false;
        int count = m_BlockCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
            if (m_Blocks[i].live.load(std::memory_order_acquire) > 0)
                remaining = true;
        if (remaining && !m_ReportedRemaining.exchange(true, std::memory_order_acq_rel))
        {
            DebugStringToFile("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", __LINE__, kLogModeWarningNoStack);
            DebugStringToFile(kLeakDebugHint, __LINE__, kLogModeWarningNoStack);
        }
    }
}
