#pragma once
// Delegates: managed objects holding a target reference and a callable.
//
// A delegate type is a class deriving from managed::Delegate<R(A...)>:
//
//     class ScoreChanged : public managed::Delegate<void(int32_t)>
//     {
//         KELVO_CLASS(ScoreChanged, managed::Delegate<void(int32_t)>)
//     };
//
//     Ref<ScoreChanged> d = managed::Bind<ScoreChanged>(this, &Board::OnScore);  // keeps a
//                                                   // reference to the target, never a raw this
//     d = managed::Combine(d, managed::Bind<ScoreChanged>(&Log::Score));    // static function
//     d->Invoke(3);                         // oldest first; the last result is returned
//     d = managed::Remove(d, managed::Bind<ScoreChanged>(this, &Board::OnScore));
//
// Binding the same target and member again gives an equal delegate, so Remove and Equals
// work; a delegate made from a lambda equals only itself. Combine and Remove keep the
// invocation order and remove the last match, as the managed delegates do. Events use
// AddHandler / RemoveHandler, a compare-and-exchange loop on the field.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Object.h"
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
class Method;
}

namespace System
{
class Delegate : public Object
{
    KELVO_CLASS(Delegate, Object)

public:
    // The bound target (the last one for a combined delegate); null for static functions.
    managed::Ref<Object> get_Target() const;
    // The same without a new reference, for hot paths that hold the delegate.
    Object* GetTargetObject() const noexcept
    {
        if (_invocationList.IsNull()) [[likely]]
            return _target.Get();
        return LastEntryTarget();
    }
    // The reflected method the delegate was made from, if it was.
    const managed::Method* GetMethodInfo() const;
    bool Equals(const managed::Ref<Object>& other) override;
    int32_t GetHashCode() override;

    // Entries of the invocation list, oldest first (a single delegate is its own list).
    int32_t GetInvocationCount() const;
    managed::Ref<Delegate> GetInvocationEntry(int32_t index) const;

    static managed::Ref<Delegate> Combine(const managed::Ref<Delegate>& a, const managed::Ref<Delegate>& b);
    static managed::Ref<Delegate> Remove(const managed::Ref<Delegate>& source, const managed::Ref<Delegate>& value);
    // Single delegates: the same class, target and callable.
    static bool SameBinding(const Delegate* a, const Delegate* b) noexcept;
    // Single delegates bound to the same callable (member, function or reflected method),
    // whatever their class and target; a functor only matches itself.
    static bool SameCallable(const Delegate* a, const Delegate* b) noexcept;

    // Runtime use: how the delegate was bound.
    enum class BindingKind : uint8_t
    {
        None,
        Member, // a member function of the target (bytes: the member pointer)
        Function, // a static function (bytes: the function pointer)
        Method, // a reflected method (bytes: the Method pointer)
        Functor, // a lambda or other functor: equal only to itself
    };
    void SetBinding(BindingKind kind, const void* typeTag, const void* bytes, size_t size);
    void SetTarget(const managed::Ref<Object>& target) { _target = target; }
    const unsigned char* GetBindingBytes() const { return m_Binding.data(); }
    const managed::Ref<managed::Array<managed::Ref<Delegate>>>& GetInvocationList() const { return _invocationList; }
    void SetInvocationList(const managed::Ref<managed::Array<managed::Ref<Delegate>>>& list) { _invocationList = list; }

protected:
    managed::Ref<Object> _target;
    managed::Ref<managed::Array<managed::Ref<Delegate>>> _invocationList;

private:
    Object* LastEntryTarget() const noexcept;

    BindingKind m_Kind = BindingKind::None;
    const void* m_TypeTag = nullptr;
    std::array<unsigned char, 16> m_Binding{};
};

class MulticastDelegate : public Delegate
{
    KELVO_CLASS(MulticastDelegate, Delegate)
};
}

namespace managed
{
namespace detail
{
template<class T> struct TypeTag
{
    static constexpr char value = 0;
};

// Packs one delegate argument for a reflected method call.
template<class A>
void* PackArgument(A& argument)
{
    using U = std::remove_cvref_t<A>;
    if constexpr (IsRef<U>::value)
        return argument.GetObject();
    else
        return const_cast<void*>(static_cast<const void*>(&argument));
}

template<class R>
R UnpackResult(const Ref<System::Object>& result)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (IsRef<R>::value)
        return Cast<typename R::ElementType>(result);
    else
        return Unbox<R>(result);
}

Ref<System::Object> InvokeReflected(const Method* method, System::Object* target, void** arguments);
}

template<class Signature> class Delegate;

template<class R, class... A>
class Delegate<R(A...)> : public System::MulticastDelegate
{
public:
    using DelegateSignature = R(A...);
    // Not a managed class of its own: the concrete delegate type derives from it.
    static Class* StaticClass() { return System::MulticastDelegate::StaticClass(); }

    // Calls the invocation list oldest first; returns the last result. An exception stops
    // the walk.
    R Invoke(A... args)
    {
        // A call from native code is a script call: its targets outlive it.
        ScriptCallScope scope;
        if (!_invocationList.IsNull())
        {
            managed::Array<Ref<System::Delegate>>* list = _invocationList.Get();
            int32_t count = list->get_Length();
            for (int32_t i = 0; i + 1 < count; ++i)
                EntryOf(list, i)->InvokeSingle(args...);
            return EntryOf(list, count - 1)->InvokeSingle(args...);
        }
        return InvokeSingle(args...);
    }
    R operator()(A... args) { return Invoke(args...); }

    template<class D, class C, class M> friend Ref<D> BindMember(const Ref<C>& target, M method);
    template<class D, class F> friend Ref<D> BindFunction(F* function);
    template<class D, class L> friend Ref<D> BindFunctor(L&& functor);
    template<class D> friend Ref<D> BindMethod(const Ref<System::Object>& target, const Method* method);

protected:
    using Thunk = R (*)(Delegate* self, A... args);

    R InvokeSingle(A... args)
    {
        // Invoke's script-call scope keeps the bound target alive for the whole call.
        return m_Thunk(this, args...);
    }

    static Delegate* EntryOf(managed::Array<Ref<System::Delegate>>* list, int32_t index)
    {
        return static_cast<Delegate*>(list->Data()[index].Get());
    }

    template<class C, class M>
    static R MemberThunk(Delegate* self, A... args)
    {
        M method;
        std::memcpy(static_cast<void*>(&method), self->GetBindingBytes(), sizeof(M));
        Ref<C> target = Cast<C>(self->_target);
        if (target.IsNull())
            detail::ThrowNullReference();
        return (target.Get()->*method)(args...);
    }
    template<class F>
    static R FunctionThunk(Delegate* self, A... args)
    {
        F* function;
        std::memcpy(static_cast<void*>(&function), self->GetBindingBytes(), sizeof(F*));
        return function(args...);
    }
    static R FunctorThunk(Delegate* self, A... args) { return self->m_Functor(args...); }
    static R MethodThunk(Delegate* self, A... args)
    {
        const Method* method = self->GetMethodInfo();
        void* packed[sizeof...(A) + 1] = {detail::PackArgument(args)..., nullptr};
        return detail::UnpackResult<R>(detail::InvokeReflected(method, self->_target.GetObject(), packed));
    }

    Thunk m_Thunk = nullptr;
    std::function<R(A...)> m_Functor;
};

namespace detail
{
template<class D>
Ref<D> NewDelegate()
{
    static_assert(std::is_base_of_v<System::Delegate, D>, "not a delegate type");
    static_assert(!std::is_same_v<D, Delegate<typename D::DelegateSignature>>,
        "declare a delegate type deriving from managed::Delegate<Signature> (with KELVO_CLASS)");
    return New<D>();
}

template<class M> struct MemberClassOf;
template<class R, class C, class... A> struct MemberClassOf<R (C::*)(A...)> { using type = C; };
template<class R, class C, class... A> struct MemberClassOf<R (C::*)(A...) const> { using type = C; };
template<class R, class C, class... A> struct MemberClassOf<R (C::*)(A...) noexcept> { using type = C; };
template<class R, class C, class... A> struct MemberClassOf<R (C::*)(A...) const noexcept> { using type = C; };
}

// A delegate of type D bound to a member function of the target.
template<class D, class C, class M>
Ref<D> BindMember(const Ref<C>& target, M method)
{
    static_assert(std::is_member_function_pointer_v<M>, "BindMember takes a member function");
    static_assert(sizeof(M) <= 16, "member pointer too large");
    using Owner = typename detail::MemberClassOf<M>::type;
    if (target.IsNull())
        Raise<System::ArgumentNullException>("target");
    using Base = Delegate<typename D::DelegateSignature>;
    Ref<D> result = detail::NewDelegate<D>();
    Base* d = result.Get();
    d->SetTarget(target);
    d->SetBinding(System::Delegate::BindingKind::Member, &detail::TypeTag<M>::value, &method, sizeof(M));
    d->m_Thunk = &Base::template MemberThunk<Owner, M>;
    return result;
}

// A delegate of type D bound to a static function.
template<class D, class F>
Ref<D> BindFunction(F* function)
{
    using Base = Delegate<typename D::DelegateSignature>;
    Ref<D> result = detail::NewDelegate<D>();
    Base* d = result.Get();
    d->SetBinding(System::Delegate::BindingKind::Function, &detail::TypeTag<F*>::value, &function, sizeof(F*));
    d->m_Thunk = &Base::template FunctionThunk<F>;
    return result;
}

// A delegate of type D calling a functor (equal only to itself). The functor must hold
// Refs, never a raw this.
template<class D, class L>
Ref<D> BindFunctor(L&& functor)
{
    using Base = Delegate<typename D::DelegateSignature>;
    Ref<D> result = detail::NewDelegate<D>();
    Base* d = result.Get();
    d->SetBinding(System::Delegate::BindingKind::Functor, nullptr, nullptr, 0);
    d->m_Functor = std::forward<L>(functor);
    d->m_Thunk = &Base::FunctorThunk;
    return result;
}

// A delegate of type D calling a reflected method on the target (null for static methods).
template<class D>
Ref<D> BindMethod(const Ref<System::Object>& target, const Method* method)
{
    using Base = Delegate<typename D::DelegateSignature>;
    Ref<D> result = detail::NewDelegate<D>();
    Base* d = result.Get();
    d->SetTarget(target);
    d->SetBinding(System::Delegate::BindingKind::Method, nullptr, &method, sizeof(method));
    d->m_Thunk = &Base::MethodThunk;
    return result;
}

// Bind<D>(target, &C::Member), Bind<D>(this, &C::Member) and Bind<D>(&Function).
template<class D, class C, class M>
Ref<D> Bind(const Ref<C>& target, M method) { return BindMember<D>(target, method); }
template<class D, class C, class M, std::enable_if_t<std::is_member_function_pointer_v<M>, int> = 0>
Ref<D> Bind(C* self, M method) { return BindMember<D>(Ref<C>(self), method); }
template<class D, class F, std::enable_if_t<std::is_function_v<F>, int> = 0>
Ref<D> Bind(F* function) { return BindFunction<D>(function); }

template<class D>
Ref<D> Combine(const Ref<D>& a, const Ref<D>& b)
{
    return Ref<D>::Adopt(System::Delegate::Combine(a, b).DetachObject());
}
template<class D>
Ref<D> Remove(const Ref<D>& source, const Ref<D>& value)
{
    return Ref<D>::Adopt(System::Delegate::Remove(source, value).DetachObject());
}

namespace detail
{
// Reference fields that several threads exchange (events) are read and exchanged under one of
// a few locks chosen by the field's address: a reader takes its reference before a writer can
// drop the field's old one, so the value it saw stays alive. Nothing is released under a lock.
void LockSharedField(const void* field) noexcept;
void UnlockSharedField(const void* field) noexcept;
}

// The value of a reference field that other threads exchange, with a reference of its own.
template<class T>
Ref<T> LoadShared(Ref<T>& location)
{
    detail::LockSharedField(&location);
    Ref<T> value = location;
    detail::UnlockSharedField(&location);
    return value;
}

// Atomically stores value into location when location holds comparand; returns what
// location held before.
template<class T>
Ref<T> CompareExchange(Ref<T>& location, const Ref<T>& value, const Ref<T>& comparand)
{
    System::Object* desired = value.GetObject();
    if (desired != nullptr)
        desired->AddReference();
    System::Object** slot = location.GetObjectSlot();
    detail::LockSharedField(&location);
    System::Object* seen = *slot;
    const bool stored = seen == comparand.GetObject();
    if (stored)
        *slot = desired; // the slot's reference to the old value is now the result's
    else if (seen != nullptr)
        seen->AddReference();
    detail::UnlockSharedField(&location);
    if (!stored && desired != nullptr)
        desired->ReleaseReference(); // the caller still holds value: never the last reference
    return Ref<T>::Adopt(seen);
}

// Event accessors: combine or remove a handler with a compare-and-exchange loop. Safe from
// several threads at once as long as every access of the field goes through them, LoadShared
// and CompareExchange.
template<class D>
void AddHandler(Ref<D>& field, const Ref<D>& handler)
{
    Ref<D> current = LoadShared(field);
    for (;;)
    {
        Ref<D> combined = Combine(current, handler);
        Ref<D> seen = CompareExchange(field, combined, current);
        if (ReferenceEquals(seen, current))
            return;
        current = seen;
    }
}
template<class D>
void RemoveHandler(Ref<D>& field, const Ref<D>& handler)
{
    Ref<D> current = LoadShared(field);
    for (;;)
    {
        Ref<D> removed = Remove(current, handler);
        Ref<D> seen = CompareExchange(field, removed, current);
        if (ReferenceEquals(seen, current))
            return;
        current = seen;
    }
}
}
