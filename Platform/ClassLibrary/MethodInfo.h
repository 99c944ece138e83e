#pragma once
// System.Reflection.MethodInfo and the reflection queries script code makes by name:
// - TypeLookup::GetType finds a type by its (assembly-qualified) name among the compiled-in
//   images only; nothing is ever loaded.
// - TypeLookup::GetMethod finds a method of a type by name, binding flags and parameter types
//   among the methods the classes registered for reflection.
// - CreateDelegate makes a delegate of a given type from a target and a method, refusing a
//   method that does not fit the delegate.
//
// A MethodInfo stands for a reflected method, or, for a delegate bound to a C++ member or
// function that no reflection line lists, for that binding. Two method infos are equal when
// they stand for the same method, so an info taken from a delegate equals the one reflection
// gives for the same registered method.

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Delegate.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Type.h"

namespace System::Reflection
{
// Which members a lookup considers (bit flags).
enum class BindingFlags : int32_t
{
    Default = 0,
    DeclaredOnly = 2,
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
};
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b)
{
    return static_cast<BindingFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

class MethodInfo final : public Object
{
    KELVO_CLASS(MethodInfo, Object)
public:
    // ---- making
    // The info of a reflected method; null for null.
    static managed::Ref<MethodInfo> Of(const managed::Method* method);
    // The method a delegate calls (its last entry's): the reflected method it was made from or
    // that lists its bound member, else its binding itself; null for a null delegate.
    static managed::Ref<MethodInfo> OfDelegate(const managed::Ref<Delegate>& callback);

    // ---- queries
    // The reflected method; null when the info stands for an unlisted binding.
    const managed::Method* GetRuntimeMethod() const { return m_Method; }
    // The method's name; empty for an unlisted binding.
    managed::Ref<String> get_Name() const;
    bool get_IsStatic() const;
    // The class that lists the method; null for an unlisted binding.
    managed::Ref<Type> get_DeclaringType() const;
    int32_t GetParameterCount() const;
    // IndexOutOfRangeException outside the parameters.
    managed::Ref<Type> GetParameterType(int32_t index) const;

    // ---- equality: the same method
    bool Equals(const managed::Ref<Object>& other) override;
    int32_t GetHashCode() override;
    static bool op_Equality(const managed::Ref<MethodInfo>& a, const managed::Ref<MethodInfo>& b);
    static bool op_Inequality(const managed::Ref<MethodInfo>& a, const managed::Ref<MethodInfo>& b) { return !op_Equality(a, b); }

    const managed::Method* m_Method = nullptr;
    managed::Ref<Delegate> m_Binding; // a single delegate whose callable this is, when no reflection line lists it
};

class TypeLookup
{
public:
    // The type of a name "Namespace.Name", "Namespace.Outer+Inner", optionally followed by
    // ", Assembly" and further assembly parts, which are ignored. A named assembly is the
    // image "Assembly.dll", and, when that image lacks the class, the images named
    // "Assembly.<...>.dll" it forwards to; a name without assembly is looked up in
    // `defaultImage` (when given), then in the class library. Null when nothing matches, for
    // null or empty text and for generic-instance names.
    static managed::Ref<Type> GetType(const managed::Ref<String>& typeName, const char* defaultImage);
    // The method of `type` named `name` whose parameters take the argument types, among the
    // methods the flags admit (Instance, Static, Public, NonPublic; inherited private methods
    // never; DeclaredOnly stops at the type itself). An exact parameter match wins over an
    // assignable one (a base class, an implemented interface, a boxing to Object or a
    // primitive widening), the most derived class first. Null when none;
    // ArgumentNullException for a null type, name, types array or element.
    static managed::Ref<MethodInfo> GetMethod(const managed::Ref<Type>& type, const managed::Ref<String>& name, BindingFlags flags,
        const managed::Ref<managed::Array<managed::Ref<Type>>>& types);
    // Whether an argument of class `argument` may be passed to a parameter of class `parameter`
    // by the lookup's rules.
    static bool IsAssignableArgument(managed::Class* parameter, managed::Class* argument);
};

namespace detail
{
// Raises ArgumentException unless the method can be called as a delegate with these
// parameter classes and result (null: none) on this target: the same count, each delegate
// argument assignable to its parameter (references) or the same class (values), the same
// result, and for an instance method a target of its class; also for an info that stands for
// an unlisted binding. ArgumentNullException for a null method and for an instance method
// without target.
void CheckDelegateFits(const managed::Ref<MethodInfo>& method, const managed::Ref<Object>& target, managed::Class* result,
    managed::Class* const* parameters, int32_t parameterCount);

template<class S> struct SignatureClasses;
template<class R, class... A>
struct SignatureClasses<R(A...)>
{
    static constexpr int32_t kCount = static_cast<int32_t>(sizeof...(A));
    static managed::Class* Result()
    {
        if constexpr (std::is_void_v<R>)
            return nullptr;
        else
            return managed::ClassOf<R>();
    }
    static void Fill(managed::Class** out)
    {
        managed::Class* classes[] = {managed::ClassOf<A>()..., nullptr};
        for (int32_t i = 0; i < kCount; ++i)
            out[i] = classes[i];
    }
};
}

// A delegate of type D calling `method` on `target` (ignored for a static method), refused as
// CheckDelegateFits says. `firstParameter`, when given, stands for the delegate's first
// parameter class: a call body shared by all reference types passes the type it was made for.
template<class D>
managed::Ref<D> CreateDelegate(const managed::Ref<Object>& target, const managed::Ref<MethodInfo>& method, managed::Class* firstParameter = nullptr)
{
    using Classes = detail::SignatureClasses<typename D::DelegateSignature>;
    managed::Class* parameters[Classes::kCount + 1] = {};
    Classes::Fill(parameters);
    if (firstParameter != nullptr && Classes::kCount > 0)
        parameters[0] = firstParameter;
    detail::CheckDelegateFits(method, target, Classes::Result(), parameters, Classes::kCount);
    const managed::Method* runtimeMethod = method->GetRuntimeMethod();
    return managed::BindMethod<D>(runtimeMethod->IsStatic() ? managed::Ref<Object>() : target, runtimeMethod);
}
}

KELVO_ENUM(System::Reflection::BindingFlags);
