#pragma once
// SimpleLock: a lock that costs one atomic add when nobody else holds it. A holder beyond
// the first waits on the lock's semaphore; the holder that leaves signals it once for each
// waiter still counted. Not recursive. Any thread.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/Semaphore.h"

class SimpleLock
{
public:
    SimpleLock() { m_Semaphore.Create(); }
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SimpleLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Count{0};
    PlatformSemaphore m_Semaphore;
};
