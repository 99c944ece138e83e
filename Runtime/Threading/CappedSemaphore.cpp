#include "Runtime/Threading/CappedSemaphore.h"
#include <algorithm>
#include <climits>

CappedSemaphore::CappedSemaphore(int64_t maximum)
    : m_Count(0)
    , m_Maximum(maximum)
{
}

void CappedSemaphore::Signal(int32_t n)
{
    if (n <= 0)
        return;
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    int32_t newCount;
    do
    {
        if (oldCount >= m_Maximum)
            return;
        newCount = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(oldCount) + n, m_Maximum));
    }
    while (!m_Count.compare_exchange_weak(oldCount, newCount, std::memory_order_acq_rel, std::memory_order_relaxed));

    // Negative units are threads that committed to waiting: wake the ones this covers.
    int32_t released = std::min(newCount, 0) - std::min(oldCount, 0);
    for (int32_t i = 0; i < released; ++i)
        m_Semaphore.Signal();
}

void CappedSemaphore::WaitForSignal()
{
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (oldCount == INT_MIN + 1)
            break; // one more waiter than the counter can describe: leave the count as it is
        if (m_Count.compare_exchange_weak(oldCount, oldCount - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    if (oldCount <= 0)
        m_Semaphore.WaitForSignal();
    // Whatever the signaller published before waking us is visible from here on.
    // (ThreadSanitizer does not model fences; it sees the semaphore's own ordering.)
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}
