#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "Runtime/Memory/AllocationAddressMap.h"
#include "Runtime/Memory/KelvoDefaultAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace DefaultAllocatorTestsDetail
{
// A system heap that hands out the address the test asks for, inside a static arena, and
// moves blocks on resize (copying only what the old block held, like a real realloc).
struct FakeLowLevel
{
    alignas(4096) static unsigned char arena[1 << 16];
    static size_t nextOffset;
    static size_t lastReallocSize;
    static bool refuseRealloc;
    static std::map<void*, size_t>& Sizes()
    {
        static std::map<void*, size_t> sizes;
        return sizes;
    }

    static void* Malloc(size_t size)
    {
        void* p = arena + nextOffset;
        Sizes()[p] = size;
        return p;
    }
    static void* Realloc(void* p, size_t newSize, size_t)
    {
        lastReallocSize = newSize;
        if (refuseRealloc)
            return nullptr;
        void* q = arena + nextOffset;
        std::memset(q, 0xEE, newSize);
        std::memmove(q, p, std::min(newSize, Sizes()[p]));
        Sizes().erase(p);
        Sizes()[q] = newSize;
        return q;
    }
    static void Free(void* p, size_t) { Sizes().erase(p); }
};
alignas(4096) unsigned char FakeLowLevel::arena[1 << 16];
size_t FakeLowLevel::nextOffset = 0;
size_t FakeLowLevel::lastReallocSize = 0;
bool FakeLowLevel::refuseRealloc = false;

typedef KelvoDefaultAllocator<FakeLowLevel> FakeDefaultAllocator;
typedef KelvoDefaultAllocator<LowLevelAllocator> DefaultAllocator;

uint64_t HeaderWord(const void* user)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - 8, 8);
    return header;
}

// Past the small-block heap: served by the system heap with the allocation header.
constexpr size_t kLargeBlock = 2000;

constexpr size_t kFullPathNodes = AllocationAddressMap::kRootNodeBytes + AllocationAddressMap::kLevel2NodeBytes +
    AllocationAddressMap::kLevel3NodeBytes + AllocationAddressMap::kLeafNodeBytes;
}

using namespace DefaultAllocatorTestsDetail;

TEST(DefaultAllocatorHeader, PaddingCases)
{
    struct Case
    {
        size_t rawOffset; // from a 4096-aligned address
        size_t align;
        size_t padding;
    };
    const Case cases[] = {
        {8, 16, 0},   // raw + 8 already aligned: no padding, bit 0 clear
        {0, 16, 8},   // the usual system block: 8 bytes of padding, 4 of them 0xAB
        {8, 64, 48},  // word 97, 44 bytes of 0xAB
        {40, 64, 16},
        {0, 4096, 4088},
        {72, 32, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.rawOffset << " align " << c.align);
        FakeDefaultAllocator allocator("TEST");
        std::memset(FakeLowLevel::arena, 0, sizeof(FakeLowLevel::arena));
        FakeLowLevel::nextOffset = 4096 + c.rawOffset;
        unsigned char* raw = FakeLowLevel::arena + FakeLowLevel::nextOffset;
        unsigned char* user = static_cast<unsigned char*>(allocator.Allocate(kLargeBlock, c.align));
        ASSERT_EQ(user, raw + c.padding + 8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % c.align, 0u);
        EXPECT_EQ(HeaderWord(user), (kLargeBlock << 1) | (c.padding != 0 ? 1u : 0u));
        if (c.padding != 0)
        {
            uint32_t word;
            std::memcpy(&word, user - 12, 4);
            EXPECT_EQ(word, c.padding * 2 + 1);
            for (size_t i = 0; i < c.padding - 4; ++i)
                ASSERT_EQ(raw[i], 0xAB) << i;
        }
        EXPECT_EQ(AllocationHeader::GetRawPointer(user), raw);
        EXPECT_EQ(allocator.GetPtrSize(user), kLargeBlock);
        EXPECT_EQ(allocator.GetBlockSize(user), kLargeBlock);
        EXPECT_TRUE(allocator.Contains(user));
        allocator.Deallocate(user);
        EXPECT_FALSE(allocator.Contains(user));
        EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    }
}

TEST(DefaultAllocatorHeader, ReallocateMovesDataWhenThePaddingChanges)
{
    FakeDefaultAllocator allocator("TEST");
    FakeLowLevel::nextOffset = 4096 + 8;
    char* p = static_cast<char*>(allocator.Allocate(100, 64)); // padding 48
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<char>(i);
    // The system moves the block to an address that needs no padding for 64.
    FakeLowLevel::nextOffset = 8192 + 56;
    char* q = static_cast<char*>(allocator.Reallocate(p, 150, 64));
    ASSERT_EQ(q, reinterpret_cast<char*>(FakeLowLevel::arena + 8192 + 64));
    EXPECT_EQ(HeaderWord(q), 150u << 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i)) << i;
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_TRUE(allocator.Contains(q));
    EXPECT_EQ(allocator.GetAllocatedBytes(), 150u);
    allocator.Deallocate(q);
}

TEST(DefaultAllocatorHeader, ReallocateToASmallerAlignmentKeepsTheData)
{
    // Padding 4088 for 4096 alignment: resizing with alignment 16 must not let the system
    // cut the block below where the data still lies.
    FakeDefaultAllocator allocator("TEST");
    FakeLowLevel::nextOffset = 4096;
    char* p = static_cast<char*>(allocator.Allocate(200, 4096));
    for (int i = 0; i < 200; ++i)
        p[i] = static_cast<char>(i * 3);
    FakeLowLevel::nextOffset = 16384;
    char* q = static_cast<char*>(allocator.Reallocate(p, 200, 16));
    EXPECT_GE(FakeLowLevel::lastReallocSize, 4088u + 8 + 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i * 3)) << i;
    allocator.Deallocate(q);
}

TEST(DefaultAllocatorHeader, RefusedResizeKeepsTheBlockRecorded)
{
    FakeDefaultAllocator allocator("TEST");
    FakeLowLevel::nextOffset = 4096;
    char* p = static_cast<char*>(allocator.Allocate(kLargeBlock, 16));
    std::memcpy(p, "kept", 5);
    size_t bookkeeping = allocator.GetBookkeepingBytes();
    FakeLowLevel::refuseRealloc = true;
    EXPECT_EQ(allocator.Reallocate(p, 5000, 16), nullptr);
    FakeLowLevel::refuseRealloc = false;
    // Still the allocator's, unchanged, and counted as before.
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_STREQ(p, "kept");
    EXPECT_EQ(allocator.GetPtrSize(p), kLargeBlock);
    EXPECT_EQ(allocator.GetAllocatedBytes(), kLargeBlock);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), bookkeeping);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
}

TEST(DefaultAllocator, SingleBlockLeavesNoRegistryNodes)
{
    DefaultAllocator allocator("TEST");
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    void* p = allocator.Allocate(kLargeBlock, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator.GetAllocatedBytes(), kLargeBlock);
    EXPECT_EQ(allocator.GetReservedBytes(), kLargeBlock + 23);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 23u + kFullPathNodes);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
    EXPECT_EQ(allocator.GetPeakBytes(), kLargeBlock);
}

TEST(DefaultAllocator, ReallocateKeepsDataAndSize)
{
    DefaultAllocator allocator("TEST");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    std::memcpy(p, "default allocator block", 24);
    p = static_cast<char*>(allocator.Reallocate(p, 50000, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "default allocator block");
    EXPECT_EQ(allocator.GetPtrSize(p), 50000u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 50000u);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetBookkeepingBytes(), 0u);
}

TEST(DefaultAllocator, OwnershipIsExact)
{
    DefaultAllocator mine("MINE");
    DefaultAllocator other("OTHER");
    char* a = static_cast<char*>(mine.Allocate(256, 16));
    char* b = static_cast<char*>(other.Allocate(256, 16));
    EXPECT_TRUE(mine.Contains(a));
    EXPECT_FALSE(mine.Contains(b));
    EXPECT_FALSE(mine.Contains(a + 16));
    EXPECT_FALSE(mine.Contains(a - 16));
    EXPECT_FALSE(mine.Contains(nullptr));

    // Freeing somebody else's block: reported, and both blocks stay live.
    {
        MemoryTestSupport::LogCapture log;
        mine.Deallocate(b);
        EXPECT_EQ(log.CountContaining("MINE was given a pointer it does not own"), 1);
        EXPECT_FALSE(mine.TryDeallocate(b));
        EXPECT_EQ(mine.Reallocate(b, 10, 16), nullptr);
        EXPECT_EQ(log.Count(), 2u);
    }
    EXPECT_TRUE(other.Contains(b));
    EXPECT_TRUE(mine.TryDeallocate(a));
    EXPECT_FALSE(mine.TryDeallocate(a));
    other.Deallocate(b);
}

TEST(DefaultAllocator, ClaimsBlocksInEveryRegionOfTheHeap)
{
    // Size classes of a sanitizer heap (and large system blocks) live in many different
    // 4 GB regions; every block must still be claimed, and once all are freed only the
    // region records stay (a second round may reach regions the first did not).
    DefaultAllocator allocator("TEST");
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<void*> blocks;
        for (size_t size = 16; size <= (size_t(4) << 20); size = size * 3 / 2 + 16)
            for (int i = 0; i < 3; ++i)
                blocks.push_back(allocator.Allocate(size, i == 2 ? 256 : 16));
        for (void* p : blocks)
            ASSERT_TRUE(allocator.Contains(p));
        for (void* p : blocks)
            allocator.Deallocate(p);
        EXPECT_EQ(allocator.GetAllocationCount(), 0u);
        EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
        EXPECT_EQ(allocator.GetBookkeepingBytes(), allocator.GetAddressMap().GetRegionTableBytes());
    }
}

TEST(DefaultAllocator, ConcurrentUse)
{
    DefaultAllocator allocator("TEST");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<void*> live;
            for (int i = 0; i < 5000; ++i)
            {
                void* p = allocator.Allocate(16 + static_cast<size_t>((i * 131 + t * 17) % 2048), 16);
                if (!allocator.Contains(p))
                    ++failures;
                live.push_back(p);
                if (live.size() > 32)
                {
                    size_t index = static_cast<size_t>(i * 7) % live.size();
                    if (!allocator.TryDeallocate(live[index]))
                        ++failures;
                    live.erase(live.begin() + static_cast<long>(index));
                }
            }
            for (void* p : live)
                allocator.Deallocate(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

// ---------------------------------------------------------------------------------------
// The address map itself (it never touches the addresses, so any value will do)

TEST(AllocationAddressMap, CoversAnyNumberOfRegions)
{
    AllocationAddressMap map;
    std::vector<uintptr_t> addresses;
    for (uintptr_t region = 1; region <= 40; ++region)
    {
        addresses.push_back((region << 32) | 0x12340);
        addresses.push_back((region << 32) | 0xFFFFFFF0u);
    }
    int64_t total = 0;
    for (uintptr_t address : addresses)
    {
        int64_t delta = 0;
        ASSERT_TRUE(map.Insert(reinterpret_cast<void*>(address), delta));
        total += delta;
    }
    EXPECT_EQ(map.GetRegionCount(), 40);
    for (uintptr_t address : addresses)
    {
        EXPECT_TRUE(map.Contains(reinterpret_cast<void*>(address)));
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address + 16)));
    }
    EXPECT_FALSE(map.Contains(reinterpret_cast<void*>((uintptr_t(41) << 32) | 0x12340)));
    for (uintptr_t address : addresses)
    {
        int64_t delta = 0;
        ASSERT_TRUE(map.Remove(reinterpret_cast<void*>(address), delta));
        total += delta;
        EXPECT_FALSE(map.Remove(reinterpret_cast<void*>(address), delta));
        EXPECT_EQ(delta, 0);
    }
    for (uintptr_t address : addresses)
        EXPECT_FALSE(map.Contains(reinterpret_cast<void*>(address)));

    // Every tree node is gone again; what remains is the table of the regions past the
    // five fixed slots. A second round costs nothing in the end.
    EXPECT_GT(total, 0);
    int64_t second = 0;
    for (uintptr_t address : addresses)
    {
        int64_t delta = 0;
        map.Insert(reinterpret_cast<void*>(address), delta);
        second += delta;
    }
    for (uintptr_t address : addresses)
    {
        int64_t delta = 0;
        map.Remove(reinterpret_cast<void*>(address), delta);
        second += delta;
    }
    EXPECT_EQ(second, 0);
}

TEST(AllocationAddressMap, KeptPathIsMarkedAgainWithoutNewNodes)
{
    AllocationAddressMap map;
    void* p = reinterpret_cast<void*>((uintptr_t(9) << 32) | 0x4560);
    int64_t delta = 0;
    ASSERT_TRUE(map.Insert(p, delta));
    const int64_t path = delta;
    EXPECT_EQ(path, static_cast<int64_t>(kFullPathNodes));

    // Forgotten with its nodes kept: marking it again takes no memory.
    ASSERT_TRUE(map.Remove(p, delta, true));
    EXPECT_EQ(delta, 0);
    EXPECT_FALSE(map.Contains(p));
    ASSERT_TRUE(map.Insert(p, delta));
    EXPECT_EQ(delta, 0);
    EXPECT_TRUE(map.Contains(p));

    // Nothing to release while the path is in use.
    map.ReleaseEmptyPath(p, delta);
    EXPECT_EQ(delta, 0);
    EXPECT_TRUE(map.Contains(p));

    ASSERT_TRUE(map.Remove(p, delta, true));
    map.ReleaseEmptyPath(p, delta);
    EXPECT_EQ(delta, -path);
    // The next mark builds the path again.
    ASSERT_TRUE(map.Insert(p, delta));
    EXPECT_EQ(delta, path);
    ASSERT_TRUE(map.Remove(p, delta));
    EXPECT_EQ(delta, -path);
}

TEST(AllocationAddressMap, LowAddressesStayApartFromAHighRegionInSlotZero)
{
    AllocationAddressMap map;
    void* high = reinterpret_cast<void*>((uintptr_t(7) << 32) | 0x100);
    void* low = reinterpret_cast<void*>(uintptr_t(0x100));
    int64_t delta = 0;
    ASSERT_TRUE(map.Insert(high, delta)); // takes the first slot
    EXPECT_FALSE(map.Contains(low));
    ASSERT_TRUE(map.Insert(low, delta));
    EXPECT_TRUE(map.Remove(high, delta));
    EXPECT_TRUE(map.Contains(low));
    EXPECT_FALSE(map.Contains(high));
    EXPECT_TRUE(map.Remove(low, delta));
}

TEST(AllocationAddressMap, NodeCountsAcrossNeighbours)
{
    // Blocks in one leaf, one third-level node and one second-level node: the path is
    // released only with the last of them.
    AllocationAddressMap map;
    const uintptr_t base = uintptr_t(3) << 32;
    const uintptr_t offsets[] = {0x0, 0x10, 0x1F0, 0x2000, 0x40000, 0x2000000};
    int64_t total = 0;
    for (uintptr_t offset : offsets)
    {
        int64_t delta = 0;
        map.Insert(reinterpret_cast<void*>(base + offset), delta);
        total += delta;
    }
    const int64_t expected = AllocationAddressMap::kRootNodeBytes + 2 * AllocationAddressMap::kLevel2NodeBytes +
        3 * AllocationAddressMap::kLevel3NodeBytes + 4 * AllocationAddressMap::kLeafNodeBytes;
    EXPECT_EQ(total, expected);
    for (uintptr_t offset : offsets)
    {
        int64_t delta = 0;
        ASSERT_TRUE(map.Remove(reinterpret_cast<void*>(base + offset), delta));
        total += delta;
        for (uintptr_t other : offsets)
        {
            if (other > offset)
            {
                EXPECT_TRUE(map.Contains(reinterpret_cast<void*>(base + other)));
            }
        }
    }
    EXPECT_EQ(total, 0);
}

TEST(AllocationAddressMap, ConcurrentInsertAndRemove)
{
    AllocationAddressMap map;
    std::atomic<int> failures{0};
    std::atomic<int64_t> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            int64_t sum = 0;
            for (int round = 0; round < 200; ++round)
            {
                // Threads share regions and root slots; each owns its own granules.
                for (uintptr_t i = 0; i < 64; ++i)
                {
                    uintptr_t address = ((uintptr_t(round % 3) + 1) << 32) + (i << 20) + uintptr_t(t) * 16;
                    int64_t delta = 0;
                    if (!map.Insert(reinterpret_cast<void*>(address), delta))
                        ++failures;
                    sum += delta;
                }
                for (uintptr_t i = 0; i < 64; ++i)
                {
                    uintptr_t address = ((uintptr_t(round % 3) + 1) << 32) + (i << 20) + uintptr_t(t) * 16;
                    if (!map.Contains(reinterpret_cast<void*>(address)))
                        ++failures;
                    int64_t delta = 0;
                    if (!map.Remove(reinterpret_cast<void*>(address), delta))
                        ++failures;
                    sum += delta;
                }
            }
            total += sum;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(total.load(), 0);
}
