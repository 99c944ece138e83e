#pragma once
// Counting semaphores. PlatformSemaphore owns one system semaphore whose count starts
// at 0; Semaphore is the engine object that threads, the job queue and the stream
// buffers allocate (label Thread) and block on.

#include <cstdint>
#include <semaphore.h>

class PlatformSemaphore
{
public:
    PlatformSemaphore() : m_Semaphore(), m_Created(false) {}
    ~PlatformSemaphore() { Destroy(); }
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // Count 0. Creating an existing semaphore again only drops its pending signals.
    void Create();
    void Destroy();
    // Waits with no time limit.
    void WaitForSignal();
    // Lets one waiter (or the next wait) through.
    void Signal();
    // Drops every pending signal: the next wait blocks.
    void Reset();

    bool IsCreated() const { return m_Created; }

private:
    sem_t m_Semaphore;
    bool m_Created;
};

class Semaphore
{
public:
    Semaphore() : m_Reserved(0) { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    void Reset() { m_Semaphore.Reset(); }

    uint64_t m_Reserved;
    PlatformSemaphore m_Semaphore;
};
