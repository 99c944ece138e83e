// The native resource table: range checks, chunk creation and lock-free readers.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/NativeResourceTable.h"
#include "Runtime/Testing/LogCapture.h"

namespace NativeResourceTableTestsDetail
{
TEST(NativeResourceTable, IdsPastTheTableAreRefusedWithTheOperationsName)
{
    NativeResourceTable table;
    LogCapture log;
    UpdateResource(table, 0x100000, 5);
    EXPECT_EQ(0, GetResource(table, 0x100000));
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Resource ID out of range in UpdateResource: 1048576 (max is 1048575)", log.Messages()[0]);
    EXPECT_EQ("Resource ID out of range in GetResource: 1048576 (max is 1048575)", log.Messages()[1]);
    for (uint32_t chunk = 0; chunk < NativeResourceTable::kChunkCount; ++chunk)
        ASSERT_FALSE(table.HasChunk(chunk));
}

TEST(NativeResourceTable, AWriteMakesOnlyItsOwnChunk)
{
    NativeResourceTable table;
    UpdateResource(table, 2049, 77);
    EXPECT_TRUE(table.HasChunk(2));
    EXPECT_FALSE(table.HasChunk(0));
    EXPECT_FALSE(table.HasChunk(1));
    EXPECT_FALSE(table.HasChunk(4));
    EXPECT_EQ(77, GetResource(table, 2049));
    EXPECT_EQ(0, GetResource(table, 2048));
    EXPECT_EQ(0, GetResource(table, 5000));
    UpdateResource(table, 0xFFFFF, 3);
    EXPECT_EQ(3, GetResource(table, 0xFFFFF));
    UpdateResource(table, 2049, 0);
    EXPECT_EQ(0, GetResource(table, 2049));
}

// Two writers and two readers at once; under ThreadSanitizer a missing publication shows as a race.
TEST(NativeResourceTable, WritersAndReadersShareTheTable)
{
    NativeResourceTable table;
    constexpr uint32_t kIds = 8192;
    std::atomic<bool> done{false};
    std::atomic<int> wrongValues{0};
    auto reader = [&] {
        while (!done.load())
            for (uint32_t id = 0; id < kIds; id += 97)
            {
                const intptr_t value = GetResource(table, id);
                if (value != 0 && value != intptr_t(id) + 1)
                    ++wrongValues;
            }
    };
    auto writer = [&](uint32_t first) {
        for (uint32_t id = first; id < kIds; id += 2)
            UpdateResource(table, id, intptr_t(id) + 1);
    };
    std::thread r1(reader), r2(reader);
    std::thread w1(writer, 0), w2(writer, 1);
    w1.join();
    w2.join();
    done = true;
    r1.join();
    r2.join();
    EXPECT_EQ(0, wrongValues.load());
    for (uint32_t id = 0; id < kIds; ++id)
        ASSERT_EQ(intptr_t(id) + 1, GetResource(table, id));
}
}
