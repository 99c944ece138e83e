#pragma once
// Internal calls: native functions that script members forward to, found by name.
//
// The registry maps a name ("KelvoEngine.Transform::get_position_Injected") to a function
// and a signature code. A lookup tries the whole text, then the text before "(". Registering
// a name again replaces the earlier function.
//
// Each forwarding member holds one static slot that resolves on first use:
//
//     void Behaviour::set_enabled(bool value)
//     {
//         KELVO_ICALL(void(Behaviour*, bool), "KelvoEngine.Behaviour::set_enabled(System.Boolean)")(this, value);
//     }
//
// A name that is not registered raises MissingMethodException (message: the full text) on
// every call; a resolved slot is not looked up again and costs one load and an indirect
// call. The signature code of the declaration is checked against the registered one on
// resolution, so a mismatched declaration fails at once instead of corrupting memory.
//
// Boundary conventions (what the codes describe): object arguments are borrowed raw
// pointers (System::Object* or a derived class), object results are owning Refs, value
// types cross by address, and primitives by value.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
namespace detail
{
template<class T> struct IsRefType : std::false_type {};
template<class T> struct IsRefType<Ref<T>> : std::true_type {};

// One character per boundary type:
//   v void   b bool   c char16_t   B 8-bit integer   s 16-bit   i 32-bit (and enums)
//   l 64-bit   f float   d double   O borrowed object pointer   R owning object reference
//   p any other pointer, reference or address
template<class T>
constexpr char BoundaryCode()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>)
        return 'v';
    else if constexpr (std::is_reference_v<T>)
        return 'p';
    else if constexpr (IsRefType<U>::value)
        return 'R';
    else if constexpr (std::is_pointer_v<U>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        static_assert(!(std::is_base_of_v<Interface, Pointee> && !std::is_base_of_v<System::Object, Pointee>),
            "pass objects across the boundary as System::Object* (or a class), not as an interface");
        return std::is_base_of_v<System::Object, Pointee> ? 'O' : 'p';
    }
    else if constexpr (std::is_same_v<U, bool>)
        return 'b';
    else if constexpr (std::is_same_v<U, char16_t>)
        return 'c';
    else if constexpr (std::is_same_v<U, float>)
        return 'f';
    else if constexpr (std::is_same_v<U, double>)
        return 'd';
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
    {
        static_assert(sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8, "unexpected integer size");
        return sizeof(U) == 1 ? 'B' : sizeof(U) == 2 ? 's' : sizeof(U) == 4 ? 'i' : 'l';
    }
    else
    {
        static_assert(std::is_void_v<U> && !std::is_void_v<U>, "value types cross the boundary by address");
        return '?';
    }
}

template<class F> struct SignatureOf;
template<class R, class... A>
struct SignatureOf<R(A...)>
{
    static constexpr std::array<char, sizeof...(A) + 4> Make()
    {
        std::array<char, sizeof...(A) + 4> text{};
        size_t i = 0;
        text[i++] = BoundaryCode<R>();
        text[i++] = '(';
        ((text[i++] = BoundaryCode<A>()), ...);
        text[i++] = ')';
        text[i] = '\0';
        return text;
    }
    static constexpr std::array<char, sizeof...(A) + 4> value = Make();
};
template<class R, class... A>
struct SignatureOf<R(A...) noexcept> : SignatureOf<R(A...)> {};

// Looks the name up and checks the signature; raises MissingMethodException on failure.
const void* ResolveInternalCall(const char* fullName, const char* signature);
// The typed registration's body: the signature is the function's own code, never null.
void RegisterInternalCall(const char* name, const void* function, const char* signature);
}

// The signature code of a function type, such as "v(Ob)".
template<class F>
constexpr const char* InternalCallSignature() { return detail::SignatureOf<F>::value.data(); }

// Registers (or replaces) a native function under the signature code of its own type, so
// every declaration that resolves to it is checked. There is no untyped form.
template<class F>
void RegisterInternalCall(const char* name, F* function)
{
    static_assert(std::is_function_v<F>, "register a function");
    detail::RegisterInternalCall(name, reinterpret_cast<const void*>(function), InternalCallSignature<F>());
}

struct InternalCallEntry
{
    const void* function = nullptr;
    const char* signature = nullptr;
};
// The whole text first, then the text before "(".
bool LookupInternalCall(std::string_view name, InternalCallEntry& entry);
size_t GetInternalCallCount();
// Forgets every registration (tests).
void ClearInternalCalls();

template<class F>
class InternalCallSlot
{
public:
    static_assert(std::is_function_v<F>, "InternalCallSlot takes a function type");
    explicit constexpr InternalCallSlot(const char* fullName) noexcept : m_FullName(fullName) {}

    F* Get()
    {
        F* function = m_Function.load(std::memory_order_acquire);
        if (function != nullptr)
            return function;
        return Resolve();
    }
    bool IsResolved() const noexcept { return m_Function.load(std::memory_order_acquire) != nullptr; }

private:
    F* Resolve()
    {
        const void* resolved = detail::ResolveInternalCall(m_FullName, InternalCallSignature<F>());
        F* function = reinterpret_cast<F*>(const_cast<void*>(resolved));
        // Racing threads store the same function.
        m_Function.store(function, std::memory_order_release);
        return function;
    }

    const char* m_FullName;
    std::atomic<F*> m_Function{nullptr};
};
}

// The resolved function of an internal call, through a slot of this call site.
#define KELVO_ICALL(FunctionType, fullName)                                                        \
    ([]() -> ::std::add_pointer_t<FunctionType> {                                                  \
        static constinit ::managed::InternalCallSlot<FunctionType> kelvoSlot{fullName};            \
        return kelvoSlot.Get();                                                                    \
    }())
