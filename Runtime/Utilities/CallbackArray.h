#pragma once
// A fixed list of event callbacks: up to kMaxCallback entries of {function, user data,
// has-user-data}, invoked in registration order.
//
// Callbacks may unregister themselves (or others) and register new ones while the list
// is being invoked: a removed entry only has its function cleared until the last running
// invocation ends, so the indices of a running loop stay valid, and entries added during
// an invocation are called by it because the loop re-reads the count.
//
// The table is guarded by a small lock that is held only while entries are read or
// changed, never while a callback runs. So any thread may register, unregister or invoke
// at any time, a callback may invoke the list again (the log does: a listener that logs),
// and a callback that waits for another thread that invokes the same list cannot deadlock.
//
// The constructor is constexpr: lists at namespace scope are usable from any static
// initialiser.

#include <atomic>
#include <cstdint>
#include <sched.h>
#include "Runtime/Logging/LogAssert.h"

namespace CallbackArrayDetail
{
class EntryLock
{
public:
    constexpr EntryLock() : m_Word(0) {}
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;

    void Lock()
    {
        int attempts = 0;
        while (m_Word.exchange(1, std::memory_order_acquire) != 0)
        {
            // Held for a few instructions at most: spin on reads, give way now and then.
            while (m_Word.load(std::memory_order_relaxed) != 0)
            {
                if (++attempts >= 64)
                {
                    sched_yield();
                    attempts = 0;
                }
            }
        }
    }
    void Unlock() { m_Word.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> m_Word;
};

typedef void (*AnyFunction)();
}

template<typename... Args>
class CallbackArray
{
public:
    typedef void (*FuncType)(Args...);
    typedef void (*FuncTypeWithUserData)(const void* userData, Args...);

    static constexpr int kMaxCallback = 128;

    struct Entry
    {
        CallbackArrayDetail::AnyFunction function;
        const void* userData;
        bool hasUserData;
    };

    constexpr CallbackArray() : m_Entries{}, m_Count(0), m_Invoking(0), m_NeedsCompaction(false) {}
    CallbackArray(const CallbackArray&) = delete;
    CallbackArray& operator=(const CallbackArray&) = delete;

    // Appends an entry: a non-null plain function is stored without user data, otherwise
    // the function with user data. A full list logs and refuses.
    bool Register(FuncType function, FuncTypeWithUserData functionWithUserData, const void* userData)
    {
        Entry entry;
        if (function != nullptr)
            entry = Entry{reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), userData, false};
        else if (functionWithUserData != nullptr)
            entry = Entry{reinterpret_cast<CallbackArrayDetail::AnyFunction>(functionWithUserData), userData, true};
        else
            return false; // nothing to call

        m_Lock.Lock();
        if (m_Count >= kMaxCallback)
        {
            m_Lock.Unlock();
            // Logged outside the lock: the log invokes a list of this kind itself.
            DebugStringToFile("Callback registration failed. Increase kMaxCallback.", __LINE__, kLogModeErrorFatal);
            return false;
        }
        m_Entries[m_Count++] = entry;
        m_Lock.Unlock();
        return true;
    }
    bool Register(FuncType function) { return Register(function, nullptr, nullptr); }
    bool Register(FuncTypeWithUserData function, const void* userData) { return Register(nullptr, function, userData); }

    // Removes the first entry with this function and user data; nothing when there is none.
    void Unregister(FuncType function, const void* userData = nullptr)
    {
        UnregisterAny(reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), userData);
    }
    void Unregister(FuncTypeWithUserData function, const void* userData)
    {
        UnregisterAny(reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), userData);
    }

    // Whether the function is registered (with any user data).
    bool IsRegistered(FuncType function) { return FindAny(reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), nullptr, false); }
    bool IsRegistered(FuncTypeWithUserData function) { return FindAny(reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), nullptr, false); }
    bool IsRegistered(FuncTypeWithUserData function, const void* userData)
    {
        return FindAny(reinterpret_cast<CallbackArrayDetail::AnyFunction>(function), userData, true);
    }

    void Invoke(Args... args)
    {
        InvocationScope scope(*this);
        for (int i = 0;; ++i)
        {
            m_Lock.Lock();
            if (i >= m_Count)
            {
                m_Lock.Unlock();
                break;
            }
            Entry entry = m_Entries[i];
            m_Lock.Unlock();

            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<FuncTypeWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<FuncType>(entry.function)(args...);
        }
    }

    // Entries in the table, including removed ones awaiting compaction.
    int GetCount()
    {
        m_Lock.Lock();
        int count = m_Count;
        m_Lock.Unlock();
        return count;
    }
    // A copy of the entry at index (removed entries read with a null function); an empty
    // entry when index is out of range.
    Entry GetEntry(int index)
    {
        m_Lock.Lock();
        Entry entry = index >= 0 && index < m_Count ? m_Entries[index] : Entry{};
        m_Lock.Unlock();
        return entry;
    }
    bool IsInvoking()
    {
        m_Lock.Lock();
        bool invoking = m_Invoking != 0;
        m_Lock.Unlock();
        return invoking;
    }
    bool NeedsCompaction()
    {
        m_Lock.Lock();
        bool needs = m_NeedsCompaction;
        m_Lock.Unlock();
        return needs;
    }

private:
    // Counts running invocations (several threads, or a callback that invokes again);
    // the last one to finish closes the gaps left by removals.
    struct InvocationScope
    {
        explicit InvocationScope(CallbackArray& array) : m_Array(array)
        {
            m_Array.m_Lock.Lock();
            ++m_Array.m_Invoking;
            m_Array.m_Lock.Unlock();
        }
        ~InvocationScope()
        {
            m_Array.m_Lock.Lock();
            if (--m_Array.m_Invoking == 0 && m_Array.m_NeedsCompaction)
                m_Array.CompactLocked();
            m_Array.m_Lock.Unlock();
        }
        CallbackArray& m_Array;
    };

    void UnregisterAny(CallbackArrayDetail::AnyFunction function, const void* userData)
    {
        if (function == nullptr)
            return;
        m_Lock.Lock();
        for (int i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function != function || m_Entries[i].userData != userData)
                continue;
            if (m_Invoking != 0)
            {
                m_Entries[i] = Entry{};
                m_NeedsCompaction = true;
            }
            else
            {
                for (int j = i + 1; j < m_Count; ++j)
                    m_Entries[j - 1] = m_Entries[j];
                m_Entries[--m_Count] = Entry{};
            }
            break;
        }
        m_Lock.Unlock();
    }

    bool FindAny(CallbackArrayDetail::AnyFunction function, const void* userData, bool matchUserData)
    {
        if (function == nullptr)
            return false;
        m_Lock.Lock();
        bool found = false;
        for (int i = 0; i < m_Count && !found; ++i)
            found = m_Entries[i].function == function && (!matchUserData || m_Entries[i].userData == userData);
        m_Lock.Unlock();
        return found;
    }

    void CompactLocked()
    {
        int kept = 0;
        for (int i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function != nullptr)
                m_Entries[kept++] = m_Entries[i];
        }
        for (int i = kept; i < m_Count; ++i)
            m_Entries[i] = Entry{};
        m_Count = kept;
        m_NeedsCompaction = false;
    }

    Entry m_Entries[kMaxCallback];
    int32_t m_Count;
    int32_t m_Invoking;
    bool m_NeedsCompaction;
    CallbackArrayDetail::EntryLock m_Lock;
};

// The name the module and event registries use for the same list.
template<typename... Args>
using CallbackList = CallbackArray<Args...>;
