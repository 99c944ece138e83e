#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace JobSystemDetail
{
void InitializeJobSystem(void*)
{
    CreateJobSystem();
}

void CleanupJobSystem(void*)
{
    DestroyJobSystem();
}

// Before the usual start-up records (order 0), which may schedule jobs, and so cleaned
// up after them.
constexpr int kJobSystemOrder = -100;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(JobSystem, JobSystemDetail::InitializeJobSystem, JobSystemDetail::CleanupJobSystem, JobSystemDetail::kJobSystemOrder);

void CreateJobSystem()
{
    if (GetJobQueuePointer() == nullptr)
        CreateJobQueue("Job", "Worker", -1);
    if (GetBackgroundJobQueuePointer() == nullptr)
        CreateBackgroundJobQueue();
    if (GetMainThreadJobBatchDispatcher() == nullptr)
        CreateMainThreadJobBatchDispatcher();
}

void StopJobSystem()
{
    if (JobBatchDispatcher* dispatcher = GetMainThreadJobBatchDispatcher())
        dispatcher->KickJobs();
    if (JobQueue* queue = GetJobQueuePointer())
        queue->Shutdown(JobQueue::kShutdownImmediately);
    if (BackgroundJobQueue* background = GetBackgroundJobQueuePointer())
        background->Shutdown(JobQueue::kShutdownWhenIdle);
}

void DestroyJobSystem()
{
    StopJobSystem();
    DestroyMainThreadJobBatchDispatcher();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
}

int SetJobQueueWorkerCount(int workerCount)
{
    int previous = GetJobQueueThreadCount();
    // The main-thread dispatcher holds the old queue's root fence and builds groups for
    // it: it goes first and comes back with the new queue.
    bool hadDispatcher = GetMainThreadJobBatchDispatcher() != nullptr;
    DestroyMainThreadJobBatchDispatcher();
    if (JobQueue* queue = GetJobQueuePointer())
        queue->Shutdown(JobQueue::kShutdownWhenIdle);
    CreateJobQueueWithExactWorkerCount(workerCount);
    if (hadDispatcher)
        CreateMainThreadJobBatchDispatcher();
    return previous;
}

int SetBackgroundJobQueueWorkerCount(int workerCount)
{
    BackgroundJobQueue* background = GetBackgroundJobQueuePointer();
    int previous = background != nullptr ? background->GetQueue().GetWorkerCount() : 0;
    if (background != nullptr)
        background->Shutdown(JobQueue::kShutdownWhenIdle);
    CreateBackgroundJobQueue(workerCount);
    return previous;
}
