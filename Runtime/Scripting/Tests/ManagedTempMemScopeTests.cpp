#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"

TEST(ManagedTempMemScope, NestedScopesRestoreTheOuterOne)
{
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    {
        ManagedTempMemScope outer;
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &outer);
        void* a = outer.Allocate(100);
        std::memset(a, 1, 100);
        {
            ManagedTempMemScope inner;
            EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &inner);
            EXPECT_EQ(inner.GetPrevious(), &outer);
            EXPECT_NE(inner.GetAllocator(), outer.GetAllocator()); // a block of its own
            void* b = inner.Allocate(64, 64);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
            std::memset(b, 2, 64);
        }
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &outer);
        EXPECT_EQ(static_cast<unsigned char*>(a)[99], 1); // untouched by the inner scope
    }
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
}

TEST(ManagedTempMemScope, BlocksReturnToThePoolAndAreReused)
{
    StackAllocator* first;
    {
        ManagedTempMemScope scope;
        first = scope.GetAllocator();
        scope.Allocate(1000);
    }
    size_t pooled = ManagedTempMemScope::GetPooledBlockCount();
    EXPECT_GE(pooled, 1u);
    {
        ManagedTempMemScope scope;
        EXPECT_EQ(scope.GetAllocator(), first); // the block just returned
        EXPECT_EQ(scope.GetAllocator()->GetTop(), nullptr); // emptied at the end of the last scope
        EXPECT_EQ(ManagedTempMemScope::GetPooledBlockCount(), pooled - 1);
    }
    EXPECT_EQ(ManagedTempMemScope::GetPooledBlockCount(), pooled);
    // Larger than a block: served by the overflow allocator and freed at the end as well.
    {
        ManagedTempMemScope scope;
        void* big = scope.Allocate(ManagedTempMemScope::kBlockSize * 2);
        ASSERT_NE(big, nullptr);
        std::memset(big, 3, ManagedTempMemScope::kBlockSize * 2);
    }
}

TEST(ManagedTempMemScope, ResetAtTheTopLevelDropsAParkedBlock)
{
    { ManagedTempMemScope warm; }
    size_t pooled = ManagedTempMemScope::GetPooledBlockCount();
    ASSERT_GE(pooled, 1u);
    {
        // One parked block is ended and freed, then the scope takes the next (or a new one).
        ManagedTempMemScope scope(true);
        EXPECT_EQ(ManagedTempMemScope::GetPooledBlockCount(), pooled >= 2 ? pooled - 2 : 0u);
        // Not at the top level: reset changes nothing.
        size_t inside = ManagedTempMemScope::GetPooledBlockCount();
        {
            ManagedTempMemScope nested(true);
        }
        EXPECT_EQ(ManagedTempMemScope::GetPooledBlockCount(), inside + (inside == 0 ? 1 : 0));
    }
}

TEST(ManagedTempMemScope, ScopesArePerThread)
{
    ManagedTempMemScope mine;
    ManagedTempMemScope* seenByOther = &mine;
    std::thread other([&] {
        seenByOther = ManagedTempMemScope::GetCurrent();
        ManagedTempMemScope theirs;
        theirs.Allocate(32);
    });
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &mine);
}

TEST(ForcedCrashDeathTest, AbortsTheProcess)
{
    EXPECT_DEATH(ForceCrash(2), "");
}
