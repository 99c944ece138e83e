#pragma once
// The small-block side of a default allocator: blocks of up to 1 KB with alignment 16,
// carved in size classes out of 4 MB segments, with a cache per thread in front of the
// shared free lists so that the common request takes no lock and no atomic operation.
//
// Block layout (stride = class size + 16):
//
//   [state word : 64 bits] [size << 1 : 64 bits] user ...
//
// The size word is the common allocation header (bit 0 clear: never padded), so the
// allocator's header readers work on these blocks too. The state word tells a live block
// from a free one; it is what catches a second free. Which heap a block belongs to is
// answered by a process-wide segment table, without touching the pointer's memory, so
// any pointer may be asked about.
//
// Each thread keeps, for up to kCacheSlots heaps, a free list per class and its share of
// the heap's statistics; readers sum the shares. A thread's idle cached blocks stay under
// kMaxIdleBytesPerSlot per heap, so under 1 MB in all. When the thread ends, its blocks
// and counts go back to their heaps. Heaps past kCacheSlots take the heap lock instead.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threading/SpinLock.h"

class SmallBlockHeap;

namespace SmallBlockHeapDetail
{
constexpr int kClassCount = 20;
constexpr int kCacheSlots = 4;

struct FreeList
{
    void* head;
    uint32_t count;
    uint32_t unused;
};

// One heap's part of a thread's cache. Only the owning thread writes; other threads read
// the statistics and the owner id.
struct CacheSlot
{
    std::atomic<int32_t> ownerId;
    std::atomic<uint32_t> idleBytes;
    std::atomic<int64_t> bytes;
    std::atomic<int64_t> count;
    FreeList lists[kClassCount];
};

struct ThreadCache
{
    // 0 not yet listed, 1 listed, 2 finished (the thread is ending: no more caching).
    uint32_t state;
    ThreadCache* next;
    ThreadCache* previous;
    CacheSlot slots[kCacheSlots];
};

extern constinit thread_local ThreadCache t_Cache __attribute__((tls_model("initial-exec")));

// Which heap owns each 4 MB segment of the (48-bit) address space: 4096 top entries, each
// a table of 16384 segments made on first use and kept for the process's life.
constexpr int kSegmentShift = 22;
constexpr size_t kLeafEntries = 16384;
typedef std::atomic<const SmallBlockHeap*> SegmentLeaf[kLeafEntries];
extern std::atomic<SegmentLeaf*> g_SegmentTable[4096];

// Class sizes: steps of 16 up to 128, then four steps per power of two up to 1 KB.
inline constexpr uint32_t kClassSize[kClassCount] = {16, 32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024};

struct ClassTables
{
    // Class index by (size + 15) / 16, for sizes 0 to 1024.
    uint8_t bySixteenths[65];
    // Bytes a block takes in its segment: the class size and the 16-byte prefix.
    uint32_t stride[kClassCount];
    // Most blocks of a class a thread's cache keeps: about 12 KB per class, so that all
    // classes together stay under the slot's cap.
    uint32_t maxCached[kClassCount];
};

constexpr ClassTables MakeClassTables()
{
    ClassTables tables = {};
    int cls = 0;
    for (int sixteenths = 0; sixteenths <= 64; ++sixteenths)
    {
        while (kClassSize[cls] < static_cast<uint32_t>(sixteenths) * 16)
            ++cls;
        tables.bySixteenths[sixteenths] = static_cast<uint8_t>(cls);
    }
    for (int i = 0; i < kClassCount; ++i)
    {
        tables.stride[i] = kClassSize[i] + 16;
        uint32_t count = 12288 / tables.stride[i];
        tables.maxCached[i] = count < 8 ? 8 : (count > 64 ? 64 : count);
    }
    return tables;
}

inline constexpr ClassTables kClasses = MakeClassTables();
}

class SmallBlockHeap
{
public:
    static constexpr size_t kLargestBlock = 1024;
    static constexpr size_t kPrefixSize = 16;
    static constexpr size_t kSegmentSize = size_t(4) << 20;
    static constexpr size_t kChunkSize = size_t(64) << 10;
    // A segment's first bytes chain the heap's segments.
    static constexpr size_t kSegmentHeaderSize = 64;
    static constexpr int kCacheSlots = SmallBlockHeapDetail::kCacheSlots;
    static constexpr size_t kMaxIdleBytesPerSlot = size_t(256) << 10;
    // A thread's share of the statistics goes to the shared totals past these.
    static constexpr int64_t kFlushBytes = int64_t(1) << 20;
    static constexpr int64_t kFlushCount = 1024;

    // `id` is unique in the process for the heap's lifetime and never used again (the
    // owning allocator's id): stale cache entries are told apart by it.
    explicit SmallBlockHeap(int32_t id);
    // Frees the segments when no block is live any more; otherwise they stay readable
    // (blocks of static objects may be read after their allocator is gone) and are simply
    // no longer this heap's.
    ~SmallBlockHeap();
    SmallBlockHeap(const SmallBlockHeap&) = delete;
    SmallBlockHeap& operator=(const SmallBlockHeap&) = delete;

    static bool Serves(size_t size, size_t align) { return size <= kLargestBlock && align <= 16; }

    // A block for `size` bytes (Serves must hold); null only when the system refuses a
    // segment.
    __attribute__((always_inline)) void* Allocate(size_t size)
    {
        using namespace SmallBlockHeapDetail;
        unsigned cls = kClasses.bySixteenths[(size + 15) >> 4];
        if (m_Slot >= 0)
        {
            CacheSlot& slot = t_Cache.slots[m_Slot];
            if (__builtin_expect(slot.ownerId.load(std::memory_order_relaxed) == m_Id, 1))
                return PopFromCache(slot, cls, size);
        }
        return AllocateUncached(size, cls);
    }

    // Frees p when it is a live block of this heap; false, and nothing changed, otherwise
    // (another heap's pointer, an unknown one, or a block freed already).
    __attribute__((always_inline)) bool Free(void* p)
    {
        using namespace SmallBlockHeapDetail;
        if (!IsLiveBlock(p))
            return false;
        size_t size = SizeOf(p);
        unsigned cls = kClasses.bySixteenths[(size + 15) >> 4];
        MarkFree(p);
        if (m_Slot >= 0)
        {
            CacheSlot& slot = t_Cache.slots[m_Slot];
            if (__builtin_expect(slot.ownerId.load(std::memory_order_relaxed) == m_Id, 1))
            {
                PushToCache(slot, p, cls, size);
                return true;
            }
        }
        FreeUncached(p, cls, size);
        return true;
    }

    // The block lies in one of this heap's segments (live or not).
    bool OwnsAddress(const void* p) const { return SegmentOwner(p) == this; }
    // p is a block of this heap that is handed out right now.
    bool IsLiveBlock(const void* p) const
    {
        // Blocks are 16-aligned and start past the segment's header.
        uintptr_t offset = reinterpret_cast<uintptr_t>(p) & (kSegmentSize - 1);
        if (!OwnsAddress(p) || (offset & 15) != 0 || offset < kSegmentHeaderSize + kPrefixSize)
            return false;
        uint64_t state = *reinterpret_cast<const uint64_t*>(static_cast<const char*>(p) - kPrefixSize);
        return state == LiveState(p);
    }
    // Changes a live block's size when the new one falls into the same class.
    bool ResizeInPlace(void* p, size_t size);

    // Live blocks and bytes: the shared totals plus every thread's share.
    size_t GetBytes() const;
    size_t GetCount() const;
    size_t GetPeak() const;
    // Bytes of the segments taken from the system.
    size_t GetSegmentBytes() const { return m_SegmentBytes.load(std::memory_order_relaxed); }
    // Whether threads cache this heap's blocks (only kCacheSlots heaps at a time do).
    bool HasCacheSlot() const { return m_Slot >= 0; }
    // Free blocks parked in the threads' caches (all threads).
    size_t GetCachedIdleBytes() const;
    // Counts blocks served elsewhere (the allocator's large blocks) with this heap's
    // statistics, so that the totals and the peak cover both; they are also counted apart.
    void CountExternalBlocks(int64_t bytes, int64_t count);
    size_t GetExternalBytes() const { return Clamp(m_ExternalBytes.load(std::memory_order_relaxed)); }
    size_t GetExternalCount() const { return Clamp(m_ExternalCount.load(std::memory_order_relaxed)); }

    // The calling thread's idle cached bytes over every heap.
    static size_t GetThreadIdleBytes();
    // Gives the calling thread's cached blocks back to their heaps (the thread keeps
    // caching afterwards).
    static void ReleaseThreadCache();
    // The heap that owns the segment of p, or null.
    static const SmallBlockHeap* SegmentOwner(const void* p)
    {
        using namespace SmallBlockHeapDetail;
        uintptr_t index = reinterpret_cast<uintptr_t>(p) >> kSegmentShift;
        if (index >= 4096 * kLeafEntries)
            return nullptr;
        SegmentLeaf* leaf = g_SegmentTable[index / kLeafEntries].load(std::memory_order_acquire);
        return leaf != nullptr ? (*leaf)[index % kLeafEntries].load(std::memory_order_acquire) : nullptr;
    }

private:
    // A class's free blocks are kept as the chains the threads gave back, so that a
    // chain changes hands in one step. A free block's size word (unused while it is free)
    // holds its chain's length and the giving thread's tag when it heads a chain, and its
    // second word the next chain. A thread taking blocks prefers a chain it gave back
    // itself, so that blocks mostly stay with the thread (and the core cache) that used them.
    struct SharedClass
    {
        void* chains;
        uint32_t count;
        char* carveCursor;
        char* carveEnd;
    };

    static size_t Clamp(int64_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }
    static uint64_t LiveState(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ 0x4C697665426C6B31ull; }
    static uint64_t FreeState(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ 0x467265654B6C6B32ull; }
    static size_t SizeOf(const void* p) { return static_cast<size_t>(reinterpret_cast<const uint64_t*>(p)[-1] >> 1); }
    static void MarkLive(char* block, size_t size)
    {
        reinterpret_cast<uint64_t*>(block)[-2] = LiveState(block);
        reinterpret_cast<uint64_t*>(block)[-1] = static_cast<uint64_t>(size) << 1;
    }
    static void MarkFree(void* p) { static_cast<uint64_t*>(p)[-2] = FreeState(p); }

    __attribute__((always_inline)) void* PopFromCache(SmallBlockHeapDetail::CacheSlot& slot, unsigned cls, size_t size)
    {
        using namespace SmallBlockHeapDetail;
        FreeList& list = slot.lists[cls];
        char* block = static_cast<char*>(list.head);
        if (__builtin_expect(block == nullptr, 0))
        {
            block = static_cast<char*>(RefillAndPop(slot, cls));
            if (block == nullptr)
                return nullptr;
        }
        else
        {
            list.head = *reinterpret_cast<void**>(block);
            --list.count;
            slot.idleBytes.store(slot.idleBytes.load(std::memory_order_relaxed) - kClasses.stride[cls], std::memory_order_relaxed);
        }
        MarkLive(block, size);
        CountOnSlot(slot, static_cast<int64_t>(size), 1);
        return block;
    }

    __attribute__((always_inline)) void PushToCache(SmallBlockHeapDetail::CacheSlot& slot, void* p, unsigned cls, size_t size)
    {
        using namespace SmallBlockHeapDetail;
        FreeList& list = slot.lists[cls];
        uint32_t idle = slot.idleBytes.load(std::memory_order_relaxed) + kClasses.stride[cls];
        if (__builtin_expect(list.count >= kClasses.maxCached[cls] || idle > kMaxIdleBytesPerSlot, 0))
        {
            ReleaseToShared(slot, cls);
            idle = slot.idleBytes.load(std::memory_order_relaxed) + kClasses.stride[cls];
        }
        *static_cast<void**>(p) = list.head;
        list.head = p;
        ++list.count;
        slot.idleBytes.store(idle, std::memory_order_relaxed);
        CountOnSlot(slot, -static_cast<int64_t>(size), -1);
    }

    __attribute__((always_inline)) void CountOnSlot(SmallBlockHeapDetail::CacheSlot& slot, int64_t bytes, int64_t count)
    {
        int64_t slotBytes = slot.bytes.load(std::memory_order_relaxed) + bytes;
        int64_t slotCount = slot.count.load(std::memory_order_relaxed) + count;
        slot.bytes.store(slotBytes, std::memory_order_relaxed);
        slot.count.store(slotCount, std::memory_order_relaxed);
        if (__builtin_expect(slotBytes > kFlushBytes || slotBytes < -kFlushBytes || slotCount > kFlushCount || slotCount < -kFlushCount, 0))
        {
            FlushSlotCounts(slot);
            slotBytes = 0;
        }
        if (bytes > 0)
        {
            int64_t total = m_SharedBytes.load(std::memory_order_relaxed) + slotBytes;
            if (__builtin_expect(total > m_Peak.load(std::memory_order_relaxed), 0))
                RaisePeak(total);
        }
    }

    void* RefillAndPop(SmallBlockHeapDetail::CacheSlot& slot, unsigned cls);
    void ReleaseToShared(SmallBlockHeapDetail::CacheSlot& slot, unsigned cls);
    void* AllocateUncached(size_t size, unsigned cls);
    void FreeUncached(void* p, unsigned cls, size_t size);
    // Statistics of a change made on the calling thread, through its slot when it has one.
    void Count(int64_t bytes, int64_t count);
    // Gives a slot's cached blocks back to their heap (under the registry lock).
    void TakeBackSlot(SmallBlockHeapDetail::CacheSlot& slot);
    void FlushSlotCounts(SmallBlockHeapDetail::CacheSlot& slot);
    void RaisePeak(int64_t total);
    // Takes the calling thread's slot for this heap (listing the thread's cache first);
    // false when the thread cannot cache (no slot for this heap, or the thread is ending).
    bool ClaimSlot();
    // Under m_Lock: a chain of free blocks of a class (one given back, or else up to
    // `wanted` fresh ones); its length, 0 when the system refuses memory.
    uint32_t TakeBlocks(unsigned cls, uint32_t wanted, void*& head);
    // Under m_Lock: a fresh block of a class carved from the segments, or null.
    char* Carve(unsigned cls);
    char* TakeChunk();
    // Under m_Lock: a chain of `count` blocks (null-terminated) joins a class's chains.
    void PushChain(unsigned cls, void* head, uint32_t count);
    void GiveBlocks(unsigned cls, void* head, void* tail, uint32_t count);

    // Read on every request by every thread: kept off the lines the lock and the shared
    // lists write to.
    int32_t m_Id;
    int32_t m_Slot;
    alignas(64) mutable SpinLock m_Lock;
    SharedClass m_Classes[SmallBlockHeapDetail::kClassCount];
    char* m_SegmentCursor;
    char* m_SegmentEnd;
    // The heap's segments, chained through their first word.
    void* m_Segments;
    std::atomic<size_t> m_SegmentBytes;
    // Totals of threads without a slot, of ended threads and of flushed shares.
    alignas(64) std::atomic<int64_t> m_SharedBytes;
    std::atomic<int64_t> m_SharedCount;
    std::atomic<int64_t> m_Peak;
    std::atomic<int64_t> m_ExternalBytes;
    std::atomic<int64_t> m_ExternalCount;

    // Gives every cached block of the calling thread back; `ending`: the thread stops
    // caching (it is ending).
    static void ReleaseCaches(bool ending);
    static void ListThread();

    friend struct SmallBlockHeapThreadExit;
};
