#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Memory/KelvoDefaultAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/SmallBlockHeap.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace SmallBlockHeapTestsDetail
{
typedef KelvoDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// Runs `body` on a thread of its own: a fresh thread has a fresh cache.
template<class Body>
void OnNewThread(Body body)
{
    std::thread thread(body);
    thread.join();
}
}

using namespace SmallBlockHeapTestsDetail;

TEST(SmallBlockHeap, ClassesCoverEverySizeWithRoomToSpare)
{
    using namespace SmallBlockHeapDetail;
    for (size_t size = 0; size <= SmallBlockHeap::kLargestBlock; ++size)
    {
        unsigned cls = kClasses.bySixteenths[(size + 15) >> 4];
        ASSERT_LT(cls, static_cast<unsigned>(kClassCount)) << size;
        ASSERT_GE(kClassSize[cls], size) << size;
        // The next smaller class would not do: no class is skipped.
        if (cls > 0)
            ASSERT_LT(kClassSize[cls - 1], size) << size;
    }
    // Every class's cache limit together stays inside one slot's cap.
    size_t total = 0;
    for (int cls = 0; cls < kClassCount; ++cls)
        total += kClasses.maxCached[cls] * kClasses.stride[cls];
    EXPECT_LE(total, SmallBlockHeap::kMaxIdleBytesPerSlot);
}

TEST(SmallBlockHeap, BlocksKeepTheirSizeDataAndAlignment)
{
    DefaultAllocator allocator("TEST");
    const size_t sizes[] = {1, 15, 16, 17, 100, 128, 129, 500, 1000, 1024};
    std::vector<char*> blocks;
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        char* p = static_cast<char*>(allocator.Allocate(size, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(allocator.GetSmallBlockHeap().OwnsAddress(p));
        EXPECT_EQ(allocator.GetPtrSize(p), size);
        std::memset(p, static_cast<int>(size & 0xFF), size);
        blocks.push_back(p);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), std::size(sizes));
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        for (size_t j = 0; j < sizes[i]; ++j)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][j]), sizes[i] & 0xFF) << sizes[i];
        allocator.Deallocate(blocks[i]);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    // All of them were live at once.
    size_t sum = 0;
    for (size_t size : sizes)
        sum += size;
    EXPECT_EQ(allocator.GetPeakBytes(), sum);
}

TEST(SmallBlockHeap, LargeOrAlignedRequestsGoToTheSystemHeap)
{
    DefaultAllocator allocator("TEST");
    struct Case
    {
        size_t size;
        size_t align;
        bool small;
    };
    const Case cases[] = {{1024, 16, true}, {1025, 16, false}, {64, 32, false}, {64, 64, false}, {4096, 16, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " align " << c.align);
        void* p = allocator.Allocate(c.size, c.align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        EXPECT_EQ(allocator.GetSmallBlockHeap().OwnsAddress(p), c.small);
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_EQ(allocator.GetPtrSize(p), c.size);
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(SmallBlockHeap, ReallocateStaysInPlaceWithinTheClassAndMovesOtherwise)
{
    DefaultAllocator allocator("TEST");
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    std::memcpy(p, "small block data", 17);
    // 100 and 110 share the 112-byte class.
    EXPECT_EQ(allocator.Reallocate(p, 110, 16), p);
    EXPECT_EQ(allocator.GetPtrSize(p), 110u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 110u);
    // Out of the class, then out of the small heap altogether.
    char* q = static_cast<char*>(allocator.Reallocate(p, 300, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_STREQ(q, "small block data");
    char* r = static_cast<char*>(allocator.Reallocate(q, 5000, 16));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(allocator.GetSmallBlockHeap().OwnsAddress(r));
    EXPECT_STREQ(r, "small block data");
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 5000u);
    allocator.Deallocate(r);
}

// A second free of a small block must be refused and logged, never put the block on a
// free list twice (the next two requests would then share it).
TEST(SmallBlockHeap, DoubleFreeIsRefusedAndLogged)
{
    DefaultAllocator allocator("TEST");
    void* p = allocator.Allocate(64, 16);
    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.Contains(p));
    {
        MemoryTestSupport::LogCapture log;
        allocator.Deallocate(p);
        EXPECT_EQ(log.CountContaining("TEST was given a pointer it does not own"), 1);
        EXPECT_FALSE(allocator.TryDeallocate(p));
        EXPECT_EQ(allocator.Reallocate(p, 10, 16), nullptr);
        EXPECT_EQ(log.Count(), 2u);
    }
    void* a = allocator.Allocate(64, 16);
    void* b = allocator.Allocate(64, 16);
    EXPECT_NE(a, b);
    EXPECT_EQ(allocator.GetAllocationCount(), 2u);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
}

// Through the memory manager: a second FreeLabelled of a default-label block finds no
// owner, is logged, and leaves the heap intact.
TEST(SmallBlockHeap, DoubleFreeThroughTheManagerIsLogged)
{
    void* p = KELVO_MALLOC(kMemDefault, 48);
    KELVO_FREE(kMemDefault, p);
    MemoryTestSupport::LogCapture log;
    KELVO_FREE(kMemDefault, p);
    EXPECT_EQ(log.CountContaining("no allocator owns"), 1);
    void* a = KELVO_MALLOC(kMemDefault, 48);
    void* b = KELVO_MALLOC(kMemDefault, 48);
    EXPECT_NE(a, b);
    KELVO_FREE(kMemDefault, a);
    KELVO_FREE(kMemDefault, b);
}

TEST(SmallBlockHeap, PointersInsideBlocksOrOfOtherHeapsAreNotOwned)
{
    DefaultAllocator mine("MINE");
    DefaultAllocator other("OTHER");
    char* a = static_cast<char*>(mine.Allocate(256, 16));
    char* b = static_cast<char*>(other.Allocate(256, 16));
    // The start of a's segment lies before any block: asking about it must not read
    // ahead of the segment.
    char* segmentStart = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(a) & ~(SmallBlockHeap::kSegmentSize - 1));
    const void* probes[] = {a + 16, a + 8, a - 16, b, nullptr, segmentStart, segmentStart + 16};
    for (const void* probe : probes)
    {
        SCOPED_TRACE(probe);
        EXPECT_FALSE(mine.Contains(probe));
    }
    EXPECT_TRUE(mine.Contains(a));
    {
        MemoryTestSupport::LogCapture log;
        mine.Deallocate(b);
        mine.Deallocate(a + 16);
        EXPECT_EQ(log.CountContaining("MINE was given a pointer it does not own"), 2);
    }
    EXPECT_TRUE(other.Contains(b));
    mine.Deallocate(a);
    other.Deallocate(b);
}

TEST(SmallBlockHeap, IdleCacheStaysUnderItsCap)
{
    // Frees far more than the cap on one thread: the cache gives the excess back, and
    // another thread then reuses it rather than growing the heap.
    DefaultAllocator allocator("TEST");
    ASSERT_TRUE(allocator.GetSmallBlockHeap().HasCacheSlot());
    size_t segmentsBefore = 0;
    OnNewThread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8000; ++i)
            blocks.push_back(allocator.Allocate(16 + static_cast<size_t>(i * 37) % 1009, 16));
        size_t mostIdle = 0;
        for (void* p : blocks)
        {
            allocator.Deallocate(p);
            size_t idle = SmallBlockHeap::GetThreadIdleBytes();
            ASSERT_LE(idle, SmallBlockHeap::kMaxIdleBytesPerSlot);
            mostIdle = idle > mostIdle ? idle : mostIdle;
        }
        // The cache was in use, up to close to its cap.
        EXPECT_GT(mostIdle, SmallBlockHeap::kMaxIdleBytesPerSlot / 2);
        EXPECT_LE(allocator.GetCachedIdleBytes(), SmallBlockHeap::kMaxIdleBytesPerSlot);
        segmentsBefore = allocator.GetSmallBlockHeap().GetSegmentBytes();
    });
    // The ended thread's cache went back to the heap.
    EXPECT_EQ(allocator.GetCachedIdleBytes(), 0u);
    OnNewThread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8000; ++i)
            blocks.push_back(allocator.Allocate(16 + static_cast<size_t>(i * 37) % 1009, 16));
        for (void* p : blocks)
            allocator.Deallocate(p);
    });
    EXPECT_EQ(allocator.GetSmallBlockHeap().GetSegmentBytes(), segmentsBefore);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(SmallBlockHeap, AThreadsCachesOverEveryHeapStayUnderOneMegabyte)
{
    EXPECT_LE(SmallBlockHeap::kMaxIdleBytesPerSlot * SmallBlockHeap::kCacheSlots, size_t(1) << 20);
    std::vector<std::unique_ptr<DefaultAllocator>> allocators;
    for (int i = 0; i < SmallBlockHeap::kCacheSlots + 2; ++i)
        allocators.emplace_back(new DefaultAllocator("TEST"));
    OnNewThread([&] {
        for (auto& allocator : allocators)
        {
            std::vector<void*> blocks;
            for (int i = 0; i < 4000; ++i)
                blocks.push_back(allocator->Allocate(16 + static_cast<size_t>(i * 53) % 1009, 16));
            for (void* p : blocks)
                allocator->Deallocate(p);
        }
        EXPECT_LE(SmallBlockHeap::GetThreadIdleBytes(), size_t(1) << 20);
        SmallBlockHeap::ReleaseThreadCache();
        EXPECT_EQ(SmallBlockHeap::GetThreadIdleBytes(), 0u);
    });
    for (auto& allocator : allocators)
        EXPECT_EQ(allocator->GetAllocationCount(), 0u);
}

TEST(SmallBlockHeap, BlocksFreedOnAnotherThreadAreCountedOnce)
{
    DefaultAllocator allocator("TEST");
    std::vector<void*> blocks;
    OnNewThread([&] {
        for (int i = 0; i < 3000; ++i)
            blocks.push_back(allocator.Allocate(32 + static_cast<size_t>(i) % 200, 16));
    });
    EXPECT_EQ(allocator.GetAllocationCount(), 3000u);
    size_t bytes = allocator.GetAllocatedBytes();
    size_t expected = 0;
    for (int i = 0; i < 3000; ++i)
        expected += 32 + static_cast<size_t>(i) % 200;
    EXPECT_EQ(bytes, expected);
    OnNewThread([&] {
        for (void* p : blocks)
            EXPECT_TRUE(allocator.TryDeallocate(p));
    });
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_GE(allocator.GetPeakBytes(), expected);
}

TEST(SmallBlockHeap, ConcurrentTrafficHandsNoBlockOutTwice)
{
    DefaultAllocator allocator("TEST");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Blocks made on one thread are freed on the next: cache traffic crosses threads.
    std::vector<std::vector<void*>> handoff(4);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<void*> live;
            for (int i = 0; i < 20000; ++i)
            {
                size_t size = 16 + static_cast<size_t>((i * 131 + t * 17) % 1009);
                unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                std::memset(p, t + 1, size < 32 ? size : 32);
                live.push_back(p);
                if (live.size() > 64)
                {
                    size_t index = static_cast<size_t>(i * 7) % live.size();
                    unsigned char* q = static_cast<unsigned char*>(live[index]);
                    if (q[0] != t + 1)
                        ++failures;
                    if (!allocator.TryDeallocate(q))
                        ++failures;
                    live.erase(live.begin() + static_cast<long>(index));
                }
            }
            handoff[t] = live;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (void* p : handoff[(t + 1) % 4])
                if (!allocator.TryDeallocate(p))
                    ++failures;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

// Two threads give chains of the same class back; the one that gave back first then takes
// blocks again and gets its own, although the other thread's chain lies on top.
TEST(SmallBlockHeap, AThreadTakesBackTheBlocksItGaveBack)
{
    DefaultAllocator allocator("TEST");
    if (!allocator.GetSmallBlockHeap().HasCacheSlot())
        GTEST_SKIP() << "every cache slot is taken by other heaps";
    constexpr int kBlocks = 8;
    std::atomic<int> step{0};
    auto waitFor = [&step](int value) {
        while (step.load(std::memory_order_acquire) != value)
            std::this_thread::yield();
    };
    std::vector<void*> first;
    std::vector<void*> second;
    void* retaken = nullptr;
    std::thread a([&] {
        for (int i = 0; i < kBlocks; ++i)
            first.push_back(allocator.Allocate(64, 16));
        step.store(1, std::memory_order_release);
        waitFor(2);
        for (void* p : first)
            EXPECT_TRUE(allocator.TryDeallocate(p));
        SmallBlockHeap::ReleaseThreadCache();
        step.store(3, std::memory_order_release);
        waitFor(4);
        retaken = allocator.Allocate(64, 16);
        EXPECT_TRUE(allocator.TryDeallocate(retaken));
    });
    std::thread b([&] {
        waitFor(1);
        for (int i = 0; i < kBlocks; ++i)
            second.push_back(allocator.Allocate(64, 16));
        step.store(2, std::memory_order_release);
        waitFor(3);
        for (void* p : second)
            EXPECT_TRUE(allocator.TryDeallocate(p));
        SmallBlockHeap::ReleaseThreadCache();
        step.store(4, std::memory_order_release);
    });
    a.join();
    b.join();
    EXPECT_NE(std::find(first.begin(), first.end(), retaken), first.end());
    EXPECT_EQ(std::find(second.begin(), second.end(), retaken), second.end());
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}
