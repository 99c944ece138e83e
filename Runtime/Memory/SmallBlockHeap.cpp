#include "Runtime/Memory/SmallBlockHeap.h"

#include <cstdlib>
#include <cstring>

namespace SmallBlockHeapDetail
{
constinit thread_local ThreadCache t_Cache __attribute__((tls_model("initial-exec"))) = {};
std::atomic<SegmentLeaf*> g_SegmentTable[4096];

// Guards the list of thread caches and the slot owners. Taken before a heap's lock.
SpinLock g_RegistryLock;
// Guards the segment table's growth; taken under a heap's lock.
SpinLock g_SegmentTableLock;
ThreadCache* g_Threads = nullptr;
SmallBlockHeap* g_SlotHeaps[kCacheSlots] = {};
// Segments of heaps that went away while blocks of them were still live: they stay
// readable (and reachable for leak checkers) for the process's life.
void* g_RetiredSegments = nullptr;

void*& NextOf(void* p)
{
    return *static_cast<void**>(p);
}

void*& NextChain(void* p)
{
    return static_cast<void**>(p)[1];
}

// A chain head's size word: the chain's length in the low half, the tag of the thread
// that gave the chain back in the high half.
uint64_t& ChainWord(void* p)
{
    return static_cast<uint64_t*>(p)[-1];
}

uint32_t ChainLength(void* p)
{
    return static_cast<uint32_t>(ChainWord(p));
}

// Tells threads apart for the shared lists' preference below (a clash only costs that
// preference).
uint32_t ThreadTag()
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&t_Cache) >> 6);
}

// How many chains a take looks through for one of the calling thread's own.
constexpr int kOwnChainSearch = 4;

std::atomic<const SmallBlockHeap*>* SegmentEntry(const void* segment, bool create)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(segment) >> kSegmentShift;
    if (index >= 4096 * kLeafEntries)
        return nullptr;
    std::atomic<SegmentLeaf*>& top = g_SegmentTable[index / kLeafEntries];
    SegmentLeaf* leaf = top.load(std::memory_order_acquire);
    if (leaf == nullptr && create)
    {
        leaf = static_cast<SegmentLeaf*>(std::calloc(1, sizeof(SegmentLeaf)));
        if (leaf == nullptr)
            return nullptr;
        top.store(leaf, std::memory_order_release);
    }
    return leaf != nullptr ? &(*leaf)[index % kLeafEntries] : nullptr;
}
}

// Hands the thread's cached blocks back when the thread ends.
struct SmallBlockHeapThreadExit
{
    ~SmallBlockHeapThreadExit() { SmallBlockHeap::ReleaseCaches(true); }
};

SmallBlockHeap::SmallBlockHeap(int32_t id)
    : m_Id(id)
    , m_Slot(-1)
    , m_Classes()
    , m_SegmentCursor(nullptr)
    , m_SegmentEnd(nullptr)
    , m_Segments(nullptr)
    , m_SegmentBytes(0)
    , m_SharedBytes(0)
    , m_SharedCount(0)
    , m_Peak(0)
    , m_ExternalBytes(0)
    , m_ExternalCount(0)
{
    using namespace SmallBlockHeapDetail;
    SpinLock::AutoLock lock(g_RegistryLock);
    for (int i = 0; i < kCacheSlots; ++i)
    {
        if (g_SlotHeaps[i] == nullptr)
        {
            g_SlotHeaps[i] = this;
            m_Slot = i;
            break;
        }
    }
}

SmallBlockHeap::~SmallBlockHeap()
{
    using namespace SmallBlockHeapDetail;
    bool blocksLive = GetCount() > GetExternalCount();
    {
        SpinLock::AutoLock lock(g_RegistryLock);
        if (m_Slot >= 0)
            g_SlotHeaps[m_Slot] = nullptr;
    }
    SpinLock::AutoLock lock(g_SegmentTableLock);
    void* segment = m_Segments;
    while (segment != nullptr)
    {
        void* next = NextOf(segment);
        if (std::atomic<const SmallBlockHeap*>* entry = SegmentEntry(segment, false))
            entry->store(nullptr, std::memory_order_release);
        if (blocksLive)
        {
            NextOf(segment) = g_RetiredSegments;
            g_RetiredSegments = segment;
        }
        else
            std::free(segment);
        segment = next;
    }
}

// ---------------------------------------------------------------------------------------
// Shared free lists and carving (under m_Lock)

char* SmallBlockHeap::TakeChunk()
{
    using namespace SmallBlockHeapDetail;
    if (static_cast<size_t>(m_SegmentEnd - m_SegmentCursor) < kChunkSize)
    {
        void* segment = std::aligned_alloc(kSegmentSize, kSegmentSize);
        if (segment == nullptr)
            return nullptr;
        {
            SpinLock::AutoLock lock(g_SegmentTableLock);
            std::atomic<const SmallBlockHeap*>* entry = SegmentEntry(segment, true);
            if (entry == nullptr)
            {
                std::free(segment);
                return nullptr;
            }
            entry->store(this, std::memory_order_release);
        }
        NextOf(segment) = m_Segments;
        m_Segments = segment;
        m_SegmentCursor = static_cast<char*>(segment) + SmallBlockHeap::kSegmentHeaderSize;
        m_SegmentEnd = static_cast<char*>(segment) + kSegmentSize;
        m_SegmentBytes.fetch_add(kSegmentSize, std::memory_order_relaxed);
    }
    char* chunk = m_SegmentCursor;
    m_SegmentCursor += kChunkSize;
    return chunk;
}

char* SmallBlockHeap::Carve(unsigned cls)
{
    using namespace SmallBlockHeapDetail;
    SharedClass& shared = m_Classes[cls];
    uint32_t stride = kClasses.stride[cls];
    if (static_cast<size_t>(shared.carveEnd - shared.carveCursor) < stride)
    {
        char* chunk = TakeChunk();
        if (chunk == nullptr)
            return nullptr;
        shared.carveCursor = chunk;
        shared.carveEnd = chunk + kChunkSize;
    }
    char* block = shared.carveCursor + kPrefixSize;
    shared.carveCursor += stride;
    MarkFree(block);
    return block;
}

uint32_t SmallBlockHeap::TakeBlocks(unsigned cls, uint32_t wanted, void*& head)
{
    using namespace SmallBlockHeapDetail;
    SharedClass& shared = m_Classes[cls];
    if (shared.chains != nullptr)
    {
        // A chain this thread gave back itself, when one is near the front: its blocks are
        // likely still in this core's cache, and threads that give and take about as much
        // as each other then keep their own blocks instead of trading them (every block
        // that changes threads costs a cache miss on both sides).
        const uint32_t tag = ThreadTag();
        void** link = &shared.chains;
        for (int i = 0; i < kOwnChainSearch && *link != nullptr; ++i)
        {
            if (static_cast<uint32_t>(ChainWord(*link) >> 32) == tag)
                break;
            link = &NextChain(*link);
        }
        if (*link == nullptr || static_cast<uint32_t>(ChainWord(*link) >> 32) != tag)
            link = &shared.chains;
        void* chain = *link;
        uint32_t length = ChainLength(chain);
        *link = NextChain(chain);
        shared.count -= length;
        head = chain;
        return length;
    }
    void* chain = nullptr;
    uint32_t taken = 0;
    while (taken < wanted)
    {
        char* block = Carve(cls);
        if (block == nullptr)
            break;
        NextOf(block) = chain;
        chain = block;
        ++taken;
    }
    head = chain;
    return taken;
}

void SmallBlockHeap::PushChain(unsigned cls, void* head, uint32_t count)
{
    using namespace SmallBlockHeapDetail;
    SharedClass& shared = m_Classes[cls];
    ChainWord(head) = (static_cast<uint64_t>(ThreadTag()) << 32) | count;
    NextChain(head) = shared.chains;
    shared.chains = head;
    shared.count += count;
}

void SmallBlockHeap::GiveBlocks(unsigned cls, void* head, void* tail, uint32_t count)
{
    SmallBlockHeapDetail::NextOf(tail) = nullptr;
    SpinLock::AutoLock lock(m_Lock);
    PushChain(cls, head, count);
}

// ---------------------------------------------------------------------------------------
// Thread caches

void SmallBlockHeap::ListThread()
{
    using namespace SmallBlockHeapDetail;
    ThreadCache& cache = t_Cache;
    {
        SpinLock::AutoLock lock(g_RegistryLock);
        cache.next = g_Threads;
        cache.previous = nullptr;
        if (g_Threads != nullptr)
            g_Threads->previous = &cache;
        g_Threads = &cache;
        cache.state = 1;
    }
    static thread_local SmallBlockHeapThreadExit exitHook;
    (void)&exitHook;
}

bool SmallBlockHeap::ClaimSlot()
{
    using namespace SmallBlockHeapDetail;
    ThreadCache& cache = t_Cache;
    if (m_Slot < 0 || cache.state == 2)
        return false;
    if (cache.state == 0)
        ListThread();
    CacheSlot& slot = cache.slots[m_Slot];
    if (slot.ownerId.load(std::memory_order_relaxed) == m_Id)
        return true;
    // The slot's earlier heap is gone (slots are handed on only then): its blocks and
    // counts went with it.
    slot.bytes.store(0, std::memory_order_relaxed);
    slot.count.store(0, std::memory_order_relaxed);
    slot.idleBytes.store(0, std::memory_order_relaxed);
    for (FreeList& list : slot.lists)
        list = FreeList{};
    slot.ownerId.store(m_Id, std::memory_order_release);
    return true;
}

void* SmallBlockHeap::RefillAndPop(SmallBlockHeapDetail::CacheSlot& slot, unsigned cls)
{
    using namespace SmallBlockHeapDetail;
    // Room for a whole chain under the cap first (rarely needed: the classes' limits add
    // up to less than the cap).
    if (slot.idleBytes.load(std::memory_order_relaxed) + kClasses.maxCached[cls] * kClasses.stride[cls] > kMaxIdleBytesPerSlot)
        TakeBackSlot(slot);
    void* head = nullptr;
    uint32_t taken;
    {
        SpinLock::AutoLock lock(m_Lock);
        taken = TakeBlocks(cls, kClasses.maxCached[cls] / 2, head);
    }
    if (taken == 0)
        return nullptr;
    FreeList& list = slot.lists[cls];
    list.head = NextOf(head);
    list.count = taken - 1;
    slot.idleBytes.store(slot.idleBytes.load(std::memory_order_relaxed) + (taken - 1) * kClasses.stride[cls], std::memory_order_relaxed);
    return head;
}

void SmallBlockHeap::ReleaseToShared(SmallBlockHeapDetail::CacheSlot& slot, unsigned cls)
{
    using namespace SmallBlockHeapDetail;
    FreeList& list = slot.lists[cls];
    uint32_t give = list.count - list.count / 2;
    if (give > 0)
    {
        void* head = list.head;
        void* tail = head;
        for (uint32_t i = 1; i < give; ++i)
            tail = NextOf(tail);
        list.head = NextOf(tail);
        list.count -= give;
        slot.idleBytes.store(slot.idleBytes.load(std::memory_order_relaxed) - give * kClasses.stride[cls], std::memory_order_relaxed);
        GiveBlocks(cls, head, tail, give);
    }
    // Still over the cap (the other classes hold it): the whole slot goes back.
    if (slot.idleBytes.load(std::memory_order_relaxed) + kClasses.stride[cls] > kMaxIdleBytesPerSlot)
        TakeBackSlot(slot);
}

void SmallBlockHeap::TakeBackSlot(SmallBlockHeapDetail::CacheSlot& slot)
{
    using namespace SmallBlockHeapDetail;
    for (unsigned cls = 0; cls < static_cast<unsigned>(kClassCount); ++cls)
    {
        FreeList& list = slot.lists[cls];
        if (list.count == 0)
            continue;
        void* tail = list.head;
        while (NextOf(tail) != nullptr)
            tail = NextOf(tail);
        GiveBlocks(cls, list.head, tail, list.count);
        list = FreeList{};
    }
    slot.idleBytes.store(0, std::memory_order_relaxed);
}

void SmallBlockHeap::ReleaseCaches(bool ending)
{
    using namespace SmallBlockHeapDetail;
    ThreadCache& cache = t_Cache;
    if (cache.state != 1)
        return;
    SpinLock::AutoLock lock(g_RegistryLock);
    for (int i = 0; i < kCacheSlots; ++i)
    {
        CacheSlot& slot = cache.slots[i];
        SmallBlockHeap* heap = g_SlotHeaps[i];
        bool owned = heap != nullptr && slot.ownerId.load(std::memory_order_relaxed) == heap->m_Id;
        if (owned)
            heap->TakeBackSlot(slot);
        if (!ending)
            continue;
        if (owned)
            heap->FlushSlotCounts(slot);
        // The thread's remaining requests take the heaps' locks.
        slot.ownerId.store(-1, std::memory_order_relaxed);
    }
    if (!ending)
        return;
    if (cache.previous != nullptr)
        cache.previous->next = cache.next;
    else
        g_Threads = cache.next;
    if (cache.next != nullptr)
        cache.next->previous = cache.previous;
    cache.state = 2;
}

void SmallBlockHeap::ReleaseThreadCache()
{
    ReleaseCaches(false);
}

size_t SmallBlockHeap::GetThreadIdleBytes()
{
    using namespace SmallBlockHeapDetail;
    size_t total = 0;
    for (const CacheSlot& slot : t_Cache.slots)
        if (slot.ownerId.load(std::memory_order_relaxed) > 0)
            total += slot.idleBytes.load(std::memory_order_relaxed);
    return total;
}

// ---------------------------------------------------------------------------------------
// Requests without a cache

void* SmallBlockHeap::AllocateUncached(size_t size, unsigned cls)
{
    if (ClaimSlot())
        return PopFromCache(SmallBlockHeapDetail::t_Cache.slots[m_Slot], cls, size);
    void* head = nullptr;
    {
        SpinLock::AutoLock lock(m_Lock);
        uint32_t taken = TakeBlocks(cls, 1, head);
        if (taken == 0)
            return nullptr;
        // One block is wanted: the rest of a chain given back stays shared.
        if (taken > 1)
            PushChain(cls, SmallBlockHeapDetail::NextOf(head), taken - 1);
    }
    char* block = static_cast<char*>(head);
    MarkLive(block, size);
    Count(static_cast<int64_t>(size), 1);
    return block;
}

void SmallBlockHeap::FreeUncached(void* p, unsigned cls, size_t size)
{
    if (ClaimSlot())
    {
        PushToCache(SmallBlockHeapDetail::t_Cache.slots[m_Slot], p, cls, size);
        return;
    }
    GiveBlocks(cls, p, p, 1);
    Count(-static_cast<int64_t>(size), -1);
}

bool SmallBlockHeap::ResizeInPlace(void* p, size_t size)
{
    using namespace SmallBlockHeapDetail;
    if (size > kLargestBlock || !IsLiveBlock(p))
        return false;
    size_t oldSize = SizeOf(p);
    if (kClasses.bySixteenths[(oldSize + 15) >> 4] != kClasses.bySixteenths[(size + 15) >> 4])
        return false;
    static_cast<uint64_t*>(p)[-1] = static_cast<uint64_t>(size) << 1;
    Count(static_cast<int64_t>(size) - static_cast<int64_t>(oldSize), 0);
    return true;
}

// ---------------------------------------------------------------------------------------
// Statistics

void SmallBlockHeap::Count(int64_t bytes, int64_t count)
{
    using namespace SmallBlockHeapDetail;
    if (m_Slot >= 0 && t_Cache.slots[m_Slot].ownerId.load(std::memory_order_relaxed) == m_Id)
    {
        CountOnSlot(t_Cache.slots[m_Slot], bytes, count);
        return;
    }
    int64_t total = m_SharedBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    m_SharedCount.fetch_add(count, std::memory_order_relaxed);
    if (bytes > 0 && total > m_Peak.load(std::memory_order_relaxed))
        RaisePeak(total);
}

void SmallBlockHeap::CountExternalBlocks(int64_t bytes, int64_t count)
{
    m_ExternalBytes.fetch_add(bytes, std::memory_order_relaxed);
    m_ExternalCount.fetch_add(count, std::memory_order_relaxed);
    Count(bytes, count);
}

void SmallBlockHeap::FlushSlotCounts(SmallBlockHeapDetail::CacheSlot& slot)
{
    m_SharedBytes.fetch_add(slot.bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_SharedCount.fetch_add(slot.count.load(std::memory_order_relaxed), std::memory_order_relaxed);
    slot.bytes.store(0, std::memory_order_relaxed);
    slot.count.store(0, std::memory_order_relaxed);
}

void SmallBlockHeap::RaisePeak(int64_t total)
{
    int64_t peak = m_Peak.load(std::memory_order_relaxed);
    while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

namespace SmallBlockHeapDetail
{
// Sum of one counter over the shared total and every listed thread's slot of a heap.
template<class Field>
int64_t SumOverThreads(int64_t shared, int slotIndex, int32_t id, Field field)
{
    int64_t total = shared;
    if (slotIndex < 0)
        return total;
    SpinLock::AutoLock lock(g_RegistryLock);
    for (ThreadCache* cache = g_Threads; cache != nullptr; cache = cache->next)
    {
        const CacheSlot& slot = cache->slots[slotIndex];
        if (slot.ownerId.load(std::memory_order_acquire) == id)
            total += field(slot);
    }
    return total;
}
}

size_t SmallBlockHeap::GetBytes() const
{
    return Clamp(SmallBlockHeapDetail::SumOverThreads(m_SharedBytes.load(std::memory_order_relaxed), m_Slot, m_Id,
        [](const SmallBlockHeapDetail::CacheSlot& slot) { return slot.bytes.load(std::memory_order_relaxed); }));
}

size_t SmallBlockHeap::GetCount() const
{
    return Clamp(SmallBlockHeapDetail::SumOverThreads(m_SharedCount.load(std::memory_order_relaxed), m_Slot, m_Id,
        [](const SmallBlockHeapDetail::CacheSlot& slot) { return slot.count.load(std::memory_order_relaxed); }));
}

size_t SmallBlockHeap::GetCachedIdleBytes() const
{
    return Clamp(SmallBlockHeapDetail::SumOverThreads(0, m_Slot, m_Id,
        [](const SmallBlockHeapDetail::CacheSlot& slot) { return static_cast<int64_t>(slot.idleBytes.load(std::memory_order_relaxed)); }));
}

size_t SmallBlockHeap::GetPeak() const
{
    size_t peak = Clamp(m_Peak.load(std::memory_order_relaxed));
    size_t now = GetBytes();
    return now > peak ? now : peak;
}
