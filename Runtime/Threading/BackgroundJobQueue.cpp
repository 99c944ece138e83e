#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Thread.h"

namespace BackgroundJobQueueDetail
{
BackgroundJobQueue* g_BackgroundJobQueue = nullptr;

// What a callback node's first payload word points to.
struct MainThreadCallback
{
    JobFunc function;
    void* userData;
};

void FreeCallbackNode(AtomicNode* node, MemLabelId label)
{
    KELVO_FREE(label, node->GetData(0));
    KELVO_FREE(label, node);
}
}

BackgroundJobQueue::BackgroundJobQueue(int workerCount, int idleSpinLimit)
    : m_Label(kMemThread)
{
    m_Queue = KELVO_NEW(JobQueue, kMemThread)(workerCount, kWorkerTempAllocatorSize, -1, 3, "Background Job", "Worker", idleSpinLimit);
    // Started with the default QoS class; only their scheduling priority drops.
    m_Queue->SetWorkerPriority(kLowPriority);
    m_MainThreadJobs = CreateAtomicQueue(kMemThread);
    m_FreeNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    using namespace BackgroundJobQueueDetail;
    KELVO_DELETE(m_Queue, kMemThread);
    // Callbacks nobody ran are dropped: the main thread is shutting down.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    for (AtomicNode* node = m_FreeNodes->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        FreeCallbackNode(node, m_Label);
        node = next;
    }
    DestroyAtomicQueue(m_MainThreadJobs, kMemThread);
    DestroyAtomicStack(m_FreeNodes);
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn, uint32_t flags)
{
    return m_Queue->ScheduleJob(function, userData, dependsOn, flags);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc function, void* userData)
{
    using namespace BackgroundJobQueueDetail;
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
    {
        node = static_cast<AtomicNode*>(KELVO_MALLOC_ALIGNED(m_Label, sizeof(AtomicNode), 16));
        node->SetData(0, KELVO_MALLOC_ALIGNED(m_Label, sizeof(MainThreadCallback), 16));
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
    }
    MainThreadCallback* callback = static_cast<MainThreadCallback*>(node->GetData(0));
    callback->function = function;
    callback->userData = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    using namespace BackgroundJobQueueDetail;
    if (!IsMainThread())
    {
        ErrorString("BackgroundJobQueue::ExecuteMainThreadJobs must be called on the main thread");
        return;
    }
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        // The node handed back carries the callback's pair (see AtomicQueue::Dequeue).
        MainThreadCallback* callback = static_cast<MainThreadCallback*>(node->GetData(0));
        JobFunc function = callback->function;
        void* userData = callback->userData;
        m_FreeNodes->Push(node);
        function(userData);
    }
}

BackgroundJobQueue* GetBackgroundJobQueuePointer()
{
    return BackgroundJobQueueDetail::g_BackgroundJobQueue;
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    return *BackgroundJobQueueDetail::g_BackgroundJobQueue;
}

void CreateBackgroundJobQueue(int workerCount, int idleSpinLimit)
{
    using namespace BackgroundJobQueueDetail;
    DestroyBackgroundJobQueue();
    g_BackgroundJobQueue = KELVO_NEW(BackgroundJobQueue, kMemThread)(workerCount, idleSpinLimit);
}

void DestroyBackgroundJobQueue()
{
    KELVO_DELETE(BackgroundJobQueueDetail::g_BackgroundJobQueue, kMemThread);
}
