#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace
{

constexpr uint32_t Handle(uint32_t index, uint32_t generation)
{
    return index | generation << 24;
}
}

TEST(HandleAllocator, StartsWithReservedEntryZero)
{
    HandleAllocator handles(kMemTest);
    EXPECT_EQ(1u, handles.GetEntryCount());
    EXPECT_EQ(0x00FFFFFFu, handles.GetEntry(0));
    EXPECT_EQ(1, handles.GetFirstFreeIndex());
}

TEST(HandleAllocator, GenerationsCountReuse)
{
    HandleAllocator handles(kMemTest);
    EXPECT_EQ(Handle(1, 1), handles.Allocate());
    EXPECT_EQ(Handle(2, 1), handles.Allocate());
    EXPECT_EQ(Handle(3, 1), handles.Allocate());
    EXPECT_TRUE(handles.Free(Handle(2, 1)));
    EXPECT_FALSE(handles.IsCurrent(Handle(2, 1)));
    EXPECT_EQ(Handle(2, 2), handles.Allocate());
    EXPECT_EQ(Handle(4, 1), handles.Allocate());
    EXPECT_EQ(5u, handles.GetEntryCount());
}

TEST(HandleAllocator, FreedIndicesAreReusedLastFreedFirst)
{
    HandleAllocator handles(kMemTest);
    uint32_t h[4];
    for (uint32_t& handle : h)
        handle = handles.Allocate();
    EXPECT_TRUE(handles.Free(h[1]));
    EXPECT_TRUE(handles.Free(h[3]));
    EXPECT_EQ(4u, HandleAllocator::GetIndex(handles.Allocate()));
    EXPECT_EQ(2u, HandleAllocator::GetIndex(handles.Allocate()));
    EXPECT_EQ(5u, handles.AllocateIndex());
}

TEST(HandleAllocator, GenerationWrapsAfter256Reuses)
{
    HandleAllocator handles(kMemTest);
    uint32_t handle = 0;
    for (int i = 1; i <= 256; ++i)
    {
        handle = handles.Allocate();
        EXPECT_EQ(Handle(1, static_cast<uint32_t>(i) & 0xFF), handle);
        EXPECT_TRUE(handles.Free(handle));
    }
    EXPECT_EQ(0u, HandleAllocator::GetGeneration(handle));
}

TEST(HandleAllocator, DoubleFreeIsLoggedAndKeepsTheFreeChainIntact)
{
    HandleAllocator handles(kMemTest);
    const uint32_t a = handles.Allocate();
    const uint32_t b = handles.Allocate();
    EXPECT_TRUE(handles.Free(a));
    {
        LogCapture log;
        EXPECT_FALSE(handles.Free(a));
        EXPECT_FALSE(handles.FreeIndex(HandleAllocator::GetIndex(a)));
        EXPECT_EQ(2u, log.Messages().size());
    }
    // Each index comes back once: the double free did not put it in the chain twice.
    std::set<uint32_t> indices;
    for (int i = 0; i < 4; ++i)
        indices.insert(handles.AllocateIndex());
    EXPECT_EQ(4u, indices.size());
    EXPECT_EQ(0u, indices.count(HandleAllocator::GetIndex(b)));
    EXPECT_TRUE(handles.IsCurrent(b));
}

TEST(HandleAllocator, StaleAndUnknownHandlesAreRefused)
{
    HandleAllocator handles(kMemTest);
    const uint32_t old = handles.Allocate();
    ASSERT_TRUE(handles.Free(old));
    const uint32_t current = handles.Allocate();
    ASSERT_EQ(HandleAllocator::GetIndex(old), HandleAllocator::GetIndex(current));

    LogCapture log;
    const uint32_t refused[] = {old, Handle(0, 0), Handle(0, 1), Handle(7, 1), Handle(1, 9), 0xFFFFFFFFu};
    for (uint32_t handle : refused)
        EXPECT_FALSE(handles.Free(handle)) << std::hex << handle;
    EXPECT_FALSE(handles.FreeIndex(0));
    EXPECT_FALSE(handles.FreeIndex(99));
    EXPECT_EQ(8u, log.Messages().size());
    EXPECT_TRUE(handles.IsCurrent(current));

    // The index-only path frees a used entry.
    EXPECT_TRUE(handles.FreeIndex(HandleAllocator::GetIndex(current)));
    EXPECT_FALSE(handles.IsCurrent(current));
}
