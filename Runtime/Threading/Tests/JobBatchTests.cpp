#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Threading/Thread.h"

namespace
{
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

class JobBatchTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        int expected = CalculateJobQueueWorkerCount(-1, GetProcessorCount());
        if (GetJobQueueThreadCount() != expected)
            SetJobQueueWorkerCount(expected);
    }
};

void IncrementJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Records the order in which jobs ran (a value per job).
struct OrderLog
{
    std::atomic<int> next{0};
    int slots[64] = {};
};
struct OrderedJob
{
    OrderLog* log;
    int id;
};
void OrderedJobRun(void* userData)
{
    OrderedJob* job = static_cast<OrderedJob*>(userData);
    job->log->slots[job->log->next.fetch_add(1)] = job->id;
}
}

// ---------------------------------------------------------------------------------
// Job counts and ranges

TEST(JobCounts, CalculateJobCountTable)
{
    struct Case
    {
        int workers;
        int items;
        int minimum;
        int jobs;
        int jobsWithWorkerLimit;
    };
    const Case cases[] = {
        {4, 1000, 10, 10, 4},
        {4, 1000, 1, 10, 4},  // 2 x 4 + 2
        {12, 1000, 1, 16, 12}, // at most 16
        {4, 35, 10, 4, 4},
        {4, 0, 10, 0, 1},
        {0, 1000, 1, 1, 1},    // no workers: one job for any input
        {0, 0, 10, 1, 1},
        {4, 1000, 0, 10, 4},   // a minimum of 0 counts as 1
        {1, 7, 2, 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.items << " items, minimum " << c.minimum);
        EXPECT_EQ(c.jobs, CalculateJobCountForWorkers(c.workers, c.items, c.minimum));
        EXPECT_EQ(c.jobsWithWorkerLimit, CalculateJobCountWithWorkerLimitForWorkers(c.workers, c.items, c.minimum));
    }
}

TEST_F(JobBatchTest, JobCountsFollowTheEngineQueue)
{
    SetJobQueueWorkerCount(4);
    EXPECT_EQ(10, CalculateJobCount(1000, 1));
    EXPECT_EQ(4, CalculateJobCountWithWorkerLimit(1000, 1));
    SetJobQueueWorkerCount(0);
    EXPECT_EQ(1, CalculateJobCount(1000, 1));
    BlockRange ranges[16];
    ASSERT_EQ(1, ConfigureBlockRanges(ranges, 1000, 10));
    EXPECT_EQ(0, ranges[0].startIndex);
    EXPECT_EQ(1000, ranges[0].rangeSize);
}

TEST(BlockRanges, ConfigureWithJobCount)
{
    BlockRange ranges[16];
    ASSERT_EQ(3, ConfigureBlockRangesWithJobCount(ranges, 10, 3));
    const int64_t expected[3][3] = {{0, 4, 3}, {4, 4, 3}, {8, 2, 3}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i][0], ranges[i].startIndex);
        EXPECT_EQ(expected[i][1], ranges[i].rangeSize);
        EXPECT_EQ(expected[i][2], ranges[i].rangesTotal);
    }
    // 10 items over 4 jobs: blocks of 3, so only 4 ranges {0,3} {3,3} {6,3} {9,1}.
    ASSERT_EQ(4, ConfigureBlockRangesWithJobCount(ranges, 10, 4));
    EXPECT_EQ(9, ranges[3].startIndex);
    EXPECT_EQ(1, ranges[3].rangeSize);
    // More jobs than items: one item each.
    ASSERT_EQ(5, ConfigureBlockRangesWithJobCount(ranges, 5, 16));
    EXPECT_EQ(0, ConfigureBlockRangesWithJobCount(ranges, 0, 3));
    EXPECT_EQ(0, ConfigureBlockRangesWithJobCount(ranges, 10, 0));
}

TEST(BlockRanges, AllocateAcrossRequestsThenCountAndSteal)
{
    BlockRangeBlock blocks[4];
    BlockRangeAllocator state;
    InitializeBlockRangeAllocator(state, blocks, 4, 4);
    dynamic_array<BlockRange> ranges(kMemTest);
    dynamic_array<int64_t> owners(kMemTest);

    // Requests of 3, 6 and 1 items in blocks of 4.
    BlockRangeAllocation a = AllocateBlockRanges(state, 3, ranges, owners);
    BlockRangeAllocation b = AllocateBlockRanges(state, 6, ranges, owners);
    BlockRangeAllocation c = AllocateBlockRanges(state, 1, ranges, owners);
    EXPECT_EQ(0, a.firstRange);
    EXPECT_EQ(1, a.rangeCount);
    EXPECT_EQ(1, b.firstRange);
    EXPECT_EQ(3, b.rangeCount);
    EXPECT_EQ(4, c.firstRange);
    EXPECT_EQ(1, c.rangeCount);
    EXPECT_EQ(3, state.requestCount);

    // {offset within the request, size} and the owning request of each range.
    const int64_t expected[5][3] = {{0, 3, 0}, {0, 1, 1}, {1, 4, 1}, {5, 1, 1}, {0, 1, 2}};
    ASSERT_EQ(5u, ranges.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i][0], ranges[i].startIndex) << i;
        EXPECT_EQ(expected[i][1], ranges[i].rangeSize) << i;
        EXPECT_EQ(expected[i][2], owners[i]) << i;
    }
    // Blocks: {0, 2}, {2, 1}, {3, 2}.
    EXPECT_EQ(2, state.currentBlock);
    EXPECT_EQ(0, blocks[0].firstRangeIndex);
    EXPECT_EQ(2, blocks[0].rangeCount);
    EXPECT_EQ(2, blocks[1].firstRangeIndex);
    EXPECT_EQ(1, blocks[1].rangeCount);
    EXPECT_EQ(3, blocks[2].firstRangeIndex);
    EXPECT_EQ(2, blocks[2].rangeCount);
    EXPECT_EQ(5, GetBlockRangeCount(blocks, 3));

    // Stealing takes from the last block with ranges, never from the given one or before.
    EXPECT_EQ(4, StealBlockRange(blocks, 3, 0));
    EXPECT_EQ(3, StealBlockRange(blocks, 3, 0));
    EXPECT_EQ(2, StealBlockRange(blocks, 3, 0));
    EXPECT_EQ(-1, StealBlockRange(blocks, 3, 0));
    EXPECT_EQ(2, blocks[0].rangeCount);
    EXPECT_EQ(2, GetBlockRangeCount(blocks, 3));
    EXPECT_EQ(0, GetBlockRangeCount(blocks, 0));
}

TEST(BlockRanges, AllocationStopsAtTheEndOfTheBlockTable)
{
    BlockRangeBlock blocks[2];
    BlockRangeAllocator state;
    InitializeBlockRangeAllocator(state, blocks, 2, 4);
    dynamic_array<BlockRange> ranges(kMemTest);
    dynamic_array<int64_t> owners(kMemTest);
    BlockRangeAllocation all = AllocateBlockRanges(state, 20, ranges, owners);
    EXPECT_EQ(2, all.rangeCount);
    EXPECT_EQ(2u, ranges.size());
    EXPECT_EQ(1, state.currentBlock);
}

// ---------------------------------------------------------------------------------
// Batch dispatcher

TEST_F(JobBatchTest, DispatcherHandsOverAtItsMaximum)
{
    SetJobQueueWorkerCount(2);
    std::atomic<int> counter{0};
    std::vector<JobFence> fences(70);
    {
        JobBatchDispatcher dispatcher(0, 64);
        for (int i = 0; i < 63; ++i)
            dispatcher.ScheduleJob(fences[i], &IncrementJob, &counter);
        EXPECT_EQ(63, dispatcher.GetPendingJobCount());
        // Held by the batch: not started.
        EXPECT_FALSE(IsFenceDone(fences[0]));
        dispatcher.ScheduleJob(fences[63], &IncrementJob, &counter);
        EXPECT_EQ(0, dispatcher.GetPendingJobCount());
        for (int i = 64; i < 70; ++i)
            dispatcher.ScheduleJob(fences[i], &IncrementJob, &counter);
        EXPECT_EQ(6, dispatcher.GetPendingJobCount());
    } // the rest goes at destruction
    SyncFences(fences.data(), 70);
    EXPECT_EQ(70, counter.load());
}

TEST_F(JobBatchTest, DispatcherWithoutMaximumWaitsForKick)
{
    SetJobQueueWorkerCount(2);
    std::atomic<int> counter{0};
    JobBatchDispatcher dispatcher;
    JobFence fence;
    dispatcher.ScheduleJobForEach(fence, [](void* data, unsigned) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &counter, 100);
    EXPECT_EQ(100, dispatcher.GetPendingJobCount());
    EXPECT_FALSE(IsFenceDone(fence));
    EXPECT_EQ(0, counter.load());
    dispatcher.KickJobs();
    EXPECT_EQ(0, dispatcher.GetPendingJobCount());
    SyncFence(fence);
    EXPECT_EQ(100, counter.load());

    // -2: the worker count.
    JobBatchDispatcher perWorker(0, JobBatchDispatcher::kWorkerCountJobs);
    EXPECT_EQ(2, perWorker.GetMaxJobs());
}

TEST_F(JobBatchTest, CombiningCopiesOfOneFenceKeepsTheBatch)
{
    std::atomic<int> counter{0};
    JobBatchDispatcher dispatcher;
    JobFence fence;
    dispatcher.ScheduleJob(fence, &IncrementJob, &counter);
    JobFence copies[3] = {fence, fence, fence};
    JobFence combined;
    dispatcher.CombineFences(combined, copies, 3);
    EXPECT_EQ(fence, combined);
    EXPECT_EQ(1, dispatcher.GetPendingJobCount());

    dispatcher.CombineFences(combined, copies, 0);
    EXPECT_TRUE(combined.IsEmpty());

    // Different fences: the batch goes first, then they are combined.
    JobFence other;
    dispatcher.ScheduleJob(other, &IncrementJob, &counter);
    JobFence mixed[2] = {fence, other};
    dispatcher.CombineFences(combined, mixed, 2);
    EXPECT_EQ(0, dispatcher.GetPendingJobCount());
    SyncFence(combined);
    EXPECT_EQ(2, counter.load());
}

TEST_F(JobBatchTest, DependencyHeldByABatchIsReleasedOnDemand)
{
    for (uint32_t flags : {static_cast<uint32_t>(kJobQueueFlagHighPriority), 0u})
    {
        SCOPED_TRACE(flags);
        OrderLog order;
        OrderedJob a = {&order, 1};
        OrderedJob b = {&order, 2};
        JobBatchDispatcher dispatcher;
        JobFence fenceA;
        dispatcher.ScheduleJob(fenceA, &OrderedJobRun, &a);
        ASSERT_FALSE(IsFenceDone(fenceA));

        // B depends on A, which only the batch holds: releasing B releases A.
        JobFence fenceB;
        ScheduleJobDepends(fenceB, &OrderedJobRun, &b, fenceA, flags);
        ASSERT_TRUE(WaitUntil([&] { return IsFenceDone(fenceB); }));
        EXPECT_TRUE(IsFenceDone(fenceA));
        EXPECT_EQ(2, order.next.load());
        EXPECT_EQ(1, order.slots[0]);
        EXPECT_EQ(2, order.slots[1]);

        // The later hand-over finds nothing left to run.
        dispatcher.KickJobs();
        SyncFence(fenceA);
        EXPECT_EQ(2, order.next.load());
    }
}

TEST_F(JobBatchTest, ChainOfBatchedGroupsRunsInDependencyOrder)
{
    SetJobQueueWorkerCount(3);
    OrderLog order;
    OrderedJob jobs[20];
    JobFence fences[20];
    {
        JobBatchDispatcher dispatcher;
        for (int i = 0; i < 20; ++i)
        {
            jobs[i] = {&order, i};
            dispatcher.ScheduleJob(fences[i], &OrderedJobRun, &jobs[i], i > 0 ? fences[i - 1] : JobFence());
        }
        // Waiting on the last one pulls the whole chain through, before the hand-over.
        SyncFenceNoClear(fences[19]);
        EXPECT_EQ(20, order.next.load());
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(i, order.slots[i]);
    SyncFences(fences, 20);
}

// ---------------------------------------------------------------------------------
// Background queue

TEST(BackgroundJobQueue, EngineInstanceHasLowPriorityNamedWorkers)
{
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    EXPECT_EQ(BackgroundJobQueue::kDefaultWorkerCount, background.GetQueue().GetWorkerCount());
    const Thread* worker = background.GetQueue().GetWorkerThread(0);
    ASSERT_NE(nullptr, worker);
    EXPECT_STREQ("Background Job.Worker 0", worker->GetName().c_str());
    EXPECT_STREQ("Background Job.Worker 15", background.GetQueue().GetWorkerThread(15)->GetName().c_str());
    EXPECT_EQ(kLowPriority, worker->GetPriority());
    EXPECT_EQ(BackgroundJobQueue::kWorkerTempAllocatorSize, worker->GetTempAllocatorSize());

    std::atomic<int> counter{0};
    JobFence fence = background.ScheduleJob(&IncrementJob, &counter);
    ASSERT_TRUE(WaitUntil([&] { return background.IsFenceDone(fence); }));
    EXPECT_EQ(1, counter.load());
}

TEST(BackgroundJobQueue, ShutdownDrainsQueuedWork)
{
    BackgroundJobQueue background(2);
    std::atomic<int> counter{0};
    JobFence first = background.ScheduleJob(&IncrementJob, &counter);
    for (int i = 0; i < 300; ++i)
        background.ScheduleJob(&IncrementJob, &counter, i % 2 ? first : JobFence());
    background.Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(301, counter.load());
}

namespace
{
struct MainThreadCallbackData
{
    BackgroundJobQueue* queue;
    std::atomic<int> calls{0};
    pthread_t thread{};
};

void MainThreadCallback(void* userData)
{
    MainThreadCallbackData* data = static_cast<MainThreadCallbackData*>(userData);
    data->thread = pthread_self();
    data->calls++;
}

void QueueMainThreadCallback(void* userData)
{
    MainThreadCallbackData* data = static_cast<MainThreadCallbackData*>(userData);
    data->queue->ScheduleMainThreadJob(&MainThreadCallback, data);
}
}

TEST(BackgroundJobQueue, MainThreadCallbacksRunOnTheMainThread)
{
    BackgroundJobQueue background(2);
    MainThreadCallbackData data;
    data.queue = &background;
    JobFence fences[5];
    for (JobFence& fence : fences)
        fence = background.ScheduleJob(&QueueMainThreadCallback, &data);
    for (JobFence& fence : fences)
        ASSERT_TRUE(WaitUntil([&] { return background.IsFenceDone(fence); }));
    EXPECT_EQ(0, data.calls.load());

    // Not from another thread.
    std::thread other([&] { background.ExecuteMainThreadJobs(); });
    other.join();
    EXPECT_EQ(0, data.calls.load());

    background.ExecuteMainThreadJobs();
    EXPECT_EQ(5, data.calls.load());
    EXPECT_TRUE(pthread_equal(pthread_self(), data.thread));
    // Nodes are recycled: more callbacks reuse them.
    background.ScheduleMainThreadJob(&MainThreadCallback, &data);
    background.ExecuteMainThreadJobs();
    EXPECT_EQ(6, data.calls.load());
}

TEST(BackgroundJobQueue, CallbacksLeftAtDestructionAreDropped)
{
    MainThreadCallbackData data;
    {
        BackgroundJobQueue background(1);
        data.queue = &background;
        background.ScheduleMainThreadJob(&MainThreadCallback, &data);
        background.ScheduleMainThreadJob(&MainThreadCallback, &data);
        background.ExecuteMainThreadJobs();
        EXPECT_EQ(2, data.calls.load());
        for (int i = 0; i < 3; ++i)
            background.ScheduleMainThreadJob(&MainThreadCallback, &data);
    }
    EXPECT_EQ(2, data.calls.load());
}

TEST(BackgroundJobQueue, InlineBackgroundQueueForTests)
{
    BackgroundJobQueue background(0);
    std::atomic<int> counter{0};
    JobFence fence = background.ScheduleJob(&IncrementJob, &counter);
    EXPECT_TRUE(background.IsFenceDone(fence));
    EXPECT_EQ(1, counter.load());
}
