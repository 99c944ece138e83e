#pragma once
// Which block start addresses an allocator has handed out: a sparse bit set over the
// address space, one bit per 16-byte granule, so that an allocator can answer "is this
// pointer mine?" for any pointer without reading the memory around it.
//
// Each 4 GB region of the address space gets a four-level page tree: root and second
// level have 128 slots (address bits 25-31 and 18-24), the third level 32 (bits 13-17),
// and a leaf holds 16 words of 32 bits (word by bits 9-12, bit by bits 4-8). Nodes are
// created when first needed and released as soon as nothing below them is marked.
//
// The first five regions used sit in fixed slots; any further region goes into a table
// that grows on demand, so every address the process can get can be recorded (a heap
// under a sanitizer easily spans dozens of regions).
//
// Thread safety: lookups of regions take no lock; changes and queries of a tree take a
// lock that covers one 32 MB span of a region (root slot), so threads working in
// different heaps do not contend. Releasing a region's root takes all of its spans.

#include <atomic>
#include <cstddef>
#include <cstdint>

class AllocationAddressMap
{
public:
    static constexpr int kFixedRegionCount = 5;
    // Node sizes as they are charged to the owning allocator's bookkeeping bytes.
    static constexpr size_t kRootNodeBytes = 1032;
    static constexpr size_t kLevel2NodeBytes = 1032;
    static constexpr size_t kLevel3NodeBytes = 264;
    static constexpr size_t kLeafNodeBytes = 68;

    AllocationAddressMap();
    // Releases every node and table (the blocks themselves are not touched).
    ~AllocationAddressMap();
    AllocationAddressMap(const AllocationAddressMap&) = delete;
    AllocationAddressMap& operator=(const AllocationAddressMap&) = delete;

    // Records a block that starts at p. `bookkeepingDelta` gets the bytes of the nodes and
    // tables created. False when the block cannot be recorded because the system refused
    // memory for a node or a region; nothing is recorded then.
    bool Insert(const void* p, int64_t& bookkeepingDelta);
    // Forgets p; `bookkeepingDelta` gets minus the bytes of the nodes released. False, and
    // nothing changed, when p is not recorded. With `keepNodes` the nodes on p's path stay
    // even when nothing below them is marked, so that marking p again needs no memory (a
    // block being resized must be recorded again when the system refuses the new size);
    // ReleaseEmptyPath drops them afterwards.
    bool Remove(const void* p, int64_t& bookkeepingDelta, bool keepNodes = false);
    // Releases the nodes on p's path that nothing below is marked in any more.
    void ReleaseEmptyPath(const void* p, int64_t& bookkeepingDelta);
    bool Contains(const void* p) const;

    // Number of regions with a key (fixed and table), for tests and reports.
    int GetRegionCount() const;
    // Bytes of the region records and tables past the fixed slots: they stay until the map
    // goes away, while tree nodes come and go with the blocks.
    size_t GetRegionTableBytes() const;

    struct RootNode;
    struct Region
    {
        std::atomic<RootNode*> root;
        uint32_t key;
    };

private:
    struct RegionTable;

    Region* FindRegion(uint32_t key) const;
    Region* FindOrCreateRegion(uint32_t key, int64_t& bookkeepingDelta);
    Region* FindInTable(const RegionTable* table, uint32_t key) const;
    bool InsertIntoTable(Region* region, int64_t& bookkeepingDelta);
    void ReleaseRootIfEmpty(Region* region, RootNode* root, int64_t& bookkeepingDelta);
    static void FreeTree(RootNode* root);

    // Fixed slots: key + 1, 0 while free. A slot keeps its key once taken.
    std::atomic<uint64_t> m_FixedKeys[kFixedRegionCount];
    Region m_FixedRegions[kFixedRegionCount];
    std::atomic<RegionTable*> m_Table;
    uint32_t m_TableCount;
    std::atomic<uint32_t> m_TableLock;
};
