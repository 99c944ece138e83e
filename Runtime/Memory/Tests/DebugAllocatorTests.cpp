#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace DebugAllocatorTestsDetail
{
// A block whose size is a multiple of the alignment ends right before the guard page.
char* TakeBlock(DebugAllocator& allocator, int mode)
{
    allocator.SetGuardMode(mode);
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    std::memset(p, 1, 64);
    return p;
}

void WritePastTheEnd(int mode)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = TakeBlock(allocator, mode);
    static_cast<volatile char*>(p)[64] = 1;
}

int ReadPastTheEnd(int mode)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = TakeBlock(allocator, mode);
    return static_cast<volatile char*>(p)[64];
}

void TouchAfterFree()
{
    DebugAllocator allocator("TEST_DEBUG");
    char* p = TakeBlock(allocator, 2);
    allocator.Deallocate(p);
    static_cast<volatile char*>(p)[0] = 1;
}
}

using namespace DebugAllocatorTestsDetail;

TEST(DebugAllocatorDeathTest, WritePastTheEndFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WritePastTheEnd(2), "");
    EXPECT_DEATH(WritePastTheEnd(1), "");
    EXPECT_DEATH(ReadPastTheEnd(2), "");
    EXPECT_DEATH(TouchAfterFree(), "");
}

TEST(DebugAllocator, GuardModesThatAllowAccess)
{
    // A read-only guard page lets reads through; mode 0 has no guard at all.
    EXPECT_EQ(ReadPastTheEnd(1), 0);
    EXPECT_EQ(ReadPastTheEnd(0), 0);
    DebugAllocator allocator("TEST_DEBUG");
    char* p = TakeBlock(allocator, 0);
    p[64] = 5;
    EXPECT_EQ(p[64], 5);
    allocator.Deallocate(p);
}

TEST(DebugAllocator, BlocksAndStatistics)
{
    DebugAllocator allocator("TEST_DEBUG");
    EXPECT_EQ(allocator.GetGuardMode(), 2);
    void* a = allocator.Allocate(100, 64);
    void* b = allocator.Allocate(5000, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    EXPECT_EQ(allocator.GetPtrSize(a), 100u);
    EXPECT_EQ(allocator.GetPtrSize(nullptr), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 5100u);
    EXPECT_EQ(allocator.GetAllocationCount(), 2u);
    EXPECT_GT(allocator.GetReservedBytes(), 5100u);
    EXPECT_TRUE(allocator.Contains(a));
    EXPECT_FALSE(allocator.Contains(static_cast<char*>(a) + 16));

    char* c = static_cast<char*>(allocator.Reallocate(a, 300, 16));
    EXPECT_NE(c, a);
    EXPECT_FALSE(allocator.Contains(a));
    EXPECT_EQ(allocator.GetPtrSize(c), 300u);

    // Addresses are never handed out twice.
    allocator.Deallocate(c);
    void* d = allocator.Allocate(300, 16);
    EXPECT_NE(d, c);
    allocator.Deallocate(d);
    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(DebugAllocator, EveryRequestIsServedAtAFreshAddress)
{
    // New mappings of the system are placed downwards from the newest one; the debug
    // allocator's addresses must not depend on free room above it. Many instances, each
    // with blocks of several sizes, freed as they go.
    std::vector<std::unique_ptr<DebugAllocator>> allocators;
    std::vector<uintptr_t> seen;
    for (int instance = 0; instance < 12; ++instance)
    {
        allocators.push_back(std::make_unique<DebugAllocator>("TEST_DEBUG"));
        DebugAllocator& allocator = *allocators.back();
        uintptr_t previous = 0;
        for (int i = 0; i < 40; ++i)
        {
            size_t size = static_cast<size_t>(1) << (i % 17);
            char* p = static_cast<char*>(allocator.Allocate(size, i % 3 == 0 ? 64 : 16));
            ASSERT_NE(p, nullptr) << "instance " << instance << " block " << i;
            p[0] = 1;
            p[size - 1] = 2;
            // Increasing within one instance: an address is never handed out again.
            EXPECT_GT(reinterpret_cast<uintptr_t>(p), previous);
            previous = reinterpret_cast<uintptr_t>(p);
            seen.push_back(previous);
            if (i % 2 == 0)
                allocator.Deallocate(p);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(DebugAllocator, ForeignPointersAreNotTouched)
{
    DebugAllocator allocator("TEST_DEBUG");
    void* fromDefault = AllocateLabelled(64, kMemDefault, 16, "", __LINE__);
    int local = 0;
    EXPECT_FALSE(allocator.Contains(fromDefault));
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.TryDeallocate(fromDefault));
    MemoryTestSupport::LogCapture log;
    allocator.Deallocate(fromDefault);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(fromDefault));
    FreeLabelled(fromDefault, kMemDefault);
}
