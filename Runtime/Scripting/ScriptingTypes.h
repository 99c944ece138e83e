#pragma once
// The handles through which the engine sees the managed runtime. Images, classes, methods and
// fields are plain pointers into the runtime's metadata (they live as long as the process);
// objects are owning references (ScriptingObjectPtr keeps its object alive, and converts from
// the raw pointers that internal-call bodies receive). The engine object's handle record
// (Runtime/BaseClasses/ScriptingGCHandle.h) keeps the same type. A GC handle is a 32-bit number.

#include <cstdint>
#include "Platform/ScriptRuntime/Ref.h"
#include "Runtime/Scripting/ScriptingObjectPtr.h"

namespace managed
{
class Image;
class Class;
class Method;
class Field;
class Domain;
}

typedef managed::Image* ScriptingImagePtr;
// Assemblies and images are one and the same here.
typedef managed::Image* ScriptingAssemblyPtr;
typedef managed::Domain* ScriptingDomainPtr;
typedef managed::Class* ScriptingClassPtr;
typedef const managed::Method* ScriptingMethodPtr;
typedef const managed::Field* ScriptingFieldPtr;
// The same type under a second name (an owning reference, not a plain pointer).
typedef ScriptingObjectPtr ScriptingObjectRef;
// Exceptions, strings, arrays and type objects are objects.
typedef managed::Ref<System::Object> ScriptingExceptionPtr;
typedef managed::Ref<System::Object> ScriptingStringPtr;
typedef managed::Ref<System::Object> ScriptingArrayPtr;
typedef uint32_t ScriptingGCHandleValue;
typedef char16_t ScriptingUTF16Char;
