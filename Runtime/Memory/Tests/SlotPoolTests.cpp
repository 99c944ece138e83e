#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Memory/SlotPool.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace SlotPoolTestsDetail
{
// Operations: "a" allocates (the expected slot follows in `expected`), "fN" frees slot N.
struct DelayCase
{
    const char* name;
    uint32_t delay;
    std::vector<std::string> ops;
    std::vector<uint32_t> expected;
};

void RunDelayCase(const DelayCase& c)
{
    SlotPool pool(c.delay);
    std::vector<uint32_t> got;
    for (const std::string& op : c.ops)
    {
        if (op == "a")
            got.push_back(pool.AllocateSlot());
        else
            pool.FreeSlot(static_cast<uint32_t>(std::stoul(op.substr(1))));
    }
    EXPECT_EQ(got, c.expected) << c.name;
}

// The reuse rule written plainly: freed slots queue up; once more than `delay` wait,
// the oldest comes back (the newest with no delay).
class ReferencePool
{
public:
    explicit ReferencePool(uint32_t delay) : m_Delay(delay) {}
    uint32_t Allocate()
    {
        if (m_Waiting.size() > m_Delay)
        {
            uint32_t slot;
            if (m_Delay == 0)
            {
                slot = m_Waiting.back();
                m_Waiting.pop_back();
            }
            else
            {
                slot = m_Waiting.front();
                m_Waiting.pop_front();
            }
            return slot;
        }
        return m_Next++;
    }
    void Free(uint32_t slot) { m_Waiting.push_back(slot); }

private:
    uint32_t m_Delay;
    uint32_t m_Next = 0;
    std::deque<uint32_t> m_Waiting;
};
}

TEST(SlotPool, FreedSlotsComeBackAfterTheDelay)
{
    const SlotPoolTestsDetail::DelayCase cases[] = {
        {"no delay: at once, newest first", 0,
            {"a", "a", "a", "f1", "a", "f0", "f2", "a", "a", "a"},
            {0, 1, 2, 1, 2, 0, 3}},
        {"delay 2: after two more frees, oldest first", 2,
            {"a", "a", "a", "a", "f0", "a", "f1", "a", "f2", "a", "a", "f3", "a", "a"},
            {0, 1, 2, 3, 4, 5, 0, 6, 1, 7}},
        {"delay 1", 1,
            {"a", "a", "f0", "a", "f1", "a", "a"},
            {0, 1, 2, 0, 3}},
    };
    for (const SlotPoolTestsDetail::DelayCase& c : cases)
        SlotPoolTestsDetail::RunDelayCase(c);
}

// Long runs cross the free list's compaction many times; order must match the plain rule.
TEST(SlotPool, ReuseOrderMatchesReferenceOverLongRuns)
{
    for (uint32_t delay : {0u, 1u, 3u, 16u})
    {
        SlotPool pool(delay);
        SlotPoolTestsDetail::ReferencePool reference(delay);
        std::mt19937 random(77 + delay);
        std::vector<uint32_t> live;
        for (int step = 0; step < 20000; ++step)
        {
            bool allocate = live.empty() || random() % 100 < 52;
            if (allocate)
            {
                uint32_t slot = pool.AllocateSlot();
                ASSERT_EQ(slot, reference.Allocate()) << "delay " << delay << " step " << step;
                live.push_back(slot);
            }
            else
            {
                size_t index = random() % live.size();
                pool.FreeSlot(live[index]);
                reference.Free(live[index]);
                live[index] = live.back();
                live.pop_back();
            }
        }
        EXPECT_EQ(pool.GetUsedCount() - pool.GetFreeCount(), live.size());
    }
}

TEST(SlotPool, FreeingASlotNeverHandedOutIsRefused)
{
    MemoryTestSupport::LogCapture log;
    SlotPool pool;
    pool.AllocateSlot();
    pool.FreeSlot(1);
    pool.FreeSlot(SlotPool::kInvalidSlot);
    EXPECT_EQ(log.CountContaining("never allocated"), 2);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.AllocateSlot(), 1u);
}

TEST(SlotPool, ColumnsFollowSlotsThroughGrowth)
{
    SlotPool pool;
    SlotPoolBitColumn visible(pool, true);
    SlotPoolBitColumn dirty(pool, false);
    SlotPoolBitColumn pooled(pool, true, SlotPoolBitColumn::kCountInPool);
    SlotPoolDataColumn<uint64_t> data(pool, 0x1111111111111111ull, 0xDEADDEADDEADDEADull);

    // 70 slots cross several doublings and three bit words.
    for (uint32_t i = 0; i < 70; ++i)
    {
        ASSERT_EQ(pool.AllocateSlot(), i);
        data[i] += i; // values written before a growth must survive it
    }
    EXPECT_EQ(pool.GetCapacity(), 128u);
    EXPECT_EQ(visible.GetCount(), 70u);
    EXPECT_EQ(dirty.GetCount(), 0u);
    EXPECT_EQ(pooled.GetCount(), 0u);
    EXPECT_EQ(pool.GetPoolBitCount(), 70u);
    for (uint32_t i = 0; i < 70; ++i)
    {
        EXPECT_TRUE(visible.Get(i));
        EXPECT_FALSE(dirty.Get(i));
        EXPECT_EQ(data[i], 0x1111111111111111ull + i);
    }

    dirty.Set(33, true);
    dirty.Set(33, true); // no change, no count
    pooled.Set(34, false);
    EXPECT_EQ(dirty.GetCount(), 1u);
    EXPECT_EQ(pool.GetPoolBitCount(), 69u);

    pool.FreeSlot(33);
    pool.FreeSlot(34);
    EXPECT_FALSE(visible.Get(33));
    EXPECT_FALSE(dirty.Get(33));
    EXPECT_EQ(visible.GetCount(), 68u);
    EXPECT_EQ(dirty.GetCount(), 0u);
    EXPECT_EQ(pool.GetPoolBitCount(), 68u); // 34's bit was already clear
    EXPECT_EQ(data[33], 0xDEADDEADDEADDEADull);

    // A reused slot starts over from the initial values.
    EXPECT_EQ(pool.AllocateSlot(), 34u);
    EXPECT_TRUE(visible.Get(34));
    EXPECT_TRUE(pooled.Get(34));
    EXPECT_EQ(data[34], 0x1111111111111111ull);
    EXPECT_EQ(pool.GetPoolBitCount(), 69u);
}

TEST(SlotPool, ColumnAddedLaterMatchesLiveAndFreedSlots)
{
    SlotPool pool(4);
    for (int i = 0; i < 5; ++i)
        pool.AllocateSlot();
    pool.FreeSlot(1);
    pool.FreeSlot(3);

    SlotPoolBitColumn late(pool, true);
    SlotPoolDataColumn<int32_t> lateData(pool, 7, -1);
    EXPECT_EQ(late.GetCount(), 3u);
    const bool expectedBits[] = {true, false, true, false, true};
    const int32_t expectedData[] = {7, -1, 7, -1, 7};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(late.Get(i), expectedBits[i]) << i;
        EXPECT_EQ(lateData[i], expectedData[i]) << i;
    }
}

TEST(SlotPool, RemovedColumnsGiveBackStorageAndTheirPoolCount)
{
    SlotPool pool;
    std::optional<SlotPoolBitColumn> pooled(std::in_place, pool, true, SlotPoolBitColumn::kCountInPool);
    std::optional<SlotPoolDataColumn<double>> gone(std::in_place, pool, 2.0, 0.0);
    SlotPoolBitColumn keepBits(pool, false);
    SlotPoolDataColumn<float> keep(pool, 1.5f, 0.0f);
    for (int i = 0; i < 40; ++i)
        pool.AllocateSlot();
    EXPECT_EQ(pool.GetPoolBitCount(), 40u);

    pooled.reset();
    gone.reset();
    EXPECT_EQ(pool.GetPoolBitCount(), 0u);
    // The remaining columns (moved into the removed ones' places) still grow and initialise.
    keepBits.Set(39, true);
    for (int i = 0; i < 40; ++i)
        pool.AllocateSlot();
    EXPECT_EQ(pool.GetCapacity(), 128u);
    EXPECT_EQ(keep[39], 1.5f);
    EXPECT_EQ(keep[79], 1.5f);
    EXPECT_TRUE(keepBits.Get(39));
    EXPECT_FALSE(keepBits.Get(79));
    EXPECT_EQ(keepBits.GetCount(), 1u);
}

TEST(SlotPool, ColumnsOutlivingThePoolAreDetached)
{
    std::optional<SlotPool> pool(std::in_place);
    SlotPoolBitColumn bits(*pool, true);
    SlotPoolDataColumn<int> data(*pool, 1, 0);
    pool->AllocateSlot();
    pool.reset();
    EXPECT_FALSE(bits.IsAttached());
    EXPECT_FALSE(data.IsAttached());
    EXPECT_EQ(bits.GetWords(), nullptr);
    EXPECT_EQ(data.GetData(), nullptr);
}
