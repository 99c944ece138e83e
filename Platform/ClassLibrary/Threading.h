#pragma once
// System.Threading.Interlocked and System.Threading.Monitor (the `lock` statement), the
// running thread's managed id, a manual-reset event and the synchronization context.
//
//     {
//         managed::LockScope lock(m_Gate);        // lock (m_Gate) { ... }
//         ...
//     }
//
// Monitor locks are per object and re-entrant; Exit by a thread that does not hold the lock
// raises SynchronizationLockException. A locked object stays alive while it is held.

#include <atomic>
#include <cstdint>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Delegate.h"

namespace System::Threading
{
class SynchronizationLockException : public SystemException
{
    KELVO_CLASS(SynchronizationLockException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(SynchronizationLockException, SystemException, "Object synchronization method was called from an unsynchronized block of code.")
};

struct Interlocked
{
    static int32_t Increment(int32_t& location) noexcept { return std::atomic_ref<int32_t>(location).fetch_add(1) + 1; }
    static int64_t Increment(int64_t& location) noexcept { return std::atomic_ref<int64_t>(location).fetch_add(1) + 1; }
    static int32_t Decrement(int32_t& location) noexcept { return std::atomic_ref<int32_t>(location).fetch_sub(1) - 1; }
    static int64_t Decrement(int64_t& location) noexcept { return std::atomic_ref<int64_t>(location).fetch_sub(1) - 1; }
    // Returns the new value (wrapping on overflow).
    static int32_t Add(int32_t& location, int32_t value) noexcept
    {
        return static_cast<int32_t>(static_cast<uint32_t>(std::atomic_ref<int32_t>(location).fetch_add(value)) + static_cast<uint32_t>(value));
    }
    static int64_t Add(int64_t& location, int64_t value) noexcept
    {
        return static_cast<int64_t>(static_cast<uint64_t>(std::atomic_ref<int64_t>(location).fetch_add(value)) + static_cast<uint64_t>(value));
    }
    template<class T>
    static T Exchange(T& location, T value) noexcept
    {
        static_assert(std::is_arithmetic_v<T>, "Exchange of numbers (references: the Ref overload)");
        return std::atomic_ref<T>(location).exchange(value);
    }
    // Returns the value seen; stores `value` only when it equalled `comparand`.
    template<class T>
    static T CompareExchange(T& location, T value, T comparand) noexcept
    {
        static_assert(std::is_arithmetic_v<T>, "CompareExchange of numbers (references: the Ref overload)");
        std::atomic_ref<T>(location).compare_exchange_strong(comparand, value);
        return comparand;
    }
    template<class T>
    static managed::Ref<T> CompareExchange(managed::Ref<T>& location, const managed::Ref<T>& value, const managed::Ref<T>& comparand)
    {
        return managed::CompareExchange(location, value, comparand);
    }
    template<class T>
    static managed::Ref<T> Exchange(managed::Ref<T>& location, const managed::Ref<T>& value)
    {
        System::Object* desired = value.GetObject();
        if (desired != nullptr)
            desired->AddReference();
        System::Object* old = std::atomic_ref<System::Object*>(*location.GetObjectSlot()).exchange(desired);
        return managed::Ref<T>::Adopt(old);
    }
    static int64_t Read(int64_t& location) noexcept { return std::atomic_ref<int64_t>(location).load(); }
    static void MemoryBarrier() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }
};

struct Monitor
{
    static void Enter(const managed::Ref<Object>& obj);
    static void Enter(const managed::Ref<Object>& obj, bool& lockTaken);
    static bool TryEnter(const managed::Ref<Object>& obj);
    // Waits up to the timeout (milliseconds; -1 waits for ever).
    static bool TryEnter(const managed::Ref<Object>& obj, int32_t millisecondsTimeout);
    static void Exit(const managed::Ref<Object>& obj);
    static bool IsEntered(const managed::Ref<Object>& obj);
    // Releases the lock, waits for a Pulse (or the timeout) and takes the lock back.
    static bool Wait(const managed::Ref<Object>& obj);
    static bool Wait(const managed::Ref<Object>& obj, int32_t millisecondsTimeout);
    static void Pulse(const managed::Ref<Object>& obj);
    static void PulseAll(const managed::Ref<Object>& obj);
};
}

namespace System::Threading
{
// What script code asks of a thread: its managed id. Ids count from 1 in the order threads
// first ask for theirs and are never reused.
class Thread : public Object
{
    KELVO_CLASS(Thread, Object)
public:
    // The calling thread's object (one per thread, made on first use).
    static managed::Ref<Thread> get_CurrentThread();
    // The calling thread's id without making its object.
    static int32_t GetCurrentManagedThreadId();
    int32_t get_ManagedThreadId() const { return m_ManagedThreadId; }

    int32_t m_ManagedThreadId = 0;
};

// A gate threads wait on: Set opens it for every waiter until Reset closes it again.
class ManualResetEvent : public Object
{
    KELVO_CLASS(ManualResetEvent, Object)
public:
    static managed::Ref<ManualResetEvent> Create(bool initialState);
    ~ManualResetEvent() override;
    bool Set();
    bool Reset();
    // Waits until the gate is open; false when the timeout (milliseconds, -1 for ever) ran out.
    bool WaitOne();
    bool WaitOne(int32_t millisecondsTimeout);

private:
    struct State;
    State* GetState();
    std::atomic<State*> m_State{nullptr};
};

class SendOrPostCallback : public managed::Delegate<void(managed::Ref<Object>)>
{
    KELVO_CLASS(SendOrPostCallback, managed::Delegate<void(managed::Ref<Object>)>)
};

// The context work is handed to so that it runs where the context wants it. Each thread has
// its own current context (none at start). The base runs Send at once on the calling thread
// and Post on a new thread of its own.
class SynchronizationContext : public Object
{
    KELVO_CLASS(SynchronizationContext, Object)
public:
    // The calling thread's context, or null.
    static managed::Ref<SynchronizationContext> get_Current();
    static void SetSynchronizationContext(const managed::Ref<SynchronizationContext>& syncContext);

    virtual void Send(const managed::Ref<SendOrPostCallback>& d, const managed::Ref<Object>& state);
    virtual void Post(const managed::Ref<SendOrPostCallback>& d, const managed::Ref<Object>& state);
    virtual managed::Ref<SynchronizationContext> CreateCopy();
};
}

namespace managed
{
// lock (obj) { ... }: Monitor::Enter now, Monitor::Exit at the end of the scope.
class LockScope
{
public:
    explicit LockScope(const Ref<System::Object>& obj) : m_Object(obj) { System::Threading::Monitor::Enter(m_Object); }
    ~LockScope() { System::Threading::Monitor::Exit(m_Object); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    Ref<System::Object> m_Object;
};
}
