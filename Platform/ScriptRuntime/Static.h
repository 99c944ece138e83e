#pragma once
// Script static state. A class's statics live in a managed::Static<T> holder: T's
// constructor is the class's static constructor, run exactly once, on the first access to
// the holder (from any thread; other threads wait, the constructing thread itself may read
// its own statics while constructing them).
//
//     struct TeamStatics { int32_t nextId = 1; Ref<List<Ref<Team>>> all; };
//     static managed::Static<TeamStatics> s_Team;      // at namespace or class scope
//     ... s_Team->nextId++ ...
//
// Holders are constant-initialised and never destroyed at process exit; the runtime can
// reset them all (ResetStatics), after which the next access constructs them again, so
// tests start from a clean state. The liveness walk visits the references a holder's value
// holds (Ref members of reflected structs, or a Ref itself).

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include "Platform/ScriptRuntime/Collector.h"

namespace managed
{
class StaticBase
{
public:
    // Destroys every constructed holder's value (in reverse order of construction).
    static void ResetAll();
    // Visits the references of every constructed holder.
    static void VisitAll(ReferenceVisitor& visitor);

protected:
    constexpr StaticBase() noexcept = default;
    ~StaticBase() = default;
    // Runs construct() once; returns when the value exists (or the constructing thread is
    // the caller).
    void EnsureConstructed();
    void MarkDestroyed();

    virtual void ConstructValue() = 0;
    virtual void DestroyValue() noexcept = 0;
    virtual void VisitValue(ReferenceVisitor& visitor) = 0;

    std::atomic<int32_t> m_State{0}; // 0 not constructed, 1 constructing, 2 constructed
    std::atomic<uintptr_t> m_Constructor{0}; // the constructing thread
    StaticBase* m_Next = nullptr; // constructed holders, newest first

    friend struct StaticRegistry;
};

template<class T>
class Static final : private StaticBase
{
public:
    constexpr Static() noexcept = default;

    T& operator*()
    {
        if (m_State.load(std::memory_order_acquire) != 2)
            EnsureConstructed();
        return *Value();
    }
    T* operator->() { return &**this; }
    bool IsConstructed() const noexcept { return m_State.load(std::memory_order_acquire) == 2; }
    // Destroys the value; the next access constructs it again.
    void Reset()
    {
        if (m_State.load(std::memory_order_acquire) == 2)
        {
            DestroyValue();
            MarkDestroyed();
        }
    }

private:
    T* Value() noexcept { return std::launder(reinterpret_cast<T*>(m_Storage)); }
    void ConstructValue() override { ::new (static_cast<void*>(m_Storage)) T(); }
    void DestroyValue() noexcept override { Value()->~T(); }
    void VisitValue(ReferenceVisitor& visitor) override;

    alignas(T) unsigned char m_Storage[sizeof(T)]{};
};

template<class T>
void Static<T>::VisitValue(ReferenceVisitor& visitor)
{
    visitor.VisitValue(*Value());
}

inline void ResetStatics() { StaticBase::ResetAll(); }
}
