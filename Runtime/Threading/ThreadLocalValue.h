#pragma once
// One pointer-sized value per thread, null until the thread sets it.
//
// Declare these at namespace scope: the constructor creates the key and links a
// start-up record (order -1000000) whose clean-up replaces the key with a fresh
// one, so after the engine's shutdown clean-ups every thread reads null again.

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <type_traits>
#include "Runtime/Utilities/InitializeAndCleanup.h"

class ThreadLocalValue
{
public:
    static constexpr int32_t kCleanupOrder = -1000000;

    ThreadLocalValue();
    ~ThreadLocalValue();
    ThreadLocalValue(const ThreadLocalValue&) = delete;
    ThreadLocalValue& operator=(const ThreadLocalValue&) = delete;

    void* GetValue() const;
    void SetValue(void* value);

    // Typed access for pointers and integers that fit in a pointer.
    template<typename T> T Get() const
    {
        static_assert(sizeof(T) <= sizeof(void*), "a thread-local value holds one pointer");
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(GetValue());
        else
            return static_cast<T>(reinterpret_cast<intptr_t>(GetValue()));
    }
    template<typename T> void Set(T value)
    {
        static_assert(sizeof(T) <= sizeof(void*), "a thread-local value holds one pointer");
        if constexpr (std::is_pointer_v<T>)
            SetValue(const_cast<void*>(static_cast<const void*>(value)));
        else
            SetValue(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    }

    // The shutdown clean-up: drops every thread's value by replacing the key.
    void ResetKey();

    const InitializeAndCleanupRecord& GetRecord() const { return m_Registration.record; }

private:
    static void CleanupCallback(void* userData);

    std::atomic<pthread_key_t> m_Key;
    std::atomic<bool> m_KeyValid;
    StaticInitializeAndCleanup m_Registration;
};
