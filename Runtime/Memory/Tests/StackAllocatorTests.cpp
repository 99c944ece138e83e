#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace StackAllocatorTestsDetail
{
class StackAllocatorTest : public ::testing::Test
{
protected:
    StackAllocatorTest() : stack(4096, kMemTempOverflow, "TEST_STACK") {}
    char* Take(size_t size, size_t align = 16)
    {
        char* p = static_cast<char*>(stack.Allocate(size, align));
        EXPECT_TRUE(stack.OwnsTopOrBlock(p));
        return p;
    }
    StackAllocator stack;
};
}

using StackAllocatorTestsDetail::StackAllocatorTest;

TEST_F(StackAllocatorTest, OutOfOrderFreesPopTogether)
{
    char* lower = Take(100);
    char* upper = Take(100);
    EXPECT_GT(upper, lower);
    EXPECT_EQ(stack.GetAllocationCount(), 2u);

    stack.Deallocate(lower);
    // Still on the stack below the live block: the next block goes above `upper`.
    EXPECT_EQ(stack.GetTop(), upper);
    EXPECT_EQ(stack.GetAllocatedBytes(), 100u);
    EXPECT_EQ(stack.GetAllocationCount(), 1u);

    stack.Deallocate(upper);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetBookkeepingBytes(), 0u);
    // Both popped: the space is used again from the bottom.
    EXPECT_EQ(Take(100), lower);
}

TEST_F(StackAllocatorTest, TopBlockGrowsInPlaceLowerBlockMoves)
{
    char* lower = Take(64);
    std::memcpy(lower, "lower block", 12);
    char* top = Take(64);
    std::memcpy(top, "top block", 10);

    char* grown = static_cast<char*>(stack.Reallocate(top, 1000, 16));
    EXPECT_EQ(grown, top);
    EXPECT_EQ(stack.GetPtrSize(grown), 1000u);
    EXPECT_STREQ(grown, "top block");

    // A lower block may shrink in place, but growing moves it above the top.
    EXPECT_EQ(stack.Reallocate(lower, 32, 16), lower);
    char* moved = static_cast<char*>(stack.Reallocate(lower, 200, 16));
    EXPECT_NE(moved, lower);
    EXPECT_GT(moved, grown);
    EXPECT_STREQ(moved, "lower block");
    EXPECT_EQ(stack.GetTop(), moved);
    EXPECT_EQ(stack.GetAllocatedBytes(), 1200u);

    stack.Deallocate(moved);
    stack.Deallocate(grown);
    EXPECT_EQ(stack.GetTop(), nullptr);
}

TEST_F(StackAllocatorTest, AlignmentAndHeaderRoom)
{
    char* first = Take(10, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    char* second = Take(10, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 256, 0u);
    EXPECT_EQ(stack.GetBookkeepingBytes(), 32u);
    EXPECT_EQ(stack.GetReservedBytes(), 4096u);
    stack.Deallocate(second);
    stack.Deallocate(first);
}

TEST_F(StackAllocatorTest, RequestsThatDoNotFitOverflow)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    char* small = Take(100);
    void* big = stack.Allocate(4096, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.OwnsTopOrBlock(big));
    EXPECT_TRUE(overflow->Contains(big));
    EXPECT_TRUE(stack.Contains(big)); // through the overflow allocator
    EXPECT_EQ(stack.GetTop(), small);
    // Resizing an overflow block stays with the overflow allocator.
    big = stack.Reallocate(big, 8000, 16);
    EXPECT_TRUE(overflow->Contains(big));
    stack.Deallocate(big);
    EXPECT_FALSE(overflow->Contains(big));
    stack.Deallocate(small);
}

TEST(StackAllocator, AFullSizeRequestGoesToTheOverflowAllocator)
{
    // 1 MB stack, 1 MB request: no room for the header.
    StackAllocator stack(1048576, kMemTempOverflow, "TEST_STACK");
    void* p = stack.Allocate(1048576, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(stack.OwnsTopOrBlock(p));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(p));
    EXPECT_EQ(stack.GetTop(), nullptr);
    stack.Deallocate(p);
}

TEST_F(StackAllocatorTest, ReleaseAllEmptiesTheStack)
{
    char* first = Take(100);
    char* second = Take(200);
    Take(300);
    stack.Deallocate(second);
    stack.ReleaseAll();
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
    EXPECT_EQ(stack.GetPeakBytes(), 600u);
    EXPECT_EQ(Take(100), first);
}

TEST_F(StackAllocatorTest, ContainsTopAndBlockOnly)
{
    EXPECT_FALSE(stack.Contains(nullptr));
    char* p = Take(100);
    EXPECT_TRUE(stack.Contains(p));
    EXPECT_TRUE(stack.Contains(p + 50));
    int local = 0;
    EXPECT_FALSE(stack.Contains(&local));
    stack.Deallocate(p);
    // Empty stack: only the overflow allocator could claim anything.
    EXPECT_FALSE(stack.Contains(p));
    // A second free of a block still on the stack changes nothing.
    char* a = Take(16);
    char* b = Take(16);
    stack.Deallocate(a);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetAllocationCount(), 1u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
}

TEST(TLSAllocator, OnlyOneInstance)
{
    MemoryTestSupport::LogCapture log;
    {
        TLSAllocator<StackAllocator> second("SECOND");
        std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Only one instance of the TLS allocator is allowed because of TLS implementation");
        EXPECT_EQ(entries[0].mode, kLogModeError);
    }
}

TEST(TLSAllocator, ThreadWithoutStack)
{
    BaseAllocator* threadLocal = GetMemoryManager().GetAllocator(kMemTempAlloc);
    bool active = true;
    void* allocated = reinterpret_cast<void*>(1);
    bool freed = true;
    std::thread worker([&] {
        active = threadLocal->IsActiveOnThread();
        allocated = threadLocal->Allocate(16, 16);
        int local = 0;
        freed = threadLocal->TryDeallocate(&local);
    });
    worker.join();
    EXPECT_FALSE(active);
    EXPECT_EQ(allocated, nullptr);
    EXPECT_FALSE(freed);
    EXPECT_TRUE(threadLocal->IsActiveOnThread()); // the main thread has its stack
}

TEST(TLSAllocator, StatisticsSumTheThreadStacks)
{
    BaseAllocator* threadLocal = GetMemoryManager().GetAllocator(kMemTempAlloc);
    size_t before = threadLocal->GetAllocatedBytes();
    size_t reservedBefore = threadLocal->GetReservedBytes();
    void* p = AllocateLabelled(1000, kMemTempAlloc, 16, "", __LINE__);
    EXPECT_EQ(threadLocal->GetAllocatedBytes(), before + 1000);
    EXPECT_EQ(threadLocal->GetPtrSize(p), 1000u);
    size_t own = 0;
    size_t during = 0;
    std::thread worker([&] {
        GetMemoryManager().AttachThread(32768);
        own = TLSAllocator<StackAllocator>::GetCurrentAllocator()->GetReservedBytes();
        during = threadLocal->GetReservedBytes();
        GetMemoryManager().DetachThread();
    });
    worker.join();
    EXPECT_EQ(own, 32768u);
    EXPECT_GE(during, 32768u + MemoryManager::kMainThreadStackSize);
    EXPECT_GE(reservedBefore, MemoryManager::kMainThreadStackSize);
    FreeLabelled(p, kMemTempAlloc);
    EXPECT_EQ(threadLocal->GetAllocatedBytes(), before);
}
