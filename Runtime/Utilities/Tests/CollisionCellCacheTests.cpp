#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Utilities/CollisionCellCache.h"

namespace
{
struct Vec
{
    float v[3];
    Vec(float x, float y, float z) : v{x, y, z} {}
    operator const float*() const { return v; }
};

const Vec kRight(1, 0, 0);

bool StoreCell(CollisionCellCache& cache, const Vec& position, const Vec& direction, int32_t value, float cellSize = 1.0f)
{
    const Vec point(position.v[0], 0, position.v[2]);
    const Vec normal(0, 1, 0);
    return cache.Store(position, direction, point, normal, value, value * 10, cellSize);
}

// The value stored for the cell, or -1000 when there is none.
int32_t FindCell(const CollisionCellCache& cache, const Vec& position, const Vec& direction, float cellSize = 1.0f)
{
    float point[3];
    float normal[3];
    int32_t a = 0;
    int32_t b = 0;
    if (!cache.Find(position, direction, cellSize, point, normal, a, b))
        return -1000;
    EXPECT_EQ(a * 10, b);
    return a;
}
}

TEST(CollisionCellCache, CellsAreFourTimesTallerThanWide)
{
    const struct { Vec position; float cellSize; int32_t x, y, z; } cases[] = {
        {Vec(0.5f, 3.9f, 0.5f), 1.0f, 0, 0, 0},
        {Vec(0.9f, 0.1f, 0.9f), 1.0f, 0, 0, 0},
        {Vec(1.0f, 4.0f, 2.5f), 1.0f, 1, 1, 2},
        {Vec(-0.1f, -0.1f, -0.1f), 1.0f, -1, -1, -1},
        {Vec(5.0f, 9.0f, -5.0f), 2.0f, 2, 1, -3},
    };
    for (const auto& c : cases)
    {
        int32_t cell[3] = {99, 99, 99};
        ASSERT_TRUE(CollisionCellCache::ComputeCell(c.position, c.cellSize, cell));
        EXPECT_EQ(c.x, cell[0]);
        EXPECT_EQ(c.y, cell[1]);
        EXPECT_EQ(c.z, cell[2]);
    }
}

TEST(CollisionCellCache, DirectionCodes)
{
    const struct { Vec direction; uint32_t code; } cases[] = {
        {Vec(1, 0, 0), 0}, {Vec(-1, 0, 0), 1}, {Vec(0, 1, 0), 2}, {Vec(0, -1, 0), 3}, {Vec(0, 0, 1), 4}, {Vec(0, 0, -1), 5},
        {Vec(1, 1, 0), 0}, {Vec(0, -1, -1), 3}, {Vec(0.2f, -0.1f, 0.9f), 4}, {Vec(0, 0, 0), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, CollisionCellCache::DirectionCode(c.direction));
}

TEST(CollisionCellCache, PositionsInOneCellShareTheEntry)
{
    CollisionCellCache cache;
    uint64_t keyA = 0;
    uint64_t keyB = 0;
    ASSERT_TRUE(CollisionCellCache::ComputeKey(Vec(0.5f, 3.9f, 0.5f), kRight, 1.0f, keyA));
    ASSERT_TRUE(CollisionCellCache::ComputeKey(Vec(0.9f, 0.1f, 0.9f), kRight, 1.0f, keyB));
    EXPECT_EQ(keyA, keyB);

    ASSERT_TRUE(StoreCell(cache, Vec(0.5f, 3.9f, 0.5f), kRight, 7));
    EXPECT_EQ(7, FindCell(cache, Vec(0.9f, 0.1f, 0.9f), kRight));
    EXPECT_EQ(-1000, FindCell(cache, Vec(1.1f, 0.1f, 0.9f), kRight));
    // The plane comes back as stored.
    float point[3];
    float normal[3];
    int32_t a = 0;
    int32_t b = 0;
    ASSERT_TRUE(cache.Find(Vec(0.6f, 0.6f, 0.6f), kRight, 1.0f, point, normal, a, b));
    EXPECT_EQ(0.5f, point[0]);
    EXPECT_EQ(0.0f, point[1]);
    EXPECT_EQ(1.0f, normal[1]);
}

TEST(CollisionCellCache, OppositeDirectionsAreDifferentEntries)
{
    uint64_t forward = 0;
    uint64_t backward = 0;
    ASSERT_TRUE(CollisionCellCache::ComputeKey(Vec(0, 0, 0), Vec(1, 0, 0), 1.0f, forward));
    ASSERT_TRUE(CollisionCellCache::ComputeKey(Vec(0, 0, 0), Vec(-1, 0, 0), 1.0f, backward));
    EXPECT_NE(forward, backward);
    // Only the direction bits differ, so both live under the same bucket hash.
    EXPECT_EQ(CollisionCellCache::BucketHashOfKey(forward), CollisionCellCache::BucketHashOfKey(backward));

    CollisionCellCache cache;
    ASSERT_TRUE(StoreCell(cache, Vec(0, 0, 0), Vec(1, 0, 0), 1));
    ASSERT_TRUE(StoreCell(cache, Vec(0, 0, 0), Vec(-1, 0, 0), 2));
    EXPECT_EQ(2u, cache.GetCount());
    EXPECT_EQ(1, FindCell(cache, Vec(0, 0, 0), Vec(1, 0, 0)));
    EXPECT_EQ(2, FindCell(cache, Vec(0, 0, 0), Vec(-1, 0, 0)));
    EXPECT_EQ(-1000, FindCell(cache, Vec(0, 0, 0), Vec(0, 1, 0)));
}

TEST(CollisionCellCache, FirstStoreBuildsA64BucketTable)
{
    CollisionCellCache cache;
    EXPECT_EQ(1u, cache.GetCapacity());
    EXPECT_EQ(-1000, FindCell(cache, Vec(0, 0, 0), kRight));
    ASSERT_TRUE(StoreCell(cache, Vec(0, 0, 0), kRight, 1));
    EXPECT_EQ(64u, cache.GetCapacity());
    EXPECT_EQ(1u, cache.GetCount());
    EXPECT_EQ(41u, cache.GetFreeSlots()); // two thirds of 64, less the entry
}

TEST(CollisionCellCache, StoringAgainOverwrites)
{
    CollisionCellCache cache;
    ASSERT_TRUE(StoreCell(cache, Vec(3, 0, 3), kRight, 1));
    ASSERT_TRUE(StoreCell(cache, Vec(3.5f, 1, 3.5f), kRight, 2));
    EXPECT_EQ(1u, cache.GetCount());
    EXPECT_EQ(41u, cache.GetFreeSlots());
    EXPECT_EQ(2, FindCell(cache, Vec(3, 0, 3), kRight));
}

TEST(CollisionCellCache, GrowthKeepsEveryEntry)
{
    CollisionCellCache cache;
    // 42 entries fit in 64 buckets; the 43rd doubles the table.
    for (int i = 0; i < 42; ++i)
        ASSERT_TRUE(StoreCell(cache, Vec(static_cast<float>(i), 0, 0), kRight, i));
    EXPECT_EQ(64u, cache.GetCapacity());
    EXPECT_EQ(0u, cache.GetFreeSlots());
    ASSERT_TRUE(StoreCell(cache, Vec(42, 0, 0), kRight, 42));
    EXPECT_EQ(128u, cache.GetCapacity());
    EXPECT_EQ(85u - 43u, cache.GetFreeSlots());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(StoreCell(cache, Vec(static_cast<float>(i), 0, 7), kRight, 1000 + i));
    EXPECT_EQ(343u, cache.GetCount());
    for (int i = 0; i < 43; ++i)
        EXPECT_EQ(i, FindCell(cache, Vec(static_cast<float>(i) + 0.5f, 0, 0), kRight));
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(1000 + i, FindCell(cache, Vec(static_cast<float>(i), 0, 7), kRight));
}

TEST(CollisionCellCache, ChurnRebuildsAtTheSameCapacity)
{
    // Few live entries, many erased ones: running out of free slots cleans the table
    // up in place instead of growing it.
    CollisionCellCache cache;
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(StoreCell(cache, Vec(static_cast<float>(i), 0, 0), kRight, i));
        if (i >= 4)
        {
            ASSERT_TRUE(cache.Erase(Vec(static_cast<float>(i - 4), 0, 0), kRight, 1.0f));
        }
    }
    EXPECT_EQ(64u, cache.GetCapacity());
    EXPECT_EQ(4u, cache.GetCount());
    for (int i = 1996; i < 2000; ++i)
        EXPECT_EQ(i, FindCell(cache, Vec(static_cast<float>(i), 0, 0), kRight));
    EXPECT_EQ(-1000, FindCell(cache, Vec(1995, 0, 0), kRight));
    EXPECT_FALSE(cache.Erase(Vec(1995, 0, 0), kRight, 1.0f));
}

TEST(CollisionCellCache, UnquantisablePositionsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { Vec position; float cellSize; } cases[] = {
        {Vec(nan, 0, 0), 1.0f}, {Vec(0, inf, 0), 1.0f}, {Vec(0, 0, 1e30f), 1.0f},
        {Vec(0, 0, 0), 0.0f}, {Vec(0, 0, 0), -1.0f}, {Vec(0, 0, 0), nan},
    };
    CollisionCellCache cache;
    for (const auto& c : cases)
    {
        EXPECT_FALSE(StoreCell(cache, c.position, kRight, 1, c.cellSize));
        EXPECT_EQ(-1000, FindCell(cache, c.position, kRight, c.cellSize));
    }
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_EQ(1u, cache.GetCapacity());
}
