#pragma once
// Statistics of an allocator that many threads use at once (the general heap allocators).
// One shared counter would make every allocation of every thread fight for one cache
// line; instead each thread counts in its own shard (threads take the 16 shards in turn),
// and a shard hands its counts on to the shared totals only once they pass a threshold.
//
// The readings are sums over the shards, exact whenever no thread is in the middle of an
// update. The peak is raised on every allocation from the shared total plus the
// allocating thread's own shard: exact while one thread allocates at a time, and never
// more than (threads - 1) x 1 MB below the true peak otherwise.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ShardedAllocatorStatsDetail
{
// The calling thread's shard + 1 (0 = not chosen yet). Constant-initialised, initial-exec:
// usable from the first static initialiser on and read with one load.
extern constinit thread_local uint32_t t_Shard __attribute__((tls_model("initial-exec")));
uint32_t ChooseShard();
}

class ShardedAllocatorStats
{
public:
    static constexpr uint32_t kShardCount = 16;
    static constexpr int64_t kFlushBytes = 1 << 20;
    static constexpr int64_t kFlushCount = 1024;
    // Larger blocks are counted in the shared totals at once (they are rare, and their
    // size would not fit into a shard's packed word).
    static constexpr size_t kLargestShardedBlock = size_t(1) << 36;

    ShardedAllocatorStats() = default;
    ShardedAllocatorStats(const ShardedAllocatorStats&) = delete;
    ShardedAllocatorStats& operator=(const ShardedAllocatorStats&) = delete;

    void AddBlock(size_t size)
    {
        Shard& shard = CurrentShard();
        int64_t pending = 0;
        if (__builtin_expect(size < kLargestShardedBlock, 1))
        {
            // One atomic addition counts both the bytes and the block.
            int64_t word = shard.packed.fetch_add(Pack(static_cast<int64_t>(size), 1), std::memory_order_relaxed) + Pack(static_cast<int64_t>(size), 1);
            if (PackedBytes(word) > kFlushBytes || PackedCount(word) > kFlushCount)
                Flush(shard);
            else
                pending = PackedBytes(word);
        }
        else
        {
            m_Bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
            m_Count.fetch_add(1, std::memory_order_relaxed);
            pending = PackedBytes(shard.packed.load(std::memory_order_relaxed));
        }
        int64_t total = m_Bytes.load(std::memory_order_relaxed) + pending;
        int64_t peak = m_Peak.load(std::memory_order_relaxed);
        while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
        {
        }
    }

    void RemoveBlock(size_t size)
    {
        Shard& shard = CurrentShard();
        if (__builtin_expect(size < kLargestShardedBlock, 1))
        {
            int64_t word = shard.packed.fetch_sub(Pack(static_cast<int64_t>(size), 1), std::memory_order_relaxed) - Pack(static_cast<int64_t>(size), 1);
            if (PackedBytes(word) < -kFlushBytes || PackedCount(word) < -kFlushCount)
                Flush(shard);
        }
        else
        {
            m_Bytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
            m_Count.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Bytes of internal structures (not tied to one block), positive or negative.
    void AddOverhead(int64_t delta)
    {
        if (delta != 0)
            CurrentShard().overhead.fetch_add(delta, std::memory_order_relaxed);
    }

    size_t GetBytes() const;
    size_t GetCount() const;
    size_t GetOverhead() const;
    size_t GetPeak() const;

private:
    // A shard's pending counts share one word: bytes x 2^16 + blocks. The flush thresholds
    // keep the block count well inside 16 signed bits and the bytes inside 47.
    static constexpr int64_t Pack(int64_t bytes, int64_t count) { return bytes * 65536 + count; }
    static int64_t PackedCount(int64_t word) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(word) & 0xFFFF)); }
    static int64_t PackedBytes(int64_t word) { return (word - PackedCount(word)) / 65536; }

    struct alignas(64) Shard
    {
        std::atomic<int64_t> packed{0};
        std::atomic<int64_t> overhead{0};
    };

    Shard& CurrentShard()
    {
        uint32_t shard = ShardedAllocatorStatsDetail::t_Shard;
        if (__builtin_expect(shard == 0, 0))
            shard = ShardedAllocatorStatsDetail::ChooseShard();
        return m_Shards[(shard - 1) % kShardCount];
    }

    void Flush(Shard& shard);

    Shard m_Shards[kShardCount];
    // The shared totals, written only when a shard passes its threshold.
    alignas(64) std::atomic<int64_t> m_Bytes{0};
    std::atomic<int64_t> m_Count{0};
    // Written while the peak rises.
    alignas(64) std::atomic<int64_t> m_Peak{0};
};
