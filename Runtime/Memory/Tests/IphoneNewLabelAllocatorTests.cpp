#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

TEST(IphoneNewLabelAllocator, BlocksAndAlignment)
{
    IphoneNewLabelAllocator allocator("TEST_SYSTEM");
    for (size_t align : {size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        SCOPED_TRACE(align);
        char* p = static_cast<char*>(allocator.Allocate(100, align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_GE(allocator.GetPtrSize(p), 100u);
        std::memset(p, 0x33, 100);
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
    }
    // No statistics are kept for the system heap.
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(IphoneNewLabelAllocator, ReallocateKeepsTheData)
{
    IphoneNewLabelAllocator allocator("TEST_SYSTEM");
    struct Case
    {
        size_t align;
        size_t size;
    };
    // Alignments above 8 take a fresh aligned block; 8 and below resize in place or move.
    const Case cases[] = {{8, 40000}, {16, 40000}, {256, 300}, {8, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " size " << c.size);
        char* p = static_cast<char*>(allocator.Allocate(24, 16));
        std::memcpy(p, "system heap", 12);
        char* q = static_cast<char*>(allocator.Reallocate(p, c.size, c.align));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.align, 0u);
        EXPECT_EQ(std::memcmp(q, "system heap", c.size < 12 ? c.size : 12), 0);
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        allocator.Deallocate(q);
        EXPECT_FALSE(allocator.Contains(q));
    }
    // A null pointer is an allocation.
    void* fresh = allocator.Reallocate(nullptr, 64, 16);
    EXPECT_TRUE(allocator.Contains(fresh));
    allocator.Deallocate(fresh);
}

TEST(IphoneNewLabelAllocator, OwnershipIsCertain)
{
    // Only blocks this very instance handed out are its own: not another instance's, not
    // plain system blocks, not pointers into a block.
    IphoneNewLabelAllocator mine("MINE");
    IphoneNewLabelAllocator other("OTHER");
    char* own = static_cast<char*>(mine.Allocate(128, 16));
    char* others = static_cast<char*>(other.Allocate(128, 16));
    char* system = static_cast<char*>(std::malloc(128));
    std::memset(system, 9, 128);
    int onStack = 0;
    void* foreign[] = {others, system, own + 16, &onStack, nullptr};
    for (void* p : foreign)
    {
        SCOPED_TRACE(p);
        EXPECT_FALSE(mine.Contains(p));
        EXPECT_FALSE(mine.TryDeallocate(p));
    }
    {
        MemoryTestSupport::LogCapture log;
        mine.Deallocate(system);
        EXPECT_EQ(mine.Reallocate(others, 1000, 16), nullptr);
        EXPECT_EQ(log.CountContaining("MINE was given a pointer it does not own"), 2);
    }
    // Nothing of the refused blocks was touched or freed.
    EXPECT_EQ(system[127], 9);
    EXPECT_TRUE(other.Contains(others));
    EXPECT_TRUE(mine.Contains(own));
    std::free(system);
    other.Deallocate(others);
    mine.Deallocate(own);
}

// ---------------------------------------------------------------------------------------
// Many threads at once: the address map is shared by every thread that uses new/delete,
// engine threads or not.

namespace IphoneNewLabelAllocatorTestsDetail
{
constexpr int kThreadCount = 8;

// Runs `body(threadIndex)` on kThreadCount plain threads that start together.
template<typename Body>
void RunTogether(Body body)
{
    std::atomic<int> waiting{kThreadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t)
    {
        threads.emplace_back([t, &waiting, &body] {
            waiting.fetch_sub(1);
            while (waiting.load() != 0)
                std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

// Small xorshift generator: each thread gets its own reproducible sequence.
struct Random
{
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state);
    }
};
}

TEST(AllocationAddressMap, ConcurrentInsertAndRemoveAcrossRegions)
{
    // Addresses only: the map never touches the memory. Every thread works through its own
    // addresses in many 4 GB regions (so that the region table grows while others look up),
    // and keeps emptying and refilling the same spans (so that roots and nodes come and go
    // while neighbours in the same region are being read).
    using namespace IphoneNewLabelAllocatorTestsDetail;
    AllocationAddressMap map;
    std::atomic<int> failures{0};
    RunTogether([&](int t) {
        Random random{0x9E3779B97F4A7C15ull * static_cast<uint64_t>(t + 1)};
        std::vector<uintptr_t> live;
        for (int i = 0; i < 40000; ++i)
        {
            if (live.size() < 32 && (random.Next() & 3) != 0)
            {
                uintptr_t key = 1 + random.Next() % 24;
                uintptr_t rootSlot = random.Next() & 127;
                uintptr_t low = (rootSlot << 25) | ((random.Next() & 3) << 18) | (static_cast<uintptr_t>(t) << 9) | ((random.Next() & 31) << 4);
                uintptr_t address = (key << 32) | low;
                int64_t delta = 0;
                bool wasThere = map.Contains(reinterpret_cast<void*>(address));
                if (wasThere)
                    continue;
                if (!map.Insert(reinterpret_cast<void*>(address), delta))
                    ++failures;
                live.push_back(address);
            }
            else if (!live.empty())
            {
                size_t index = random.Next() % live.size();
                uintptr_t address = live[index];
                live[index] = live.back();
                live.pop_back();
                int64_t delta = 0;
                if (!map.Contains(reinterpret_cast<void*>(address)))
                    ++failures;
                if (!map.Remove(reinterpret_cast<void*>(address), delta, (i & 7) == 0))
                    ++failures;
                if ((i & 7) == 0)
                    map.ReleaseEmptyPath(reinterpret_cast<void*>(address), delta);
                if (map.Contains(reinterpret_cast<void*>(address)))
                    ++failures;
            }
        }
        for (uintptr_t address : live)
        {
            int64_t delta = 0;
            if (!map.Remove(reinterpret_cast<void*>(address), delta))
                ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(map.GetRegionCount(), 24);
}

TEST(IphoneNewLabelAllocator, ConcurrentBlocksOfMixedSizes)
{
    using namespace IphoneNewLabelAllocatorTestsDetail;
    IphoneNewLabelAllocator allocator("TEST_SYSTEM");
    std::atomic<int> failures{0};
    RunTogether([&](int t) {
        Random random{0xD1B54A32D192ED03ull * static_cast<uint64_t>(t + 1)};
        std::vector<char*> live;
        for (int i = 0; i < 20000; ++i)
        {
            uint32_t choice = random.Next();
            if (live.size() < 64 && (choice & 1) != 0)
            {
                static const size_t kSizes[] = {8, 24, 100, 1000, 5000, 70000, 300000};
                size_t size = kSizes[random.Next() % 7];
                size_t align = (choice & 6) == 0 ? 64 : 8;
                char* p = static_cast<char*>(allocator.Allocate(size, align));
                if (p == nullptr)
                {
                    ++failures;
                    continue;
                }
                p[0] = static_cast<char>(t);
                live.push_back(p);
            }
            else if (!live.empty())
            {
                size_t index = random.Next() % live.size();
                char* p = live[index];
                if ((choice & 6) == 2)
                {
                    // Resizing: the old address goes back to the system while others allocate.
                    char* q = static_cast<char*>(allocator.Reallocate(p, 16 + random.Next() % 20000, 8));
                    if (q == nullptr || q[0] != static_cast<char>(t) || !allocator.Contains(q))
                        ++failures;
                    live[index] = q;
                    continue;
                }
                live[index] = live.back();
                live.pop_back();
                if (p[0] != static_cast<char>(t) || !allocator.TryDeallocate(p))
                    ++failures;
            }
        }
        for (char* p : live)
            allocator.Deallocate(p);
    });
    EXPECT_EQ(failures.load(), 0);
}

TEST(IphoneNewLabelAllocator, ConcurrentNewAndDeleteOnPlainAndAttachedThreads)
{
    // Global new/delete from threads the engine never heard of, and from threads that
    // attach and detach while the others allocate.
    using namespace IphoneNewLabelAllocatorTestsDetail;
    std::atomic<int> failures{0};
    RunTogether([&](int t) {
        bool attach = (t & 1) != 0;
        for (int round = 0; round < 20; ++round)
        {
            if (attach)
                GetMemoryManager().AttachThread(65536);
            std::vector<std::vector<int>> vectors(16);
            std::vector<std::string*> strings;
            for (int i = 0; i < 2000; ++i)
            {
                std::vector<int>& v = vectors[static_cast<size_t>(i) % vectors.size()];
                v.push_back(i);
                if (v.size() > static_cast<size_t>(64 + t * 100))
                    std::vector<int>().swap(v);
                strings.push_back(new std::string(static_cast<size_t>(i % 300), 'x'));
                if (strings.size() > 40)
                {
                    delete strings.front();
                    strings.erase(strings.begin());
                }
            }
            for (std::string* s : strings)
            {
                if (s->find_first_not_of('x') != std::string::npos)
                    ++failures;
                delete s;
            }
            if (attach)
                GetMemoryManager().DetachThread();
        }
    });
    EXPECT_EQ(failures.load(), 0);
}
