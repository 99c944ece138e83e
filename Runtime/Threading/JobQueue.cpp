#include "Runtime/Threading/JobQueue.h"
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Threading/CappedSemaphore.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadLocalValue.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Word.h"

// One job. The node's link chains jobs in a group's list, a waiting list, the ready
// stack or the recycling stack; its payload words hold the function, the user data
// and the flags with the index.
struct JobInfo : AtomicNode
{
    JobGroup* group;

    void* Function() const { return data[0]; }
    void* UserData() const { return data[1]; }
    uint32_t FlagsAndIndex() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data[2])); }
    void SetFunction(void* function) { data[0] = function; }
    void SetUserData(void* userData) { data[1] = userData; }
    void SetFlagsAndIndex(uint32_t value) { data[2] = reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }
    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
};

// A group of jobs and what waits for it. The state pair holds the group's own jobs
// until it is released and what waits for it afterwards; its tag is even while the
// group is idle, T + 1 while it runs and T + 2 once it has completed.
struct JobGroup
{
    AtomicPair state;
    JobInfo* lastJob;
    JobFunc completion;
    void* completionData;
    AtomicNode* node;
    JobFence* dependencies;
    int32_t dependencyCount;
    JobFence dependsOn;
    uint8_t priority;
    // Root groups stand for "no dependency". Atomic: a stale root fence may be tested
    // while the recycled group is being reused.
    std::atomic<bool> isRoot;
    // Entries in the group's list. A for-each group has fewer entries than indices:
    // each entry claims chunks of indices from nextIndex until none are left.
    int32_t jobCount;
    // The jobs as the scheduler counts them: for-each indices, else jobCount.
    int32_t iterations;
    uint32_t chunkSize;
    JobQueue* queue;
    // The next unclaimed for-each index. Written by every claiming entry, so apart from
    // the fields every job reads.
    alignas(64) std::atomic<uint32_t> nextIndex;
    // Jobs not yet finished, plus 1 while the completion function has not run. Bit 31
    // is the reference of the group queue or of a batch; whoever brings the whole word
    // to 0 recycles the group. Every job of the group writes it, while every job reads
    // the state's tag: separate cache lines.
    alignas(64) std::atomic<uint32_t> remaining;
};

namespace JobQueueDetail
{
constexpr uint32_t kQueueReferenceBit = 0x80000000u;
constexpr uint32_t kIndexMask = 0x1FFFFFFFu;
// The entry claims chunks of for-each indices from its group.
constexpr uint32_t kFlagClaimIndices = 1u << 29;
constexpr uint32_t kFlagWakeUp = 1u << 30;
constexpr uint32_t kFlagOwnDependency = 1u << 31;
constexpr uint64_t kAnyIdleTag = ~0ull;

constexpr uint64_t kWorkerTempAllocatorSize = 262144;
// For-each chunks per claiming entry (see BuildForEachGroup).
constexpr int kChunksPerEntry = 4;
// Rounds an idle worker watches the queues before it sleeps (some tens of microseconds).
constexpr int kIdleWatchIterations = 2000;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Groups (with their nodes) and jobs are recycled through two process-wide stacks that
// live as long as some queue does. Queues are created and destroyed on the main thread.
AtomicStack* g_GroupRecycle = nullptr;
AtomicStack* g_JobRecycle = nullptr;
// Group nodes travel between the group queues of all queues, so a worker of one queue
// may still be reading a node that another queue holds as its head. A destroyed queue's
// head node therefore waits here until the last queue is gone.
AtomicStack* g_SpareNodes = nullptr;
int g_QueueCount = 0;

JobQueue* g_JobQueue = nullptr;

// Per thread: the semaphore the main thread blocks on, and the innermost job abort
// recovery point.
ThreadLocalValue g_WaitSemaphore;
ThreadLocalValue g_RecoveryPoint;

struct RecoveryPoint
{
    sigjmp_buf jump;
    RecoveryPoint* previous;
};

void NoOpJob(void*) {}

void SignalWaiter(void* userData)
{
    static_cast<Semaphore*>(userData)->Signal();
}

void AcquireRecycling()
{
    if (g_QueueCount++ == 0)
    {
        g_GroupRecycle = CreateAtomicStack();
        g_JobRecycle = CreateAtomicStack();
        g_SpareNodes = CreateAtomicStack();
    }
}

void ReleaseRecycling()
{
    if (--g_QueueCount > 0)
        return;
    for (AtomicNode* node = g_GroupRecycle->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
        if (group->dependencies != nullptr)
            KELVO_FREE(kMemTempJobAlloc, group->dependencies);
        group->~JobGroup();
        KELVO_FREE(kMemThread, group);
        KELVO_FREE(kMemThread, node);
        node = next;
    }
    for (AtomicStack* stack : {g_JobRecycle, g_SpareNodes})
    {
        for (AtomicNode* node = stack->PopAll(); node != nullptr;)
        {
            AtomicNode* next = node->Next();
            KELVO_FREE(kMemThread, node);
            node = next;
        }
    }
    DestroyAtomicStack(g_GroupRecycle);
    DestroyAtomicStack(g_JobRecycle);
    DestroyAtomicStack(g_SpareNodes);
    g_GroupRecycle = nullptr;
    g_JobRecycle = nullptr;
    g_SpareNodes = nullptr;
    if (Semaphore* semaphore = g_WaitSemaphore.Get<Semaphore*>())
    {
        KELVO_DELETE(semaphore, kMemThread);
        g_WaitSemaphore.Set<Semaphore*>(nullptr);
    }
}

// Workers keep what they recycle in a small chain of their own and hand it to the
// shared stacks in one push per batch: with every job recycling an entry and often a
// group, single pushes from all workers would keep the stacks' heads bouncing between
// cores, and the scheduling thread that pops them would pay for it on every job. Only
// worker threads have a buffer; it is flushed when the worker leaves its loop (before
// the queue can free anything) and before it goes to sleep.
struct RecycleChain
{
    AtomicNode* first;
    AtomicNode* last;
    int count;

    void Add(AtomicNode* node)
    {
        node->SetNext(first);
        first = node;
        if (last == nullptr)
            last = node;
        ++count;
    }
    AtomicNode* Take()
    {
        AtomicNode* node = first;
        if (node == nullptr)
            return nullptr;
        first = node->Next();
        if (first == nullptr)
            last = nullptr;
        --count;
        return node;
    }
    void FlushTo(AtomicStack* stack)
    {
        if (first != nullptr)
            stack->PushAll(first, last);
        first = nullptr;
        last = nullptr;
        count = 0;
    }
};

struct RecycleBuffer
{
    RecycleChain jobs;
    RecycleChain groups;
};

constexpr int kRecycleBatch = 32;
thread_local RecycleBuffer* t_RecycleBuffer = nullptr;

void FlushRecycleBuffer(RecycleBuffer& buffer)
{
    buffer.jobs.FlushTo(g_JobRecycle);
    buffer.groups.FlushTo(g_GroupRecycle);
}

JobGroup* AllocateGroup()
{
    if (RecycleBuffer* buffer = t_RecycleBuffer)
    {
        if (AtomicNode* node = buffer->groups.Take())
            return static_cast<JobGroup*>(node->GetData(0));
    }
    if (AtomicNode* node = g_GroupRecycle->Pop())
        return static_cast<JobGroup*>(node->GetData(0));
    JobGroup* group = new (KELVO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), alignof(JobGroup))) JobGroup();
    AtomicNode* node = static_cast<AtomicNode*>(KELVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->SetNext(nullptr);
    node->SetData(0, group);
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    group->state.Store(nullptr, 0);
    group->remaining.store(0, std::memory_order_relaxed);
    group->node = node;
    group->dependencies = nullptr;
    group->dependencyCount = 0;
    group->isRoot.store(false, std::memory_order_relaxed);
    return group;
}

void RecycleGroup(JobGroup* group)
{
    if (group->dependencies != nullptr)
    {
        KELVO_FREE(kMemTempJobAlloc, group->dependencies);
        group->dependencies = nullptr;
        group->dependencyCount = 0;
    }
    group->isRoot.store(false, std::memory_order_relaxed);
    group->node->SetData(0, group);
    if (RecycleBuffer* buffer = t_RecycleBuffer)
    {
        buffer->groups.Add(group->node);
        if (buffer->groups.count >= kRecycleBatch)
            buffer->groups.FlushTo(g_GroupRecycle);
        return;
    }
    g_GroupRecycle->Push(group->node);
}

JobInfo* AllocateJobInfo()
{
    if (RecycleBuffer* buffer = t_RecycleBuffer)
    {
        if (AtomicNode* node = buffer->jobs.Take())
            return static_cast<JobInfo*>(node);
    }
    if (AtomicNode* node = g_JobRecycle->Pop())
        return static_cast<JobInfo*>(node);
    JobInfo* job = static_cast<JobInfo*>(KELVO_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16));
    job->SetNext(nullptr);
    job->group = nullptr;
    return job;
}

void RecycleJobInfo(JobInfo* job)
{
    if (RecycleBuffer* buffer = t_RecycleBuffer)
    {
        buffer->jobs.Add(job);
        if (buffer->jobs.count >= kRecycleBatch)
            buffer->jobs.FlushTo(g_JobRecycle);
        return;
    }
    g_JobRecycle->Push(job);
}

bool IsNoDependency(const JobFence& fence)
{
    return fence.group == nullptr || fence.group->isRoot.load(std::memory_order_relaxed);
}

bool IsDependencyPending(const JobFence& fence)
{
    return !IsNoDependency(fence) && !JobQueue::IsFenceDone(fence.group, fence.version);
}

bool HasPendingDependency(const JobGroup* group)
{
    return group->dependencies != nullptr || IsDependencyPending(group->dependsOn);
}

// Drops the reference of the group queue or of a batch; the last holder recycles the
// group once its completion has finished with it.
void DropQueueReference(JobGroup* group)
{
    uint32_t now = group->remaining.fetch_sub(kQueueReferenceBit, std::memory_order_acq_rel) - kQueueReferenceBit;
    if (now != 0)
        return;
    while (group->state.LoadTag() & 1)
        Thread::YieldProcessor();
    RecycleGroup(group);
}

Semaphore* GetThreadWaitSemaphore()
{
    Semaphore* semaphore = g_WaitSemaphore.Get<Semaphore*>();
    if (semaphore == nullptr)
    {
        semaphore = KELVO_NEW(Semaphore, kMemThread)();
        g_WaitSemaphore.Set(semaphore);
    }
    return semaphore;
}
}

// ---------------------------------------------------------------------------------
// Construction and shut-down

int CalculateJobQueueWorkerCount(int requested, int processorCount)
{
    int count = requested < 0 ? processorCount - 1 : requested;
    count = std::clamp(count, 0, JobQueue::kMaxWorkerCount);
    return count == 0 ? 1 : count;
}

JobQueue::JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorBase, uint32_t flags, const char* prefix, const char* workerName, int idleSpinLimit)
    : m_ReadyStack(nullptr)
    , m_GroupQueue(nullptr)
    , m_WorkerCount(std::clamp(workerCount, 0, kMaxWorkerCount))
    , m_Workers(nullptr)
    , m_WakeSemaphore(nullptr)
    , m_QuitState(kShutdownNone)
    , m_RunInline(false)
    , m_TempAllocatorSize(tempAllocatorSize)
    , m_ProcessorBase(processorBase)
    , m_Flags(flags)
    , m_IdleSpinLimit(std::max(idleSpinLimit, 0))
    , m_PendingJobs(0)
    , m_ActiveWorkers(0)
{
    using namespace JobQueueDetail;
    std::snprintf(m_NamePrefix, sizeof(m_NamePrefix), "%s", prefix != nullptr ? prefix : "");
    std::snprintf(m_WorkerName, sizeof(m_WorkerName), "%s", workerName != nullptr ? workerName : "");

    AcquireRecycling();
    m_ReadyStack = CreateAtomicStack();
    m_GroupQueue = CreateAtomicQueue(kMemThread);

    JobGroup* root = AllocateGroup();
    root->isRoot.store(true, std::memory_order_relaxed);
    root->queue = this;
    root->jobCount = 0;
    root->iterations = 0;
    root->completion = nullptr;
    root->lastJob = nullptr;
    root->dependsOn.Clear();
    // The root fence carries the group's current (idle) tag, which reads as complete
    // now and after any reuse of the group.
    m_RootFence = JobFence(root, static_cast<uint32_t>(root->state.LoadTag()));

    m_WakeSemaphore = KELVO_NEW(CappedSemaphore, kMemThread)(std::max(m_WorkerCount, 1));
    if (m_WorkerCount == 0)
    {
        m_RunInline.store(true, std::memory_order_release);
        return;
    }

    m_Workers = static_cast<Thread**>(KELVO_MALLOC(kMemThread, sizeof(Thread*) * m_WorkerCount));
    int started = 0;
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        char index[16];
        std::snprintf(index, sizeof(index), "%d", i);
        core::string name = FormatWithArgs("{0}.{1} {2}", m_NamePrefix, m_WorkerName, index, static_cast<const char*>(nullptr));

        Thread* thread = KELVO_NEW(Thread, kMemThread)();
        thread->SetName(name.c_str());
        thread->SetTempAllocatorSize(m_TempAllocatorSize);
        int32_t processorMask = processorBase < 0 ? -1 : static_cast<int32_t>(1u << ((i + processorBase) % 32));
        if (!thread->Run(&JobQueue::WorkerThreadEntry, this, 0, processorMask))
        {
            KELVO_DELETE(thread, kMemThread);
            continue;
        }
        m_Workers[started++] = thread;
    }
    // No job exists yet, so nothing reads the count while it is corrected here.
    m_WorkerCount = started;
    if (started == 0)
        m_RunInline.store(true, std::memory_order_release);
}

JobQueue::~JobQueue()
{
    using namespace JobQueueDetail;
    Shutdown(kShutdownImmediately);
    DrainInline();
    RecycleGroup(m_RootFence.group);
    m_RootFence.Clear();
    g_SpareNodes->Push(m_GroupQueue->DetachHeadNode());
    DestroyAtomicQueue(m_GroupQueue, kMemThread);
    DestroyAtomicStack(m_ReadyStack);
    KELVO_DELETE(m_WakeSemaphore, kMemThread);
    ReleaseRecycling();
}

void JobQueue::Shutdown(int mode)
{
    int expected = kShutdownNone;
    if (!m_QuitState.compare_exchange_strong(expected, mode, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < m_WorkerCount; ++i)
        m_WakeSemaphore->Signal(1);
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i]->WaitForExit(true);
        KELVO_DELETE(m_Workers[i], kMemThread);
    }
    if (m_Workers != nullptr)
        KELVO_FREE(kMemThread, m_Workers);
    m_Workers = nullptr;
    m_WorkerCount = 0;
    // The stacks stay until destruction: whatever is scheduled later runs inline.
    m_RunInline.store(true, std::memory_order_release);
}

const Thread* JobQueue::GetWorkerThread(int index) const
{
    if (index < 0 || index >= m_WorkerCount)
        return nullptr;
    return m_Workers[index];
}

void JobQueue::SetWorkerPriority(int priority)
{
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i]->SetPriority(static_cast<ThreadPriority>(priority));
}

void* JobQueue::WorkerThreadEntry(void* userData)
{
    static_cast<JobQueue*>(userData)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    using namespace JobQueueDetail;
    const int spinLimit = m_IdleSpinLimit;
    RecycleBuffer recycle = {};
    t_RecycleBuffer = &recycle;
    m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
    int spins = 0;
    while (m_QuitState.load(std::memory_order_acquire) != kShutdownImmediately)
    {
        if (RunReadyJob() || RunQueuedGroup())
        {
            spins = 0;
            continue;
        }
        if (m_QuitState.load(std::memory_order_acquire) == kShutdownWhenIdle)
            break;
        // Jobs waiting on dependencies will come back soon: stay awake for a few rounds.
        // The pause is a yield: a zero-length nanosleep sleeps for the timer slack here
        // (some 50 to 80 microseconds), far longer than a short pause.
        if (spins < spinLimit && m_PendingJobs.load(std::memory_order_acquire) >= m_ActiveWorkers.load(std::memory_order_acquire))
        {
            Thread::YieldProcessor();
            ++spins;
            continue;
        }
        // Work tends to come in bursts (a loop scheduling job after job): watch the queues
        // a little before sleeping, so that such a burst neither pays a kernel wake-up per
        // job nor waits for one.
        if (WatchForWork())
        {
            spins = 0;
            continue;
        }
        FlushRecycleBuffer(recycle);
        m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
        m_WakeSemaphore->WaitForSignal();
        m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
        spins = 0;
    }
    FlushRecycleBuffer(recycle);
    t_RecycleBuffer = nullptr;
    m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
}

bool JobQueue::WatchForWork() const
{
    // Reads only (no compare-and-swap), so watchers keep off the shared cache lines
    // until there is something to take.
    for (int i = 0; i < JobQueueDetail::kIdleWatchIterations; ++i)
    {
        if (!m_ReadyStack->IsEmpty() || !m_GroupQueue->IsEmpty() || m_QuitState.load(std::memory_order_relaxed) != kShutdownNone)
            return true;
        JobQueueDetail::CpuRelax();
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Building and releasing groups

JobGroup* JobQueue::BuildGroup(int jobCount, const JobFence& dependsOn, JobFunc completion, void* completionData, JobInfo*& first, JobInfo*& last)
{
    using namespace JobQueueDetail;
    JobGroup* group = AllocateGroup();
    group->queue = this;
    group->jobCount = jobCount;
    group->iterations = jobCount;
    group->chunkSize = 1;
    group->remaining.store(static_cast<uint32_t>(jobCount) + (completion != nullptr ? 1u : 0u), std::memory_order_relaxed);
    group->completion = completion;
    group->completionData = completionData;
    group->dependsOn = dependsOn;
    group->priority = 0;

    first = nullptr;
    last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJobInfo();
        job->group = group;
        job->SetFlagsAndIndex(static_cast<uint32_t>(i));
        job->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
    }
    group->lastJob = last;
    group->state.Store(first, group->state.LoadTag());
    return group;
}

JobGroup* JobQueue::BuildForEachGroup(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, JobInfo*& first, JobInfo*& last)
{
    using namespace JobQueueDetail;
    // One entry per thread that can take part (the workers and a waiting thread), not
    // one per index: the entries share out the indices through one counter, so a large
    // for-each costs a few stack operations and counter updates instead of one each per
    // index. Chunks of about a quarter of an even share keep the threads balanced when
    // some start late, without a claim per index.
    const int entries = std::min(iterations, m_WorkerCount + 1);
    JobGroup* group = BuildGroup(entries, dependsOn, completion, userData, first, last);
    group->iterations = iterations;
    group->chunkSize = static_cast<uint32_t>(std::max(iterations / (entries * kChunksPerEntry), 1));
    // Only for-each groups touch the counter's cache line.
    group->nextIndex.store(0, std::memory_order_relaxed);
    for (JobInfo* job = first; job != nullptr; job = job->NextJob())
    {
        job->SetFunction(reinterpret_cast<void*>(function));
        job->SetUserData(userData);
        job->SetFlagsAndIndex(job->FlagsAndIndex() | kFlagClaimIndices);
    }
    return group;
}

void JobQueue::RunClaimedIndices(JobGroup* group, JobForEachFunc function, void* userData)
{
    // The group stays ours while this entry's unit is held, and the counter only grows:
    // each index is claimed exactly once. Every entry leaves only once the counter has
    // passed the end, so the last entry to finish finds all indices done.
    const uint32_t count = static_cast<uint32_t>(group->iterations);
    const uint32_t chunk = group->chunkSize;
    for (;;)
    {
        const uint32_t begin = group->nextIndex.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= count)
            return;
        const uint32_t end = std::min(begin + chunk, count);
        for (uint32_t index = begin; index < end; ++index)
            function(userData, index);
    }
}

JobFence JobQueue::ReleaseGroup(JobGroup* group, JobInfo* first, JobInfo* last, uint32_t flags)
{
    using namespace JobQueueDetail;
    const uint64_t tag = group->state.LoadTag();
    const int jobCount = group->jobCount;
    JobFence fence(group, static_cast<uint32_t>(tag + 2));
    m_PendingJobs.fetch_add(jobCount, std::memory_order_seq_cst);
    group->priority = static_cast<uint8_t>(flags & ~static_cast<uint32_t>(kJobQueueFlagNoDefaultDependency));

    if (flags & kJobQueueFlagHighPriority)
    {
        group->state.Store(nullptr, tag + 1);
        ReleaseChain(group, first, last);
    }
    else
    {
        group->remaining.fetch_or(kQueueReferenceBit, std::memory_order_relaxed);
        group->node->SetData(0, group);
        m_GroupQueue->Enqueue(group->node);
    }
    SignalWorkers(jobCount);
    if (RunsJobsInline())
        DrainInline();
    return fence;
}

void JobQueue::ReleaseChain(JobGroup* group, JobInfo* first, JobInfo* last)
{
    using namespace JobQueueDetail;
    if (group->dependencies == nullptr)
    {
        AttachChain(first, last, group->jobCount, group->dependsOn);
        return;
    }
    // A combined group: each job waits for its own fence.
    for (JobInfo* job = first; job != nullptr;)
    {
        JobInfo* next = job == last ? nullptr : job->NextJob();
        job->SetNext(nullptr);
        AttachChain(job, job, 1, group->dependencies[job->FlagsAndIndex() & kIndexMask]);
        job = next;
    }
}

void JobQueue::AttachChain(JobInfo* first, JobInfo* last, int count, JobFence dependency)
{
    using namespace JobQueueDetail;
    // Workers are woken for a dependency released on demand only once its jobs are
    // where they can be found (a chain of such releases ends with the last one's jobs
    // on a ready stack; the ones before wait on it).
    JobQueue* released = nullptr;
    for (;;)
    {
        JobGroup* group = dependency.group;
        if (IsNoDependency(dependency))
        {
            first->group->queue->PushReady(first, last);
            break;
        }
        const uint32_t version = dependency.version;
        const uint64_t tag = group->state.LoadTag();
        const uint32_t shortTag = static_cast<uint32_t>(tag);
        if (shortTag == version - 2)
        {
            // The dependency was filled but not released (a batch still holds it):
            // release it on demand, with our chain waiting for it.
            AtomicNode* list = group->state.LoadPointer();
            JobInfo* taken = list != nullptr ? static_cast<JobInfo*>(group->state.TakeIfEqual(list, tag)) : nullptr;
            if (taken == nullptr)
                continue; // its state moved on: look again
            if (!group->state.PushIfTag(first, last, tag + 1))
                first->group->queue->PushReady(first, last);
            released = group->queue;
            count = group->jobCount;
            if (group->dependencies != nullptr)
            {
                released->ReleaseChain(group, taken, group->lastJob);
                break;
            }
            // Continue with the dependency's own chain against its own dependency.
            first = taken;
            last = group->lastJob;
            dependency = group->dependsOn;
            continue;
        }
        if (shortTag == version - 1)
        {
            if (group->state.PushIfTag(first, last, tag))
                break;
            continue; // completed meanwhile
        }
        first->group->queue->PushReady(first, last);
        break;
    }
    if (released != nullptr)
        released->SignalWorkers(count);
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    m_ReadyStack->PushAll(first, last);
}

void JobQueue::SignalWorkers(int jobCount)
{
    int count = std::min(jobCount, m_WorkerCount);
    if (count > 0)
        m_WakeSemaphore->Signal(count);
}

// ---------------------------------------------------------------------------------
// Running jobs

bool JobQueue::RunReadyJob()
{
    JobInfo* job = static_cast<JobInfo*>(m_ReadyStack->Pop());
    if (job == nullptr)
        return false;
    // The group is running while one of its jobs is in flight: its tag is T + 1 and
    // completion makes it T + 2.
    RunJob(job, job->group->state.LoadTag() + 1, 0);
    return true;
}

bool JobQueue::RunQueuedGroup()
{
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return false;
    // The queue hands back a different node than the one enqueued: the group moves to it.
    JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
    group->node = node;
    TakeGroup(group, JobQueueDetail::kAnyIdleTag, kTakeRunFirst, true);
    return true;
}

int JobQueue::TakeGroup(JobGroup* group, uint64_t expectedTag, TakeMode mode, bool dropQueueReference)
{
    using namespace JobQueueDetail;
    const uint64_t tag = group->state.LoadTag();
    JobInfo* first = nullptr;
    if ((tag & 1) == 0 && (expectedTag == kAnyIdleTag || tag == expectedTag))
    {
        AtomicNode* list = group->state.LoadPointer();
        if (list != nullptr)
            first = static_cast<JobInfo*>(group->state.TakeIfEqual(list, tag));
    }
    if (first == nullptr)
    {
        if (dropQueueReference)
            DropQueueReference(group);
        return kTakeNone;
    }

    // Read while the jobs are ours: once they are handed on, the group may complete and
    // be reused.
    JobQueue* owner = group->queue;
    JobInfo* last = group->lastJob;
    const int jobCount = group->jobCount;
    if (HasPendingDependency(group) || mode == kTakePushAll)
    {
        if (mode == kTakePushAll && !HasPendingDependency(group))
            owner->PushReady(first, last);
        else
            owner->ReleaseChain(group, first, last);
        // A waiter that hands the jobs on is about to block: the wake-ups sent when the
        // group was queued may have been spent by workers that found it gone, so wake
        // some again or the jobs could sit on the ready stack with every worker asleep.
        if (mode == kTakePushAll)
            owner->SignalWorkers(jobCount);
        if (dropQueueReference)
            DropQueueReference(group);
        return kTakeHandedOn;
    }

    // Everything but the first job goes to the ready stack; the first runs here.
    if (first != last)
        owner->PushReady(first->NextJob(), last);
    bool completed = owner->RunJob(first, tag + 2, dropQueueReference ? kQueueReferenceBit : 0);
    return completed ? kTakeCompleted : kTakeHandedOn;
}

bool JobQueue::RunJob(JobInfo* job, uint64_t completionTag, uint32_t extraUnits)
{
    using namespace JobQueueDetail;
    JobGroup* group = job->group;
    m_PendingJobs.fetch_sub(1, std::memory_order_seq_cst);

    const uint32_t flagsAndIndex = job->FlagsAndIndex();
    const JobFence& dependency = (flagsAndIndex & kFlagOwnDependency) ? group->dependencies[flagsAndIndex & kIndexMask] : group->dependsOn;
    if (IsDependencyPending(dependency))
        ResolveDependency(dependency);

    void* function = job->Function();
    void* userData = job->UserData();
    RecycleJobInfo(job);
    if (flagsAndIndex & kFlagClaimIndices)
        RunClaimedIndices(group, reinterpret_cast<JobForEachFunc>(function), userData);
    else
        reinterpret_cast<JobFunc>(function)(userData);

    // Read before giving up our unit: once it is gone another job may complete and
    // recycle the group, and its next use may set a completion of its own.
    const JobFunc completion = group->completion;
    void* const completionData = group->completionData;
    const uint32_t units = 1 + extraUnits;
    uint32_t now = group->remaining.fetch_sub(units, std::memory_order_acq_rel) - units;
    if ((now & ~kQueueReferenceBit) == 1 && completion != nullptr)
    {
        // Only the last job sees 1 here; the completion's own unit keeps the group.
        completion(completionData);
        now = group->remaining.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    if ((now & ~kQueueReferenceBit) != 0)
        return false;

    // Complete: one exchange takes the waiting list, so each waiter is released once.
    // The group is not touched after it unless nobody else holds it.
    AtomicNode* waiting = group->state.ExchangePointerSetTag(completionTag);
    ReleaseWaitingList(static_cast<JobInfo*>(waiting));
    if (now == 0)
        RecycleGroup(group);
    return true;
}

void JobQueue::ReleaseWaitingList(JobInfo* list)
{
    using namespace JobQueueDetail;
    // Dependent jobs keep their list order and go to their own queue's ready stack as
    // one chain per run of jobs of the same queue.
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    JobQueue* queue = nullptr;
    int count = 0;
    for (JobInfo* job = list; job != nullptr;)
    {
        JobInfo* next = job->NextJob();
        if (job->FlagsAndIndex() & kFlagWakeUp)
        {
            Semaphore* semaphore = static_cast<Semaphore*>(job->UserData());
            RecycleJobInfo(job);
            semaphore->Signal();
            job = next;
            continue;
        }
        JobQueue* owner = job->group->queue;
        if (owner != queue && first != nullptr)
        {
            queue->PushReady(first, last);
            queue->SignalWorkers(count);
            first = nullptr;
            count = 0;
        }
        queue = owner;
        job->SetNext(nullptr);
        if (first == nullptr)
            first = job;
        else
            last->SetNext(job);
        last = job;
        ++count;
        job = next;
    }
    if (first != nullptr)
    {
        queue->PushReady(first, last);
        queue->SignalWorkers(count);
    }
}

void JobQueue::ResolveDependency(const JobFence& dependency)
{
    using namespace JobQueueDetail;
    // Scheduling never lets a job start before its dependency completes; this only
    // guards against a broken invariant, finishing the dependency here.
    JobGroup* group = dependency.group;
    const uint32_t version = dependency.version;
    uint64_t tag = group->state.LoadTag();
    if (static_cast<uint32_t>(tag) == version - 2)
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-2)");
        TakeGroup(group, tag, kTakeRunFirst, false);
    }
    while (static_cast<uint32_t>(group->state.LoadTag()) == version - 1)
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-1)");
        if (!RunReadyJob())
            Thread::YieldProcessor();
    }
}

bool JobQueue::ExecuteOneJob()
{
    return RunReadyJob() || RunQueuedGroup();
}

void JobQueue::DrainInline()
{
    while (ExecuteOneJob())
    {
    }
}

// ---------------------------------------------------------------------------------
// Waiting

bool JobQueue::IsFenceDone(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return true;
    uint32_t tag = static_cast<uint32_t>(group->state.LoadTag());
    return tag != version - 2 && tag != version - 1;
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t version)
{
    using namespace JobQueueDetail;
    if (group == nullptr)
        return;
    for (;;)
    {
        const uint64_t tag = group->state.LoadTag();
        const uint32_t shortTag = static_cast<uint32_t>(tag);
        if (shortTag == version - 2)
        {
            // Not started (queued or held by a batch): take it and run its first job here.
            TakeGroup(group, tag, kTakeRunFirst, false);
            continue;
        }
        if (shortTag != version - 1)
            return;
        if (RunReadyJob())
            continue;
        if (RunsJobsInline() && RunQueuedGroup())
            continue;
        if (IsMainThread())
            BlockUntilDone(group, version);
        else
            Thread::YieldProcessor();
    }
}

void JobQueue::BlockUntilDone(JobGroup* group, uint32_t version)
{
    using namespace JobQueueDetail;
    Semaphore* semaphore = GetThreadWaitSemaphore();
    JobInfo* wakeUp = AllocateJobInfo();
    wakeUp->group = nullptr;
    wakeUp->SetFunction(reinterpret_cast<void*>(&SignalWaiter));
    wakeUp->SetUserData(semaphore);
    wakeUp->SetFlagsAndIndex(kFlagWakeUp);
    for (;;)
    {
        const uint64_t tag = group->state.LoadTag();
        const uint32_t shortTag = static_cast<uint32_t>(tag);
        if (shortTag == version - 2)
        {
            TakeGroup(group, tag, kTakePushAll, false);
            continue;
        }
        if (shortTag != version - 1)
        {
            RecycleJobInfo(wakeUp);
            return;
        }
        // Only while the group still runs: its completion then takes the entry and
        // signals us exactly once.
        if (group->state.PushIfTag(wakeUp, wakeUp, tag))
        {
            semaphore->WaitForSignal();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------
// Scheduling

JobFence JobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn, uint32_t flags)
{
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildGroup(1, dependsOn, nullptr, nullptr, first, last);
    first->SetFunction(reinterpret_cast<void*>(function));
    first->SetUserData(userData);
    return ReleaseGroup(group, first, last, flags);
}

JobFence JobQueue::ScheduleJobForEach(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, uint32_t flags)
{
    using namespace JobQueueDetail;
    if (iterations <= 0)
        return JobFence();
    if (iterations > static_cast<int>(kIndexMask) + 1)
    {
        ErrorString("ScheduleJobForEach: too many iterations for one job group");
        return JobFence();
    }
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildForEachGroup(function, userData, iterations, completion, dependsOn, first, last);
    return ReleaseGroup(group, first, last, flags);
}

JobFence JobQueue::ScheduleDifferentJobs(const JobFunctionData* jobs, int count, const JobFence& dependsOn, uint32_t flags)
{
    if (count <= 0)
        return JobFence();
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildGroup(count, dependsOn, nullptr, nullptr, first, last);
    int i = 0;
    for (JobInfo* job = first; job != nullptr; job = job->NextJob(), ++i)
    {
        job->SetFunction(reinterpret_cast<void*>(jobs[i].function));
        job->SetUserData(jobs[i].userData);
    }
    return ReleaseGroup(group, first, last, flags);
}

JobFence JobQueue::CombineFences(const JobFence* fences, int count)
{
    using namespace JobQueueDetail;
    if (count <= 0)
        return JobFence();
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildGroup(count, JobFence(), nullptr, nullptr, first, last);
    group->dependencies = static_cast<JobFence*>(KELVO_MALLOC(kMemTempJobAlloc, sizeof(JobFence) * count));
    for (int i = 0; i < count; ++i)
        new (&group->dependencies[i]) JobFence(fences[i]);
    group->dependencyCount = count;
    for (JobInfo* job = first; job != nullptr; job = job->NextJob())
    {
        job->SetFunction(reinterpret_cast<void*>(&NoOpJob));
        job->SetUserData(nullptr);
        job->SetFlagsAndIndex(job->FlagsAndIndex() | kFlagOwnDependency);
    }
    return ReleaseGroup(group, first, last, kJobQueueFlagHighPriority);
}

// ---------------------------------------------------------------------------------
// Batches

JobGroup* JobQueue::CreateBatchJob(JobFunc function, void* userData, const JobFence& dependsOn, JobFence& outFence)
{
    using namespace JobQueueDetail;
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildGroup(1, dependsOn, nullptr, nullptr, first, last);
    first->SetFunction(reinterpret_cast<void*>(function));
    first->SetUserData(userData);
    // The batch's reference; the group queue inherits it at the hand-over.
    group->remaining.fetch_or(kQueueReferenceBit, std::memory_order_relaxed);
    group->node->SetData(0, group);
    group->node->SetNext(nullptr);
    outFence = JobFence(group, static_cast<uint32_t>(group->state.LoadTag() + 2));
    return group;
}

JobGroup* JobQueue::CreateBatchJobForEach(JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn, JobFence& outFence)
{
    using namespace JobQueueDetail;
    outFence.Clear();
    if (iterations <= 0)
        return nullptr;
    if (iterations > static_cast<int>(kIndexMask) + 1)
    {
        ErrorString("ScheduleJobForEach: too many iterations for one job group");
        return nullptr;
    }
    JobInfo* first;
    JobInfo* last;
    JobGroup* group = BuildForEachGroup(function, userData, iterations, completion, dependsOn, first, last);
    group->remaining.fetch_or(kQueueReferenceBit, std::memory_order_relaxed);
    group->node->SetData(0, group);
    group->node->SetNext(nullptr);
    outFence = JobFence(group, static_cast<uint32_t>(group->state.LoadTag() + 2));
    return group;
}

void JobQueue::LinkBatchGroups(JobGroup* previous, JobGroup* next)
{
    previous->node->SetNext(next->node);
}

int JobQueue::GetGroupJobCount(const JobGroup* group)
{
    return group->iterations;
}

void JobQueue::KickBatch(JobGroup* first, JobGroup* last)
{
    // Every job of the batch counts as pending, also those released on demand before
    // the hand-over: they took one off the count each when they ran.
    int jobCount = 0;
    for (AtomicNode* node = first->node;; node = node->Next())
    {
        JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
        group->priority = 0;
        jobCount += group->jobCount;
        if (group == last)
            break;
    }
    m_PendingJobs.fetch_add(jobCount, std::memory_order_seq_cst);
    m_GroupQueue->EnqueueAll(first->node, last->node);
    SignalWorkers(jobCount);
    if (RunsJobsInline())
        DrainInline();
}

// ---------------------------------------------------------------------------------
// The engine's queue and its wrappers

JobQueue* CreateJobQueueWithExactWorkerCount(int workerCount, const char* prefix, const char* workerName, int idleSpinLimit)
{
    using namespace JobQueueDetail;
    if (g_JobQueue != nullptr)
        DestroyJobQueue();
    g_JobQueue = KELVO_NEW(JobQueue, kMemThread)(workerCount, kWorkerTempAllocatorSize, -1, 3, prefix, workerName, idleSpinLimit);
    return g_JobQueue;
}

JobQueue* CreateJobQueue(const char* prefix, const char* workerName, int workerCount, int idleSpinLimit)
{
    return CreateJobQueueWithExactWorkerCount(CalculateJobQueueWorkerCount(workerCount, GetProcessorCount()), prefix, workerName, idleSpinLimit);
}

void DestroyJobQueue()
{
    KELVO_DELETE(JobQueueDetail::g_JobQueue, kMemThread);
}

JobQueue* GetJobQueuePointer()
{
    return JobQueueDetail::g_JobQueue;
}

namespace JobQueueDetail
{
JobFence DefaultDependency(const JobFence& dependsOn, uint32_t flags)
{
    if (!dependsOn.IsEmpty() || (flags & kJobQueueFlagNoDefaultDependency) || g_JobQueue == nullptr)
        return dependsOn;
    return g_JobQueue->GetRootFence();
}

// Without a queue (before engine start or after clean-up) the work runs right here.
void RunWithoutQueue(JobForEachFunc function, void* userData, int iterations, JobFunc completion)
{
    for (int i = 0; i < iterations; ++i)
        function(userData, static_cast<unsigned>(i));
    if (completion != nullptr && iterations > 0)
        completion(userData);
}
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, uint32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, uint32_t flags)
{
    using namespace JobQueueDetail;
    SyncFence(fence);
    if (g_JobQueue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        function(userData);
        return;
    }
    fence = g_JobQueue->ScheduleJob(function, userData, DefaultDependency(dependsOn, flags), flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterations, JobFunc completion, uint32_t flags)
{
    ScheduleJobForEachDepends(fence, function, userData, iterations, JobFence(), completion, flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int iterations, const JobFence& dependsOn, JobFunc completion, uint32_t flags)
{
    using namespace JobQueueDetail;
    SyncFence(fence);
    if (g_JobQueue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        RunWithoutQueue(function, userData, iterations, completion);
        return;
    }
    fence = g_JobQueue->ScheduleJobForEach(function, userData, iterations, completion, DefaultDependency(dependsOn, flags), flags);
}

void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobFunctionData* jobs, int count, uint32_t flags)
{
    ScheduleDifferentJobsConcurrentDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const JobFunctionData* jobs, int count, const JobFence& dependsOn, uint32_t flags)
{
    using namespace JobQueueDetail;
    if (count <= 0)
        return;
    SyncFence(fence);
    if (g_JobQueue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        for (int i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        return;
    }
    fence = g_JobQueue->ScheduleDifferentJobs(jobs, count, DefaultDependency(dependsOn, flags), flags);
}

void SyncFenceNoClear(const JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    if (JobQueue* queue = JobQueueDetail::g_JobQueue)
        queue->WaitForJobGroup(fence.group, fence.version);
    else
    {
        // The queue is gone: only the jobs' own queue can still finish them.
        while (!JobQueue::IsFenceDone(fence))
            Thread::YieldProcessor();
    }
}

void SyncFence(JobFence& fence)
{
    SyncFenceNoClear(fence);
    fence.Clear();
}

void SyncFences(JobFence* fences, int count)
{
    if (count <= 0)
        return;
    JobQueue* queue = JobQueueDetail::g_JobQueue;
    if (queue == nullptr)
    {
        for (int i = 0; i < count; ++i)
            SyncFence(fences[i]);
        return;
    }
    JobFence combined = queue->CombineFences(fences, count);
    SyncFence(combined);
    for (int i = 0; i < count; ++i)
        fences[i].Clear();
}

bool IsFenceDone(const JobFence& fence)
{
    return JobQueue::IsFenceDone(fence.group, fence.version);
}

int GetJobQueueThreadCount()
{
    JobQueue* queue = JobQueueDetail::g_JobQueue;
    return queue != nullptr ? queue->GetWorkerCount() : 0;
}

bool ExecuteOneJobQueueJob()
{
    JobQueue* queue = JobQueueDetail::g_JobQueue;
    return queue != nullptr && queue->ExecuteOneJob();
}

// ---------------------------------------------------------------------------------
// Job abort

bool RunWithJobAbortRecovery(JobFunc function, void* userData)
{
    using namespace JobQueueDetail;
    RecoveryPoint point;
    point.previous = g_RecoveryPoint.Get<RecoveryPoint*>();
    g_RecoveryPoint.Set(&point);
    if (sigsetjmp(point.jump, 0) == 0)
    {
        function(userData);
        g_RecoveryPoint.Set(point.previous);
        return true;
    }
    g_RecoveryPoint.Set(point.previous);
    return false;
}

void QuillAbort(const char* exceptionType, const char* message)
{
    using namespace JobQueueDetail;
    core::string text(kMemTempAlloc);
    const char* const parts[] = {
        exceptionType != nullptr ? exceptionType : "",
        ": ",
        message != nullptr ? message : "",
        "\nThis Exception was thrown from a job compiled with Quill, which has limited exception support. "
        "Turn off quill (Jobs -> Enable Quill Compiler) to inspect full exceptions & stacktraces.",
    };
    for (const char* part : parts)
        text.append(part);

    LogEntry entry;
    entry.message = text.c_str();
    entry.file = "";
    entry.line = -1;
    entry.mode = kLogModeScriptingException;
    WriteLogEntry(entry);

    RecoveryPoint* point = g_RecoveryPoint.Get<RecoveryPoint*>();
    if (point != nullptr)
    {
        text.deallocate();
        siglongjmp(point->jump, 1);
    }
    // Nothing set up a point to return to: carrying on would run the rest of the job on
    // a state it gave up, so end the process (without static destructors, which would
    // race the other workers).
    ErrorString("A job was aborted outside of a recovery point; ending the process.");
    std::fflush(nullptr);
    std::_Exit(1);
}
