#pragma once
// The shapes every internal-call body shares: receiver resolution (an engine object behind its
// script wrapper, or a value holder's stored address), object arguments, booleans, strings
// and arrays at the boundary. A body resolves its receiver before it converts or calls
// anything, and every raise goes through Scripting::RaiseManagedException after the body's
// temporaries are released (they live in objects whose destructors run as the raise unwinds,
// or are released before a slot exception is raised).

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Object.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Scripting
{
// The native object behind a script wrapper: null for a null reference or a destroyed object.
inline Object* NativeFromWrapper(const System::Object* wrapper) noexcept
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<Object* const*>(reinterpret_cast<const char*>(wrapper) + managed::detail::kEngineObjectCachedPtrOffset);
}

// Engine-object receiver: NullReferenceException (empty message) for null or destroyed.
template<class T = Object>
T& ResolveReceiver(const System::Object* self)
{
    Object* native = NativeFromWrapper(self);
    if (native == nullptr)
        RaiseEmptyNullReferenceException();
    return static_cast<T&>(*native);
}

// A required engine-object argument: ArgumentNullException naming it for null or destroyed.
template<class T = Object>
T& RequireArgument(const System::Object* argument, const char* name)
{
    Object* native = NativeFromWrapper(argument);
    if (native == nullptr)
        RaiseManagedException(CreateArgumentNullException(name));
    return static_cast<T&>(*native);
}

// Value-holder receiver: the address stored in the first field; ArgumentNullException
// "_kelvo_self" for a null reference or a zero address.
template<class T>
T& ResolveValueHolder(const System::Object* self)
{
    T* native = self != nullptr ? static_cast<T*>(*reinterpret_cast<void* const*>(reinterpret_cast<const char*>(self) + 16)) : nullptr;
    if (native == nullptr)
        RaiseManagedException(CreateArgumentNullException("_kelvo_self"));
    return *native;
}

// Booleans cross as 32-bit integers; any non-zero pattern is true.
inline bool ToBool(int32_t value) noexcept { return value != 0; }

// A string argument, converted to engine text at most once and only when it is used; a null
// string is empty text (or a null C string where a body asks for one).
class ScriptingStringMarshaller
{
public:
    explicit ScriptingStringMarshaller(const System::Object* managedString) noexcept : m_Managed(managedString) {}
    ScriptingStringMarshaller(const ScriptingStringMarshaller&) = delete;
    ScriptingStringMarshaller& operator=(const ScriptingStringMarshaller&) = delete;

    bool IsNull() const noexcept { return m_Managed == nullptr; }
    const core::string& Get();
    const char* GetCString() { return IsNull() ? nullptr : Get().c_str(); }
    bool IsConverted() const noexcept { return m_Converted; }

private:
    const System::Object* m_Managed;
    core::string m_Text;
    bool m_Converted = false;
};

// Borrows a managed array's elements as a dynamic_array that never frees or grows them;
// a null array is an empty view. The element layout must equal the native one.
template<class T>
void MakeArrayView(const System::Object* managedArray, dynamic_array<T>& view)
{
    if (managedArray == nullptr)
        return;
    const System::Array* array = static_cast<const System::Array*>(managedArray);
    view.assign_external(static_cast<T*>(const_cast<void*>(array->GetElements())), static_cast<size_t>(array->get_Length()));
}

// The element class of an output array by name in the core module; ArgumentException
// "Cannot unmarshal. No scripting class type for element!" when it is missing.
ScriptingClassPtr RequireCoreModuleElementClass(const char* className);
}
