#include "Runtime/Threading/JobSystem.h"
#include <cstdlib>
#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace JobSystemDetail
{
JobSystemSettings g_Settings;
bool g_ExitHookInstalled = false;

// Static destructors (the memory manager's, the log's) must not run under workers that
// still take jobs or watch their queues. An exit handler registered once the engine is
// up runs before the destructors of everything built until then. Only the main thread
// joins: a worker that exits cannot join itself, and with the main thread still running
// nothing would be safe anyway.
void StopWorkersAtExit()
{
    if (!IsMainThread())
        return;
    if (JobQueue* queue = GetJobQueuePointer())
        queue->Shutdown(JobQueue::kShutdownImmediately);
    if (BackgroundJobQueue* background = GetBackgroundJobQueuePointer())
        background->Shutdown(JobQueue::kShutdownImmediately);
}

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

void SetJobSystemSettings(const JobSystemSettings& settings)
{
    JobSystemDetail::g_Settings = settings;
}

const JobSystemSettings& GetJobSystemSettings()
{
    return JobSystemDetail::g_Settings;
}

void CreateJobSystem()
{
    using namespace JobSystemDetail;
    if (!g_ExitHookInstalled)
        g_ExitHookInstalled = std::atexit(&StopWorkersAtExit) == 0;
    if (GetJobQueuePointer() == nullptr)
        CreateJobQueue("Job", "Worker", -1, g_Settings.idleSpinLimit);
    if (GetBackgroundJobQueuePointer() == nullptr)
        CreateBackgroundJobQueue(BackgroundJobQueue::kDefaultWorkerCount, g_Settings.idleSpinLimit);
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
    CreateJobQueueWithExactWorkerCount(workerCount, "Job", "Worker", JobSystemDetail::g_Settings.idleSpinLimit);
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
    CreateBackgroundJobQueue(workerCount, JobSystemDetail::g_Settings.idleSpinLimit);
    return previous;
}
