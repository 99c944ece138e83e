#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"

namespace
{
void GiveOtherThreadsTime()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < until)
        Thread::YieldProcessor();
}
}

TEST(PlatformSemaphore, SignalsAreCounted)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    semaphore.Signal();
    semaphore.Signal();
    // Two waits pass without anybody else signalling.
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    semaphore.Destroy();
    EXPECT_FALSE(semaphore.IsCreated());
}

TEST(PlatformSemaphore, WaitBlocksUntilSignalled)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        passed = true;
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(passed);
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(passed);
    semaphore.Destroy();
}

TEST(PlatformSemaphore, ResetDropsPendingSignals)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        passed = true;
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(passed);
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(passed);
    semaphore.Destroy();
}

TEST(PlatformSemaphore, CreatingAgainStartsFromZero)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    semaphore.Signal();
    semaphore.Create();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        passed = true;
    });
    GiveOtherThreadsTime();
    EXPECT_FALSE(passed);
    semaphore.Signal();
    waiter.join();
}

TEST(Semaphore, WordThenPlatformSemaphore)
{
    EXPECT_EQ(8u, offsetof(Semaphore, m_Semaphore));
    Semaphore semaphore;
    EXPECT_TRUE(semaphore.m_Semaphore.IsCreated());
    // Ping-pong between two threads through two semaphores.
    Semaphore ping;
    Semaphore pong;
    int exchanges = 0;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i)
        {
            ping.WaitForSignal();
            ++exchanges;
            pong.Signal();
        }
    });
    for (int i = 0; i < 100; ++i)
    {
        ping.Signal();
        pong.WaitForSignal();
    }
    other.join();
    EXPECT_EQ(100, exchanges);
}
