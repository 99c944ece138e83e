#include "Runtime/Threading/ThreadLocalValue.h"
#include "Runtime/Logging/LogAssert.h"

ThreadLocalValue::ThreadLocalValue()
    : m_Key(0)
    , m_KeyValid(false)
    , m_Registration(nullptr, &ThreadLocalValue::CleanupCallback, kCleanupOrder, this)
{
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) == 0)
    {
        m_Key.store(key, std::memory_order_release);
        m_KeyValid.store(true, std::memory_order_release);
    }
    // Without a key (static initialisation, the log may not work yet) every thread
    // simply reads null.
}

ThreadLocalValue::~ThreadLocalValue()
{
    if (m_KeyValid.exchange(false))
        pthread_key_delete(m_Key.load(std::memory_order_acquire));
}

void* ThreadLocalValue::GetValue() const
{
    if (!m_KeyValid.load(std::memory_order_acquire))
        return nullptr;
    return pthread_getspecific(m_Key.load(std::memory_order_acquire));
}

void ThreadLocalValue::SetValue(void* value)
{
    if (!m_KeyValid.load(std::memory_order_acquire))
        return;
    pthread_setspecific(m_Key.load(std::memory_order_acquire), value);
}

void ThreadLocalValue::ResetKey()
{
    // A deleted key drops the values of every thread at once; a fresh key starts
    // them all at null again (the thread library never revives old values even
    // when it hands out the same key number).
    if (m_KeyValid.exchange(false))
        pthread_key_delete(m_Key.load(std::memory_order_acquire));
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) == 0)
    {
        m_Key.store(key, std::memory_order_release);
        m_KeyValid.store(true, std::memory_order_release);
    }
    else
        ErrorString("Could not create a thread-local key.");
}

void ThreadLocalValue::CleanupCallback(void* userData)
{
    static_cast<ThreadLocalValue*>(userData)->ResetKey();
}
