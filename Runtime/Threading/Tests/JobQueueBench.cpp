// The job system's overhead and parallel speed-up, each against the obvious baseline in
// the same run:
// - 10,000 empty jobs scheduled and completed (one group per job, one batch, one
//   for-each group) against a plain loop of 10,000 calls and against starting a
//   std::thread per batch;
// - a parallel-for over 1,000,000 small items against a plain loop and against one
//   std::thread per core for the batch, and the speed-up itself: both timed back to back
//   in every iteration, so that a machine busy with other work weighs on both alike.
// Items per second is what the job-count benchmarks report as "jobs per second".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <time.h>
#include <vector>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Threading/JobQueue.h"

namespace JobQueueBenchDetail
{
constexpr int kEmptyJobs = 10000;
constexpr int kItems = 1000000;

// The benchmark main does not start the engine; the queue is made here, on first use
// (after every static initialiser), with the engine's default worker count.
JobQueue& Queue()
{
    static JobQueue* queue = [] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        int workers = CalculateJobQueueWorkerCount(-1, GetProcessorCount());
        return new JobQueue(workers, 262144, -1, 3, "Job", "Worker");
    }();
    return *queue;
}

JobQueue& InlineQueue()
{
    static JobQueue* queue = [] {
        Queue();
        return new JobQueue(0, 262144, -1, 3, "Job", "Inline");
    }();
    return *queue;
}

__attribute__((noinline)) void EmptyJob(void* userData)
{
    benchmark::DoNotOptimize(userData);
}

__attribute__((noinline)) void EmptyForEachJob(void* userData, unsigned index)
{
    benchmark::DoNotOptimize(userData);
    benchmark::DoNotOptimize(index);
}

// A small item: a few dozen floating-point operations on one value.
inline float Work(float x)
{
    float y = x;
    for (int k = 0; k < 12; ++k)
        y = y * 0.999f + std::sqrt(y + 1.0f) * 0.001f;
    return y;
}

struct ParallelData
{
    const float* input;
    float* output;
    BlockRange ranges[16];
};

void ProcessRange(void* userData, unsigned index)
{
    ParallelData* data = static_cast<ParallelData*>(userData);
    const BlockRange& range = data->ranges[index];
    for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        data->output[i] = Work(data->input[i]);
}

std::vector<float> Inputs()
{
    std::vector<float> input(kItems);
    for (int i = 0; i < kItems; ++i)
        input[i] = static_cast<float>(i % 1000) * 0.01f;
    return input;
}

int CoreCount()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
}

using namespace JobQueueBenchDetail;

// ---------------------------------------------------------------------------------
// 10,000 empty jobs

static void BM_EmptyJobs_PlainLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kEmptyJobs; ++i)
            EmptyJob(&state);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_EmptyJobs_PlainLoop);

static void BM_EmptyJobs_StdThreadPerBatch(benchmark::State& state)
{
    const int threads = CoreCount();
    for (auto _ : state)
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
        {
            pool.emplace_back([t, threads] {
                for (int i = t; i < kEmptyJobs; i += threads)
                    EmptyJob(nullptr);
            });
        }
        for (std::thread& thread : pool)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_EmptyJobs_StdThreadPerBatch)->UseRealTime();

// One group per job, each scheduled on its own, then a wait for each in turn.
static void BM_EmptyJobs_OneGroupEach(benchmark::State& state)
{
    JobQueue& queue = state.range(0) ? Queue() : InlineQueue();
    const uint32_t flags = static_cast<uint32_t>(state.range(1));
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kEmptyJobs; ++i)
            fences[i] = queue.ScheduleJob(&EmptyJob, nullptr, JobFence(), flags);
        for (const JobFence& fence : fences)
            queue.WaitForJobGroup(fence.group, fence.version);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
    state.counters["workers"] = queue.GetWorkerCount();
}
BENCHMARK(BM_EmptyJobs_OneGroupEach)
    ->ArgNames({"workers", "highPriority"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->UseRealTime();

// All 10,000 through one batch dispatcher: one append and one round of wake-ups.
static void BM_EmptyJobs_Batch(benchmark::State& state)
{
    JobQueue& queue = Queue();
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        // The dispatcher works on the engine's queue; here it is handed ours.
        JobGroup* first = nullptr;
        JobGroup* last = nullptr;
        for (int i = 0; i < kEmptyJobs; ++i)
        {
            JobGroup* group = queue.CreateBatchJob(&EmptyJob, nullptr, JobFence(), fences[i]);
            if (first == nullptr)
                first = group;
            else
                JobQueue::LinkBatchGroups(last, group);
            last = group;
        }
        queue.KickBatch(first, last);
        for (const JobFence& fence : fences)
            queue.WaitForJobGroup(fence.group, fence.version);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_EmptyJobs_Batch)->UseRealTime();

// One group of 10,000 jobs.
static void BM_EmptyJobs_ForEach(benchmark::State& state)
{
    JobQueue& queue = Queue();
    for (auto _ : state)
    {
        JobFence fence = queue.ScheduleJobForEach(&EmptyForEachJob, nullptr, kEmptyJobs, nullptr, JobFence());
        queue.WaitForJobGroup(fence.group, fence.version);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_EmptyJobs_ForEach)->UseRealTime();

// ---------------------------------------------------------------------------------
// Parallel-for over 1,000,000 small items

static void BM_ParallelFor_PlainLoop(benchmark::State& state)
{
    std::vector<float> input = Inputs();
    std::vector<float> output(kItems);
    for (auto _ : state)
    {
        for (int i = 0; i < kItems; ++i)
            output[i] = Work(input[i]);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ParallelFor_PlainLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_ParallelFor_StdThreadPerBatch(benchmark::State& state)
{
    std::vector<float> input = Inputs();
    std::vector<float> output(kItems);
    const int threads = CoreCount();
    ParallelData data = {input.data(), output.data(), {}};
    int rangeCount = ConfigureBlockRangesWithJobCount(data.ranges, kItems, std::min(threads, 16));
    for (auto _ : state)
    {
        std::vector<std::thread> pool;
        for (int r = 0; r < rangeCount; ++r)
            pool.emplace_back([&data, r] { ProcessRange(&data, static_cast<unsigned>(r)); });
        for (std::thread& thread : pool)
            thread.join();
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["threads"] = rangeCount;
}
BENCHMARK(BM_ParallelFor_StdThreadPerBatch)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine's way: block ranges sized by the job count, one for-each group, and the
// main thread joins in while it waits.
static void BM_ParallelFor_JobQueue(benchmark::State& state)
{
    JobQueue& queue = Queue();
    std::vector<float> input = Inputs();
    std::vector<float> output(kItems);
    ParallelData data = {input.data(), output.data(), {}};
    int jobs = CalculateJobCountForWorkers(queue.GetWorkerCount(), kItems, 1);
    int rangeCount = ConfigureBlockRangesWithJobCount(data.ranges, kItems, jobs);
    for (auto _ : state)
    {
        JobFence fence = queue.ScheduleJobForEach(&ProcessRange, &data, rangeCount, nullptr, JobFence());
        queue.WaitForJobGroup(fence.group, fence.version);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["workers"] = queue.GetWorkerCount();
    state.counters["jobs"] = rangeCount;
}
BENCHMARK(BM_ParallelFor_JobQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

// One item per for-each index: the queue's entries claim chunks of indices from a shared
// counter, so a thread that starts late or loses its core for a while takes fewer chunks.
void ProcessItem(void* userData, unsigned index)
{
    ParallelData* data = static_cast<ParallelData*>(userData);
    data->output[index] = Work(data->input[index]);
}

double ProcessCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration runs the plain loop, then the job queue's parallel-for, over the same
// items; the reported time is the parallel-for's. Argument 0 cuts the items into the block
// ranges of ConfigureBlockRanges (at most 16: two per thread here, so a thread that is
// late by part of a range delays the whole batch by it); argument 1 schedules one index
// per item and lets the queue share them out. Counters: speedup (the median of the
// per-iteration ratios plain / parallel), ideal (the threads that take part: the workers
// and the waiting main thread, at most the cores), efficiency (speedup / ideal) and cpus
// (the process's CPU time over the wall time of the parallel part, median: how many cores
// the run actually had, waiting threads' spinning included; on a machine busy with other
// work it falls short of ideal, and so does the speed-up).
static void BM_ParallelFor_SpeedUpInRun(benchmark::State& state)
{
    typedef std::chrono::steady_clock Clock;
    JobQueue& queue = Queue();
    const bool perItem = state.range(0) != 0;
    std::vector<float> input = Inputs();
    std::vector<float> plainOutput(kItems);
    std::vector<float> output(kItems);
    ParallelData data = {input.data(), output.data(), {}};
    int jobs = CalculateJobCountForWorkers(queue.GetWorkerCount(), kItems, 1);
    int rangeCount = ConfigureBlockRangesWithJobCount(data.ranges, kItems, jobs);
    std::vector<double> ratios;
    std::vector<double> cpus;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kItems; ++i)
            plainOutput[i] = Work(input[i]);
        benchmark::DoNotOptimize(plainOutput.data());
        const Clock::time_point plainEnd = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        JobFence fence = perItem ? queue.ScheduleJobForEach(&ProcessItem, &data, kItems, nullptr, JobFence())
                                 : queue.ScheduleJobForEach(&ProcessRange, &data, rangeCount, nullptr, JobFence());
        queue.WaitForJobGroup(fence.group, fence.version);
        benchmark::DoNotOptimize(output.data());
        const Clock::time_point parallelEnd = Clock::now();
        const double cpuEnd = ProcessCpuSeconds();
        const double plain = std::chrono::duration<double>(plainEnd - start).count();
        const double parallel = std::chrono::duration<double>(parallelEnd - plainEnd).count();
        state.SetIterationTime(parallel);
        ratios.push_back(plain / parallel);
        cpus.push_back((cpuEnd - cpuStart) / parallel);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpus.begin(), cpus.end());
    const double speedup = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    const int ideal = std::min(queue.GetWorkerCount() + 1, CoreCount());
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["speedup"] = speedup;
    state.counters["ideal"] = ideal;
    state.counters["efficiency"] = speedup / ideal;
    state.counters["cpus"] = cpus.empty() ? 0.0 : cpus[cpus.size() / 2];
    state.counters["jobs"] = perItem ? kItems : rangeCount;
}
BENCHMARK(BM_ParallelFor_SpeedUpInRun)->ArgName("perItem")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
