#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "Runtime/Threading/SimpleLock.h"

namespace SimpleLockTestsDetail
{
TEST(SimpleLockTests, HoldersBeyondTheFirstWaitTheirTurn)
{
    SimpleLock lock;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                SimpleLock::AutoLock held(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(80000, counter);
}
}
