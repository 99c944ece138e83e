#include <gtest/gtest.h>

#include "Runtime/Utilities/IndexAllocator.h"

namespace IndexAllocatorTestsDetail
{
TEST(IndexAllocatorTests, FreedIndicesWaitUntilMoreThanTheThresholdDo)
{
    IndexAllocator allocator(2);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(i, allocator.Allocate());
    allocator.Free(1);
    allocator.Free(3);
    EXPECT_EQ(4u, allocator.Allocate());
    allocator.Free(0);
    EXPECT_EQ(1u, allocator.Allocate()); // three waited: the oldest comes back
    EXPECT_EQ(2u, allocator.GetWaitingCount());
    allocator.Reset();
    EXPECT_EQ(0u, allocator.Allocate());
}

TEST(IndexAllocatorTests, ThresholdZeroReusesTheOldestFreedAtOnce)
{
    IndexAllocator allocator(0);
    allocator.Allocate();
    allocator.Allocate();
    allocator.Free(1);
    allocator.Free(0);
    EXPECT_EQ(1u, allocator.Allocate());
    EXPECT_EQ(0u, allocator.Allocate());
    EXPECT_EQ(2u, allocator.Allocate());
}
}
