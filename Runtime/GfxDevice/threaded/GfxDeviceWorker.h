#pragma once
// GfxDeviceWorker: the reading side of threaded rendering. It holds the concrete device, reads
// the commands GfxDeviceClient writes (GfxCommands.h) and runs them on that device, on a
// thread of its own ("KelvoGfxDeviceWorker") or, without a thread, on the caller's thread for
// display lists. The main thread waits through it: for results (the completion signal), for
// presents, for CPU fences and for the hand-over of the device between threads.
//
// Threads: Run and RunCommand on the worker thread (or the client's thread without one); the
// Wait*, HasFencePassed and CopyFrameStats calls on the client's thread. processedFences is
// written by the reader only; the statistics snapshot is shared under its lock.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicQueue;
class Thread;
class ThreadedStreamBuffer;
class ThreadedDisplayList;

// Runs fn(data) inside an autorelease pool on the platforms that have them; here a counted
// call (the count lets tests see that the Metal path wraps every command).
void CallInAutoreleasePool(void (*fn)(void*), void* data);
uint64_t GetAutoreleasePoolCount();

// Adds the nanoseconds between a stream's wait hook calls (true: starts to wait, false: woke)
// to `total`; `start` is the waiting thread's own (-2 while it does not wait).
void AccumulateStreamWait(bool waiting, int64_t& start, std::atomic<uint64_t>& total);

class GfxDeviceWorker
{
public:
    static constexpr const char* kThreadName = "KelvoGfxDeviceWorker";
    static constexpr uint64_t kTempAllocatorSize = 0x40000;
    static constexpr uint32_t kCommandsPerPublish = 64;

    explicit GfxDeviceWorker(ThreadedStreamBuffer* workerStream);
    // Stops the thread and, when it owns it, destroys the concrete device.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // The read loop over `stream` until a command ends it (quit, end of list).
    virtual void Run(ThreadedStreamBuffer& stream);
    virtual void ReportUnhandledCommand(int32_t id, ThreadedStreamBuffer& stream);
    virtual int32_t GetThreadProcessor() { return -1; }
    virtual int32_t GetThreadPriority() { return 5; }

    // The concrete device; with `owned` the worker deletes it when it goes.
    void SetRealDevice(GfxDevice* device, bool owned);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Starts the worker thread (once); the device goes from the calling thread to it.
    void StartThread();
    bool HasThread() const { return m_Thread != nullptr; }
    Thread* GetThread() const { return m_Thread; }
    // Joins the thread; the calling thread becomes the real device's thread.
    void Stop();

    // Reads and runs one command; true ends the loop that called it.
    bool RunCommand(ThreadedStreamBuffer& stream);
    // Plays a list's recorded bytes on the calling thread.
    void PlayDisplayList(ThreadedDisplayList& list);

    // ---- for the client
    void WaitForCompletion() { m_Completion.WaitForSignal(); }
    void WaitForPresentDone() { m_PresentDone.WaitForSignal(); }
    bool HasFencePassed(uint32_t fence) const;
    void WaitForFence(uint32_t fence);
    uint32_t GetProcessedFences() const { return m_ProcessedFences.load(std::memory_order_acquire); }
    // Tests start the counter near its wrap.
    void PresetProcessedFences(uint32_t value) { m_ProcessedFences.store(value, std::memory_order_release); }
    void CopyFrameStats(GfxDeviceStats& out);
    AtomicQueue& GetProgramRequests() { return *m_ProgramRequests; }
    int32_t GetLastCommand() const { return m_LastCommand; }

    // Nanoseconds the worker spent blocked waiting for commands since the last reset.
    static uint64_t GetWaitTimeTotal();
    static void ResetWaitTimeTotal();

private:
    static void* ThreadEntry(void* worker);
    static void WaitHook(bool waiting);
    // The data block of a command (see GfxDeviceClient::WriteDataBlock); BlockDone after use.
    const void* ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byReference);
    void BlockDone(ThreadedStreamBuffer& stream);
    bool RunDeviceCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunResourceCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunFrameCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // The second group (GfxDeviceWorkerCommands.cpp).
    bool RunStereoAndJobCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunTextureAndSurfaceCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunComputeAndFrameCommand(uint32_t id, ThreadedStreamBuffer& stream);
    void RunUpdateInstancingConstantBuffers(ThreadedStreamBuffer& stream);
    void RunSetBackBufferColorDepthSurface(ThreadedStreamBuffer& stream);
    void RunBeginRenderPass(ThreadedStreamBuffer& stream);
    void RunUpdateComputeResources(ThreadedStreamBuffer& stream);
    void RunNamedObjectCommand(uint32_t id, ThreadedStreamBuffer& stream);
    void RunCallDisplayList(ThreadedStreamBuffer& stream);
    void RunDynamicVBOChunk(ThreadedStreamBuffer& stream);

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_PresentDone;
    Semaphore m_FenceProcessed;
    Semaphore m_Completion;
    Mutex m_StatsLock;
    GfxDeviceStats m_StatsSnapshot;
    int32_t m_LastCommand = 0;
    GfxDevice* m_RealDevice = nullptr;
    bool m_OwnsRealDevice = false;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_WorkerStream;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    std::atomic<uint32_t> m_ProcessedFences{0};
    AtomicQueue* m_ProgramRequests;
};
