#pragma once
// Custom-attribute queries on type objects (what Type.IsDefined and Type.GetCustomAttributes
// answer) and two corlib attribute classes the engine's class caches look up by name:
// System.AttributeUsageAttribute and System.Runtime.CompilerServices.FixedBufferAttribute.
//
// A query "with inheritance" also reads the attributes of every base class, nearest first,
// skipping attribute classes whose usage says they are not inherited. Instances are made
// anew on every query, in the order the class lists its attributes.

#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Type.h"

namespace System
{
// The program elements an attribute may be applied to (bit flags).
enum class AttributeTargets : int32_t
{
    Class = 4,
    Struct = 8,
    Enum = 16,
    Method = 64,
    Property = 128,
    Field = 256,
    Interface = 1024,
    All = 32767,
};

class AttributeUsageAttribute final : public Attribute
{
    KELVO_CLASS(AttributeUsageAttribute, Attribute)
public:
    AttributeUsageAttribute() = default;
    explicit AttributeUsageAttribute(AttributeTargets validOn) : m_AttributeTarget(static_cast<int32_t>(validOn)) {}
    // The named properties as reflection lines give them.
    AttributeUsageAttribute(AttributeTargets validOn, bool allowMultiple, bool inherited)
        : m_AttributeTarget(static_cast<int32_t>(validOn)), m_AllowMultiple(allowMultiple), m_Inherited(inherited)
    {
    }
    AttributeTargets get_ValidOn() const { return static_cast<AttributeTargets>(m_AttributeTarget); }
    bool get_AllowMultiple() const { return m_AllowMultiple; }
    void set_AllowMultiple(bool value) { m_AllowMultiple = value; }
    bool get_Inherited() const { return m_Inherited; }
    void set_Inherited(bool value) { m_Inherited = value; }

    int32_t m_AttributeTarget = static_cast<int32_t>(AttributeTargets::All); // AttributeTargets flags
    bool m_AllowMultiple = false;
    bool m_Inherited = true;
};

// Queries of the custom attributes of a class.
class AttributeQueries
{
public:
    // Whether the type (or, with inherit, a base class) carries an attribute of attributeType
    // or a subclass of it. NullReferenceException for a null type, ArgumentNullException
    // "attributeType" for a null attribute type.
    static bool IsDefined(const managed::Ref<Type>& type, const managed::Ref<Type>& attributeType, bool inherit);
    // New instances of those attributes, the type's own first; an empty array when none.
    // Same refusals as IsDefined.
    static managed::Ref<managed::Array<managed::Ref<Object>>> GetCustomAttributes(
        const managed::Ref<Type>& type, const managed::Ref<Type>& attributeType, bool inherit);
};
}

KELVO_ENUM(System::AttributeTargets);

namespace System::Runtime::CompilerServices
{
// Marks a fixed-size buffer field: its element type and length.
class FixedBufferAttribute final : public Attribute
{
    KELVO_CLASS(FixedBufferAttribute, Attribute)
public:
    FixedBufferAttribute() = default;
    FixedBufferAttribute(const managed::Ref<Type>& elementType, int32_t length) : elementType(elementType), length(length) {}
    managed::Ref<Type> get_ElementType() const { return elementType; }
    int32_t get_Length() const { return length; }

    managed::Ref<Type> elementType;
    int32_t length = 0;
};
}
