#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Graphics/GpuFencePool.h"

// The process has no real device here: every fence reports itself passed.
TEST(GpuFencePoolTests, ARecordIsFreeAgainAfterThePollThatFindsItPassed)
{
    GpuFencePool pool;
    EXPECT_EQ(32, pool.GetFreeCount());
    GpuFenceRecord* record = pool.Acquire();
    EXPECT_EQ(31, pool.GetFreeCount());
    EXPECT_EQ(1, record->refCount.load());
    pool.PollPending();
    EXPECT_EQ(32, pool.GetFreeCount());
    EXPECT_EQ(2, record->passed.load());
    EXPECT_EQ(0, record->refCount.load());
}

TEST(GpuFencePoolTests, ARecordItsUserHoldsSurvivesThePollAndTheUsersReleaseRecyclesIt)
{
    GpuFencePool pool;
    GpuFenceRecord* record = pool.Acquire();
    record->refCount.fetch_add(1); // the user's reference
    pool.PollPending();
    EXPECT_EQ(31, pool.GetFreeCount());
    EXPECT_EQ(1, record->refCount.load());
    pool.Release(record);
    EXPECT_EQ(32, pool.GetFreeCount());
    EXPECT_EQ(record, pool.Acquire()); // recycled
}

TEST(GpuFencePoolTests, AcquisitionsBeyondTheFirstRecordsAllocateAndAllJoinTheFreeList)
{
    GpuFencePool pool;
    std::vector<GpuFenceRecord*> records;
    for (int i = 0; i < 33; ++i)
        records.push_back(pool.Acquire());
    EXPECT_EQ(33, pool.GetAllocatedCount());
    EXPECT_EQ(0, pool.GetFreeCount());
    pool.PollPending();
    EXPECT_EQ(33, pool.GetFreeCount());
}

TEST(GpuFencePoolTests, ReleasesFromAWorkerThreadAreClean)
{
    GpuFencePool pool;
    constexpr int kRounds = 200;
    std::vector<GpuFenceRecord*> records(kRounds);
    std::atomic<int> published{0};
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            while (published.load(std::memory_order_acquire) <= i)
                std::this_thread::yield();
            pool.Release(records[i]);
        }
    });
    for (int i = 0; i < kRounds; ++i)
    {
        GpuFenceRecord* record = pool.Acquire();
        record->refCount.fetch_add(1, std::memory_order_relaxed); // the worker's reference
        records[i] = record;
        published.store(i + 1, std::memory_order_release);
        if (i % 8 == 7)
            pool.PollPending();
    }
    worker.join();
    pool.PollPending();
    EXPECT_EQ(pool.GetAllocatedCount(), pool.GetFreeCount());
}
