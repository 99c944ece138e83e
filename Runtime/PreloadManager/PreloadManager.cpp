#include "Runtime/PreloadManager/PreloadManager.h"

#include <climits>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace PreloadManagerDetail
{
PreloadManager* g_PreloadManager = nullptr;

float TicksToMilliseconds(uint64_t ticks)
{
    return static_cast<float>(TicksToSeconds(ticks) * 1000.0);
}

// Whole milliseconds, as the frame budget counts them.
int64_t WholeMillisecondsSince(uint64_t startTicks)
{
    return static_cast<int64_t>(TicksToNanoseconds((GetPlatformTicks() - startTicks) / 1000) / 1000);
}

// Restores the thread's priority index when the wait ends.
class PriorityRestore
{
public:
    PriorityRestore(Thread& thread, ThreadPriority raised) : m_Thread(thread), m_Saved(thread.GetPriority()) { m_Thread.SetPriority(raised); }
    ~PriorityRestore() { m_Thread.SetPriority(m_Saved); }
    PriorityRestore(const PriorityRestore&) = delete;
    PriorityRestore& operator=(const PriorityRestore&) = delete;

private:
    Thread& m_Thread;
    ThreadPriority m_Saved;
};
}

// ---------------------------------------------------------------------------------------
// PreloadManagerOperation

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label)
    , m_State(kQueued)
    , m_StartTime(0)
    , m_IntegrationTime(0)
    , m_PerformTime(0)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

// ---------------------------------------------------------------------------------------
// PreloadManager

PreloadManager::PreloadManager(const BootConfigData* bootConfig)
    : m_Queue(kMemDynamicArray)
    , m_IntegrationList(kMemDynamicArray)
    , m_ScriptDomain(nullptr)
    , m_BootConfig(bootConfig)
{
    SetName(kThreadName);
    SetPriority(kBelowNormalPriority);
    m_WorkSemaphore.Create();
    m_IntegratedSemaphore.Create();
}

PreloadManager::~PreloadManager()
{
    Stop();
}

int32_t PreloadManager::GetFrameBudgetMs(int32_t priorityIndex)
{
    switch (priorityIndex)
    {
        case kLowPriority: return 2;
        case kBelowNormalPriority: return 4;
        case kNormalPriority: return 10;
        case kHighPriority: return 50;
        default: return 4;
    }
}

size_t PreloadManager::GetThreadStackSize(const BootConfigData& bootConfig)
{
    const int32_t size = BootConfigParameter<int32_t>(kStackSizeBootKey, 0, &bootConfig)();
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_QueueLock);
    return !m_Queue.empty() || !m_IntegrationList.empty();
}

void PreloadManager::StartThreadIfNeeded(bool doNotStart)
{
    if (IsRunning() || doNotStart)
        return;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_Queue.empty())
            return;
    }
    m_ScriptDomain = ScriptingRuntime::IsRuntimeStarted() ? ScriptingRuntime::GetRootDomain() : nullptr;
    SetTempAllocatorSize(kThreadTempAllocatorSize);
    Run(&PreloadManager::ThreadEntry, this, GetThreadStackSize(m_BootConfig != nullptr ? *m_BootConfig : GetBootConfig()));
}

void* PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->RunLoop();
    return nullptr;
}

void PreloadManager::RunLoop()
{
    if (m_ScriptDomain != nullptr)
        ScriptingRuntime::AttachThread(m_ScriptDomain);
    m_ScriptDomain = nullptr;
    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        // A holder of the pause lock keeps the thread from starting another operation.
        m_PauseLock.Lock();
        m_PauseLock.Unlock();
        ManagedTempMemScope scope;
        GetGlobalCallbacks().loadingThreadIterations.Invoke();
        if (IsQuitSignaled())
            break;
        ProcessSingleOperation();
        GetMemoryManager().ThreadFrameMaintenance();
    }
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueLock);
    if (m_Queue.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
    {
        // Strictly higher: among equal priorities the one queued first wins.
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    }
    PreloadManagerOperation* operation = m_Queue[best];
    m_Queue.erase(m_Queue.begin() + best);
    // The queue's reference moves with it.
    m_IntegrationList.push_back(operation);
    return operation;
}

void PreloadManager::ProcessSingleOperation()
{
    PreloadManagerOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->m_StartTime = GetPlatformTicks();
    operation->Perform();
    operation->m_PerformTime = GetPlatformTicks() - operation->m_StartTime;
    // Asked before the hand-over: once the state is kPerformed the main thread may complete
    // and free the operation.
    const bool parallel = operation->GetAllowParallelExecution();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    operation->m_State.store(PreloadManagerOperation::kPerformed, std::memory_order_seq_cst);
    if (!parallel)
        m_IntegratedSemaphore.WaitForSignal();
}

bool PreloadManager::UpdatePreloadingSingleStep(int32_t flags, int32_t budgetMs)
{
    StartThreadIfNeeded((flags & kStepStopping) != 0);
    PreloadManagerOperation* head = nullptr;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_IntegrationList.empty())
            return false;
        head = m_IntegrationList[0];
    }
    // Read before the slice: only a slice that ran after Perform had returned may finish it.
    const PreloadManagerOperation::State state = head->GetState();
    const uint64_t sliceStart = GetPlatformTicks();
    const bool integrated = head->IntegrateTimeSliced(budgetMs);
    head->m_IntegrationTime += GetPlatformTicks() - sliceStart;
    if (!integrated || state != PreloadManagerOperation::kPerformed)
        return false;
    if (flags == kStepNone && !head->GetAllowSceneActivation())
        return false;
    CompleteHead(*head);
    return true;
}

void PreloadManager::CompleteHead(PreloadManagerOperation& operation)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        m_IntegrationList.erase(m_IntegrationList.begin());
    }
    const uint64_t integrateStart = GetPlatformTicks();
    operation.IntegrateMainThread();
    const uint64_t integrateTicks = GetPlatformTicks() - integrateStart;
    if (!operation.GetAllowParallelExecution())
        m_IntegratedSemaphore.Signal();
    using PreloadManagerDetail::TicksToMilliseconds;
    operation.ReportLoadTimes(TicksToMilliseconds(operation.m_PerformTime), TicksToMilliseconds(integrateTicks),
        TicksToMilliseconds(operation.m_IntegrationTime), TicksToMilliseconds(GetPlatformTicks() - operation.m_StartTime));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    operation.m_State.store(PreloadManagerOperation::kDone, std::memory_order_seq_cst);
    operation.InvokeCompletion();
    operation.Release();
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueLock);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->GetMustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationList)
            mustComplete = mustComplete || operation->GetMustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    const int32_t budget = GetFrameBudgetMs(GetPriority());
    const uint64_t start = GetPlatformTicks();
    int64_t remaining = budget;
    while (UpdatePreloadingSingleStep(kStepNone, static_cast<int32_t>(remaining)))
    {
        remaining = budget - PreloadManagerDetail::WholeMillisecondsSince(start);
        if (remaining <= 0)
            break;
    }
    GetGlobalCallbacks().loadingActivity.Invoke(false);
}

bool PreloadManager::IsAnyOperationUnperformed()
{
    Mutex::AutoLock lock(m_QueueLock);
    if (!m_Queue.empty())
        return true;
    for (PreloadManagerOperation* operation : m_IntegrationList)
    {
        if (operation->GetState() != PreloadManagerOperation::kPerformed)
            return true;
    }
    return false;
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    PreloadManagerDetail::PriorityRestore priority(*this, kHighPriority);
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep(kStepWaitingForAll, 16);
        // While the thread still reads, the 10 ms pause ends as soon as it has handed every
        // operation over: a synchronous load costs its read, not the read rounded up to the
        // pause. Once everything is read, steps follow one another 1 ms apart.
        for (int slice = 0; slice < 10 && IsAnyOperationUnperformed(); ++slice)
            Thread::Sleep(0.001);
        Thread::Sleep(0.001);
        GetGlobalCallbacks().loadingActivity.Invoke(IsLoadingOrQueued());
    }
}

void PreloadManager::Stop()
{
    SignalQuit();
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueLock);
            integrating = !m_IntegrationList.empty();
        }
        if (!IsRunning() && !integrating)
            break;
        UpdatePreloadingSingleStep(kStepStopping, INT_MAX);
        Thread::Sleep(0.010);
    }
    WaitForExit();
    m_WorkSemaphore.Create();
    Mutex::AutoLock lock(m_QueueLock);
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_Queue.clear();
    m_ScriptDomain = nullptr;
}

// ---------------------------------------------------------------------------------------
// The process-wide instance

PreloadManager& GetPreloadManager()
{
    using PreloadManagerDetail::g_PreloadManager;
    if (g_PreloadManager == nullptr)
        g_PreloadManager = KELVO_NEW(PreloadManager, kMemManager)();
    return *g_PreloadManager;
}

void StopPreloadManager()
{
    if (PreloadManagerDetail::g_PreloadManager != nullptr)
        PreloadManagerDetail::g_PreloadManager->Stop();
}

void ReleasePreloadManager()
{
    using PreloadManagerDetail::g_PreloadManager;
    if (g_PreloadManager == nullptr)
        return;
    KELVO_DELETE(g_PreloadManager, kMemManager);
    g_PreloadManager = nullptr;
}
