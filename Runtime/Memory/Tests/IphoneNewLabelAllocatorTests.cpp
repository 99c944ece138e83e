#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

TEST(IphoneNewLabelAllocator, BlocksAndAlignment)
{
    IphoneNewLabelAllocator allocator("TEST_SYSTEM");
    for (size_t align : {size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        SCOPED_TRACE(align);
        char* p = static_cast<char*>(allocator.Allocate(100, align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_GE(allocator.GetPtrSize(p), 100u);
        std::memset(p, 0x33, 100);
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
    }
    // No statistics are kept for the system heap.
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(IphoneNewLabelAllocator, ReallocateKeepsTheData)
{
    IphoneNewLabelAllocator allocator("TEST_SYSTEM");
    struct Case
    {
        size_t align;
        size_t size;
    };
    // Alignments above 8 take a fresh aligned block; 8 and below resize in place or move.
    const Case cases[] = {{8, 40000}, {16, 40000}, {256, 300}, {8, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " size " << c.size);
        char* p = static_cast<char*>(allocator.Allocate(24, 16));
        std::memcpy(p, "system heap", 12);
        char* q = static_cast<char*>(allocator.Reallocate(p, c.size, c.align));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.align, 0u);
        EXPECT_EQ(std::memcmp(q, "system heap", c.size < 12 ? c.size : 12), 0);
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        allocator.Deallocate(q);
        EXPECT_FALSE(allocator.Contains(q));
    }
    // A null pointer is an allocation.
    void* fresh = allocator.Reallocate(nullptr, 64, 16);
    EXPECT_TRUE(allocator.Contains(fresh));
    allocator.Deallocate(fresh);
}

TEST(IphoneNewLabelAllocator, OwnershipIsCertain)
{
    // Only blocks this very instance handed out are its own: not another instance's, not
    // plain system blocks, not pointers into a block.
    IphoneNewLabelAllocator mine("MINE");
    IphoneNewLabelAllocator other("OTHER");
    char* own = static_cast<char*>(mine.Allocate(128, 16));
    char* others = static_cast<char*>(other.Allocate(128, 16));
    char* system = static_cast<char*>(std::malloc(128));
    std::memset(system, 9, 128);
    int onStack = 0;
    void* foreign[] = {others, system, own + 16, &onStack, nullptr};
    for (void* p : foreign)
    {
        SCOPED_TRACE(p);
        EXPECT_FALSE(mine.Contains(p));
        EXPECT_FALSE(mine.TryDeallocate(p));
    }
    {
        MemoryTestSupport::LogCapture log;
        mine.Deallocate(system);
        EXPECT_EQ(mine.Reallocate(others, 1000, 16), nullptr);
        EXPECT_EQ(log.CountContaining("MINE was given a pointer it does not own"), 2);
    }
    // Nothing of the refused blocks was touched or freed.
    EXPECT_EQ(system[127], 9);
    EXPECT_TRUE(other.Contains(others));
    EXPECT_TRUE(mine.Contains(own));
    std::free(system);
    other.Deallocate(others);
    mine.Deallocate(own);
}
