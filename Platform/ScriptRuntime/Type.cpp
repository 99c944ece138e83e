#include "Platform/ScriptRuntime/Type.h"

#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
managed::Ref<Type> Type::Of(managed::Class* klass)
{
    if (klass == nullptr)
        return managed::Ref<Type>();
    return managed::Ref<Type>(klass->GetTypeObject());
}

managed::Ref<String> Type::get_Name() const
{
    return managed::Str(m_Class->GetName());
}

managed::Ref<String> Type::get_Namespace() const
{
    return managed::Str(m_Class->GetNamespace());
}

managed::Ref<String> Type::get_FullName() const
{
    std::string name = m_Class->GetFullName();
    for (char& ch : name)
        if (ch == '/')
            ch = '+';
    return managed::Str(name);
}

managed::Ref<Type> Type::get_BaseType() const
{
    return Of(m_Class->GetParent());
}

bool Type::get_IsValueType() const { return m_Class->IsValueType(); }
bool Type::get_IsInterface() const { return m_Class->IsInterface(); }
bool Type::get_IsAbstract() const { return m_Class->IsAbstract(); }
bool Type::get_IsEnum() const { return m_Class->IsEnum(); }
bool Type::get_IsArray() const { return m_Class->IsArray(); }

bool Type::get_IsPrimitive() const
{
    if (m_Class->GetKind() != managed::ClassKind::ValueType)
        return false;
    managed::ElementType type = m_Class->GetElementType();
    return (type >= managed::ElementType::Boolean && type <= managed::ElementType::R8) || type == managed::ElementType::I ||
        type == managed::ElementType::U;
}

bool Type::IsSubclassOf(const managed::Ref<Type>& other) const
{
    if (other.IsNull())
        managed::Raise<ArgumentNullException>("c");
    // Managed IsSubclassOf: strictly derived, interfaces not counted.
    return other->m_Class != m_Class && m_Class->IsSubclassOf(other->m_Class, false);
}

bool Type::IsAssignableFrom(const managed::Ref<Type>& other) const
{
    return !other.IsNull() && other->m_Class->IsSubclassOf(m_Class, true);
}

bool Type::IsInstanceOfType(const managed::Ref<Object>& object) const
{
    return !object.IsNull() && object->GetClass()->IsSubclassOf(m_Class, true);
}

managed::Ref<String> Type::ToString()
{
    return get_FullName();
}
}

KELVO_REFLECT_IN(System::Type, managed::kCorlibName)
{
    KELVO_METHOD(get_Name);
    KELVO_METHOD(get_Namespace);
    KELVO_METHOD(get_FullName);
    KELVO_METHOD(get_BaseType);
    KELVO_METHOD(IsSubclassOf);
    KELVO_METHOD(IsAssignableFrom);
}

KELVO_REFLECT_IN(System::Attribute, managed::kCorlibName)
{
    c.Abstract();
}
