#include "Runtime/Threading/CurrentThread.h"
#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace CurrentThreadDetail
{
// Written at program load and again by the engine's start; a test host may already run
// engine threads by then, which read it meanwhile.
std::atomic<pthread_t> g_MainThreadId{};
std::atomic<bool> g_MainThreadIdSet{false};

struct RecordMainThreadAtLoad
{
    RecordMainThreadAtLoad() { InitializeMainThreadID(); }
};
RecordMainThreadAtLoad g_RecordMainThreadAtLoad;
}

ThreadId GetCurrentThreadID()
{
    return pthread_self();
}

void InitializeMainThreadID()
{
    CurrentThreadDetail::g_MainThreadId.store(pthread_self(), std::memory_order_relaxed);
    CurrentThreadDetail::g_MainThreadIdSet.store(true, std::memory_order_release);
}

bool IsMainThread()
{
    if (!CurrentThreadDetail::g_MainThreadIdSet.load(std::memory_order_acquire))
        return false;
    return pthread_equal(pthread_self(), CurrentThreadDetail::g_MainThreadId.load(std::memory_order_relaxed)) != 0;
}

void SetCurrentThreadName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    // The system accepts at most 15 characters; longer names are cut (the engine keeps the full name).
    typedef int (*SetNameFunc)(pthread_t, const char*);
    SetNameFunc setName = reinterpret_cast<SetNameFunc>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (setName == nullptr)
        return;
    char shortName[16];
    std::strncpy(shortName, name, 15);
    shortName[15] = '\0';
    setName(pthread_self(), shortName);
}
