#include "Runtime/Threading/JobBatchDispatcher.h"
#include <algorithm>
#include "Runtime/Memory/MemoryManager.h"

namespace JobBatchDispatcherDetail
{
JobBatchDispatcher* g_MainThreadDispatcher = nullptr;
}

JobBatchDispatcher::JobBatchDispatcher(uint32_t flags, int maxJobs)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_MaxJobs(maxJobs)
    , m_PendingJobs(0)
    , m_Queue(GetJobQueuePointer())
{
    if (m_Queue != nullptr && (flags & kJobQueueFlagNoDefaultDependency) == 0)
        m_DefaultDependency = m_Queue->GetRootFence();
    if (m_MaxJobs == kWorkerCountJobs)
        m_MaxJobs = std::max(GetJobQueueThreadCount(), 1);
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::AddGroup(JobGroup* group)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    else
        JobQueue::LinkBatchGroups(m_LastGroup, group);
    m_LastGroup = group;
    m_PendingJobs += JobQueue::GetGroupJobCount(group);
    if (m_MaxJobs != kNoAutomaticKick && m_PendingJobs >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn)
{
    SyncFence(fence);
    if (m_Queue == nullptr)
    {
        // No queue to batch for (before engine start): run it here.
        SyncFenceNoClear(dependsOn);
        function(userData);
        return;
    }
    const JobFence& dependency = dependsOn.IsEmpty() ? m_DefaultDependency : dependsOn;
    AddGroup(m_Queue->CreateBatchJob(function, userData, dependency, fence));
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int iterations, JobFunc completion, const JobFence& dependsOn)
{
    SyncFence(fence);
    if (iterations <= 0)
        return;
    if (m_Queue == nullptr)
    {
        SyncFenceNoClear(dependsOn);
        for (int i = 0; i < iterations; ++i)
            function(userData, static_cast<unsigned>(i));
        if (completion != nullptr)
            completion(userData);
        return;
    }
    const JobFence& dependency = dependsOn.IsEmpty() ? m_DefaultDependency : dependsOn;
    JobGroup* group = m_Queue->CreateBatchJobForEach(function, userData, iterations, completion, dependency, fence);
    if (group != nullptr)
        AddGroup(group);
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr || m_PendingJobs <= 0)
        return;
    JobGroup* first = m_FirstGroup;
    JobGroup* last = m_LastGroup;
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobs = 0;
    m_Queue->KickBatch(first, last);
}

void JobBatchDispatcher::CombineFences(JobFence& outFence, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        outFence.Clear();
        return;
    }
    bool allEqual = true;
    for (int i = 1; i < count && allEqual; ++i)
        allEqual = fences[i] == fences[0];
    if (allEqual)
    {
        outFence = fences[0];
        return;
    }
    KickJobs();
    JobQueue* queue = m_Queue != nullptr ? m_Queue : GetJobQueuePointer();
    if (queue == nullptr)
    {
        for (int i = 0; i < count; ++i)
            SyncFenceNoClear(fences[i]);
        outFence.Clear();
        return;
    }
    outFence = queue->CombineFences(fences, count);
}

JobBatchDispatcher* GetMainThreadJobBatchDispatcher()
{
    return JobBatchDispatcherDetail::g_MainThreadDispatcher;
}

void CreateMainThreadJobBatchDispatcher()
{
    using namespace JobBatchDispatcherDetail;
    DestroyMainThreadJobBatchDispatcher();
    g_MainThreadDispatcher = KELVO_NEW(JobBatchDispatcher, kMemThread)(0, JobBatchDispatcher::kNoAutomaticKick);
}

void DestroyMainThreadJobBatchDispatcher()
{
    KELVO_DELETE(JobBatchDispatcherDetail::g_MainThreadDispatcher, kMemThread);
}
