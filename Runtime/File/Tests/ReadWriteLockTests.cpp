// The front end's reader-writer lock: sharing, writer exclusion, queued readers let in
// together, and a mixed stress run that checks no reader ever sees a half-done write.

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/File/ReadWriteLock.h"

namespace ReadWriteLockTestsDetail
{
// Waits (yielding) until the lock's state satisfies the predicate; threads reach their
// blocking point at their own pace.
template<typename Predicate>
bool WaitForState(const ReadWriteLock& lock, Predicate predicate)
{
    for (int i = 0; i < 2000000; ++i)
    {
        if (predicate(lock.GetState()))
            return true;
        std::this_thread::yield();
    }
    return false;
}
}

using ReadWriteLockTestsDetail::WaitForState;

TEST(ReadWriteLock, ReadersShareAndAWriterWaitsForAllOfThem)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(ReadWriteLock::ActiveReaders(lock.GetState()), 2);

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitForState(lock, [](int64_t s) { return ReadWriteLock::Writers(s) == 1; }));
    lock.ReadUnlock();
    EXPECT_FALSE(writerIn.load());
    lock.ReadUnlock();
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(lock.GetState(), 0);
}

TEST(ReadWriteLock, QueuedReadersAreLetInTogetherWhenTheWriterLeaves)
{
    ReadWriteLock lock;
    lock.WriteLock();

    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
    {
        readers.emplace_back([&] {
            lock.ReadLock();
            int now = ++inside;
            int seen = maxInside.load();
            while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {}
            while (!leave.load())
                std::this_thread::yield();
            --inside;
            lock.ReadUnlock();
        });
    }
    ASSERT_TRUE(WaitForState(lock, [](int64_t s) { return ReadWriteLock::WaitingReaders(s) == 3; }));
    EXPECT_EQ(inside.load(), 0);

    lock.WriteUnlock();
    // All three become active readers at once, before any of them leaves.
    ASSERT_TRUE(WaitForState(lock, [](int64_t s) { return ReadWriteLock::ActiveReaders(s) == 3; }));
    while (inside.load() != 3)
        std::this_thread::yield();
    leave = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(maxInside.load(), 3);
    EXPECT_EQ(lock.GetState(), 0);
}

TEST(ReadWriteLock, AWaitingWriterMakesNewReadersQueue)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<int> order{0};
    int writerTurn = 0;
    int readerTurn = 0;
    std::thread writer([&] {
        lock.WriteLock();
        writerTurn = ++order;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitForState(lock, [](int64_t s) { return ReadWriteLock::Writers(s) == 1; }));
    std::thread reader([&] {
        lock.ReadLock();
        readerTurn = ++order;
        lock.ReadUnlock();
    });
    ASSERT_TRUE(WaitForState(lock, [](int64_t s) { return ReadWriteLock::WaitingReaders(s) == 1; }));
    lock.ReadUnlock();
    writer.join();
    reader.join();
    EXPECT_EQ(writerTurn, 1);
    EXPECT_EQ(readerTurn, 2);
}

TEST(ReadWriteLock, MixedStressKeepsWritesWhole)
{
    ReadWriteLock lock;
    // Writers keep a == b; a reader that saw them differ caught a write half done.
    int64_t a = 0;
    int64_t b = 0;
    std::atomic<int> torn{0};
    std::atomic<int> writesDone{0};
    const int kThreads = 6;
    const int kIterations = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIterations; ++i)
            {
                if ((i + t) % 4 == 0)
                {
                    ScopedWriteLock w(lock);
                    ++a;
                    ++b;
                    ++writesDone;
                }
                else
                {
                    ScopedReadLock r(lock);
                    if (a != b)
                        ++torn;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, writesDone.load());
    EXPECT_EQ(b, writesDone.load());
    EXPECT_EQ(lock.GetState(), 0);
}
