#include "Runtime/Threading/SpinLock.h"
#include <sched.h>

namespace SpinLockDetail
{
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Yield hint on every attempt, the processor itself on every 100th.
inline void BackOff(int& attempts)
{
    if (++attempts >= 100)
    {
        sched_yield();
        attempts = 0;
    }
    else
    {
        CpuRelax();
    }
}
}

void SpinLock::Lock()
{
    uint64_t expected = 0;
    if (m_Word.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire))
        return;
    int attempts = 0;
    for (;;)
    {
        SpinLockDetail::BackOff(attempts);
        expected = 0;
        if (m_Word.compare_exchange_weak(expected, kExclusive, std::memory_order_acquire))
            return;
    }
}

void SpinLock::ReadLock()
{
    int attempts = 0;
    uint64_t observed = 0;
    for (;;)
    {
        if (observed == kExclusive)
        {
            SpinLockDetail::BackOff(attempts);
            observed = 0;
            continue;
        }
        if (m_Word.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire))
            return;
    }
}
