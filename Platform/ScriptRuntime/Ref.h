#pragma once
// managed::Ref<T>: one owned reference to a managed object. Fields, locals, parameters and
// results of managed type are Refs; a raw pointer appears only as `this`.
//
// Every Ref stores the object's own address (a System::Object*), whatever T is: a class, an
// interface (the object is converted to the interface on access) or an array view
// (Array<E>, Array.h). So a reference field, an array element and a boxed reference all
// hold the same thing, and the runtime reads any of them as an object pointer.
//
// Access through -> raises NullReferenceException on null and is otherwise a plain pointer
// access. An object that drops its last reference during its own member call (say,
// removing itself from the list that holds it) still survives until the call returns: all
// script code runs inside a ScriptCallScope, which holds such deaths back until the
// outermost engine-to-script call ends (Object.h). C++ code that calls script methods
// directly, outside any scope, opens one when it needs that guarantee.
// Comparing with null and the bool conversion use the alive test (destroyed engine objects
// compare equal to null); ReferenceEquals is the plain identity test.

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include "Platform/ScriptRuntime/Object.h"

namespace managed
{
template<class E> class Array;

namespace detail
{
template<class T> struct IsArrayView : std::false_type {};
template<class E> struct IsArrayView<Array<E>> : std::true_type {};

template<class T> constexpr bool kIsObjectClass = std::is_base_of_v<System::Object, T>;
template<class T> constexpr bool kIsInterface = std::is_base_of_v<Interface, T> && !std::is_base_of_v<System::Object, T>;
template<class T> constexpr bool kIsArrayView = IsArrayView<T>::value;

[[noreturn]] void ThrowNullReference();
[[noreturn]] void ThrowInvalidCast(const System::Object* object, Class* target);
// The interface subobject of an object, or null when the object's class does not implement it.
void* InterfaceCast(System::Object* object, Class* interfaceClass) noexcept;
bool IsInstanceOf(const System::Object* object, Class* target) noexcept;

// The class a Ref<T> refers to (arrays specialise it in Array.h).
template<class T> struct RefTargetClass
{
    static Class* Get() { return T::StaticClass(); }
};

// Which Ref<From> converts implicitly to Ref<To>.
template<class From, class To> struct RefConvertible
{
    static constexpr bool value = std::is_same_v<To, System::Object> || (!kIsArrayView<From> && !kIsArrayView<To> && std::is_base_of_v<To, From>);
};
}

template<class T>
class Ref
{
public:
    using ElementType = T;

    Ref() noexcept : m_Object(nullptr) {}
    Ref(std::nullptr_t) noexcept : m_Object(nullptr) {}
    // From `this` (or another raw pointer the caller holds).
    Ref(T* pointer) noexcept : m_Object(ToObject(pointer))
    {
        if (m_Object != nullptr)
            m_Object->AddReference();
    }
    Ref(const Ref& other) noexcept : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->AddReference();
    }
    Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    template<class U, std::enable_if_t<detail::RefConvertible<U, T>::value, int> = 0>
    Ref(const Ref<U>& other) noexcept : m_Object(other.GetObject())
    {
        if (m_Object != nullptr)
            m_Object->AddReference();
    }
    template<class U, std::enable_if_t<detail::RefConvertible<U, T>::value, int> = 0>
    Ref(Ref<U>&& other) noexcept : m_Object(other.DetachObject()) {}
    ~Ref()
    {
        if (m_Object != nullptr)
            m_Object->ReleaseReference();
    }

    Ref& operator=(const Ref& other) noexcept
    {
        Assign(other.m_Object);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other)
        {
            System::Object* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = nullptr;
            if (old != nullptr)
                old->ReleaseReference();
        }
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }
    template<class U, std::enable_if_t<detail::RefConvertible<U, T>::value, int> = 0>
    Ref& operator=(const Ref<U>& other) noexcept
    {
        Assign(other.GetObject());
        return *this;
    }

    // Takes over a reference the caller already owns (no count change).
    static Ref Adopt(System::Object* object) noexcept
    {
        Ref result;
        result.m_Object = object;
        return result;
    }
    // Gives up the reference without releasing it.
    System::Object* DetachObject() noexcept
    {
        System::Object* object = m_Object;
        m_Object = nullptr;
        return object;
    }
    void Reset() noexcept
    {
        System::Object* old = m_Object;
        m_Object = nullptr;
        if (old != nullptr)
            old->ReleaseReference();
    }

    // The object's own address (null for a null reference).
    System::Object* GetObject() const noexcept { return m_Object; }
    // The stored pointer itself, for atomic operations on a reference field.
    System::Object** GetObjectSlot() noexcept { return &m_Object; }
    // The object as T, or null. No keep-alive: for runtime code and hot paths.
    T* Get() const noexcept { return FromObject(m_Object); }

    T* operator->() const
    {
        if (m_Object == nullptr) [[unlikely]]
            detail::ThrowNullReference();
        return FromObject(m_Object);
    }
    T& operator*() const
    {
        if (m_Object == nullptr)
            detail::ThrowNullReference();
        return *FromObject(m_Object);
    }
    // Element access for array references.
    template<class U = T, std::enable_if_t<detail::kIsArrayView<U>, int> = 0>
    decltype(auto) operator[](int32_t index) const
    {
        return (**this)[index];
    }

    // The alive test.
    explicit operator bool() const noexcept { return System::IsAlive(m_Object); }

    // Plain identity, ignoring the alive test.
    bool IsNull() const noexcept { return m_Object == nullptr; }

private:
    static System::Object* ToObject(T* pointer) noexcept
    {
        if (pointer == nullptr)
            return nullptr;
        if constexpr (detail::kIsArrayView<T>)
            return reinterpret_cast<System::Object*>(pointer);
        else if constexpr (detail::kIsInterface<T>)
            return static_cast<System::Object*>(dynamic_cast<void*>(pointer));
        else
            return pointer;
    }
    static T* FromObject(System::Object* object) noexcept
    {
        if (object == nullptr)
            return nullptr;
        if constexpr (detail::kIsArrayView<T>)
            return reinterpret_cast<T*>(object);
        else if constexpr (detail::kIsInterface<T>)
        {
            void* subobject = detail::InterfaceCast(object, T::StaticClass());
            return subobject != nullptr ? static_cast<T*>(subobject) : dynamic_cast<T*>(object);
        }
        else
            return static_cast<T*>(object);
    }
    void Assign(System::Object* object) noexcept
    {
        if (object != nullptr)
            object->AddReference();
        System::Object* old = m_Object;
        m_Object = object;
        if (old != nullptr)
            old->ReleaseReference();
    }

    System::Object* m_Object;
};

static_assert(sizeof(Ref<System::Object>) == sizeof(void*), "a reference is one pointer");

// Comparisons follow the engine-object rule: two nulls are equal; a null equals a
// reference whose engine object is destroyed; two non-null references are equal only
// when they are the same object.
inline bool CompareObjects(const System::Object* a, const System::Object* b) noexcept
{
    if (a == b)
        return true;
    if (a == nullptr)
        return !System::IsAlive(b);
    if (b == nullptr)
        return !System::IsAlive(a);
    return false;
}

template<class A, class B>
inline bool operator==(const Ref<A>& a, const Ref<B>& b) noexcept { return CompareObjects(a.GetObject(), b.GetObject()); }
template<class A>
inline bool operator==(const Ref<A>& a, std::nullptr_t) noexcept { return !System::IsAlive(a.GetObject()); }
template<class A>
inline bool operator==(const Ref<A>& a, const A* b) noexcept { return CompareObjects(a.GetObject(), Ref<A>(const_cast<A*>(b)).GetObject()); }

// Plain identity.
inline bool ReferenceEquals(const System::Object* a, const System::Object* b) noexcept { return a == b; }
template<class A, class B>
inline bool ReferenceEquals(const Ref<A>& a, const Ref<B>& b) noexcept { return a.GetObject() == b.GetObject(); }

// Type tests and casts. Cast raises InvalidCastException (null casts to null).
template<class T>
inline bool Is(const System::Object* object) noexcept
{
    return object != nullptr && detail::IsInstanceOf(object, detail::RefTargetClass<T>::Get());
}
template<class T, class U>
inline bool Is(const Ref<U>& reference) noexcept { return Is<T>(reference.GetObject()); }

template<class T, class U>
inline Ref<T> As(const Ref<U>& reference) noexcept
{
    System::Object* object = reference.GetObject();
    if (!Is<T>(object))
        return Ref<T>();
    object->AddReference();
    return Ref<T>::Adopt(object);
}

template<class T, class U>
inline Ref<T> Cast(const Ref<U>& reference)
{
    System::Object* object = reference.GetObject();
    if (object == nullptr)
        return Ref<T>();
    if (!detail::IsInstanceOf(object, detail::RefTargetClass<T>::Get()))
        detail::ThrowInvalidCast(object, detail::RefTargetClass<T>::Get());
    object->AddReference();
    return Ref<T>::Adopt(object);
}

// A reference to `this` (inside a member function).
template<class T>
inline Ref<T> RefTo(T* self) noexcept { return Ref<T>(self); }
}

template<class T>
struct std::hash<managed::Ref<T>>
{
    size_t operator()(const managed::Ref<T>& reference) const noexcept { return std::hash<const void*>()(reference.GetObject()); }
};
