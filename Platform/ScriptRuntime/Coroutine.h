#pragma once
// Enumerators and script coroutines.
//
// A script coroutine is a member function returning Ref<System::Collections::IEnumerator>,
// written as a C++20 coroutine:
//
//     Ref<IEnumerator> Team::Celebrate(float seconds)     // parameters by value
//     {
//         co_yield nullptr;                               // next frame
//         co_yield New<WaitForSeconds>(seconds);          // any reference
//         co_yield Parade();                              // a nested enumerator
//     }
//
// Calling it makes an enumerator that has not run yet (it suspends at the start) and that
// keeps its object alive while it exists. MoveNext runs to the next co_yield and answers
// true, or answers false at the end; an exception inside the coroutine surfaces from
// MoveNext. Where a class must expose the enumerator's state, write an enumerator class
// implementing IEnumerator instead. (g++ 12: take coroutine parameters by value, write
// no coroutine lambdas and no co_yield inside a larger expression.)

#include <coroutine>
#include <exception>
#include <type_traits>
#include "Platform/ScriptRuntime/New.h"

namespace System
{
class IDisposable : public managed::Interface
{
    KELVO_INTERFACE(IDisposable)
public:
    virtual void Dispose() = 0;
};
}

namespace System::Collections
{
class IEnumerator : public managed::Interface
{
    KELVO_INTERFACE(IEnumerator)
public:
    virtual bool MoveNext() = 0;
    virtual managed::Ref<Object> get_Current() = 0;
    virtual void Reset() = 0;
};

class IEnumerable : public managed::Interface
{
    KELVO_INTERFACE(IEnumerable)
public:
    virtual managed::Ref<IEnumerator> GetEnumerator() = 0;
};
}

namespace managed
{
class CoroutinePromise;

// The enumerator object behind a script coroutine.
class CoroutineEnumerator final : public System::Object, public System::Collections::IEnumerator, public System::IDisposable
{
    KELVO_CLASS(CoroutineEnumerator, System::Object)

public:
    CoroutineEnumerator() = default;
    ~CoroutineEnumerator() override;

    bool MoveNext() override;
    Ref<System::Object> get_Current() override;
    // Coroutines cannot restart: NotSupportedException.
    void Reset() override;
    // Ends the coroutine early (its locals are destroyed); MoveNext then answers false.
    void Dispose() override;

    bool IsFinished() const noexcept { return m_Finished; }
    void VisitHiddenReferences(ReferenceVisitor& visitor) override;
    void ClearHiddenReferences() override;

private:
    friend class CoroutinePromise;
    void DestroyFrame() noexcept;
    std::coroutine_handle<CoroutinePromise> m_Handle;
    bool m_Running = false;
    bool m_Finished = false;
};

class CoroutinePromise
{
public:
    CoroutinePromise() = default;
    // A member coroutine's object arrives as the first argument: the enumerator keeps it alive.
    template<class Self, class... Rest>
    explicit CoroutinePromise(Self& self, Rest&...)
    {
        // (g++ deduces Self as a reference type here.)
        using Plain = std::remove_cvref_t<Self>;
        if constexpr (std::is_base_of_v<System::Object, Plain>)
            m_Owner = Ref<System::Object>(static_cast<System::Object*>(const_cast<Plain*>(&self)));
    }

    Ref<System::Collections::IEnumerator> get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(Ref<System::Object> value) noexcept
    {
        m_Current = std::move(value);
        return {};
    }
    std::suspend_always yield_value(std::nullptr_t) noexcept
    {
        m_Current.Reset();
        return {};
    }
    void return_void() noexcept { m_Current.Reset(); }
    void unhandled_exception() noexcept { m_Exception = std::current_exception(); }

private:
    friend class CoroutineEnumerator;
    Ref<System::Object> m_Owner;
    Ref<System::Object> m_Current;
    std::exception_ptr m_Exception;
};
}

template<class... Args>
struct std::coroutine_traits<managed::Ref<System::Collections::IEnumerator>, Args...>
{
    using promise_type = managed::CoroutinePromise;
};
