#pragma once
// The preload manager runs scene loads and the unloading of unused assets as queued
// operations, one after the other, on its loading thread "KelvoPreload". The thread takes
// queued operations one at a time, highest priority first (equal priorities in queue order),
// and runs the part of each that may run off the main thread (Perform). Everything that
// touches live engine objects runs afterwards on the main thread from UpdatePreloading,
// within a frame budget that follows the thread's priority index.
//
// Operation states: kQueued (also while Perform runs) -> kPerformed (written after a full
// barrier once Perform has returned) -> kDone (written after a full barrier, before the
// completion is invoked). The state is the hand-over between the two threads: whatever the
// loading thread wrote before kPerformed is visible to the main thread that reads it.
//
// Locks: the queue lock guards the queue and the integration list and is held only for list
// operations; the pause lock is taken and released by the loading thread before each
// operation, so a holder keeps it from starting another. Operations that refuse parallel
// execution keep the loading thread waiting on the integrated semaphore until the main
// thread has integrated them.
//
// The queue holds one reference on every operation in it or in the integration list; the
// main thread drops it after completion.

#include <atomic>
#include <cstdint>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class BootConfigData;

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueued = 0,
        kPerformed = 1,
        kDone = 2,
    };

    // State kQueued, times, priority and progress 0.
    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() const override { return GetState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // ---- the steps the preload manager runs
    // Milliseconds: the loading-thread part, the final main-thread step, the summed
    // time-sliced integration and the time from the start of Perform to completion.
    virtual void ReportLoadTimes(float performMs, float integrateMs, float timeSlicedMs, float totalMs) {}
    // The loading-thread part.
    virtual void Perform() = 0;
    // A slice of main-thread integration within the budget; true when nothing is left. Also
    // runs while Perform is still running on the loading thread.
    virtual bool IntegrateTimeSliced(int32_t budgetMs) { return true; }
    // The final main-thread step, run whole.
    virtual void IntegrateMainThread() {}
    // True makes the next UpdatePreloading wait for every queued and started operation.
    virtual bool GetMustCompleteNextFrame() { return false; }
    // False keeps the loading thread from starting the next operation until this one has
    // been integrated.
    virtual bool GetAllowParallelExecution() { return true; }
    virtual core::string GetDebugName() { return core::string(); }

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }

protected:
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

private:
    friend class PreloadManager;

    std::atomic<int32_t> m_State;
    uint64_t m_StartTime; // ticks; written by the loading thread before kPerformed
    uint64_t m_IntegrationTime; // ticks summed over the time-sliced calls (main thread)
    uint64_t m_PerformTime; // ticks; written by the loading thread before kPerformed
    std::atomic<int32_t> m_Priority; // set on the main thread, read by the loading thread
    std::atomic<float> m_Progress;
};

class PreloadManager : public Thread
{
public:
    // Flags of UpdatePreloadingSingleStep.
    enum StepFlags : int32_t
    {
        kStepNone = 0,
        kStepStopping = 1, // do not start the thread; complete regardless of scene activation
        kStepWaitingForAll = 2, // complete regardless of scene activation
    };

    static constexpr const char* kThreadName = "KelvoPreload";
    static constexpr uint64_t kThreadTempAllocatorSize = 262144;
    static constexpr const char* kStackSizeBootKey = "preload-manager-thread-stack-size";

    // Not running; priority index kBelowNormalPriority. The thread's switches come from
    // bootConfig (null: the process-wide store).
    explicit PreloadManager(const BootConfigData* bootConfig = nullptr);
    // Stops the thread (completing started operations, cancelling queued ones).
    ~PreloadManager();

    // ---- queueing and the per-frame step (main thread)
    // Takes one reference and appends the operation to the queue; the thread starts in the
    // next step, not here.
    void AddToQueue(PreloadManagerOperation* operation);
    // The frame's step: waits for everything when an operation must complete next frame,
    // else completes operations while the budget of the thread's priority index lasts.
    // Then invokes the loading-activity callbacks with false.
    void UpdatePreloading();
    // Starts the thread if needed and integrates the head of the integration list; true
    // when it completed an operation. Flags: StepFlags.
    bool UpdatePreloadingSingleStep(int32_t flags, int32_t budgetMs);
    // Blocks until the queue and the integration list are empty, at high priority; scene
    // activation held back does not stop it.
    void WaitForAllAsyncOperationsToComplete();
    // Whether the queue or the integration list holds anything.
    bool IsLoadingOrQueued();
    // Ends the thread: started operations are completed, even with scene activation held
    // back; queued ones get their completion cancelled (cleanup runs) and the queue's
    // reference dropped, without running.
    void Stop();

    // The frame budget in milliseconds for a priority index: 0: 2, 1: 4, 2: 10, 3: 4, 4: 50,
    // any other: 4.
    static int32_t GetFrameBudgetMs(int32_t priorityIndex);
    // The stack size the thread gets: the boot key as a decimal integer, 0 (the platform's
    // default) when absent, unreadable or negative.
    static size_t GetThreadStackSize(const BootConfigData& bootConfig);

private:
    static void* ThreadEntry(void* self);
    void RunLoop();
    void ProcessSingleOperation();
    void StartThreadIfNeeded(bool doNotStart);
    PreloadManagerOperation* TakeNextOperation();
    void CompleteHead(PreloadManagerOperation& operation);
    // Whether an operation is queued or still being read by the thread.
    bool IsAnyOperationUnperformed();

    PlatformSemaphore m_WorkSemaphore; // one signal per queued operation and one to stop
    PlatformSemaphore m_IntegratedSemaphore; // an operation without parallel execution was integrated
    Mutex m_QueueLock;
    Mutex m_PauseLock;
    dynamic_array<PreloadManagerOperation*> m_Queue; // not started, in queue order
    dynamic_array<PreloadManagerOperation*> m_IntegrationList; // started, in start order
    ScriptingDomainPtr m_ScriptDomain; // taken on the main thread for the thread to attach with
    const BootConfigData* m_BootConfig; // not owned; null for the process-wide store
};

// The process-wide instance, made on first use.
PreloadManager& GetPreloadManager();
// Stops the instance's thread if there is an instance.
void StopPreloadManager();
// Destroys the instance (stopping it again) and forgets it.
void ReleasePreloadManager();
