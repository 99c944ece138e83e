#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <random>

#include "Runtime/Memory/RingAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

TEST(RingAllocator, CapacityIsRaisedToAMultipleOfFour)
{
    const struct
    {
        uint32_t size;
        uint32_t capacity;
    } cases[] = {{0, 0}, {1, 4}, {4, 4}, {1021, 1024}, {1024, 1024}};
    for (const auto& c : cases)
    {
        RingAllocator ring(c.size, kMemTest);
        EXPECT_EQ(ring.GetCapacity(), c.capacity) << c.size;
        EXPECT_TRUE(ring.IsEmpty());
    }
}

TEST(RingAllocator, RecordSizeIncludesHeaderAndRoundsUp)
{
    RingAllocator ring(1024, kMemTest);
    EXPECT_EQ(ring.Allocate(1017), nullptr); // 1028 bytes with its header
    uint8_t* whole = static_cast<uint8_t*>(ring.Allocate(1013)); // 1021 rounds up to exactly 1024
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 0x5A, 1016);
    EXPECT_EQ(ring.Allocate(0), nullptr);
    ring.Free(whole);
    EXPECT_TRUE(ring.IsEmpty());

    // Records start 4-byte aligned whatever the sizes before them.
    uint8_t* a = static_cast<uint8_t*>(ring.Allocate(1));
    uint8_t* b = static_cast<uint8_t*>(ring.Allocate(5));
    uint8_t* c = static_cast<uint8_t*>(ring.Allocate(0));
    EXPECT_EQ(b - a, 12);
    EXPECT_EQ(c - b, 16);
    ring.Free(a);
    ring.Free(b);
    ring.Free(c);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(RingAllocator, SpaceReturnsOnlyInFirstInFirstOutOrder)
{
    RingAllocator ring(1024, kMemTest);
    uint8_t* first = static_cast<uint8_t*>(ring.Allocate(300));
    uint8_t* second = static_cast<uint8_t*>(ring.Allocate(300));
    uint8_t* third = static_cast<uint8_t*>(ring.Allocate(300));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second - first, 308);
    EXPECT_EQ(third - second, 308);

    EXPECT_EQ(ring.Allocate(300), nullptr); // 924 + 308 passes the end, the start is taken
    ring.Free(second);
    EXPECT_EQ(ring.Allocate(300), nullptr); // the oldest record still holds the start
    EXPECT_FALSE(ring.IsEmpty());

    ring.Free(first);
    uint8_t* fourth = static_cast<uint8_t*>(ring.Allocate(300));
    EXPECT_EQ(fourth, first); // wrapped to the buffer's start

    // Now the live records wrap around: only the gap before the oldest (third) is free,
    // and it is 616 - 308 = 308 bytes now that `second` has been reclaimed.
    uint8_t* fifth = static_cast<uint8_t*>(ring.Allocate(300));
    EXPECT_EQ(fifth, second);
    EXPECT_EQ(ring.Allocate(0), nullptr);

    // Reclaiming follows the wrap flag from `third` back to the start.
    ring.Free(third);
    ring.Free(fourth);
    EXPECT_FALSE(ring.IsEmpty());
    ring.Free(fifth);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Allocate(300), first); // an empty ring starts over at offset 0
}

TEST(RingAllocator, ForeignPointersAreRefused)
{
    MemoryTestSupport::LogCapture log;
    RingAllocator ring(256, kMemTest);
    uint8_t* record = static_cast<uint8_t*>(ring.Allocate(40));
    uint64_t local = 0;
    ring.Free(&local);
    ring.Free(record + 4); // inside a record, not its start
    EXPECT_EQ(log.CountContaining("not a record of this ring"), 2);
    EXPECT_FALSE(ring.IsEmpty());
    ring.Free(record);
    EXPECT_TRUE(ring.IsEmpty());
}

// A stream of records of varied sizes, freed oldest first, must never hand out memory
// that overlaps a live record.
TEST(RingAllocator, StreamingKeepsLiveRecordsIntact)
{
    RingAllocator ring(4096, kMemTest);
    std::mt19937 random(1234);
    struct Live
    {
        uint8_t* data;
        uint32_t size;
        uint8_t fill;
    };
    std::deque<Live> live;
    uint32_t wrapped = 0;
    uint8_t* lastData = nullptr;
    for (int step = 0; step < 20000; ++step)
    {
        uint32_t size = random() % 700;
        uint8_t* data = static_cast<uint8_t*>(ring.Allocate(size));
        if (data == nullptr)
        {
            ASSERT_FALSE(live.empty()) << "an empty ring refused " << size << " bytes";
            const Live& oldest = live.front();
            for (uint32_t i = 0; i < oldest.size; ++i)
                ASSERT_EQ(oldest.data[i], oldest.fill) << "record overwritten at step " << step;
            ring.Free(oldest.data);
            live.pop_front();
            continue;
        }
        if (lastData != nullptr && data < lastData)
            ++wrapped;
        lastData = data;
        uint8_t fill = static_cast<uint8_t>(step);
        std::memset(data, fill, size);
        live.push_back(Live{data, size, fill});
    }
    EXPECT_GT(wrapped, 100u);
    while (!live.empty())
    {
        ring.Free(live.front().data);
        live.pop_front();
    }
    EXPECT_TRUE(ring.IsEmpty());
}
