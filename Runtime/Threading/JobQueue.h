#pragma once
// The engine's worker-thread pool. Engine modules cut their work into jobs (a function
// and a user-data pointer), schedule them in groups and get a JobFence back that any
// thread can test or wait on and that later jobs can name as their dependency.
//
// Nothing here takes a lock: jobs, groups and waiters move through the lock-free stacks
// and queues of AtomicContainers.h, and every group carries an atomic {list, tag} pair
// that both marks its progress and holds what waits for it. A thread that waits for a
// fence runs queued jobs meanwhile; only the main thread ever blocks.
//
// With 0 workers the queue runs every job on the thread that schedules it, before the
// scheduling call returns (tests use this for deterministic results).

#include <atomic>
#include <cstdint>

class AtomicQueue;
class AtomicStack;
class CappedSemaphore;
class Thread;
struct JobGroup;
struct JobInfo;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

// A scheduled group and the version it had when it was handed out. An empty fence is
// always complete; so is a fence whose group has since been recycled.
struct JobFence
{
    JobGroup* group;
    uint32_t version;

    JobFence() : group(nullptr), version(0) {}
    JobFence(JobGroup* g, uint32_t v) : group(g), version(v) {}
    bool IsEmpty() const { return group == nullptr; }
    void Clear() { group = nullptr; version = 0; }
    bool operator==(const JobFence& other) const { return group == other.group && version == other.version; }
    bool operator!=(const JobFence& other) const { return !(*this == other); }
};

enum JobQueueFlags : uint32_t
{
    kJobQueueFlagsNone = 0,
    // The jobs go straight to the ready stack instead of queueing their group.
    kJobQueueFlagHighPriority = 1,
    // The engine-wide wrappers pass no dependency instead of the queue's root fence.
    kJobQueueFlagNoDefaultDependency = 2,
};

struct JobFunctionData
{
    JobFunc function;
    void* userData;
};

class JobQueue
{
public:
    enum ShutdownMode
    {
        kShutdownNone = 0,
        kShutdownImmediately = 1, // workers leave at their next loop check
        kShutdownWhenIdle = 2,    // workers finish everything queued first
    };

    static constexpr int kMaxWorkerCount = 128;
    // Rounds an idle worker yields, while jobs are pending, before it goes to sleep.
    static constexpr int kDefaultIdleSpinLimit = 10;

    // workerCount 0 runs every job inline on the scheduling thread. processorBase < 0
    // lets workers run on any processor. idleSpinLimit (negative counts as 0) is fixed
    // for the queue's life: start-up settings are handed in, never read from here.
    JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorBase, uint32_t flags, const char* prefix, const char* workerName,
        int idleSpinLimit = kDefaultIdleSpinLimit);
    // Shuts down (immediately) if that has not happened yet, then runs on the calling
    // thread whatever the workers left, so that no fence stays pending for ever.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Stops and joins the workers. Later scheduling runs jobs inline.
    void Shutdown(int mode);

    // Each returns the new fence; a group with no jobs gives an empty fence. An empty
    // dependsOn (or the root fence) means no dependency.
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn, uint32_t flags = 0);
    // Job i calls function(userData, i); completion(userData), when given, runs once
    // after all of them and before the fence completes. The indices are shared out in
    // chunks among at most one entry per thread, so an index must never wait for
    // another index of the same call.
    JobFence ScheduleJobForEach(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, uint32_t flags = 0);
    JobFence ScheduleDifferentJobs(const JobFunctionData* jobs, int count, const JobFence& dependsOn, uint32_t flags = 0);
    // A fence that completes when all the given fences have.
    JobFence CombineFences(const JobFence* fences, int count);

    // Waits for {group, version}, running jobs meanwhile.
    void WaitForJobGroup(JobGroup* group, uint32_t version);
    static bool IsFenceDone(JobGroup* group, uint32_t version);
    static bool IsFenceDone(const JobFence& fence) { return IsFenceDone(fence.group, fence.version); }

    // One step of the worker loop on the calling thread: one ready job, else one queued
    // group. False when there was nothing to do.
    bool ExecuteOneJob();

    // The default dependency of the engine-wide scheduling calls: a group with no jobs,
    // treated everywhere exactly like no dependency.
    const JobFence& GetRootFence() const { return m_RootFence; }
    int GetWorkerCount() const { return m_WorkerCount; }
    int GetIdleSpinLimit() const { return m_IdleSpinLimit; }
    const Thread* GetWorkerThread(int index) const;
    // Applied to every running worker (the background queue lowers its workers).
    void SetWorkerPriority(int priority);
    bool RunsJobsInline() const { return m_RunInline.load(std::memory_order_acquire); }
    // kShutdownNone while running, else the mode Shutdown was called with.
    int GetShutdownMode() const { return m_QuitState.load(std::memory_order_acquire); }
    int GetPendingJobCount() const { return m_PendingJobs.load(std::memory_order_acquire); }

    // ---- batches (JobBatchDispatcher): groups built but not yet handed to the queue.
    // The group carries the batch's reference until KickBatch hands it over.
    JobGroup* CreateBatchJob(JobFunc function, void* userData, const JobFence& dependsOn, JobFence& outFence);
    JobGroup* CreateBatchJobForEach(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, JobFence& outFence);
    static void LinkBatchGroups(JobGroup* previous, JobGroup* next);
    static int GetGroupJobCount(const JobGroup* group);
    // Hands the linked groups first..last to the group queue in one append.
    void KickBatch(JobGroup* first, JobGroup* last);

private:
    enum TakeResult
    {
        kTakeNone = 0,      // someone else had taken the group's jobs
        kTakeCompleted = 1, // the job run here completed the group
        kTakeHandedOn = -1, // the jobs were run here in part or handed on
    };
    enum TakeMode
    {
        kTakeRunFirst,
        kTakePushAll,
    };

    static void* WorkerThreadEntry(void* userData);
    void WorkerLoop();
    bool WatchForWork() const;

    JobGroup* BuildGroup(int jobCount, const JobFence& dependsOn, JobFunc completion, void* completionData, JobInfo*& first, JobInfo*& last);
    JobGroup* BuildForEachGroup(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, JobInfo*& first, JobInfo*& last);
    static void RunClaimedIndices(JobGroup* group, JobForEachFunc function, void* userData);
    JobFence ReleaseGroup(JobGroup* group, JobInfo* first, JobInfo* last, uint32_t flags);
    void ReleaseChain(JobGroup* group, JobInfo* first, JobInfo* last);
    void AttachChain(JobInfo* first, JobInfo* last, int count, JobFence dependency);
    void PushReady(JobInfo* first, JobInfo* last);
    void SignalWorkers(int jobCount);
    // Static: until the take succeeds the group may be in any state, even reused.
    static int TakeGroup(JobGroup* group, uint64_t expectedTag, TakeMode mode, bool dropQueueReference);
    bool RunReadyJob();
    bool RunQueuedGroup();
    bool RunJob(JobInfo* job, uint64_t completionTag, uint32_t extraUnits);
    void ResolveDependency(const JobFence& dependency);
    void BlockUntilDone(JobGroup* group, uint32_t version);
    void DrainInline();
    static void ReleaseWaitingList(JobInfo* list);

    // Read by every job: kept apart from the counters that every job writes.
    AtomicStack* m_ReadyStack;
    AtomicQueue* m_GroupQueue;
    JobFence m_RootFence;
    int m_WorkerCount;
    Thread** m_Workers;
    CappedSemaphore* m_WakeSemaphore;
    std::atomic<int> m_QuitState;
    std::atomic<bool> m_RunInline;
    uint64_t m_TempAllocatorSize;
    int m_ProcessorBase;
    uint32_t m_Flags;
    const int m_IdleSpinLimit;
    char m_NamePrefix[64];
    char m_WorkerName[64];
    alignas(64) std::atomic<int> m_PendingJobs;
    alignas(64) std::atomic<int> m_ActiveWorkers;
    char m_Padding[64 - sizeof(std::atomic<int>)];
};

// The worker count for a request: -1 is the processor count minus one; the result is
// clamped to 0..128 and 0 becomes 1.
int CalculateJobQueueWorkerCount(int requested, int processorCount);

// The engine's queue. CreateJobQueue builds it with the count above (262144 bytes of
// temporary allocator per worker); DestroyJobQueue deletes it.
JobQueue* CreateJobQueue(const char* prefix = "Job", const char* workerName = "Worker", int workerCount = -1,
    int idleSpinLimit = JobQueue::kDefaultIdleSpinLimit);
// As CreateJobQueue, but with exactly workerCount workers (0: every job runs inline).
JobQueue* CreateJobQueueWithExactWorkerCount(int workerCount, const char* prefix = "Job", const char* workerName = "Worker",
    int idleSpinLimit = JobQueue::kDefaultIdleSpinLimit);
void DestroyJobQueue();
JobQueue* GetJobQueuePointer();

// ---- engine-wide wrappers over the one queue. Each first waits for and clears what the
// fence it overwrites still holds. Without a queue the job runs on the calling thread.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, uint32_t flags = 0);
// An empty dependsOn means the default dependency.
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, uint32_t flags = 0);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterations, JobFunc completion = nullptr, uint32_t flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int iterations, const JobFence& dependsOn, JobFunc completion = nullptr, uint32_t flags = 0);
// With count 0 nothing happens at all (the fence is neither waited for nor changed).
void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobFunctionData* jobs, int count, uint32_t flags = 0);
void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const JobFunctionData* jobs, int count, const JobFence& dependsOn, uint32_t flags = 0);

// Waits (running jobs meanwhile), then clears the fence.
void SyncFence(JobFence& fence);
void SyncFenceNoClear(const JobFence& fence);
// Waits for all of them, then clears them.
void SyncFences(JobFence* fences, int count);
bool IsFenceDone(const JobFence& fence);
// Number of worker threads of the engine's queue (0 when jobs run inline).
int GetJobQueueThreadCount();
bool ExecuteOneJobQueueJob();

// ---- aborting a job from compiled job code ("quill_abort"). The abort logs the
// exception and returns to the innermost recovery point of the calling thread; with
// none it ends the process with exit code 1 (there is nothing sound to return to).
void QuillAbort(const char* exceptionType, const char* message);
// Runs function(userData) under a recovery point; false when it was aborted. Code
// between the point and the abort is left without unwinding (no destructors run), as
// compiled job code expects.
bool RunWithJobAbortRecovery(JobFunc function, void* userData);
