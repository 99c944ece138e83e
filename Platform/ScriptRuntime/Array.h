#pragma once
// Managed arrays: one-dimensional, zero-based, bounds-checked.
//
// Every array is a System::Array object: its array class at +16 (it carries the element
// class), its length at +24 and its elements from +32, each as large as the element
// class's storage (a pointer for references). Script code sees arrays through the typed
// view managed::Array<E>:
//
//     Ref<Array<int32_t>> scores = NewArray<int32_t>(4);
//     scores[0] = 7;                        // IndexOutOfRangeException past the end
//     Ref<Array<Ref<Player>>> team = NewArray<Ref<Player>>(11);
//     team[3] = player;                     // ArrayTypeMismatchException when the array's
//                                           // real element class is stricter (covariance)
//     for (const Ref<Player>& p : *team) ...
//
// Arrays of references are covariant as in the managed world: an array of Ref<Derived>
// converts to an array of Ref<Base>.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/New.h"

namespace System
{
class Array final : public Object
{
public:
    using ThisClass = Array;
    using Super = Object;
    static constexpr size_t kElementsOffset = 32;

    // System.Array itself; an instance's class is its own array class.
    static managed::Class* StaticClass();
    static void Reflect(managed::ClassBuilder<Array>& c);
    managed::Class* GetClass() const override { return m_ArrayClass; }
    managed::Class* GetElementClass() const noexcept;
    int32_t get_Length() const noexcept { return static_cast<int32_t>(m_Length); }
    int32_t GetElementSize() const noexcept;
    void* GetElements() noexcept { return reinterpret_cast<char*>(this) + kElementsOffset; }
    const void* GetElements() const noexcept { return reinterpret_cast<const char*>(this) + kElementsOffset; }
    void* GetElementAddress(int32_t index) noexcept { return static_cast<char*>(GetElements()) + static_cast<size_t>(index) * static_cast<size_t>(GetElementSize()); }
    bool HoldsReferences() const noexcept;

    // Reference arrays: reads one element as an object (bounds-checked).
    managed::Ref<Object> GetReference(int32_t index) const;
    // Reference arrays: stores with the bounds and element-class checks.
    void SetReference(int32_t index, const managed::Ref<Object>& value);

    // A new array of the element class; a negative length raises OverflowException.
    static managed::Ref<Array> CreateInstance(managed::Class* elementClass, int32_t length);

    ~Array() override;

private:
    Array() = default;
    friend struct ArrayAccess;
    managed::Class* m_ArrayClass = nullptr;
    intptr_t m_Length = 0;
};
}

static_assert(sizeof(System::Array) == System::Array::kElementsOffset, "array elements start at +32");

namespace managed
{
namespace detail
{
[[noreturn]] void ThrowIndexOutOfRange();
[[noreturn]] void ThrowArrayTypeMismatch();
bool CanStoreInArray(const System::Array* array, const System::Object* value) noexcept;

template<class E> struct IsRefElement : std::false_type {};
template<class X> struct IsRefElement<Ref<X>> : std::true_type {};

Class* GetArrayClassOf(Class* element);

template<class E>
struct RefTargetClass<Array<E>>
{
    static Class* Get() { return GetArrayClassOf(ClassOf<E>()); }
};

// Array<Ref<Derived>> converts to Array<Ref<Base>>, and any array to System.Array.
template<class D, class B>
struct RefConvertible<Array<Ref<D>>, Array<Ref<B>>>
{
    static constexpr bool value = RefConvertible<D, B>::value;
};
template<class E>
struct RefConvertible<Array<E>, System::Array>
{
    static constexpr bool value = true;
};
}

// An element of a reference array seen through its view: reads as Ref<X>, stores with the
// covariance check.
template<class X>
class ArrayElement
{
public:
    ArrayElement(System::Array* array, Ref<X>* slot) noexcept : m_Array(array), m_Slot(slot) {}
    ArrayElement& operator=(const Ref<X>& value)
    {
        if (!value.IsNull() && !detail::CanStoreInArray(m_Array, value.GetObject()))
            detail::ThrowArrayTypeMismatch();
        *m_Slot = value;
        return *this;
    }
    ArrayElement& operator=(const ArrayElement& other) { return *this = static_cast<const Ref<X>&>(*other.m_Slot); }
    ArrayElement& operator=(std::nullptr_t) noexcept
    {
        m_Slot->Reset();
        return *this;
    }
    operator const Ref<X>&() const noexcept { return *m_Slot; }
    const Ref<X>& Get() const noexcept { return *m_Slot; }
    X* operator->() const { return m_Slot->operator->(); }
    explicit operator bool() const noexcept { return static_cast<bool>(*m_Slot); }
    friend bool operator==(const ArrayElement& a, std::nullptr_t) noexcept { return *a.m_Slot == nullptr; }
    template<class Y> friend bool operator==(const ArrayElement& a, const Ref<Y>& b) noexcept { return *a.m_Slot == b; }

private:
    System::Array* m_Array;
    Ref<X>* m_Slot;
};

// The typed view of a System::Array. Never constructed: a Ref<Array<E>> points at the
// System::Array object and reads it through this layout.
template<class E>
class Array
{
public:
    static_assert(alignof(E) <= 16, "array elements are at most 16-byte aligned");

    int32_t get_Length() const noexcept { return AsArray()->get_Length(); }
    int32_t Length() const noexcept { return get_Length(); }

    decltype(auto) operator[](int32_t index)
    {
        CheckIndex(index);
        if constexpr (detail::IsRefElement<E>::value)
            return ArrayElement<typename E::ElementType>(AsArray(), Data() + index);
        else
            return static_cast<E&>(Data()[index]);
    }
    const E& operator[](int32_t index) const
    {
        CheckIndex(index);
        return Data()[index];
    }

    // Iteration reads the elements (stores go through operator[]).
    const E* begin() const noexcept { return Data(); }
    const E* end() const noexcept { return Data() + get_Length(); }
    E* Data() noexcept { return reinterpret_cast<E*>(reinterpret_cast<char*>(this) + System::Array::kElementsOffset); }
    const E* Data() const noexcept { return reinterpret_cast<const E*>(reinterpret_cast<const char*>(this) + System::Array::kElementsOffset); }

    System::Array* AsArray() noexcept { return reinterpret_cast<System::Array*>(this); }
    const System::Array* AsArray() const noexcept { return reinterpret_cast<const System::Array*>(this); }

    Array() = delete;

private:
    void CheckIndex(int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(get_Length()))
            detail::ThrowIndexOutOfRange();
    }
};

// A new zero-filled array of E.
template<class E>
Ref<Array<E>> NewArray(int32_t length)
{
    Ref<System::Array> array = System::Array::CreateInstance(ClassOf<E>(), length);
    return Ref<Array<E>>::Adopt(array.DetachObject());
}

// A new array holding the given values.
template<class E>
Ref<Array<E>> NewArray(std::initializer_list<E> values)
{
    Ref<Array<E>> array = NewArray<E>(static_cast<int32_t>(values.size()));
    int32_t index = 0;
    for (const E& value : values)
        (*array)[index++] = value;
    return array;
}
}
