#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Threading/Thread.h"

namespace
{
bool TryLockFromOtherThread(Mutex& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}

// Gives a blocked thread a few milliseconds to (wrongly) get through.
void GiveOtherThreadsTime()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < until)
        Thread::YieldProcessor();
}

template<typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Thread::YieldProcessor();
    }
    return true;
}
}

TEST(Mutex, OwnerMayLockAgainAndEveryLockNeedsItsUnlock)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // third level, same thread
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, AutoLockReleasesAtScopeEnd)
{
    Mutex mutex;
    {
        Mutex::AutoLock lock(mutex);
        EXPECT_FALSE(TryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex mutex;
    int counter = 0;
    std::thread a([&] { for (int i = 0; i < 2000; ++i) { Mutex::AutoLock lock(mutex); ++counter; } });
    std::thread b([&] { for (int i = 0; i < 2000; ++i) { Mutex::AutoLock lock(mutex); ++counter; } });
    a.join();
    b.join();
    EXPECT_EQ(4000, counter);
}

TEST(SpinLock, WordValues)
{
    SpinLock lock;
    EXPECT_EQ(0u, lock.RawValue());
    lock.Lock();
    EXPECT_EQ(4294967281u, lock.RawValue());
    lock.Unlock();
    EXPECT_EQ(0u, lock.RawValue());
    lock.ReadLock();
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(3u, lock.RawValue());
    lock.ReadUnlock();
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0u, lock.RawValue());
}

TEST(SpinLock, SharedHoldersBlockExclusiveUntilAllRelease)
{
    SpinLock lock;
    lock.ReadLock();
    lock.ReadLock();
    std::atomic<bool> acquired{false};
    std::thread writer([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(acquired);
    lock.ReadUnlock();
    GiveOtherThreadsTime();
    EXPECT_FALSE(acquired);
    lock.ReadUnlock();
    EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
    writer.join();
    EXPECT_EQ(0u, lock.RawValue());
}

TEST(SpinLock, ExclusiveHolderMakesReadersSpin)
{
    SpinLock lock;
    lock.Lock();
    std::atomic<int> readers{0};
    std::thread r1([&] { lock.ReadLock(); ++readers; lock.ReadUnlock(); });
    std::thread r2([&] { lock.ReadLock(); ++readers; lock.ReadUnlock(); });
    GiveOtherThreadsTime();
    EXPECT_EQ(0, readers);
    lock.Unlock();
    r1.join();
    r2.join();
    EXPECT_EQ(2, readers);
    EXPECT_EQ(0u, lock.RawValue());
}

TEST(SpinLock, ExclusiveSectionsDoNotOverlap)
{
    SpinLock lock;
    int inside = 0;
    int overlaps = 0;
    int total = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            SpinLock::AutoLock guard(lock);
            if (++inside != 1)
                ++overlaps;
            ++total;
            --inside;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(0, overlaps);
    EXPECT_EQ(4000, total);
}
