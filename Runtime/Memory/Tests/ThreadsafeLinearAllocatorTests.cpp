#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace ThreadsafeLinearAllocatorTestsDetail
{
// 4096-byte blocks: three 1000-byte requests (1031 bytes each with alignment room) fill one.
class LinearAllocatorTest : public ::testing::Test
{
protected:
    LinearAllocatorTest() : allocator(4096, 2, true, "TEST_LINEAR") {}
    ThreadsafeLinearAllocator allocator;
};

const char* const kInvalidPointer = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char* const kTooOld = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char* const kDebugHint = "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
const char* const kRemaining = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
}

using namespace ThreadsafeLinearAllocatorTestsDetail;

TEST_F(LinearAllocatorTest, ExhaustedBlocksOverflowToTempOverflow)
{
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i)
    {
        void* p = allocator.Allocate(1000, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        blocks.push_back(p);
    }
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    EXPECT_EQ(allocator.GetReservedBytes(), 8192u);

    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    uint32_t overflowCount = overflow->GetAllocationCount();
    void* spilled = allocator.Allocate(1000, 16);
    ASSERT_NE(spilled, nullptr);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), -1);
    EXPECT_EQ(allocator.GetOverflowCount(), 1);
    EXPECT_EQ(overflow->GetAllocationCount(), overflowCount + 1);
    EXPECT_TRUE(allocator.Contains(spilled));
    EXPECT_EQ(allocator.GetPtrSize(spilled), 1000u);

    // The first block whose allocations are all freed becomes current again.
    for (int i = 0; i < 3; ++i)
        allocator.Deallocate(blocks[static_cast<size_t>(i)]);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 0);
    EXPECT_EQ(allocator.Allocate(1000, 16), blocks[0]);

    allocator.Deallocate(spilled);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    EXPECT_EQ(overflow->GetAllocationCount(), overflowCount);
    EXPECT_FALSE(allocator.Contains(spilled));
    allocator.Deallocate(blocks[0]);
    for (int i = 3; i < 6; ++i)
        allocator.Deallocate(blocks[static_cast<size_t>(i)]);
}

TEST_F(LinearAllocatorTest, RequestsOfABlockOrMoreOverflowAtOnce)
{
    void* p = allocator.Allocate(4096, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator.GetOverflowCount(), 1);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 0);
    std::memset(p, 3, 4096);
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
}

TEST_F(LinearAllocatorTest, FreedBlockIsReusedWhenTheCurrentOneIsFull)
{
    void* first[3];
    for (void*& p : first)
        p = allocator.Allocate(1000, 16);
    for (void* p : first)
        allocator.Deallocate(p);
    // Block 0 is empty but still current with its space used: the next request opens block 1.
    void* second[3];
    for (void*& p : second)
        p = allocator.Allocate(1000, 16);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 1);
    // Block 1 full: block 0 is reset and taken again rather than overflowing.
    EXPECT_EQ(allocator.Allocate(1000, 16), first[0]);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 0);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    allocator.Deallocate(first[0]);
    for (void* p : second)
        allocator.Deallocate(p);
}

TEST_F(LinearAllocatorTest, InvalidAndDoubleFreesAreReported)
{
    void* p = allocator.Allocate(100, 16);
    void* spilled = allocator.Allocate(5000, 16);
    allocator.Deallocate(p);
    allocator.Deallocate(spilled);
    char foreign[64] = {};
    void* fromDefault = AllocateLabelled(64, kMemDefault, 16, "", __LINE__);
    MemoryTestSupport::LogCapture log;
    allocator.Deallocate(p);
    allocator.Deallocate(spilled); // its memory is gone: answered without reading it
    allocator.Deallocate(foreign + 16);
    allocator.Deallocate(fromDefault);
    std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const MemoryTestSupport::CapturedLogEntry& entry : entries)
    {
        EXPECT_EQ(entry.message, kInvalidPointer);
        EXPECT_EQ(entry.mode, kLogModeError);
    }
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(fromDefault));
    FreeLabelled(fromDefault, kMemDefault);
}

TEST_F(LinearAllocatorTest, ReportsAllocationsOlderThanFourFrames)
{
    void* p = allocator.Allocate(100, 16);
    MemoryTestSupport::LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(log.Count(), 0u);
    allocator.FrameMaintenance(false);
    std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, kTooOld);
    EXPECT_EQ(entries[1].message, kDebugHint);
    EXPECT_EQ(entries[0].mode, kLogModeWarningNoStack);
    EXPECT_EQ(entries[1].mode, kLogModeWarningNoStack);
    allocator.Deallocate(p);

    // Freed in time: nothing to report.
    log.Clear();
    for (int frame = 0; frame < 8; ++frame)
    {
        void* q = allocator.Allocate(100, 16);
        allocator.FrameMaintenance(false);
        allocator.Deallocate(q);
    }
    EXPECT_EQ(log.Count(), 0u);
}

TEST(LinearAllocator, NoLeakCheckNoReport)
{
    ThreadsafeLinearAllocator allocator(4096, 2, false, "TEST_BACKGROUND");
    void* p = allocator.Allocate(100, 16);
    MemoryTestSupport::LogCapture log;
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(log.Count(), 0u);
    allocator.Deallocate(p);
}

TEST_F(LinearAllocatorTest, CleanupReportsRemainingAllocationsOnce)
{
    void* p = allocator.Allocate(100, 16);
    MemoryTestSupport::LogCapture log;
    allocator.FrameMaintenance(true);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(log.CountContaining(kRemaining), 1);
    EXPECT_EQ(log.CountContaining(kDebugHint), 1);
    allocator.Deallocate(p);
}

TEST_F(LinearAllocatorTest, Reallocate)
{
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    std::memcpy(p, "linear", 7);
    EXPECT_EQ(allocator.Reallocate(p, 50, 16), p);
    char* q = static_cast<char*>(allocator.Reallocate(p, 500, 16));
    EXPECT_NE(q, p);
    EXPECT_STREQ(q, "linear");
    EXPECT_EQ(allocator.GetPtrSize(q), 500u);
    char* aligned = static_cast<char*>(allocator.Reallocate(q, 100, 256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    EXPECT_STREQ(aligned, "linear");
    allocator.Deallocate(aligned);
}

TEST(LinearAllocator, ConcurrentAllocateAndFreeAnywhere)
{
    ThreadsafeLinearAllocator allocator(16384, 4, true, "TEST_LINEAR");
    std::atomic<int> failures{0};
    std::vector<void*> handoff[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<void*> live;
            for (int i = 0; i < 20000; ++i)
            {
                size_t size = 8 + static_cast<size_t>((i * 37 + t * 11) % 700);
                unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                if (p == nullptr)
                {
                    ++failures;
                    continue;
                }
                std::memset(p, t, size);
                live.push_back(p);
                if (live.size() > 8)
                {
                    unsigned char* old = static_cast<unsigned char*>(live.front());
                    if (old[0] != t)
                        ++failures; // another thread got overlapping space
                    live.erase(live.begin());
                    allocator.Deallocate(old);
                }
            }
            handoff[t] = live;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Blocks freed on a thread other than the allocating one.
    for (std::vector<void*>& live : handoff)
        for (void* p : live)
            allocator.Deallocate(p);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
}
