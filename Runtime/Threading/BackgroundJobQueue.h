#pragma once
// A second, smaller pool of low-priority workers for long-running work, and a queue of
// callbacks that such work leaves for the main thread.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/JobQueue.h"

class AtomicQueue;
class AtomicStack;

class BackgroundJobQueue
{
public:
    static constexpr int kDefaultWorkerCount = 16;
    static constexpr uint64_t kWorkerTempAllocatorSize = 32768;

    // workerCount 0 runs every job inline on the scheduling thread; idleSpinLimit as for
    // JobQueue.
    explicit BackgroundJobQueue(int workerCount = kDefaultWorkerCount, int idleSpinLimit = JobQueue::kDefaultIdleSpinLimit);
    // Deletes the queue; callbacks still queued for the main thread are dropped unrun.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // On the background workers; an empty dependsOn means no dependency.
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn = JobFence(), uint32_t flags = 0);
    bool IsFenceDone(const JobFence& fence) const { return JobQueue::IsFenceDone(fence); }
    // Any thread: queue function(userData) for the main thread's next ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc function, void* userData);
    // Main thread (the player loop): runs every queued callback.
    void ExecuteMainThreadJobs();

    // Mode 2 lets the workers finish everything queued.
    void Shutdown(int mode) { m_Queue->Shutdown(mode); }
    JobQueue& GetQueue() { return *m_Queue; }

private:
    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeNodes;
    MemLabelId m_Label;
};

BackgroundJobQueue* GetBackgroundJobQueuePointer();
BackgroundJobQueue& GetBackgroundJobQueue();
void CreateBackgroundJobQueue(int workerCount = BackgroundJobQueue::kDefaultWorkerCount, int idleSpinLimit = JobQueue::kDefaultIdleSpinLimit);
void DestroyBackgroundJobQueue();
