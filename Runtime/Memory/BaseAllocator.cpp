#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Logging/LogAssert.h"

namespace BaseAllocatorDetail
{
// Every allocator gets the next id; the first one made in the process gets 1.
std::atomic<int32_t> g_NextAllocatorId{0};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorId(BaseAllocatorDetail::g_NextAllocatorId.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_AllocationCount(0)
    , m_AllocatedBytes(0)
    , m_ReservedBytes(0)
    , m_PeakBytes(0)
    , m_BookkeepingBytes(0)
{
}

BaseAllocator::~BaseAllocator()
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void BaseAllocator::RegisterAllocationData(size_t size, size_t overhead, size_t reserved)
{
    SpinLock::AutoLock lock(m_StatsLock);
    RegisterAllocationDataOwner(size, overhead, reserved);
}

void BaseAllocator::RegisterDeallocationData(size_t size, size_t overhead, size_t reserved)
{
    SpinLock::AutoLock lock(m_StatsLock);
    RegisterDeallocationDataOwner(size, overhead, reserved);
}

void BaseAllocator::AddBookkeeping(int64_t delta)
{
    if (delta == 0)
        return;
    SpinLock::AutoLock lock(m_StatsLock);
    m_BookkeepingBytes.store(m_BookkeepingBytes.load(std::memory_order_relaxed) + static_cast<size_t>(delta), std::memory_order_relaxed);
}

void BaseAllocator::ReportForeignPointer(const char* operation, const void* p) const
{
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
        "%s: %s was given a pointer it does not own (%p); the block is left alone.", operation, m_Name, p);
}
