#pragma once
// System.ICloneable and the member-wise clone of System.Object.
//
// MemberwiseClone makes a new instance of the object's own class (without running its
// managed constructors) and copies every reflected instance field of the class and its
// ancestors: values byte for byte, references as new references to the same objects (a
// shallow copy), value-type fields with the references inside them likewise. State that
// reflection does not list stays as a new instance has it.

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace System
{
class ICloneable : public managed::Interface
{
    KELVO_INTERFACE(ICloneable)
public:
    virtual managed::Ref<Object> Clone() = 0;
};

// NullReferenceException for null; NotSupportedException for a class that cannot be made
// (abstract, or without an instance factory).
managed::Ref<Object> MemberwiseClone(Object* source);

template<class T>
managed::Ref<T> MemberwiseClone(T* source)
{
    return managed::Cast<T>(MemberwiseClone(static_cast<Object*>(source)));
}
}
