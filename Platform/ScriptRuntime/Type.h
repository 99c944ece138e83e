#pragma once
// System.Type: the reflection type object of a class. There is one per class, made on
// first request and kept as long as the class.
//
//     Ref<System::Type> t = managed::TypeOf<Team>();     // typeof(Team)
//     obj->GetType() == t

#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/String.h"

namespace System
{
class Type final : public Object
{
    KELVO_CLASS(Type, Object)

public:
    managed::Class* GetRuntimeClass() const noexcept { return m_Class; }
    managed::Ref<String> get_Name() const;
    managed::Ref<String> get_Namespace() const;
    // "Namespace.Name" (nested classes "Namespace.Outer+Inner", as reflection prints them).
    managed::Ref<String> get_FullName() const;
    managed::Ref<Type> get_BaseType() const;
    bool get_IsValueType() const;
    bool get_IsInterface() const;
    bool get_IsAbstract() const;
    bool get_IsEnum() const;
    bool get_IsArray() const;
    // Boolean, Char, the integer and floating-point types, IntPtr and UIntPtr.
    bool get_IsPrimitive() const;
    bool IsSubclassOf(const managed::Ref<Type>& other) const;
    bool IsAssignableFrom(const managed::Ref<Type>& other) const;
    bool IsInstanceOfType(const managed::Ref<Object>& object) const;
    managed::Ref<String> ToString() override;

    // The type object of a class (null for null).
    static managed::Ref<Type> Of(managed::Class* klass);

    // Made by the class it stands for (Class::GetTypeObject).
    explicit Type(managed::Class* klass) noexcept : m_Class(klass) {}

private:
    managed::Class* m_Class = nullptr;
};
}

namespace System
{
// The base of custom attribute classes.
class Attribute : public Object
{
    KELVO_CLASS(Attribute, Object)
};
}

namespace managed
{
template<class T>
Ref<System::Type> TypeOf() { return System::Type::Of(ClassOf<T>()); }
}
