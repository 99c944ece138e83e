#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace FixedSizeAllocatorTestsDetail
{
struct SizingCase
{
    uint32_t requestedBlock;
    uint32_t requestedPage;
    uint32_t block;
    uint32_t page;
    uint32_t blocksPerPage;
};

class FixedSizeAllocatorSizing : public ::testing::TestWithParam<SizingCase>
{
};
}

using FixedSizeAllocatorTestsDetail::FixedSizeAllocatorSizing;
using FixedSizeAllocatorTestsDetail::SizingCase;

TEST_P(FixedSizeAllocatorSizing, BlockAndPageSizesAreRaised)
{
    const SizingCase& c = GetParam();
    FixedSizeAllocator pool(kMemTest, false, "sizing", c.requestedBlock, c.requestedPage);
    EXPECT_EQ(pool.GetBlockSize(), c.block);
    EXPECT_EQ(pool.GetPageSize(), c.page);
    EXPECT_EQ(pool.GetBlocksPerPage(), c.blocksPerPage);
    EXPECT_EQ(pool.GetPageCount(), 0u); // no page before the first block
}

INSTANTIATE_TEST_SUITE_P(FixedSizeAllocator, FixedSizeAllocatorSizing,
    ::testing::Values(
        SizingCase{4, 100, 8, 4096, 512}, // small blocks become 8 bytes, pages a multiple of 4096
        SizingCase{0, 0, 8, 4096, 512},
        SizingCase{8, 4096, 8, 4096, 512},
        SizingCase{24, 5000, 24, 8192, 341},
        SizingCase{100, 4097, 100, 8192, 81},
        // A block larger than the page still gets a page that holds it.
        SizingCase{6000, 4096, 6000, 8192, 1}));

TEST(FixedSizeAllocator, RequestAboveBlockSizeIsRefusedWithMessage)
{
    MemoryTestSupport::LogCapture log;
    FixedSizeAllocator pool(kMemTest, false, "refuse", 4, 100);
    EXPECT_EQ(pool.Allocate(9), nullptr);
    std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "requested larger amount than block size! requested: 9, blocksize: 8");
    EXPECT_EQ(entries[0].mode, 0x1u);
    EXPECT_EQ(pool.GetPageCount(), 0u);

    // Up to the block size (and nothing at all) is served without a word.
    void* full = pool.Allocate(8);
    void* empty = pool.Allocate(0);
    EXPECT_NE(full, nullptr);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(log.Count(), 1u);
    pool.Deallocate(full);
    pool.Deallocate(empty);
}

TEST(FixedSizeAllocator, FreedBlocksComeBackInReverseOrder)
{
    FixedSizeAllocator pool(kMemTest, false, "lifo", 32, 4096);
    void* a = pool.AllocateBlock();
    void* b = pool.AllocateBlock();
    void* c = pool.AllocateBlock();
    pool.Deallocate(a);
    pool.Deallocate(b);
    pool.Deallocate(c);
    pool.Deallocate(nullptr); // ignored
    EXPECT_EQ(pool.AllocateBlock(), c);
    EXPECT_EQ(pool.AllocateBlock(), b);
    EXPECT_EQ(pool.AllocateBlock(), a);
    EXPECT_EQ(pool.GetPageCount(), 1u);
}

TEST(FixedSizeAllocator, PagesAreCarvedFrontToBackAndBlocksNeverOverlap)
{
    // 12-byte blocks: the free-list links sit at addresses that are not pointer aligned.
    FixedSizeAllocator pool(kMemTest, false, "carve", 12, 4096, 256);
    const uint32_t perPage = pool.GetBlocksPerPage();
    ASSERT_EQ(perPage, 341u);

    std::vector<uint8_t*> blocks;
    for (uint32_t i = 0; i < perPage * 2 + 1; ++i)
    {
        uint8_t* block = static_cast<uint8_t*>(pool.AllocateBlock());
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(i & 0xFF), 12);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.GetPageCount(), 3u);
    // Each page starts at its alignment and hands out its blocks in address order.
    for (uint32_t page = 0; page < 3; ++page)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[page * perPage]) % 256, 0u);
        for (uint32_t i = 1; i < perPage && page * perPage + i < blocks.size(); ++i)
            EXPECT_EQ(blocks[page * perPage + i], blocks[page * perPage + i - 1] + 12);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = 0; j < 12; ++j)
            ASSERT_EQ(blocks[i][j], static_cast<uint8_t>(i & 0xFF)) << "block " << i << " was overwritten";

    // Everything back and out again: still distinct, and no new page is needed.
    for (uint8_t* block : blocks)
        pool.Deallocate(block);
    std::set<void*> again;
    for (size_t i = 0; i < blocks.size(); ++i)
        again.insert(pool.AllocateBlock());
    EXPECT_EQ(again.size(), blocks.size());
    EXPECT_EQ(pool.GetPageCount(), 3u);
}

TEST(FixedSizeAllocator, RegisteredPoolsAreListedUntilDestroyed)
{
    size_t before = GetRegisteredFixedSizeAllocatorCount();
    {
        FixedSizeAllocator first(kMemTest, false, "first", 16, 4096);
        FixedSizeAllocator second(kMemTest, false, "second", 16, 4096);
        EXPECT_TRUE(RegisterFixedSizeAllocator(&first));
        EXPECT_TRUE(RegisterFixedSizeAllocator(&second));
        EXPECT_TRUE(RegisterFixedSizeAllocator(&first)); // listed once
        EXPECT_EQ(GetRegisteredFixedSizeAllocatorCount(), before + 2);

        std::vector<FixedSizeAllocator*> seen;
        ForEachRegisteredFixedSizeAllocator(
            [](FixedSizeAllocator& pool, void* userData) { static_cast<std::vector<FixedSizeAllocator*>*>(userData)->push_back(&pool); },
            &seen);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), &first), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), &second), 1);

        UnregisterFixedSizeAllocator(&second);
        EXPECT_EQ(GetRegisteredFixedSizeAllocatorCount(), before + 1);
    }
    EXPECT_EQ(GetRegisteredFixedSizeAllocatorCount(), before);
}
