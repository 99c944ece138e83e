#pragma once
// Engine threads: an entry function with user data, a name, a priority and the
// size of the thread's temporary allocator. Every engine thread (job workers, the
// graphics worker, loaders, audio and input helpers) runs through this class so
// that the memory manager sets up and tears down its per-thread state.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include "Runtime/Utilities/CoreString.h"

enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    // 3 has no name: it is scheduled like kLowPriority and gets the default QoS class.
    kHighPriority = 4,
    kRealtimePriority = 5,
};

class Thread;

// The OS side of a Thread: the pthread handle and what the system gave it.
class PlatformThread
{
public:
    // QoS classes of the platforms that have them.
    enum QoSClass : uint32_t
    {
        kQoSBackground = 0x09,
        kQoSUtility = 0x11,
        kQoSDefault = 0x15,
        kQoSUserInitiated = 0x19,
        kQoSUserInteractive = 0x21,
    };

    PlatformThread();

    // False (with an error logged) when the attributes or the thread could not be made.
    bool Create(Thread* thread, size_t stackSize, int32_t processorMask);
    void Join(Thread* thread);
    void UpdatePriority(Thread* thread);

    bool HasThread() const { return m_HasThread; }
    bool IsCurrentThread() const;
    pthread_t GetHandle() const { return m_Thread; }
    int32_t GetDefaultPriority() const { return m_DefaultPriority; }
    int32_t GetProcessorMask() const { return m_ProcessorMask; }

    // The pure parts of the priority handling, kept apart so they can be checked
    // without a system that grants real-time priorities.
    static QoSClass QoSClassForPriority(int32_t priority);
    static int32_t SchedulingPriorityFor(int32_t priority, int32_t minimum, int32_t maximum, int32_t defaultPriority);
    // Describes an obtained scheduling priority as a ThreadPriority; `current` when it matches none.
    static int32_t PriorityFromObtained(int32_t obtained, int32_t minimum, int32_t maximum, int32_t defaultPriority, int32_t current);

private:
    pthread_t m_Thread;
    bool m_HasThread;
    int32_t m_DefaultPriority;
    int32_t m_ProcessorMask;
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    static constexpr uint64_t kDefaultTempAllocatorSize = 65536;

    Thread();
    // Frees the name; it does not join (call WaitForExit first).
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 takes the platform's default stack (and the QoS class of the
    // priority); processorMask -1 allows any processor. Returns false, logs an error
    // and leaves the thread not running when the system refuses to create it.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int32_t processorMask = -1);
    // Joins the thread (after raising the quit flag when signalQuit); then not running.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    bool IsRunning() const { return m_Running.load(std::memory_order_seq_cst); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_seq_cst); }
    bool IsCurrentThread() const { return m_Thread.IsCurrentThread(); }

    // Applied at once to a running thread, otherwise at the next Run.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return static_cast<ThreadPriority>(m_Priority); }

    // The engine keeps the full name; the OS thread gets as much as the system takes.
    void SetName(const char* name) { m_Name.assign(name); }
    const core::string& GetName() const { return m_Name; }

    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    const PlatformThread& GetPlatformThread() const { return m_Thread; }

    static void Sleep(double seconds);
    static void YieldProcessor();

    // How Sleep splits its argument: whole seconds (from the single-precision value,
    // rounded toward minus infinity) and nanoseconds at microsecond resolution.
    // Negative, NaN and sub-microsecond times give zero; huge ones are capped.
    static void SplitSleepTime(double seconds, int64_t& wholeSeconds, int64_t& nanoseconds);

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* thread);

    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int32_t m_Priority;
    uint64_t m_TempAllocatorSize;
    core::string m_Name;
};
