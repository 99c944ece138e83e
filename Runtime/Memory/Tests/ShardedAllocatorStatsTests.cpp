#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Memory/ShardedAllocatorStats.h"

TEST(ShardedAllocatorStats, ExactOnOneThreadAcrossFlushes)
{
    ShardedAllocatorStats stats;
    // Enough blocks and bytes to pass both flush thresholds several times on the way up
    // and on the way down.
    const size_t kBlockSize = 3000;
    const size_t kBlocks = 3 * ShardedAllocatorStats::kFlushCount + 7;
    for (size_t i = 1; i <= kBlocks; ++i)
    {
        stats.AddBlock(kBlockSize);
        ASSERT_EQ(stats.GetBytes(), i * kBlockSize);
        ASSERT_EQ(stats.GetCount(), i);
        ASSERT_EQ(stats.GetPeak(), i * kBlockSize);
    }
    for (size_t i = kBlocks; i > 0; --i)
    {
        stats.RemoveBlock(kBlockSize);
        ASSERT_EQ(stats.GetBytes(), (i - 1) * kBlockSize);
        ASSERT_EQ(stats.GetCount(), i - 1);
    }
    EXPECT_EQ(stats.GetPeak(), kBlocks * kBlockSize);
}

TEST(ShardedAllocatorStats, HugeBlocksAndOverhead)
{
    ShardedAllocatorStats stats;
    const size_t huge = ShardedAllocatorStats::kLargestShardedBlock * 4;
    stats.AddBlock(100);
    stats.AddBlock(huge);
    EXPECT_EQ(stats.GetBytes(), huge + 100);
    EXPECT_EQ(stats.GetCount(), 2u);
    EXPECT_EQ(stats.GetPeak(), huge + 100);
    stats.RemoveBlock(huge);
    EXPECT_EQ(stats.GetBytes(), 100u);
    EXPECT_EQ(stats.GetCount(), 1u);
    EXPECT_EQ(stats.GetPeak(), huge + 100);

    stats.AddOverhead(1032);
    stats.AddOverhead(68);
    EXPECT_EQ(stats.GetOverhead(), 1100u);
    // Released on another thread (another shard): the sum is what counts.
    std::thread other([&] { stats.AddOverhead(-1100); });
    other.join();
    EXPECT_EQ(stats.GetOverhead(), 0u);
}

TEST(ShardedAllocatorStats, ManyThreadsSettleToExactTotals)
{
    // More threads than shards, and half of the blocks are released by a thread other
    // than the one that counted them. All threads count first, then all release.
    ShardedAllocatorStats stats;
    const int kThreads = 24;
    const int kBlocks = 4000;
    auto sizeOf = [](int thread, int i) { return static_cast<size_t>(16 + (i * 7 + thread) % 977); };
    std::atomic<int> counted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                stats.AddBlock(sizeOf(t, i));
            counted.fetch_add(1);
            while (counted.load() < kThreads)
                std::this_thread::yield();
            // The own first half, and the second half of the next thread's blocks.
            int next = (t + 1) % kThreads;
            for (int i = 0; i < kBlocks / 2; ++i)
                stats.RemoveBlock(sizeOf(t, i));
            for (int i = kBlocks / 2; i < kBlocks; ++i)
                stats.RemoveBlock(sizeOf(next, i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(stats.GetBytes(), 0u);
    EXPECT_EQ(stats.GetCount(), 0u);

    // The true peak is everything counted; the recorded one misses at most what the other
    // shards had not handed on yet.
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocks; ++i)
            total += sizeOf(t, i);
    const size_t slack = ShardedAllocatorStats::kShardCount * (ShardedAllocatorStats::kFlushBytes + 1000);
    EXPECT_LE(stats.GetPeak(), total);
    EXPECT_GE(stats.GetPeak(), total - slack);
}
