#include "Runtime/Threading/Semaphore.h"
#include <cerrno>
#include "Runtime/Logging/LogAssert.h"

void PlatformSemaphore::Create()
{
    if (m_Created)
    {
        Reset();
        return;
    }
    if (sem_init(&m_Semaphore, 0, 0) != 0)
    {
        ErrorStringMsg("Could not create a semaphore (error %d)", errno);
        return;
    }
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::WaitForSignal()
{
    if (!m_Created)
        return;
    // A signal handler interrupting the wait is not a signal of this semaphore.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void PlatformSemaphore::Signal()
{
    if (!m_Created)
        return;
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    if (!m_Created)
    {
        Create();
        return;
    }
    // Draining instead of destroying and re-creating keeps the semaphore valid for a
    // thread that is already blocked on it.
    while (sem_trywait(&m_Semaphore) == 0)
    {
    }
}
