#pragma once
// Boxes: a value of a value type inside a managed object, the data at +16.
//
//     Ref<System::Object> boxed = Box(42);
//     int32_t value = Unbox<int32_t>(boxed);   // InvalidCastException for another class,
//                                              // NullReferenceException for null

#include <concepts>
#include <cstring>
#include <type_traits>
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/New.h"

namespace managed
{
namespace detail
{
[[noreturn]] void ThrowUnboxInvalidCast(const System::Object* object, Class* target);
bool BoxedEquals(const System::Object* a, const System::Object* b, size_t size) noexcept;
Ref<System::String> BoxedToString(Class* valueClass, const void* data);
int32_t BoxedHashCode(Class* valueClass, const void* data, size_t size) noexcept;
bool CanUnboxAs(const System::Object* object, Class* target) noexcept;
// The class library's text of a boxed value (numbers in the managed short form, enum names and
// flags, value types with a format); null leaves the runtime's own text.
using BoxedTextFunction = Ref<System::String> (*)(Class* valueClass, const void* data);
void SetBoxedTextFunction(BoxedTextFunction function) noexcept;
}

template<class V>
class Boxed final : public System::Object
{
public:
    using ThisClass = Boxed;
    using Super = System::Object;
    static_assert(!std::is_reference_v<V> && !detail::IsRef<V>::value, "only values are boxed");
    static_assert(alignof(V) <= 16, "boxed values are at most 16-byte aligned");

    explicit Boxed(const V& value) : m_Value(value) {}
    static Class* StaticClass() { return ClassOf<V>(); }
    Class* GetClass() const override { return ClassOf<V>(); }
    Ref<System::String> ToString() override
    {
        // A value type with its own ToString keeps it when boxed.
        if constexpr (requires(V& v) { { v.ToString() } -> std::convertible_to<Ref<System::String>>; })
            return m_Value.ToString();
        else
            return detail::BoxedToString(GetClass(), &m_Value);
    }
    bool Equals(const Ref<System::Object>& other) override
    {
        if constexpr (std::is_floating_point_v<V>)
        {
            // Managed equality of floating-point boxes: NaN equals NaN, 0 equals -0.
            if (other.IsNull() || other.Get()->GetClass() != GetClass())
                return false;
            V theirs = static_cast<Boxed*>(other.Get())->m_Value;
            return m_Value == theirs || (m_Value != m_Value && theirs != theirs);
        }
        else
            return detail::BoxedEquals(this, other.GetObject(), sizeof(V));
    }
    int32_t GetHashCode() override { return detail::BoxedHashCode(GetClass(), &m_Value, sizeof(V)); }

    V& Value() noexcept { return m_Value; }

private:
    friend struct BoxLayout;
    alignas(alignof(V) > 8 ? alignof(V) : 8) V m_Value;
};

template<class V>
Ref<System::Object> Box(const V& value)
{
    if constexpr (detail::IsRef<V>::value)
        return value;
    else
        return New<Boxed<V>>(value);
}

// The boxed data (at +16); no check.
inline void* UnboxAddress(System::Object* object) noexcept { return reinterpret_cast<char*>(object) + 16; }

template<class V>
V Unbox(const Ref<System::Object>& boxed)
{
    System::Object* object = boxed.GetObject();
    if (object == nullptr)
        detail::ThrowNullReference();
    if (!detail::CanUnboxAs(object, ClassOf<V>()))
        detail::ThrowUnboxInvalidCast(object, ClassOf<V>());
    if constexpr (std::is_trivially_copyable_v<V>)
    {
        // Also reads an enum's box as its underlying integer and the other way round.
        V value;
        std::memcpy(static_cast<void*>(&value), UnboxAddress(object), sizeof(V));
        return value;
    }
    else
        return static_cast<Boxed<V>*>(object)->Value();
}
}
