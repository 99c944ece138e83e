#pragma once
// The call objects of engine events (namespace KelvoEngine.Events). An event never calls a
// listener directly: it calls a call object, which holds the listener's callback and decides
// whether it may run.
//
// - KelvoAction<> ... KelvoAction<T0, T1, T2, T3>: the callback delegates (no result).
// - BaseInvokableCall: the abstract call; its allow rule skips a callback whose target is a
//   destroyed engine object (a static callback always runs).
// - InvokableCall<> (no arguments) and InvokableCall<T0> ... InvokableCall<T0, T1, T2, T3>: a
//   runtime call holding a multicast callback. The object-array invoke checks the count and
//   each element's type before the allow rule, and unboxes after it, so a null for a value
//   parameter raises only when the call would run.
// - CachedInvokableCall<T>: a stored listener's call that replays one fixed argument whatever
//   it is invoked with. Over bool, int and float it is its own class; every reference type
//   shares one body, CachedInvokableCall<Ref<System::Object>>, which carries the type it was
//   made for (a stored listener names that type only at run time).
//
// Main thread only; the only atomic step is the compare-and-exchange that stores a callback.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include "Platform/ClassLibrary/MethodInfo.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine::Events
{
using System::Reflection::MethodInfo;

namespace EventsDetail
{
inline constexpr const char* kNamespace = "KelvoEngine.Events";
inline constexpr const char* kActionNames[] = {"KelvoAction", "KelvoAction`1", "KelvoAction`2", "KelvoAction`3", "KelvoAction`4"};
inline constexpr const char* kCallNames[] = {"InvokableCall", "InvokableCall`1", "InvokableCall`2", "InvokableCall`3", "InvokableCall`4"};

// ArgumentException with the one wrong-count text of every arity.
[[noreturn]] void ThrowWrongArgumentCount();
// ArgumentException naming the argument's type and the expected one.
[[noreturn]] void ThrowWrongArgumentType(const managed::Ref<System::Object>& argument, managed::Class* expected);

// An element of an invoke array as parameter type T: a reference is cast, a value unboxed (a
// null element for a value parameter raises the null-reference exception).
template<class T>
T FromArgument(const managed::Ref<System::Object>& argument)
{
    if constexpr (managed::detail::IsRef<T>::value)
        return managed::Cast<typename T::ElementType>(argument);
    else
        return managed::Unbox<T>(argument);
}
}

// ---- callback delegates

template<class... T>
class KelvoAction : public managed::Delegate<void(T...)>
{
    KELVO_GENERIC_CLASS(KelvoAction, managed::Delegate<void(T...)>, EventsDetail::kNamespace, EventsDetail::kActionNames[sizeof...(T)])
};
template<class... T>
void KelvoAction<T...>::Reflect(managed::ClassBuilder<KelvoAction>& c)
{
}

// The parameterless callback is a class of its own ("KelvoAction"), not a generic instance.
template<>
class KelvoAction<> : public managed::Delegate<void()>
{
    KELVO_CLASS(KelvoAction, managed::Delegate<void()>)
};

// ---- the abstract call

class BaseInvokableCall : public System::Object
{
    KELVO_CLASS(BaseInvokableCall, System::Object)
public:
    BaseInvokableCall() = default;
    // ArgumentNullException naming "target" for a null target, else "function" for a null
    // method: the target is tested first.
    BaseInvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& function);

    // Invoke with boxed arguments.
    virtual void Invoke(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args) = 0;
    // Whether this call was made for that target (identity) and method.
    virtual bool Find(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method) = 0;

    // The allow rule: a null delegate raises the null-reference exception; a static callback
    // runs; a callback on an engine object runs only while the object is alive.
    static bool AllowInvoke(const System::Delegate* callback);
    static bool AllowInvoke(const managed::Ref<System::Delegate>& callback) { return AllowInvoke(callback.Get()); }
    // Null or an object of type T passes; anything else raises ArgumentException.
    template<class T>
    static void CheckArgumentType(const managed::Ref<System::Object>& argument)
    {
        CheckArgumentClass(argument, managed::ClassOf<T>());
    }
    static void CheckArgumentClass(const managed::Ref<System::Object>& argument, managed::Class* expected);
};

// Whether the callback of a call was made for the target and the method.
bool CallbackMatches(const System::Delegate* callback, const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method);

// ---- runtime calls

template<class... T> class InvokableCall;

// The parameterless runtime call.
template<>
class InvokableCall<> : public BaseInvokableCall
{
    KELVO_CLASS(InvokableCall, BaseInvokableCall)
public:
    InvokableCall() = default;
    // The base checks, then a callback bound to the method (ArgumentException when the
    // method does not fit a parameterless callback).
    InvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction);
    // Holds the action; a null action leaves the callback empty.
    explicit InvokableCall(const managed::Ref<KelvoAction<>>& action) { add_Delegate(action); }

    void add_Delegate(const managed::Ref<KelvoAction<>>& value) { managed::AddHandler(Delegate, value); }
    void remove_Delegate(const managed::Ref<KelvoAction<>>& value) { managed::RemoveHandler(Delegate, value); }

    // Ignores the arguments.
    void Invoke(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args) override { Invoke(); }
    void Invoke()
    {
        if (AllowInvoke(Delegate))
            Delegate->Invoke();
    }
    bool Find(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method) override
    {
        return CallbackMatches(Delegate.operator->(), targetObj, method);
    }

    managed::Ref<KelvoAction<>> Delegate; // null while empty
};

// The runtime call with one to four arguments.
template<class... T>
class InvokableCall : public BaseInvokableCall
{
    KELVO_GENERIC_CLASS(InvokableCall, BaseInvokableCall, EventsDetail::kNamespace, EventsDetail::kCallNames[sizeof...(T)])
public:
    static constexpr int32_t kArgumentCount = static_cast<int32_t>(sizeof...(T));

    InvokableCall() = default;
    InvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction)
        : InvokableCall(target, theFunction, nullptr)
    {
    }
    // `firstParameter` stands for T0's class when the call body is shared by reference types.
    InvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction, managed::Class* firstParameter)
        : BaseInvokableCall(target, theFunction)
    {
        add_Delegate(System::Reflection::CreateDelegate<KelvoAction<T...>>(target, theFunction, firstParameter));
    }
    explicit InvokableCall(const managed::Ref<KelvoAction<T...>>& action) { add_Delegate(action); }

    void add_Delegate(const managed::Ref<KelvoAction<T...>>& value) { managed::AddHandler(Delegate, value); }
    void remove_Delegate(const managed::Ref<KelvoAction<T...>>& value) { managed::RemoveHandler(Delegate, value); }

    // The count, then each element's type in order, then the allow rule, then the conversion.
    void Invoke(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args) override
    {
        if (args->get_Length() != kArgumentCount)
            EventsDetail::ThrowWrongArgumentCount();
        InvokeChecked(args, std::index_sequence_for<T...>());
    }
    virtual void Invoke(T... args)
    {
        if (AllowInvoke(Delegate))
            Delegate->Invoke(args...);
    }
    bool Find(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method) override
    {
        return CallbackMatches(Delegate.operator->(), targetObj, method);
    }

    managed::Ref<KelvoAction<T...>> Delegate; // null while empty

protected:
    // The class each element must have (the shared reference body checks its own type).
    virtual managed::Class* ArgumentClass(int32_t index) const
    {
        managed::Class* classes[] = {managed::ClassOf<T>()...};
        return classes[index];
    }

private:
    template<size_t... I>
    void InvokeChecked(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args, std::index_sequence<I...>)
    {
        (CheckArgumentClass(args->Data()[I], ArgumentClass(static_cast<int32_t>(I))), ...);
        if (!AllowInvoke(Delegate))
            return;
        // Converted left to right: a braced list fixes the order.
        std::tuple<T...> converted{EventsDetail::FromArgument<T>(args->Data()[I])...};
        Delegate->Invoke(std::get<I>(converted)...);
    }
};

template<class... T>
void InvokableCall<T...>::Reflect(managed::ClassBuilder<InvokableCall>& c)
{
    c.Field("Delegate", &InvokableCall::Delegate).Private();
}

// ---- cached calls

// Replays the stored argument whatever the call is invoked with.
template<class T>
class CachedInvokableCall : public InvokableCall<T>
{
    KELVO_GENERIC_CLASS(CachedInvokableCall, InvokableCall<T>, EventsDetail::kNamespace, "CachedInvokableCall`1")
public:
    CachedInvokableCall() = default;
    CachedInvokableCall(const managed::Ref<KelvoEngine::Object>& target, const managed::Ref<MethodInfo>& theFunction, T argument)
        : InvokableCall<T>(managed::Ref<System::Object>(target), theFunction), m_Arg1(argument)
    {
    }

    void Invoke(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args) override { InvokableCall<T>::Invoke(m_Arg1); }
    void Invoke(T) override { InvokableCall<T>::Invoke(m_Arg1); }

    T m_Arg1{};
};
template<class T>
void CachedInvokableCall<T>::Reflect(managed::ClassBuilder<CachedInvokableCall>& c)
{
    c.Field("m_Arg1", &CachedInvokableCall::m_Arg1).Private();
}

// The body every reference type shares: it carries the type it was made for, checks
// arguments against it and binds the method with it as the parameter type.
template<>
class CachedInvokableCall<managed::Ref<System::Object>> : public InvokableCall<managed::Ref<System::Object>>
{
    KELVO_GENERIC_CLASS(CachedInvokableCall, InvokableCall<managed::Ref<System::Object>>, EventsDetail::kNamespace, "CachedInvokableCall`1")
public:
    using Base = InvokableCall<managed::Ref<System::Object>>;
    CachedInvokableCall() = default;
    // ArgumentException when the argument is not of the type (null passes).
    CachedInvokableCall(managed::Class* argumentType, const managed::Ref<KelvoEngine::Object>& target, const managed::Ref<MethodInfo>& theFunction,
        const managed::Ref<System::Object>& argument);

    void Invoke(const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args) override { Base::Invoke(m_Arg1); }
    void Invoke(managed::Ref<System::Object>) override { Base::Invoke(m_Arg1); }
    // The type the call was made for.
    managed::Class* GetArgumentType() const { return m_ArgumentType; }

    managed::Ref<System::Object> m_Arg1;
    managed::Class* m_ArgumentType = nullptr; // the reference type T this body stands for

protected:
    managed::Class* ArgumentClass(int32_t) const override { return m_ArgumentType; }
};
using SharedCachedInvokableCall = CachedInvokableCall<managed::Ref<System::Object>>;
}
