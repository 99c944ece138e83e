#include "Runtime/Memory/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace DebugAllocatorDetail
{
struct Header
{
    uint64_t size;
    uint16_t distance;
    uint16_t tail; // mapping length minus size
    uint32_t magic;
};
static_assert(sizeof(Header) == 16, "debug allocator header");

inline Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
}
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(static_cast<size_t>(getpagesize()))
    , m_MappingStep(m_PageSize)
    , m_GuardMode(2)
    , m_NextAddress(0)
    , m_ReserveEnd(0)
{
    // The probing fallback starts right after a page the system picked itself.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextAddress.store(reinterpret_cast<uint64_t>(probe) + m_PageSize, std::memory_order_relaxed);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator()
{
    // Live mappings and reservations stay: blocks may still be used after the allocator is gone.
}

void DebugAllocator::ProtectGuardPage(char* mapping, size_t length)
{
    char* guard = mapping + length - m_PageSize;
    if (m_GuardMode == 2)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_GuardMode == 1)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }
}

void* DebugAllocator::MapPages(size_t length)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        uint64_t start = m_NextAddress.load(std::memory_order_relaxed);
        if (m_ReserveEnd == 0 || m_ReserveEnd - start < length)
        {
            uint64_t bytes = length > kReserveBytes ? (length + m_PageSize - 1) & ~static_cast<uint64_t>(m_PageSize - 1) : kReserveBytes;
            void* reserved = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (reserved != MAP_FAILED)
            {
                // The rest of the previous reservation stays reserved and unused.
                start = reinterpret_cast<uint64_t>(reserved);
                m_ReserveEnd = start + bytes;
            }
            else if (m_ReserveEnd != 0)
            {
                m_ReserveEnd = 0;
                start = 0;
            }
        }
        if (m_ReserveEnd != 0)
        {
            // Our own reserved range: mapping over it cannot hit anybody else's memory.
            void* mapping = mmap(reinterpret_cast<void*>(start), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (mapping == MAP_FAILED)
                return nullptr;
            m_NextAddress.store(start + length, std::memory_order_relaxed);
            ProtectGuardPage(static_cast<char*>(mapping), length);
            return mapping;
        }
        if (start == 0)
        {
            // Back to probing: start above a page the system picks now.
            void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (probe == MAP_FAILED)
                return nullptr;
            m_NextAddress.store(reinterpret_cast<uint64_t>(probe) + m_PageSize, std::memory_order_relaxed);
            munmap(probe, m_PageSize);
        }
    }
    return ProbePages(length);
}

void* DebugAllocator::ProbePages(size_t length)
{
    for (int attempt = 0; attempt <= 32; ++attempt)
    {
        uint64_t gap = (length + (static_cast<uint64_t>(m_MappingStep) << attempt) - 1) & ~static_cast<uint64_t>(m_PageSize - 1);
        uint64_t hint = m_NextAddress.fetch_add(gap, std::memory_order_relaxed);
        void* mapping = mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        // Below the hint would mean reusing addresses handed out before.
        if (reinterpret_cast<uint64_t>(mapping) + m_PageSize < hint)
        {
            munmap(mapping, length);
            continue;
        }
        ProtectGuardPage(static_cast<char*>(mapping), length);
        return mapping;
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t align)
{
    using namespace DebugAllocatorDetail;
    size_t page = m_PageSize;
    size_t total = (size + align + 2 * page + 15) & ~(page - 1);
    if (total - size > 0xFFFF)
        return nullptr; // the header cannot describe such an alignment
    char* start = static_cast<char*>(MapPages(total));
    if (start == nullptr)
        return nullptr;
    uintptr_t end = (reinterpret_cast<uintptr_t>(start) + total) & ~static_cast<uintptr_t>(page - 1);
    uintptr_t user = (end - page - size) & ~static_cast<uintptr_t>(align - 1);
    char* p = reinterpret_cast<char*>(user);
    Header* header = HeaderOf(p);
    header->size = size;
    header->distance = static_cast<uint16_t>(p - start);
    header->tail = static_cast<uint16_t>(total - size);
    header->magic = kMagic;

    int64_t nodeBytes = 0;
    if (!m_Map.Insert(p, nodeBytes))
    {
        munmap(start, total);
        return nullptr;
    }
    Mutex::AutoLock lock(m_Mutex);
    SpinLock::AutoLock statsLock(m_StatsLock);
    RegisterAllocationDataOwner(size, total - size, total);
    m_BookkeepingBytes.store(m_BookkeepingBytes.load(std::memory_order_relaxed) + static_cast<size_t>(nodeBytes), std::memory_order_relaxed);
    return p;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (!TryDeallocate(p))
        ReportForeignPointer("Deallocate", p);
}

bool DebugAllocator::TryDeallocate(void* p)
{
    using namespace DebugAllocatorDetail;
    int64_t nodeBytes = 0;
    if (p == nullptr || !m_Map.Remove(p, nodeBytes))
        return false;
    Header* header = HeaderOf(p);
    size_t size = header->size;
    size_t total = size + header->tail;
    char* start = static_cast<char*>(p) - header->distance;
    {
        Mutex::AutoLock lock(m_Mutex);
        SpinLock::AutoLock statsLock(m_StatsLock);
        RegisterDeallocationDataOwner(size, total - size, total);
        m_BookkeepingBytes.store(m_BookkeepingBytes.load(std::memory_order_relaxed) + static_cast<size_t>(nodeBytes), std::memory_order_relaxed);
    }
    // Back to reserved and inaccessible: the pages are dropped, the addresses stay ours, and
    // a late access faults.
    if (mmap(start, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED)
        munmap(start, total);
    return true;
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p != nullptr && !m_Map.Contains(p))
    {
        ReportForeignPointer("Reallocate", p);
        return nullptr;
    }
    void* fresh = Allocate(size, align);
    if (p == nullptr || fresh == nullptr)
        return fresh;
    size_t oldSize = GetPtrSize(p);
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

bool DebugAllocator::Contains(const void* p) const
{
    return p != nullptr && m_Map.Contains(p) && DebugAllocatorDetail::HeaderOf(p)->magic == kMagic;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? static_cast<size_t>(DebugAllocatorDetail::HeaderOf(p)->size) : 0;
}
