#pragma once
// Default equality, hashing and order of values, and the comparer classes built on them.
//
// Default equality: numbers by value (float NaN equals NaN), strings by content, other
// references by their Equals (identity unless overridden), structs by Equals or ==. Default
// order: numbers (NaN first), enums by value, strings culture-aware, references and structs
// through CompareTo (null first); anything else raises InvalidOperationException.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ClassLibrary/Numbers.h"
#include "Platform/ScriptRuntime/Object.h"
#include "Platform/ScriptRuntime/Ref.h"
#include "Platform/ScriptRuntime/String.h"

namespace System
{
// The non-generic order of objects (IComparable).
class IComparable : public managed::Interface
{
    KELVO_INTERFACE(IComparable)
public:
    virtual int32_t CompareTo(const managed::Ref<Object>& other) = 0;
};
}

namespace managed::collections
{
// Order of two objects: same-class boxed numbers and enums by value, strings culture-aware,
// IComparable objects through CompareTo; null first.
int32_t CompareObjects(System::Object* a, System::Object* b);
[[noreturn]] void ThrowNotComparable();
int32_t StringHash(const System::String* text) noexcept;

template<class T> struct IsStringRef : std::false_type {};
template<> struct IsStringRef<Ref<System::String>> : std::true_type {};

template<class T>
inline bool DefaultEquals(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, char16_t>)
        return a == b;
    else if constexpr (IsStringRef<T>::value)
        return System::String::Equals(a, b);
    else if constexpr (detail::IsRef<T>::value)
    {
        System::Object* x = a.GetObject();
        System::Object* y = b.GetObject();
        if (x == y)
            return true;
        if (x == nullptr || y == nullptr)
            return false;
        return x->Equals(Ref<System::Object>(y));
    }
    else if constexpr (requires(T& v) { v.Equals(b); })
        return const_cast<T&>(a).Equals(b);
    else
        return a == b;
}

template<class T>
inline int32_t DefaultHash(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else if constexpr (std::is_floating_point_v<T>)
    {
        if (value == 0)
            return 0; // 0 and -0 are equal
        if (value != value)
            return 0x7FF80000;
        if constexpr (sizeof(T) == 8)
        {
            int64_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            return static_cast<int32_t>(bits) ^ static_cast<int32_t>(bits >> 32);
        }
        else
        {
            int32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            return bits;
        }
    }
    else if constexpr (std::is_enum_v<T>)
        return DefaultHash(static_cast<std::underlying_type_t<T>>(value));
    else if constexpr (std::is_integral_v<T> || std::is_same_v<T, char16_t>)
    {
        if constexpr (sizeof(T) == 8)
            return static_cast<int32_t>(value) ^ static_cast<int32_t>(static_cast<uint64_t>(value) >> 32);
        else
            return static_cast<int32_t>(value);
    }
    else if constexpr (IsStringRef<T>::value)
        return value.IsNull() ? 0 : StringHash(value.Get());
    else if constexpr (detail::IsRef<T>::value)
        return value.IsNull() ? 0 : value.GetObject()->GetHashCode();
    else
        return const_cast<T&>(value).GetHashCode();
}

template<class T>
inline int32_t DefaultCompare(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return System::Double::CompareTo(a, b);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, char16_t>)
        return a < b ? -1 : (b < a ? 1 : 0);
    else if constexpr (IsStringRef<T>::value)
        return System::String::Compare(a, b);
    else if constexpr (detail::IsRef<T>::value)
    {
        using X = typename T::ElementType;
        if (a.IsNull())
            return b.IsNull() ? 0 : -1;
        if (b.IsNull())
            return 1;
        if constexpr (requires(X& x) { x.CompareTo(b); })
            return a.Get()->CompareTo(b);
        else
            return CompareObjects(a.GetObject(), b.GetObject());
    }
    else if constexpr (requires(T& x) { x.CompareTo(b); })
        return const_cast<T&>(a).CompareTo(b);
    else
    {
        ThrowNotComparable();
        return 0;
    }
}

// A comparer callable: a Comparison<T> delegate, a Comparer<T> object or any callable
// returning the order of two values.
template<class T, class C>
struct CompareWith
{
    C& compare;
    int32_t operator()(const T& a, const T& b) const
    {
        if constexpr (detail::IsRef<std::remove_cvref_t<C>>::value)
        {
            if constexpr (requires { compare.Get()->Compare(a, b); })
                return compare.Get()->Compare(a, b);
            else
                return compare.Get()->Invoke(a, b);
        }
        else
            return static_cast<int32_t>(compare(a, b));
    }
};
}

namespace System::Collections::Generic
{
// Comparer<T>: Compare(x, y) by the default order unless a subclass overrides it.
template<class T>
class Comparer : public Object
{
    KELVO_GENERIC_CLASS(Comparer, Object, "System.Collections.Generic", "Comparer`1")

public:
    virtual int32_t Compare(T x, T y) { return managed::collections::DefaultCompare(x, y); }

    static managed::Ref<Comparer> get_Default()
    {
        static managed::Ref<Comparer>* instance = new managed::Ref<Comparer>(managed::New<Comparer>());
        return *instance;
    }
    // A comparer that calls the comparison.
    static managed::Ref<Comparer> Create(const managed::Ref<Comparison<T>>& comparison);
};

template<class T>
class ComparisonComparer final : public Comparer<T>
{
    KELVO_GENERIC_CLASS(ComparisonComparer, Comparer<T>, "System.Collections.Generic", "ComparisonComparer`1")

public:
    int32_t Compare(T x, T y) override { return m_Comparison->Invoke(x, y); }
    managed::Ref<Comparison<T>> m_Comparison;
};

template<class T>
void Comparer<T>::Reflect(managed::ClassBuilder<Comparer>& c)
{
}

template<class T>
void ComparisonComparer<T>::Reflect(managed::ClassBuilder<ComparisonComparer>& c)
{
    KELVO_FIELD(m_Comparison).Private();
}

template<class T>
managed::Ref<Comparer<T>> Comparer<T>::Create(const managed::Ref<Comparison<T>>& comparison)
{
    if (comparison.IsNull())
        managed::Raise<ArgumentNullException>("comparison");
    managed::Ref<ComparisonComparer<T>> result = managed::New<ComparisonComparer<T>>();
    result->m_Comparison = comparison;
    return result;
}

// EqualityComparer<T>: Equals(x, y) and GetHashCode(x) by the default rules unless a subclass
// overrides them. Dictionaries and sets take one to replace the default key equality.
template<class T>
class EqualityComparer : public Object
{
    KELVO_GENERIC_CLASS(EqualityComparer, Object, "System.Collections.Generic", "EqualityComparer`1")

public:
    using Object::Equals;
    using Object::GetHashCode;
    virtual bool Equals(T x, T y) { return managed::collections::DefaultEquals(x, y); }
    virtual int32_t GetHashCode(T value) { return managed::collections::DefaultHash(value); }

    static managed::Ref<EqualityComparer> get_Default()
    {
        static managed::Ref<EqualityComparer>* instance = new managed::Ref<EqualityComparer>(managed::New<EqualityComparer>());
        return *instance;
    }
};

template<class T>
void EqualityComparer<T>::Reflect(managed::ClassBuilder<EqualityComparer>& c)
{
}
}

namespace System
{
// String comparers: Ordinal, OrdinalIgnoreCase and the culture-aware ones.
class StringComparer final : public Collections::Generic::EqualityComparer<managed::Ref<String>>
{
    KELVO_CLASS(StringComparer, Collections::Generic::EqualityComparer<managed::Ref<String>>)

public:
    explicit StringComparer(StringComparison comparison = StringComparison::Ordinal) : m_Comparison(comparison) {}
    bool Equals(managed::Ref<String> x, managed::Ref<String> y) override;
    int32_t GetHashCode(managed::Ref<String> value) override;
    using EqualityComparer::Equals;
    using EqualityComparer::GetHashCode;
    int32_t Compare(const managed::Ref<String>& x, const managed::Ref<String>& y);

    static managed::Ref<StringComparer> get_Ordinal();
    static managed::Ref<StringComparer> get_OrdinalIgnoreCase();
    static managed::Ref<StringComparer> get_InvariantCulture();
    static managed::Ref<StringComparer> get_InvariantCultureIgnoreCase();
    static managed::Ref<StringComparer> get_CurrentCulture();
    static managed::Ref<StringComparer> get_CurrentCultureIgnoreCase();

private:
    StringComparison m_Comparison;
};
}
