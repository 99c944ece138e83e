#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Threading/CappedSemaphore.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Threading/Thread.h"

namespace
{
// Spins (yielding) until the condition holds or a generous deadline passes.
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

void WaitBriefly()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until)
        Thread::YieldProcessor();
}


// Tests that change the engine's worker count put the start-up count back.
class JobQueueTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        int expected = CalculateJobQueueWorkerCount(-1, GetProcessorCount());
        if (GetJobQueuePointer() == nullptr || GetJobQueueThreadCount() != expected)
            SetJobQueueWorkerCount(expected);
    }
};

void IncrementJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

void CountIndexJob(void* userData, unsigned index)
{
    static_cast<std::atomic<int>*>(userData)[index].fetch_add(1);
}

struct ThreadRecord
{
    std::atomic<bool> ran{false};
    pthread_t thread{};
};

void RecordThreadJob(void* userData)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(userData);
    record->thread = pthread_self();
    record->ran = true;
}

// Holds a worker until released. Every blocker of these tests is scheduled: when a
// test ends early (a failed assertion), the blocker lets its job go and, helping with
// queued jobs, waits for it to finish before it goes away, so that nothing is left
// spinning on a dead object or holding a worker that shut-down would wait for.
struct Blocker
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};

    Blocker() = default;
    Blocker(const Blocker&) = delete;
    Blocker& operator=(const Blocker&) = delete;
    ~Blocker()
    {
        release = true;
        if (!WaitUntil([&] {
                ExecuteOneJobQueueJob();
                return finished.load();
            }))
            ADD_FAILURE() << "a blocking job never finished";
    }
};

void BlockingJob(void* userData)
{
    Blocker* blocker = static_cast<Blocker*>(userData);
    blocker->started = true;
    while (!blocker->release)
        Thread::YieldProcessor();
    blocker->finished = true;
}
}

// ---------------------------------------------------------------------------------
// Worker counts and names

TEST(JobQueueWorkerCount, ClampedToOneTo128)
{
    struct Case
    {
        int requested;
        int processors;
        int expected;
    };
    const Case cases[] = {
        {-1, 1, 1},     // processors minus one is 0, which becomes 1
        {-1, 2, 1},
        {-1, 8, 7},
        {-1, 200, 128},
        {-1, 0, 1},
        {0, 8, 1},
        {5, 8, 5},
        {500, 8, 128},
        {-7, 8, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateJobQueueWorkerCount(c.requested, c.processors)) << c.requested << " " << c.processors;
}

TEST_F(JobQueueTest, EngineQueueFollowsProcessorCountAndNamesItsWorkers)
{
    ASSERT_NE(nullptr, GetJobQueuePointer());
    EXPECT_EQ(CalculateJobQueueWorkerCount(-1, GetProcessorCount()), GetJobQueueThreadCount());
    const Thread* worker = GetJobQueuePointer()->GetWorkerThread(0);
    ASSERT_NE(nullptr, worker);
    EXPECT_STREQ("Job.Worker 0", worker->GetName().c_str());
    // The worker names its OS thread itself once it runs.
    char osName[32] = {};
    EXPECT_TRUE(WaitUntil([&] {
        pthread_getname_np(worker->GetPlatformThread().GetHandle(), osName, sizeof(osName));
        return std::strcmp(osName, "Job.Worker 0") == 0;
    })) << osName;
    if (GetJobQueueThreadCount() > 1)
    {
        EXPECT_STREQ("Job.Worker 1", GetJobQueuePointer()->GetWorkerThread(1)->GetName().c_str());
    }

    // A single processor still gets one worker.
    DestroyJobSystem();
    SetProcessorCountOverride(1);
    CreateJobSystem();
    EXPECT_EQ(1, GetJobQueueThreadCount());
    DestroyJobSystem();
    SetProcessorCountOverride(0);
    CreateJobSystem();
}

// ---------------------------------------------------------------------------------
// Fences

TEST_F(JobQueueTest, EmptyAndRecycledFencesAreDone)
{
    JobFence empty;
    EXPECT_TRUE(IsFenceDone(empty));
    SyncFence(empty); // returns at once

    SetJobQueueWorkerCount(0);
    std::atomic<int> counter{0};
    JobFence first;
    ScheduleJob(first, &IncrementJob, &counter);
    EXPECT_EQ(1, counter.load());
    JobFence old = first;
    EXPECT_TRUE(IsFenceDone(old));
    first.Clear();

    // The group comes back from recycling, held (not started) by a batch: the new fence
    // is pending while the old one for the same group still reads as done.
    JobBatchDispatcher dispatcher;
    JobFence second;
    dispatcher.ScheduleJob(second, &IncrementJob, &counter);
    ASSERT_EQ(old.group, second.group);
    EXPECT_NE(old.version, second.version);
    EXPECT_FALSE(IsFenceDone(second));
    EXPECT_TRUE(IsFenceDone(old));
    dispatcher.KickJobs();
    EXPECT_TRUE(IsFenceDone(second));
    EXPECT_EQ(2, counter.load());
    // Waiting on the stale fence does not wait for the group's new use.
    SyncFence(old);
    EXPECT_TRUE(old.IsEmpty());
}

TEST_F(JobQueueTest, InlineQueueRunsEverythingOnTheSchedulingThreadInOrder)
{
    SetJobQueueWorkerCount(0);
    EXPECT_EQ(0, GetJobQueueThreadCount());
    EXPECT_TRUE(GetJobQueuePointer()->RunsJobsInline());

    std::vector<unsigned> order;
    static std::vector<unsigned>* s_Order;
    s_Order = &order;
    JobFence fence;
    ScheduleJobForEach(fence, [](void*, unsigned index) { s_Order->push_back(index); }, nullptr, 5,
        [](void*) { s_Order->push_back(100); });
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 100}), order);
    EXPECT_TRUE(IsFenceDone(fence));

    ThreadRecord record;
    JobFence single;
    ScheduleJobDepends(single, &RecordThreadJob, &record, fence, kJobQueueFlagHighPriority);
    EXPECT_TRUE(record.ran);
    EXPECT_TRUE(pthread_equal(pthread_self(), record.thread));
}

TEST_F(JobQueueTest, ParallelForOverZeroIterationsCallsNothing)
{
    // The fence still holds work: it is waited for and cleared, nothing else happens.
    Blocker blocker;
    JobFence fence;
    ScheduleJob(fence, &BlockingJob, &blocker);
    std::thread releaser([&] {
        WaitUntil([&] { return blocker.started.load(); });
        blocker.release = true;
    });
    static std::atomic<int> s_Calls;
    s_Calls = 0;
    ScheduleJobForEach(fence, [](void*, unsigned) { s_Calls++; }, nullptr, 0, [](void*) { s_Calls++; });
    releaser.join();
    EXPECT_TRUE(blocker.finished);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(0, s_Calls.load());

    JobQueue* queue = GetJobQueuePointer();
    EXPECT_TRUE(queue->ScheduleJobForEach(&CountIndexJob, nullptr, 0, nullptr, JobFence()).IsEmpty());
}

TEST_F(JobQueueTest, ScheduleIntoBusyFenceWaitsForItsWork)
{
    Blocker blocker;
    JobFence fence;
    ScheduleJob(fence, &BlockingJob, &blocker);
    std::thread releaser([&] {
        WaitUntil([&] { return blocker.started.load(); });
        WaitBriefly();
        blocker.release = true;
    });
    std::atomic<int> counter{0};
    ScheduleJob(fence, &IncrementJob, &counter);
    // The blocker had to finish before the new job could take the fence.
    EXPECT_TRUE(blocker.finished);
    SyncFence(fence);
    releaser.join();
    EXPECT_EQ(1, counter.load());
}

TEST_F(JobQueueTest, SyncFenceOnMainThreadRunsTheQueuedGroupItself)
{
    SetJobQueueWorkerCount(1);
    Blocker blocker;
    JobFence busy;
    ScheduleJob(busy, &BlockingJob, &blocker);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load(); }));

    // The only worker is busy, so the group sits in the group queue until the main
    // thread takes it while it waits.
    ThreadRecord record;
    JobFence fence;
    ScheduleJob(fence, &RecordThreadJob, &record);
    EXPECT_FALSE(record.ran);
    SyncFence(fence);
    EXPECT_TRUE(record.ran);
    EXPECT_TRUE(pthread_equal(pthread_self(), record.thread));
    EXPECT_TRUE(IsMainThread());

    blocker.release = true;
    SyncFence(busy);
    EXPECT_TRUE(blocker.finished);
}

TEST_F(JobQueueTest, MainThreadBlocksUntilAWorkerFinishes)
{
    SetJobQueueWorkerCount(1);
    Blocker blocker;
    JobFence fence;
    ScheduleJob(fence, &BlockingJob, &blocker, kJobQueueFlagHighPriority);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load(); }));
    // Nothing is left to run here: the main thread registers for the group's completion
    // and sleeps until the worker finishes.
    std::thread releaser([&] {
        WaitBriefly();
        blocker.release = true;
    });
    SyncFence(fence);
    EXPECT_TRUE(blocker.finished);
    releaser.join();
}

TEST_F(JobQueueTest, ForEachRunsEveryIndexOnceThenTheCompletion)
{
    constexpr int kIterations = 1000;
    struct Data
    {
        std::atomic<int> counts[kIterations];
        std::atomic<bool> completionSawAll{false};
        std::atomic<int> completions{0};
    };
    static Data* s_Data;
    Data data;
    for (auto& c : data.counts)
        c = 0;
    s_Data = &data;
    JobFence fence;
    ScheduleJobForEach(fence, [](void*, unsigned index) { s_Data->counts[index].fetch_add(1); }, nullptr, kIterations,
        [](void*) {
            bool all = true;
            for (auto& c : s_Data->counts)
                all = all && c.load() == 1;
            s_Data->completionSawAll = all;
            s_Data->completions++;
        });
    SyncFence(fence);
    int wrong = 0;
    for (auto& c : data.counts)
        wrong += c.load() != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(1, data.completions.load());
    EXPECT_TRUE(data.completionSawAll);
}

// For-each entries claim chunks of indices from one counter: counts around the entry
// count and the chunk boundaries must neither skip nor repeat an index, on the engine's
// queue and inline alike.
TEST_F(JobQueueTest, ForEachClaimsEveryIndexOnceAtChunkBoundaries)
{
    const int workers = GetJobQueueThreadCount();
    const int counts[] = {1, 2, workers, workers + 1, workers + 2, 4 * (workers + 1) - 1, 4 * (workers + 1) + 1, 1009, 100003};
    for (int inlineQueue = 0; inlineQueue < 2; ++inlineQueue)
    {
        JobQueue inlineOnly(0, 0, -1, 0, "Test", "Inline");
        JobQueue& queue = inlineQueue ? inlineOnly : *GetJobQueuePointer();
        for (int iterations : counts)
        {
            SCOPED_TRACE(testing::Message() << "iterations " << iterations << (inlineQueue ? " inline" : " workers"));
            std::vector<std::atomic<int>> calls(iterations);
            for (auto& c : calls)
                c = 0;
            JobFence fence = queue.ScheduleJobForEach(&CountIndexJob, calls.data(), iterations, nullptr, JobFence());
            queue.WaitForJobGroup(fence.group, fence.version);
            int wrong = 0;
            for (auto& c : calls)
                wrong += c.load() != 1;
            EXPECT_EQ(0, wrong);
        }
    }
}

TEST_F(JobQueueTest, DifferentJobsWithCountZeroLeaveTheFenceAlone)
{
    Blocker blocker;
    JobFence fence;
    ScheduleJob(fence, &BlockingJob, &blocker);
    JobFence before = fence;
    ScheduleDifferentJobsConcurrent(fence, nullptr, 0);
    EXPECT_EQ(before, fence);
    EXPECT_FALSE(blocker.finished);
    blocker.release = true;

    std::atomic<int> a{0}, b{0};
    JobFunctionData jobs[] = {{&IncrementJob, &a}, {&IncrementJob, &b}, {&IncrementJob, &a}};
    ScheduleDifferentJobsConcurrent(fence, jobs, 3);
    EXPECT_TRUE(blocker.finished);
    SyncFence(fence);
    EXPECT_EQ(2, a.load());
    EXPECT_EQ(1, b.load());
}

TEST_F(JobQueueTest, CombinedFencesCompleteAfterAllOfThem)
{
    // Enough workers for all blockers at once; the main thread only watches (a waiting
    // thread would pick up a blocking job itself and wait for its own release).
    SetJobQueueWorkerCount(4);
    Blocker blockers[3];
    JobFence fences[4];
    for (int i = 0; i < 3; ++i)
        ScheduleJob(fences[i], &BlockingJob, &blockers[i]);
    // An empty fence among them counts as complete.
    JobFence combined = GetJobQueuePointer()->CombineFences(fences, 4);
    ASSERT_FALSE(combined.IsEmpty());
    blockers[0].release = true;
    blockers[2].release = true;
    ASSERT_TRUE(WaitUntil([&] { return IsFenceDone(fences[0]) && IsFenceDone(fences[2]); }));
    EXPECT_FALSE(IsFenceDone(combined));
    blockers[1].release = true;
    SyncFence(combined);
    EXPECT_TRUE(blockers[1].finished);

    for (int i = 0; i < 3; ++i)
        ScheduleJob(fences[i], &BlockingJob, &blockers[i]);
    SyncFences(fences, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fences[i].IsEmpty());
}

// Jobs that check, when they run, that everything they depend on has run: dependency
// chains, fan-in through combined fences, both priorities, from several threads at once.
TEST_F(JobQueueTest, DependenciesAreRespectedUnderLoad)
{
    LogCapture log;
    constexpr int kThreads = 3;
    constexpr int kGroups = 300;
    struct Node
    {
        std::atomic<int> ran{0};
        int dependency = -1;
        std::atomic<bool>* violation = nullptr;
        std::vector<Node>* all = nullptr;
    };
    static auto run = [](void* userData) {
        Node* node = static_cast<Node*>(userData);
        if (node->dependency >= 0 && (*node->all)[node->dependency].ran.load() == 0)
            node->violation->store(true);
        node->ran.fetch_add(1);
    };
    std::atomic<bool> violation{false};
    std::vector<std::vector<Node>> nodes(kThreads);
    for (auto& perThread : nodes)
    {
        perThread = std::vector<Node>(kGroups);
        for (int i = 0; i < kGroups; ++i)
        {
            perThread[i].dependency = i == 0 ? -1 : (i * 7919 + 13) % i;
            perThread[i].violation = &violation;
            perThread[i].all = &perThread;
        }
    }

    struct Context
    {
        std::vector<Node>* nodes;
    };
    std::vector<Context> contexts(kThreads);
    std::vector<Thread*> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        contexts[t].nodes = &nodes[t];
        Thread* thread = new Thread();
        threads.push_back(thread);
        thread->Run([](void* userData) -> void* {
            std::vector<Node>& list = *static_cast<Context*>(userData)->nodes;
            std::vector<JobFence> fences(list.size());
            for (size_t i = 0; i < list.size(); ++i)
            {
                JobFence dependsOn = list[i].dependency >= 0 ? fences[list[i].dependency] : JobFence();
                uint32_t flags = (i % 3 == 0) ? static_cast<uint32_t>(kJobQueueFlagHighPriority) : 0u;
                fences[i] = GetJobQueuePointer()->ScheduleJob(+run, &list[i], dependsOn, flags);
            }
            JobFence all = GetJobQueuePointer()->CombineFences(fences.data(), static_cast<int>(fences.size()));
            SyncFence(all);
            return nullptr;
        }, &contexts[t]);
    }
    for (Thread* thread : threads)
    {
        thread->WaitForExit(false);
        delete thread;
    }
    EXPECT_FALSE(violation);
    int wrong = 0;
    for (auto& perThread : nodes)
        for (auto& node : perThread)
            wrong += node.ran.load() != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(0, log.CountContaining("ResolveDependency"));
}

// ---------------------------------------------------------------------------------
// Shut-down

TEST(JobQueueShutdown, WhenIdleFinishesEverythingQueued)
{
    JobQueue queue(2, 65536, -1, 3, "Test", "Worker");
    std::atomic<int> counter{0};
    for (int i = 0; i < 200; ++i)
        queue.ScheduleJob(&IncrementJob, &counter, JobFence(), i % 2 ? static_cast<uint32_t>(kJobQueueFlagHighPriority) : 0u);
    queue.Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(200, counter.load());
    EXPECT_EQ(0, queue.GetWorkerCount());
}

TEST(JobQueueShutdown, ImmediatelyLeavesQueuedWorkWhichThenRunsInline)
{
    JobQueue queue(1, 65536, -1, 3, "Test", "Worker");
    Blocker blocker;
    JobFence busy = queue.ScheduleJob(&BlockingJob, &blocker, JobFence());
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load(); }));
    std::atomic<int> counter{0};
    std::vector<JobFence> fences;
    for (int i = 0; i < 10; ++i)
        fences.push_back(queue.ScheduleJob(&IncrementJob, &counter, JobFence()));

    std::thread stopper([&] { queue.Shutdown(JobQueue::kShutdownImmediately); });
    // The worker leaves at its next loop check, right after the job it is running.
    ASSERT_TRUE(WaitUntil([&] { return queue.GetShutdownMode() == JobQueue::kShutdownImmediately; }));
    blocker.release = true;
    stopper.join();
    EXPECT_TRUE(blocker.finished);
    EXPECT_EQ(0, counter.load());

    // A stopped queue runs what is still waited for on the waiting thread.
    for (JobFence& fence : fences)
        queue.WaitForJobGroup(fence.group, fence.version);
    EXPECT_EQ(10, counter.load());
    queue.WaitForJobGroup(busy.group, busy.version);
}

// ---------------------------------------------------------------------------------
// Start-up settings and exit

TEST_F(JobQueueTest, IdleSpinLimitIsTheOneStartUpHandedIn)
{
    struct Case
    {
        int workers;
        int given;
        int kept;
    };
    const Case cases[] = {{2, 25, 25}, {2, 0, 0}, {2, -3, 0}, {0, 7, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, limit " << c.given);
        JobQueue queue(c.workers, 65536, -1, 3, "Test", "Spin", c.given);
        EXPECT_EQ(c.kept, queue.GetIdleSpinLimit());
        // Workers that go to sleep at once (limit 0) still get every job.
        std::atomic<int> counts[64] = {};
        JobFence fence = queue.ScheduleJobForEach(&CountIndexJob, counts, 64, nullptr, JobFence());
        queue.WaitForJobGroup(fence.group, fence.version);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(1, counts[i].load()) << i;
    }
    EXPECT_EQ(JobQueue::kDefaultIdleSpinLimit, JobQueue(1, 65536, -1, 3, "Test", "Spin").GetIdleSpinLimit());

    // The engine's queues are rebuilt with the settings start-up gave.
    const JobSystemSettings previous = GetJobSystemSettings();
    JobSystemSettings settings;
    settings.idleSpinLimit = 4;
    SetJobSystemSettings(settings);
    SetJobQueueWorkerCount(2);
    const int backgroundWorkers = SetBackgroundJobQueueWorkerCount(1);
    EXPECT_EQ(4, GetJobQueuePointer()->GetIdleSpinLimit());
    EXPECT_EQ(4, GetBackgroundJobQueue().GetQueue().GetIdleSpinLimit());
    SetJobSystemSettings(previous);
    SetBackgroundJobQueueWorkerCount(backgroundWorkers);
    SetJobQueueWorkerCount(CalculateJobQueueWorkerCount(-1, GetProcessorCount()));
    EXPECT_EQ(previous.idleSpinLimit, GetJobQueuePointer()->GetIdleSpinLimit());
    EXPECT_EQ(previous.idleSpinLimit, GetBackgroundJobQueue().GetQueue().GetIdleSpinLimit());
}

namespace JobQueueTestsExit
{
// Built at program load, so destroyed after everything that start-up registers.
std::vector<int> g_StaticTable(4096, 1);

void SumStaticTableJob(void* userData, unsigned)
{
    long sum = 0;
    for (int value : g_StaticTable)
        sum += value;
    static_cast<std::atomic<long>*>(userData)->fetch_add(sum, std::memory_order_relaxed);
}
}

// Regression: std::exit (as on a start-up failure) ran the static destructors while the
// workers were still running jobs that read static objects.
TEST(JobSystemDeathTest, ExitJoinsTheWorkersBeforeStaticDestructorsRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<long> sum{0};
            JobFence fence;
            ScheduleJobForEach(fence, &JobQueueTestsExit::SumStaticTableJob, &sum, 20000);
            WaitUntil([&] { return sum.load() > 0; });
            std::exit(GetJobQueueThreadCount() > 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------
// Job abort

namespace
{
struct AbortState
{
    bool reachedEnd = false;
    int depth = 0;
};

void AbortingJob(void* userData)
{
    AbortState* state = static_cast<AbortState*>(userData);
    QuillAbort("InvalidOperationException", "the job gave up");
    state->reachedEnd = true;
}

void NestingJob(void* userData)
{
    AbortState* state = static_cast<AbortState*>(userData);
    // The inner abort returns to the inner point; the outer job carries on.
    EXPECT_FALSE(RunWithJobAbortRecovery(&AbortingJob, state));
    state->depth = 1;
}
}

TEST(JobAbort, ReturnsToTheInnermostRecoveryPointAndLogsAnException)
{
    LogCapture log;
    AbortState state;
    EXPECT_FALSE(RunWithJobAbortRecovery(&AbortingJob, &state));
    EXPECT_FALSE(state.reachedEnd);
    ASSERT_EQ(1, log.CountContaining("This Exception was thrown from a job compiled with Quill"));
    std::vector<std::string> messages = log.Messages();
    std::vector<LogType> types = log.Types();
    const std::string expected = "InvalidOperationException: the job gave up\nThis Exception was thrown from a job compiled with Quill, "
                                 "which has limited exception support. Turn off quill (Jobs -> Enable Quill Compiler) to inspect full "
                                 "exceptions & stacktraces.";
    bool found = false;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        if (messages[i] == expected)
        {
            found = true;
            EXPECT_EQ(kLogTypeException, types[i]);
        }
    }
    EXPECT_TRUE(found);

    AbortState nested;
    EXPECT_TRUE(RunWithJobAbortRecovery(&NestingJob, &nested));
    EXPECT_EQ(1, nested.depth);
    EXPECT_FALSE(nested.reachedEnd);

    // After the points are gone, a normal job runs under a fresh one.
    std::atomic<int> counter{0};
    EXPECT_TRUE(RunWithJobAbortRecovery(&IncrementJob, &counter));
    EXPECT_EQ(1, counter.load());
}

TEST(JobAbortDeathTest, WithoutARecoveryPointTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AbortState state;
    EXPECT_EXIT(AbortingJob(&state), ::testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------------------------
// Capped semaphore

TEST(CappedSemaphore, CountNeverExceedsTheMaximum)
{
    CappedSemaphore semaphore(3);
    semaphore.Signal(2);
    EXPECT_EQ(2, semaphore.GetCount());
    semaphore.Signal(5);
    EXPECT_EQ(3, semaphore.GetCount());
    semaphore.Signal(1);
    EXPECT_EQ(3, semaphore.GetCount());
    // Three banked units let three waits through without blocking.
    for (int i = 0; i < 3; ++i)
        semaphore.WaitForSignal();
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(CappedSemaphore, SignalReleasesBlockedWaiters)
{
    CappedSemaphore semaphore(4);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            semaphore.WaitForSignal();
            passed++;
        });
    ASSERT_TRUE(WaitUntil([&] { return semaphore.GetCount() == -3; }));
    semaphore.Signal(2);
    ASSERT_TRUE(WaitUntil([&] { return passed.load() == 2; }));
    EXPECT_EQ(-1, semaphore.GetCount());
    // One more than needed: the last waiter goes, one unit stays banked.
    semaphore.Signal(2);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(3, passed.load());
    EXPECT_EQ(1, semaphore.GetCount());
}

// Groups are recycled the moment their last job finishes: a job of an earlier use must
// never run (or skip) the completion of the group's next use.
TEST_F(JobQueueTest, CompletionsRunOncePerUseWhileGroupsAreRecycled)
{
    constexpr int kThreads = 3;
    constexpr int kRounds = 300;
    struct Round
    {
        std::atomic<int> iterations{0};
        std::atomic<int> completions{0};
        std::atomic<bool> early{false};
    };
    struct Context
    {
        std::vector<Round>* rounds;
    };
    std::vector<std::vector<Round>> rounds(kThreads);
    std::vector<Context> contexts(kThreads);
    std::vector<Thread*> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        rounds[t] = std::vector<Round>(kRounds);
        contexts[t].rounds = &rounds[t];
        Thread* thread = new Thread();
        threads.push_back(thread);
        thread->Run([](void* userData) -> void* {
            std::vector<Round>& list = *static_cast<Context*>(userData)->rounds;
            std::vector<JobFence> fences;
            for (size_t i = 0; i < list.size(); ++i)
            {
                // Alternate groups without a completion (2 jobs) and with one (3 jobs).
                JobFence plain = GetJobQueuePointer()->ScheduleJobForEach([](void*, unsigned) {}, nullptr, 2, nullptr, JobFence());
                JobFence counted = GetJobQueuePointer()->ScheduleJobForEach(
                    [](void* data, unsigned) { static_cast<Round*>(data)->iterations.fetch_add(1); }, &list[i], 3,
                    [](void* data) {
                        Round* round = static_cast<Round*>(data);
                        if (round->iterations.load() != 3)
                            round->early = true;
                        round->completions.fetch_add(1);
                    },
                    JobFence(), i % 2 ? static_cast<uint32_t>(kJobQueueFlagHighPriority) : 0u);
                fences.push_back(plain);
                fences.push_back(counted);
            }
            JobFence all = GetJobQueuePointer()->CombineFences(fences.data(), static_cast<int>(fences.size()));
            SyncFence(all);
            return nullptr;
        }, &contexts[t]);
    }
    for (Thread* thread : threads)
    {
        thread->WaitForExit(false);
        delete thread;
    }
    int wrong = 0;
    for (auto& list : rounds)
        for (Round& round : list)
            wrong += round.completions.load() != 1 || round.iterations.load() != 3 || round.early.load();
    EXPECT_EQ(0, wrong);
}
