#include "Runtime/File/ReadWriteLock.h"

ReadWriteLock::ReadWriteLock()
    : m_State(0)
{
    m_ReaderWait.Create();
    m_WriterWait.Create();
}

ReadWriteLock::~ReadWriteLock()
{
    m_ReaderWait.Destroy();
    m_WriterWait.Destroy();
}

void ReadWriteLock::ReadLock()
{
    int64_t old = m_State.load(std::memory_order_relaxed);
    int64_t next;
    do
    {
        // With a writer counted, queue as a waiting reader; the writer's release
        // turns every waiting reader into an active one.
        next = Writers(old) == 0 ? old + 1 : old + (int64_t(1) << kWaitingReadersShift);
    }
    while (!m_State.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));

    if (Writers(old) > 0)
        m_ReaderWait.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire as well: the last reader wakes the writer, and must hand on what every earlier
    // reader did under the lock, not only its own reads.
    int64_t old = m_State.fetch_sub(1, std::memory_order_acq_rel);
    if (ActiveReaders(old) == 1 && Writers(old) > 0)
        m_WriterWait.Signal();
}

void ReadWriteLock::WriteLock()
{
    int64_t old = m_State.fetch_add(int64_t(1) << kWritersShift, std::memory_order_acquire);
    if (ActiveReaders(old) > 0 || Writers(old) > 0)
        m_WriterWait.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    int64_t old = m_State.load(std::memory_order_relaxed);
    int64_t next;
    int64_t waiting;
    do
    {
        next = old - (int64_t(1) << kWritersShift);
        waiting = WaitingReaders(old);
        if (waiting > 0)
        {
            next &= ~(kFieldMask << kWaitingReadersShift);
            next = (next & ~kFieldMask) | waiting;
        }
    }
    while (!m_State.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));

    if (waiting > 0)
    {
        for (int64_t i = 0; i < waiting; ++i)
            m_ReaderWait.Signal();
    }
    else if (Writers(old) > 1)
        m_WriterWait.Signal();
}
