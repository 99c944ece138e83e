#include "Runtime/Memory/ShardedAllocatorStats.h"

namespace ShardedAllocatorStatsDetail
{
constinit thread_local uint32_t t_Shard __attribute__((tls_model("initial-exec"))) = 0;
std::atomic<uint32_t> g_NextShard{0};

uint32_t ChooseShard()
{
    // Threads take the shards in turn, so up to 16 threads never share one.
    uint32_t shard = g_NextShard.fetch_add(1, std::memory_order_relaxed) % ShardedAllocatorStats::kShardCount + 1;
    t_Shard = shard;
    return shard;
}
}

namespace ShardedAllocatorStatsDetail
{
inline size_t Clamp(int64_t value)
{
    return value > 0 ? static_cast<size_t>(value) : 0;
}
}

void ShardedAllocatorStats::Flush(Shard& shard)
{
    int64_t word = shard.packed.exchange(0, std::memory_order_relaxed);
    m_Bytes.fetch_add(PackedBytes(word), std::memory_order_relaxed);
    m_Count.fetch_add(PackedCount(word), std::memory_order_relaxed);
}

size_t ShardedAllocatorStats::GetBytes() const
{
    int64_t total = m_Bytes.load(std::memory_order_relaxed);
    for (const Shard& shard : m_Shards)
        total += PackedBytes(shard.packed.load(std::memory_order_relaxed));
    return ShardedAllocatorStatsDetail::Clamp(total);
}

size_t ShardedAllocatorStats::GetCount() const
{
    int64_t total = m_Count.load(std::memory_order_relaxed);
    for (const Shard& shard : m_Shards)
        total += PackedCount(shard.packed.load(std::memory_order_relaxed));
    return ShardedAllocatorStatsDetail::Clamp(total);
}

size_t ShardedAllocatorStats::GetOverhead() const
{
    int64_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.overhead.load(std::memory_order_relaxed);
    return ShardedAllocatorStatsDetail::Clamp(total);
}

size_t ShardedAllocatorStats::GetPeak() const
{
    size_t peak = ShardedAllocatorStatsDetail::Clamp(m_Peak.load(std::memory_order_relaxed));
    size_t now = GetBytes();
    return now > peak ? now : peak;
}
