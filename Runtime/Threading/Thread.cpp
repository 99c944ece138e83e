#include "Runtime/Threading/Thread.h"
#include <cerrno>
#include <dlfcn.h>
#include <sched.h>
#include <time.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"
#include "Runtime/Threading/CurrentThread.h"

namespace ThreadDetail
{
// pthread_attr_set_qos_class_np exists only where the system has QoS classes; it is
// looked up once and replaced by a stand-in that does nothing when absent.
typedef int (*SetQoSClassFunction)(pthread_attr_t* attributes, unsigned int qosClass, int relativePriority);

int SetQoSClassDoNothing(pthread_attr_t*, unsigned int, int)
{
    return 0;
}

std::atomic<SetQoSClassFunction> g_SetQoSClass{nullptr};

SetQoSClassFunction GetSetQoSClass()
{
    SetQoSClassFunction function = g_SetQoSClass.load(std::memory_order_acquire);
    if (function != nullptr)
        return function;
    void* symbol = dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np");
    function = symbol != nullptr ? reinterpret_cast<SetQoSClassFunction>(symbol) : &SetQoSClassDoNothing;
    g_SetQoSClass.store(function, std::memory_order_release);
    return function;
}
}

// ---------------------------------------------------------------------------------------------
// PlatformThread

PlatformThread::PlatformThread()
    : m_Thread()
    , m_HasThread(false)
    , m_DefaultPriority(0)
    , m_ProcessorMask(-1)
{
}

bool PlatformThread::IsCurrentThread() const
{
    return m_HasThread && pthread_equal(m_Thread, pthread_self()) != 0;
}

PlatformThread::QoSClass PlatformThread::QoSClassForPriority(int32_t priority)
{
    switch (priority)
    {
        case kLowPriority: return kQoSBackground;
        case kBelowNormalPriority: return kQoSUtility;
        case kHighPriority: return kQoSUserInitiated;
        case kRealtimePriority: return kQoSUserInteractive;
        default: return kQoSDefault;
    }
}

int32_t PlatformThread::SchedulingPriorityFor(int32_t priority, int32_t minimum, int32_t maximum, int32_t defaultPriority)
{
    switch (priority)
    {
        case kHighPriority:
        case kRealtimePriority:
            return maximum;
        case kNormalPriority:
            return defaultPriority;
        case kBelowNormalPriority:
            return minimum + (defaultPriority - minimum) / 2;
        default:
            return minimum;
    }
}

int32_t PlatformThread::PriorityFromObtained(int32_t obtained, int32_t minimum, int32_t maximum, int32_t defaultPriority, int32_t current)
{
    if (obtained == minimum)
        return kLowPriority;
    if (obtained == minimum + (defaultPriority - minimum) / 2)
        return kBelowNormalPriority;
    if (obtained == defaultPriority)
        return kNormalPriority;
    if (obtained == maximum)
        return kHighPriority;
    return current;
}

bool PlatformThread::Create(Thread* thread, size_t stackSize, int32_t processorMask)
{
    // Affinity has no effect on this platform; the mask is only kept.
    m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    int result = pthread_attr_init(&attributes);
    if (result != 0)
    {
        ErrorStringMsg("Could not create thread '%s': thread attributes failed (error %d)", thread->m_Name.c_str(), result);
        return false;
    }

    if (stackSize != 0)
    {
        result = pthread_attr_setstacksize(&attributes, stackSize);
        if (result != 0)
        {
            pthread_attr_destroy(&attributes);
            ErrorStringMsg("Could not create thread '%s': stack size %zu refused (error %d)", thread->m_Name.c_str(), stackSize, result);
            return false;
        }
    }
    else
    {
        ThreadDetail::GetSetQoSClass()(&attributes, QoSClassForPriority(thread->m_Priority), 0);
    }

    // The handle is written before the new thread starts, so the thread can recognise itself.
    result = pthread_create(&m_Thread, &attributes, &Thread::RunThreadWrapper, thread);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        m_Thread = pthread_t();
        ErrorStringMsg("Could not create thread '%s' (error %d)", thread->m_Name.c_str(), result);
        return false;
    }
    m_HasThread = true;

    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;

    if (thread->m_Priority != kNormalPriority)
        UpdatePriority(thread);
    return true;
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    if (!m_HasThread)
        return;
    int policy = 0;
    sched_param parameters = {};
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        return;
    const int32_t minimum = sched_get_priority_min(policy);
    const int32_t maximum = sched_get_priority_max(policy);
    const int32_t target = SchedulingPriorityFor(thread->m_Priority, minimum, maximum, m_DefaultPriority);
    if (target == parameters.sched_priority)
        return;

    parameters.sched_priority = target;
    pthread_setschedparam(m_Thread, policy, &parameters);
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        return;
    // Describe what the system granted rather than what was asked for.
    if (parameters.sched_priority != target)
        thread->m_Priority = PriorityFromObtained(parameters.sched_priority, minimum, maximum, m_DefaultPriority, thread->m_Priority);
}

void PlatformThread::Join(Thread* thread)
{
    if (!m_HasThread)
        return;

    if (pthread_equal(m_Thread, pthread_self()) != 0)
    {
        ErrorStringMsg("***Thread '%s' tried to join itself!***", thread->m_Name.c_str());
        // Joining oneself can only fail with EDEADLK; the call itself is left out because
        // it confuses the sanitizers' thread bookkeeping. The failure is reported as such.
        ErrorStringMsg("Error joining threads: %d", EDEADLK);
        // Nobody will join this thread now that the handle is dropped: let the system
        // reclaim it when it ends.
        pthread_detach(m_Thread);
    }
    else
    {
        int result = pthread_join(m_Thread, nullptr);
        if (result != 0)
            ErrorStringMsg("Error joining threads: %d", result);
    }
    m_Thread = pthread_t();
    m_HasThread = false;
}

// ---------------------------------------------------------------------------------------------
// Thread

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryPoint(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(kDefaultTempAllocatorSize)
    , m_Name(kMemThread)
{
}

Thread::~Thread()
{
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int32_t processorMask)
{
    // A thread that was started and not joined yet still owns its handle.
    if (m_Thread.HasThread())
    {
        ErrorStringMsg("Could not run thread '%s': it was started before and has not been waited for", m_Name.c_str());
        return false;
    }
    m_QuitRequested.store(false, std::memory_order_seq_cst);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_Running.store(true, std::memory_order_seq_cst);
    if (!m_Thread.Create(this, stackSize, processorMask))
    {
        m_Running.store(false, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().AttachThread(static_cast<size_t>(thread->m_TempAllocatorSize));

    // The processor mask has no effect on this platform.
    if (!thread->m_Name.empty())
        SetCurrentThreadName(thread->m_Name.c_str());

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may destroy the Thread as soon as it sees running cleared: nothing
    // below touches it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    GetMemoryManager().DetachThread();
    return result;
}

void Thread::SplitSleepTime(double seconds, int64_t& wholeSeconds, int64_t& nanoseconds)
{
    wholeSeconds = 0;
    nanoseconds = 0;
    // Also catches NaN.
    if (!(seconds > 0.0))
        return;
    // About 68 years: far beyond any real wait, and safe to convert.
    const double kLongestSleep = 2147483647.0;
    if (seconds >= kLongestSleep)
    {
        wholeSeconds = static_cast<int64_t>(kLongestSleep);
        return;
    }
    const float single = static_cast<float>(seconds);
    wholeSeconds = static_cast<int64_t>(single);
    // The single-precision whole part can round up past the value: that leaves no fraction.
    const double microseconds = (seconds - static_cast<double>(wholeSeconds)) * 1000000.0;
    if (microseconds > 0.0)
        nanoseconds = static_cast<int64_t>(microseconds < 999999.0 ? microseconds : 999999.0) * 1000;
}

void Thread::Sleep(double seconds)
{
    int64_t wholeSeconds = 0;
    int64_t nanoseconds = 0;
    SplitSleepTime(seconds, wholeSeconds, nanoseconds);
    timespec duration;
    duration.tv_sec = static_cast<time_t>(wholeSeconds);
    duration.tv_nsec = static_cast<long>(nanoseconds);
    // Not resumed when a signal interrupts it.
    nanosleep(&duration, nullptr);
}

void Thread::YieldProcessor()
{
    sched_yield();
}
