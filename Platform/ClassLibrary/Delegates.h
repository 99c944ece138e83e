#pragma once
// The class library's generic delegate types: Action<...>, Func<..., TResult>, Predicate<T>,
// Comparison<T> and Converter<TInput, TOutput>.
//
//     Ref<Predicate<int32_t>> isEven = managed::BindFunctor<Predicate<int32_t>>([](int32_t v) { return v % 2 == 0; });
//     Ref<Action<>> tick = managed::Bind<Action<>>(this, &Clock::Tick);

#include <cstdint>
#include <type_traits>
// Exception.h first: Delegate.h names exception classes without including them.
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Delegate.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
namespace detail
{
inline constexpr const char* kActionNames[] = {"Action", "Action`1", "Action`2", "Action`3", "Action`4", "Action`5", "Action`6", "Action`7", "Action`8"};
inline constexpr const char* kFuncNames[] = {"Func`1", "Func`2", "Func`3", "Func`4", "Func`5", "Func`6", "Func`7", "Func`8", "Func`9"};

// Func<A..., R>: the last type argument is the result.
template<class... T> struct FuncSignature;
template<class R>
struct FuncSignature<R>
{
    using type = R();
};
template<class A0, class R>
struct FuncSignature<A0, R>
{
    using type = R(A0);
};
template<class A0, class A1, class R>
struct FuncSignature<A0, A1, R>
{
    using type = R(A0, A1);
};
template<class A0, class A1, class A2, class R>
struct FuncSignature<A0, A1, A2, R>
{
    using type = R(A0, A1, A2);
};
template<class A0, class A1, class A2, class A3, class R>
struct FuncSignature<A0, A1, A2, A3, R>
{
    using type = R(A0, A1, A2, A3);
};

template<class T> using ComparisonBase = managed::Delegate<int32_t(T, T)>;
template<class TIn, class TOut> using ConverterBase = managed::Delegate<TOut(TIn)>;
template<class... T> using ActionBase = managed::Delegate<void(T...)>;
template<class... T> using FuncBase = managed::Delegate<typename FuncSignature<T...>::type>;
}

template<class... T>
class Action : public detail::ActionBase<T...>
{
    KELVO_GENERIC_CLASS(Action, detail::ActionBase<T...>, "System", detail::kActionNames[sizeof...(T)])
};
template<class... T>
void Action<T...>::Reflect(managed::ClassBuilder<Action>& c)
{
}

template<class... T>
class Func : public detail::FuncBase<T...>
{
    KELVO_GENERIC_CLASS(Func, detail::FuncBase<T...>, "System", detail::kFuncNames[sizeof...(T) - 1])
};
template<class... T>
void Func<T...>::Reflect(managed::ClassBuilder<Func>& c)
{
}

template<class T>
class Predicate : public managed::Delegate<bool(T)>
{
    KELVO_GENERIC_CLASS(Predicate, managed::Delegate<bool(T)>, "System", "Predicate`1")
};
template<class T>
void Predicate<T>::Reflect(managed::ClassBuilder<Predicate>& c)
{
}

template<class T>
class Comparison : public detail::ComparisonBase<T>
{
    KELVO_GENERIC_CLASS(Comparison, detail::ComparisonBase<T>, "System", "Comparison`1")
};
template<class T>
void Comparison<T>::Reflect(managed::ClassBuilder<Comparison>& c)
{
}

template<class TInput, class TOutput>
class Converter : public detail::ConverterBase<TInput, TOutput>
{
    using ConverterSuper = detail::ConverterBase<TInput, TOutput>;
    KELVO_GENERIC_CLASS(Converter, ConverterSuper, "System", "Converter`2")
};
template<class TInput, class TOutput>
void Converter<TInput, TOutput>::Reflect(managed::ClassBuilder<Converter>& c)
{
}
}

namespace managed::detail
{
// Calls a delegate (null raises ArgumentNullException naming `parameter`) or any callable.
template<class F>
void CheckCallable(const F& function, const char* parameter)
{
    if constexpr (IsRef<std::remove_cvref_t<F>>::value)
        if (function.IsNull())
            Raise<System::ArgumentNullException>(parameter);
}

template<class F, class... A>
decltype(auto) InvokeCallable(F& function, A&&... args)
{
    if constexpr (IsRef<std::remove_cvref_t<F>>::value)
        return function.Get()->Invoke(std::forward<A>(args)...);
    else
        return function(std::forward<A>(args)...);
}
}
