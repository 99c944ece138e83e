#pragma once
// Collects job groups on one thread and hands them to the job queue in one step: a
// batch costs one queue append and one series of wake-ups however many groups it holds.

#include <cstdint>
#include "Runtime/Threading/JobQueue.h"

class JobBatchDispatcher
{
public:
    static constexpr int kNoAutomaticKick = -1;
    static constexpr int kWorkerCountJobs = -2;

    // flags bit 1 (kJobQueueFlagNoDefaultDependency): jobs without a dependency get none
    // instead of the queue's root fence. maxJobs: hand over automatically once that many
    // jobs are pending (-1 never, -2 the worker count).
    explicit JobBatchDispatcher(uint32_t flags = 0, int maxJobs = kNoAutomaticKick);
    // Hands over what is still pending.
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Waits for and clears what the fence held, then adds a one-job group that depends
    // on dependsOn (the default dependency when empty) and stores it in the fence.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterations, JobFunc completion = nullptr, const JobFence& dependsOn = JobFence());
    void KickJobs();
    void CombineFences(JobFence& outFence, const JobFence* fences, int count);

    int GetPendingJobCount() const { return m_PendingJobs; }
    int GetMaxJobs() const { return m_MaxJobs; }

private:
    void AddGroup(JobGroup* group);

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int m_MaxJobs;
    int m_PendingJobs;
    JobQueue* m_Queue;
};

// The dispatcher the main thread batches through, from engine start to clean-up.
JobBatchDispatcher* GetMainThreadJobBatchDispatcher();
void CreateMainThreadJobBatchDispatcher();
void DestroyMainThreadJobBatchDispatcher();
