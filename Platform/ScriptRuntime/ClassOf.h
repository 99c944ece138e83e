#pragma once
// managed::ClassOf<T>(): the managed class of a C++ type as script code spells it.
//
//   bool, char16_t, int8_t ... uint64_t, float, double   System.Boolean ... System.Double
//   void* (any non-object pointer)                        System.IntPtr
//   Ref<X>                                                X's class (arrays: the array class)
//   a struct with KELVO_STRUCT                            its value-type class
//   an enum with KELVO_ENUM                               its enum class
//   void                                                  System.Void

#include <cstdint>
#include <type_traits>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
enum class ElementType : uint8_t;
Class* GetVoidClass();
Class* GetPrimitiveClass(ElementType type);

// Enums name their class through a specialisation made by KELVO_ENUM (at global scope).
template<class E> struct EnumClassOf;

namespace detail
{
template<class T> struct IsRef : std::false_type {};
template<class T> struct IsRef<Ref<T>> : std::true_type {};

template<class T>
concept HasStaticClass = requires { { T::StaticClass() } -> std::same_as<Class*>; };

template<class T> constexpr ElementType PrimitiveElementType()
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<ElementType>(0x02);
    else if constexpr (std::is_same_v<T, char16_t>)
        return static_cast<ElementType>(0x03);
    else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, signed char> || std::is_same_v<T, char>)
        return static_cast<ElementType>(0x04);
    else if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<ElementType>(0x05);
    else if constexpr (std::is_same_v<T, int16_t>)
        return static_cast<ElementType>(0x06);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return static_cast<ElementType>(0x07);
    else if constexpr (std::is_same_v<T, int32_t>)
        return static_cast<ElementType>(0x08);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return static_cast<ElementType>(0x09);
    else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>)
        return static_cast<ElementType>(0x0a);
    else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>)
        return static_cast<ElementType>(0x0b);
    else if constexpr (std::is_same_v<T, float>)
        return static_cast<ElementType>(0x0c);
    else if constexpr (std::is_same_v<T, double>)
        return static_cast<ElementType>(0x0d);
    else
        return static_cast<ElementType>(0x18); // IntPtr
}

template<class T> constexpr bool kIsPrimitive = std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>;
}

template<class T>
Class* ClassOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>)
        return GetVoidClass();
    else if constexpr (detail::IsRef<U>::value)
        return detail::RefTargetClass<typename U::ElementType>::Get();
    else if constexpr (detail::kIsPrimitive<U>)
    {
        // Boxing asks for these on every box: look the class up once.
        static Class* const primitive = GetPrimitiveClass(detail::PrimitiveElementType<U>());
        return primitive;
    }
    else if constexpr (std::is_pointer_v<U> || std::is_same_v<U, std::nullptr_t>)
    {
        static Class* const pointer = GetPrimitiveClass(static_cast<ElementType>(0x18));
        return pointer;
    }
    else if constexpr (std::is_enum_v<U>)
        return EnumClassOf<U>::Get();
    else
    {
        static_assert(detail::HasStaticClass<U>, "ClassOf<T>: T has no managed class (use Ref<X>, a primitive, a KELVO_STRUCT or a KELVO_ENUM)");
        return U::StaticClass();
    }
}
}
