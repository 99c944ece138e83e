#include "Runtime/Memory/AllocationAddressMap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>

namespace AllocationAddressMapDetail
{
struct Leaf
{
    uint32_t words[16];
    uint32_t count; // bits set
};

struct Level3
{
    Leaf* children[32];
    uint32_t count; // live leaves
};

struct Level2
{
    Level3* children[128];
    uint32_t count; // live third-level nodes
};

static_assert(sizeof(Leaf) == AllocationAddressMap::kLeafNodeBytes, "leaf size");
static_assert(sizeof(Level3) == AllocationAddressMap::kLevel3NodeBytes, "level-3 node size");
static_assert(sizeof(Level2) == AllocationAddressMap::kLevel2NodeBytes, "level-2 node size");

// A short lock word. These must work from the first static initialiser on, so they are
// constant-initialised (zero = free) and never constructed or destroyed.
struct alignas(64) LockWord
{
    std::atomic<uint32_t> word;
};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

inline void LockWordAcquire(std::atomic<uint32_t>& word)
{
    int attempts = 0;
    for (;;)
    {
        if (word.load(std::memory_order_relaxed) == 0 && word.exchange(1, std::memory_order_acquire) == 0)
            return;
        if (++attempts >= 100)
        {
            sched_yield();
            attempts = 0;
        }
        else
        {
            CpuRelax();
        }
    }
}

inline void LockWordRelease(std::atomic<uint32_t>& word)
{
    word.store(0, std::memory_order_release);
}

// Tree locks are shared by every map in the process: a (region, root slot) pair always
// maps to the same stripe, and the 128 root slots of one region map to 128 different ones.
constexpr unsigned kStripeCount = 256;
constinit LockWord g_Stripes[kStripeCount];

inline unsigned RegionSalt(const void* region)
{
    return static_cast<unsigned>((reinterpret_cast<uintptr_t>(region) * 0x9E3779B97F4A7C15ull) >> 56);
}

inline unsigned StripeOf(const void* region, unsigned rootSlot)
{
    return (RegionSalt(region) + rootSlot) & (kStripeCount - 1);
}

// Takes every stripe of a region in increasing stripe order; any thread that holds more
// than one stripe took them in this order, so nobody waits in a cycle.
inline void LockAllStripesOf(const void* region)
{
    unsigned salt = RegionSalt(region);
    for (unsigned s = 0; s < kStripeCount; ++s)
        if (((s - salt) & (kStripeCount - 1)) < 128)
            LockWordAcquire(g_Stripes[s].word);
}

inline void UnlockAllStripesOf(const void* region)
{
    unsigned salt = RegionSalt(region);
    for (unsigned s = 0; s < kStripeCount; ++s)
        if (((s - salt) & (kStripeCount - 1)) < 128)
            LockWordRelease(g_Stripes[s].word);
}

struct StripeGuard
{
    explicit StripeGuard(unsigned stripe) : m_Stripe(stripe) { LockWordAcquire(g_Stripes[m_Stripe].word); }
    ~StripeGuard() { LockWordRelease(g_Stripes[m_Stripe].word); }
    StripeGuard(const StripeGuard&) = delete;
    StripeGuard& operator=(const StripeGuard&) = delete;
    unsigned m_Stripe;
};

struct AddressBits
{
    explicit AddressBits(const void* p)
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        key = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
        uint32_t low = static_cast<uint32_t>(address);
        rootSlot = low >> 25;
        level2Slot = (low >> 18) & 127;
        level3Slot = (low >> 13) & 31;
        word = (low >> 9) & 15;
        mask = 1u << ((low >> 4) & 31);
    }
    uint32_t key;
    unsigned rootSlot, level2Slot, level3Slot, word;
    uint32_t mask;
};

inline uint32_t HashKey(uint32_t key)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32);
}

template<typename T>
inline T* NewZeroedNode()
{
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}
}

struct AllocationAddressMap::RootNode
{
    AllocationAddressMapDetail::Level2* children[128];
    std::atomic<uint32_t> count; // live second-level nodes (changed under different stripes)
};
static_assert(sizeof(AllocationAddressMap::RootNode) == AllocationAddressMap::kRootNodeBytes, "root node size");

// Open-addressing table of the regions beyond the fixed slots. Readers probe it without a
// lock; inserts happen under m_TableLock; a full table is replaced by a larger copy and
// kept on the retired chain until the map goes away (readers may still be probing it).
struct AllocationAddressMap::RegionTable
{
    uint32_t capacity; // power of two
    RegionTable* retired;
    std::atomic<Region*> slots[1];

    static size_t BytesFor(uint32_t capacity) { return sizeof(RegionTable) + (capacity - 1) * sizeof(std::atomic<Region*>); }
};

AllocationAddressMap::AllocationAddressMap()
    : m_Table(nullptr)
    , m_TableCount(0)
    , m_TableLock(0)
{
    for (int i = 0; i < kFixedRegionCount; ++i)
    {
        m_FixedKeys[i].store(0, std::memory_order_relaxed);
        m_FixedRegions[i].root.store(nullptr, std::memory_order_relaxed);
        m_FixedRegions[i].key = 0;
    }
}

void AllocationAddressMap::FreeTree(RootNode* root)
{
    using namespace AllocationAddressMapDetail;
    if (root == nullptr)
        return;
    for (Level2* level2 : root->children)
    {
        if (level2 == nullptr)
            continue;
        for (Level3* level3 : level2->children)
        {
            if (level3 == nullptr)
                continue;
            for (Leaf* leaf : level3->children)
                std::free(leaf);
            std::free(level3);
        }
        std::free(level2);
    }
    std::free(root);
}

AllocationAddressMap::~AllocationAddressMap()
{
    for (int i = 0; i < kFixedRegionCount; ++i)
        FreeTree(m_FixedRegions[i].root.exchange(nullptr, std::memory_order_acquire));
    RegionTable* table = m_Table.exchange(nullptr, std::memory_order_acquire);
    if (table != nullptr)
    {
        for (uint32_t i = 0; i < table->capacity; ++i)
        {
            Region* region = table->slots[i].load(std::memory_order_relaxed);
            if (region == nullptr)
                continue;
            FreeTree(region->root.load(std::memory_order_relaxed));
            std::free(region);
        }
    }
    while (table != nullptr)
    {
        RegionTable* next = table->retired;
        std::free(table);
        table = next;
    }
}

int AllocationAddressMap::GetRegionCount() const
{
    int count = 0;
    for (int i = 0; i < kFixedRegionCount; ++i)
        if (m_FixedKeys[i].load(std::memory_order_acquire) != 0)
            ++count;
    AllocationAddressMapDetail::LockWordAcquire(const_cast<std::atomic<uint32_t>&>(m_TableLock));
    count += static_cast<int>(m_TableCount);
    AllocationAddressMapDetail::LockWordRelease(const_cast<std::atomic<uint32_t>&>(m_TableLock));
    return count;
}

size_t AllocationAddressMap::GetRegionTableBytes() const
{
    AllocationAddressMapDetail::LockWordAcquire(const_cast<std::atomic<uint32_t>&>(m_TableLock));
    size_t bytes = m_TableCount * sizeof(Region);
    for (const RegionTable* table = m_Table.load(std::memory_order_acquire); table != nullptr; table = table->retired)
        bytes += RegionTable::BytesFor(table->capacity);
    AllocationAddressMapDetail::LockWordRelease(const_cast<std::atomic<uint32_t>&>(m_TableLock));
    return bytes;
}

AllocationAddressMap::Region* AllocationAddressMap::FindInTable(const RegionTable* table, uint32_t key) const
{
    if (table == nullptr)
        return nullptr;
    uint32_t mask = table->capacity - 1;
    for (uint32_t i = AllocationAddressMapDetail::HashKey(key) & mask;; i = (i + 1) & mask)
    {
        Region* region = table->slots[i].load(std::memory_order_acquire);
        if (region == nullptr)
            return nullptr;
        if (region->key == key)
            return region;
    }
}

AllocationAddressMap::Region* AllocationAddressMap::FindRegion(uint32_t key) const
{
    for (int i = 0; i < kFixedRegionCount; ++i)
    {
        uint64_t slotKey = m_FixedKeys[i].load(std::memory_order_acquire);
        if (slotKey == static_cast<uint64_t>(key) + 1)
            return const_cast<Region*>(&m_FixedRegions[i]);
        // Slots are taken in order and never given up: a free slot ends the search.
        if (slotKey == 0)
            return nullptr;
    }
    return FindInTable(m_Table.load(std::memory_order_acquire), key);
}

bool AllocationAddressMap::InsertIntoTable(Region* region, int64_t& bookkeepingDelta)
{
    RegionTable* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr || (m_TableCount + 1) * 2 > table->capacity)
    {
        uint32_t capacity = table == nullptr ? 16 : table->capacity * 2;
        RegionTable* grown = static_cast<RegionTable*>(std::calloc(1, RegionTable::BytesFor(capacity)));
        if (grown == nullptr)
            return false;
        bookkeepingDelta += static_cast<int64_t>(RegionTable::BytesFor(capacity));
        grown->capacity = capacity;
        grown->retired = table;
        if (table != nullptr)
        {
            for (uint32_t i = 0; i < table->capacity; ++i)
            {
                Region* old = table->slots[i].load(std::memory_order_relaxed);
                if (old == nullptr)
                    continue;
                uint32_t mask = capacity - 1;
                uint32_t j = AllocationAddressMapDetail::HashKey(old->key) & mask;
                while (grown->slots[j].load(std::memory_order_relaxed) != nullptr)
                    j = (j + 1) & mask;
                grown->slots[j].store(old, std::memory_order_relaxed);
            }
        }
        m_Table.store(grown, std::memory_order_release);
        table = grown;
    }
    uint32_t mask = table->capacity - 1;
    uint32_t i = AllocationAddressMapDetail::HashKey(region->key) & mask;
    while (table->slots[i].load(std::memory_order_relaxed) != nullptr)
        i = (i + 1) & mask;
    table->slots[i].store(region, std::memory_order_release);
    ++m_TableCount;
    return true;
}

AllocationAddressMap::Region* AllocationAddressMap::FindOrCreateRegion(uint32_t key, int64_t& bookkeepingDelta)
{
    uint64_t wanted = static_cast<uint64_t>(key) + 1;
    for (int i = 0; i < kFixedRegionCount; ++i)
    {
        uint64_t slotKey = m_FixedKeys[i].load(std::memory_order_acquire);
        if (slotKey == 0 && m_FixedKeys[i].compare_exchange_strong(slotKey, wanted, std::memory_order_acq_rel))
            return &m_FixedRegions[i];
        if (slotKey == wanted)
            return &m_FixedRegions[i];
    }

    if (Region* region = FindInTable(m_Table.load(std::memory_order_acquire), key))
        return region;

    AllocationAddressMapDetail::LockWordAcquire(m_TableLock);
    Region* region = FindInTable(m_Table.load(std::memory_order_relaxed), key);
    if (region == nullptr)
    {
        region = static_cast<Region*>(std::calloc(1, sizeof(Region)));
        if (region != nullptr)
        {
            new (region) Region();
            region->root.store(nullptr, std::memory_order_relaxed);
            region->key = key;
            if (InsertIntoTable(region, bookkeepingDelta))
            {
                bookkeepingDelta += static_cast<int64_t>(sizeof(Region));
            }
            else
            {
                std::free(region);
                region = nullptr;
            }
        }
    }
    AllocationAddressMapDetail::LockWordRelease(m_TableLock);
    return region;
}

void AllocationAddressMap::ReleaseRootIfEmpty(Region* region, RootNode* root, int64_t& bookkeepingDelta)
{
    // Every reader validates the root under its stripe before touching it, so with all
    // stripes held nobody can be inside this root.
    AllocationAddressMapDetail::LockAllStripesOf(region);
    if (region->root.load(std::memory_order_relaxed) == root && root->count.load(std::memory_order_relaxed) == 0)
    {
        region->root.store(nullptr, std::memory_order_release);
        std::free(root);
        bookkeepingDelta -= static_cast<int64_t>(kRootNodeBytes);
    }
    AllocationAddressMapDetail::UnlockAllStripesOf(region);
}

namespace AllocationAddressMapDetail
{
// Marks one granule below `root`; the caller holds the root slot's stripe. On failure the
// nodes this call created are dropped again; `rootLeftEmpty` tells whether the root lost
// its last child then.
bool MarkUnderStripe(AllocationAddressMap::RootNode* root, Level2*& level2, const AddressBits& bits,
    int64_t& bookkeepingDelta, bool& rootLeftEmpty);
}

bool AllocationAddressMapDetail::MarkUnderStripe(AllocationAddressMap::RootNode* root, Level2*& level2, const AddressBits& bits,
    int64_t& bookkeepingDelta, bool& rootLeftEmpty)
{
    std::atomic<uint32_t>& rootCount = root->count;
    rootLeftEmpty = false;
    bool createdLevel2 = false;
    if (level2 == nullptr)
    {
        level2 = NewZeroedNode<Level2>();
        if (level2 == nullptr)
        {
            rootLeftEmpty = rootCount.load(std::memory_order_relaxed) == 0;
            return false;
        }
        rootCount.fetch_add(1, std::memory_order_relaxed);
        bookkeepingDelta += static_cast<int64_t>(AllocationAddressMap::kLevel2NodeBytes);
        createdLevel2 = true;
    }
    Level3*& level3 = level2->children[bits.level2Slot];
    bool createdLevel3 = false;
    if (level3 == nullptr)
    {
        level3 = NewZeroedNode<Level3>();
        if (level3 != nullptr)
        {
            ++level2->count;
            bookkeepingDelta += static_cast<int64_t>(AllocationAddressMap::kLevel3NodeBytes);
            createdLevel3 = true;
        }
    }
    if (level3 != nullptr)
    {
        Leaf*& leaf = level3->children[bits.level3Slot];
        if (leaf == nullptr)
        {
            leaf = NewZeroedNode<Leaf>();
            if (leaf != nullptr)
            {
                ++level3->count;
                bookkeepingDelta += static_cast<int64_t>(AllocationAddressMap::kLeafNodeBytes);
            }
        }
        if (leaf != nullptr)
        {
            if ((leaf->words[bits.word] & bits.mask) == 0)
            {
                leaf->words[bits.word] |= bits.mask;
                ++leaf->count;
            }
            return true;
        }
    }

    // Out of memory half way down: drop the nodes this call left empty.
    if (createdLevel3)
    {
        std::free(level3);
        level3 = nullptr;
        --level2->count;
        bookkeepingDelta -= static_cast<int64_t>(AllocationAddressMap::kLevel3NodeBytes);
    }
    if (createdLevel2 && level2->count == 0)
    {
        std::free(level2);
        level2 = nullptr;
        bookkeepingDelta -= static_cast<int64_t>(AllocationAddressMap::kLevel2NodeBytes);
        rootLeftEmpty = rootCount.fetch_sub(1, std::memory_order_relaxed) == 1;
    }
    return false;
}

bool AllocationAddressMap::Insert(const void* p, int64_t& bookkeepingDelta)
{
    using namespace AllocationAddressMapDetail;
    bookkeepingDelta = 0;
    AddressBits bits(p);
    Region* region = FindOrCreateRegion(bits.key, bookkeepingDelta);
    if (region == nullptr)
        return false;

    for (;;)
    {
        RootNode* root = region->root.load(std::memory_order_acquire);
        if (root == nullptr)
        {
            RootNode* fresh = NewZeroedNode<RootNode>();
            if (fresh == nullptr)
                return false;
            if (!region->root.compare_exchange_strong(root, fresh, std::memory_order_acq_rel))
            {
                std::free(fresh);
                continue;
            }
            root = fresh;
            bookkeepingDelta += static_cast<int64_t>(kRootNodeBytes);
        }

        bool marked = false;
        bool rootLeftEmpty = false;
        {
            StripeGuard guard(StripeOf(region, bits.rootSlot));
            if (region->root.load(std::memory_order_acquire) != root)
                continue; // released meanwhile: start over
            marked = MarkUnderStripe(root, root->children[bits.rootSlot], bits, bookkeepingDelta, rootLeftEmpty);
        }
        if (rootLeftEmpty)
            ReleaseRootIfEmpty(region, root, bookkeepingDelta);
        return marked;
    }
}

namespace AllocationAddressMapDetail
{
// Frees the leaf of `bits` when it marks nothing, and then each parent left without
// children, upwards; the caller holds the root slot's stripe. True when the root lost its
// last child.
bool ReleaseEmptyNodesUnderStripe(AllocationAddressMap::RootNode* root, const AddressBits& bits, int64_t& bookkeepingDelta);
}

bool AllocationAddressMapDetail::ReleaseEmptyNodesUnderStripe(AllocationAddressMap::RootNode* root, const AddressBits& bits, int64_t& bookkeepingDelta)
{
    Level2*& level2 = root->children[bits.rootSlot];
    if (level2 == nullptr)
        return false;
    Level3*& level3 = level2->children[bits.level2Slot];
    if (level3 == nullptr)
        return false;
    Leaf*& leaf = level3->children[bits.level3Slot];
    if (leaf == nullptr || leaf->count != 0)
        return false;
    std::free(leaf);
    leaf = nullptr;
    bookkeepingDelta -= static_cast<int64_t>(AllocationAddressMap::kLeafNodeBytes);
    if (--level3->count != 0)
        return false;
    std::free(level3);
    level3 = nullptr;
    bookkeepingDelta -= static_cast<int64_t>(AllocationAddressMap::kLevel3NodeBytes);
    if (--level2->count != 0)
        return false;
    std::free(level2);
    level2 = nullptr;
    bookkeepingDelta -= static_cast<int64_t>(AllocationAddressMap::kLevel2NodeBytes);
    return root->count.fetch_sub(1, std::memory_order_relaxed) == 1;
}

bool AllocationAddressMap::Remove(const void* p, int64_t& bookkeepingDelta, bool keepNodes)
{
    using namespace AllocationAddressMapDetail;
    bookkeepingDelta = 0;
    AddressBits bits(p);
    Region* region = FindRegion(bits.key);
    if (region == nullptr)
        return false;

    for (;;)
    {
        RootNode* root = region->root.load(std::memory_order_acquire);
        if (root == nullptr)
            return false;

        bool rootLeftEmpty = false;
        {
            StripeGuard guard(StripeOf(region, bits.rootSlot));
            if (region->root.load(std::memory_order_acquire) != root)
                continue;
            Level2* level2 = root->children[bits.rootSlot];
            if (level2 == nullptr)
                return false;
            Level3* level3 = level2->children[bits.level2Slot];
            if (level3 == nullptr)
                return false;
            Leaf* leaf = level3->children[bits.level3Slot];
            if (leaf == nullptr || (leaf->words[bits.word] & bits.mask) == 0)
                return false;

            leaf->words[bits.word] &= ~bits.mask;
            if (--leaf->count == 0 && !keepNodes)
                rootLeftEmpty = ReleaseEmptyNodesUnderStripe(root, bits, bookkeepingDelta);
        }
        if (rootLeftEmpty)
            ReleaseRootIfEmpty(region, root, bookkeepingDelta);
        return true;
    }
}

void AllocationAddressMap::ReleaseEmptyPath(const void* p, int64_t& bookkeepingDelta)
{
    using namespace AllocationAddressMapDetail;
    bookkeepingDelta = 0;
    AddressBits bits(p);
    Region* region = FindRegion(bits.key);
    if (region == nullptr)
        return;
    for (;;)
    {
        RootNode* root = region->root.load(std::memory_order_acquire);
        if (root == nullptr)
            return;
        bool rootLeftEmpty = false;
        {
            StripeGuard guard(StripeOf(region, bits.rootSlot));
            if (region->root.load(std::memory_order_acquire) != root)
                continue;
            rootLeftEmpty = ReleaseEmptyNodesUnderStripe(root, bits, bookkeepingDelta);
        }
        if (rootLeftEmpty)
            ReleaseRootIfEmpty(region, root, bookkeepingDelta);
        return;
    }
}

bool AllocationAddressMap::Contains(const void* p) const
{
    using namespace AllocationAddressMapDetail;
    if (p == nullptr)
        return false;
    AddressBits bits(p);
    Region* region = FindRegion(bits.key);
    if (region == nullptr)
        return false;

    for (;;)
    {
        RootNode* root = region->root.load(std::memory_order_acquire);
        if (root == nullptr)
            return false;
        StripeGuard guard(StripeOf(region, bits.rootSlot));
        if (region->root.load(std::memory_order_acquire) != root)
            continue;
        const Level2* level2 = root->children[bits.rootSlot];
        if (level2 == nullptr)
            return false;
        const Level3* level3 = level2->children[bits.level2Slot];
        if (level3 == nullptr)
            return false;
        const Leaf* leaf = level3->children[bits.level3Slot];
        return leaf != nullptr && (leaf->words[bits.word] & bits.mask) != 0;
    }
}
