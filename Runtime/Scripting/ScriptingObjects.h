#pragma once
// Script objects as native code sees them: the wrapper of an engine object (a managed object
// of the matching script class whose m_CachedPtr holds the native address, while the native
// object holds a GC handle on it), managed objects made by native code, and the small
// routines native code uses on managed arrays and strings.
//
// Handle records (ScriptingGCHandle, Runtime/BaseClasses) reach the managed runtime through
// the backend installed by InstallScriptingGCHandleBackend: weakness 1 takes a weak handle
// that does not track resurrection, anything else a strong one.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class Object;

namespace Scripting
{
// Connects the engine's handle records to the managed runtime (idempotent).
void InstallScriptingGCHandleBackend();

// The managed object a record resolves to: the strong target, else the handle's current
// target (null once a weak target is gone), else null.
ScriptingObjectPtr ResolveHandle(const ScriptingGCHandle& record);

// Wrappers.
Object* GetCachedPtrFromScriptingWrapper(const ScriptingObjectPtr& object);
void SetCachedPtrFromScriptingWrapper(const ScriptingObjectPtr& object, Object* native);
int32_t GetInstanceIDFromScriptingWrapper(const ScriptingObjectPtr& object);
// The object's wrapper, made when it has none (null for script-backed objects without an
// instance and for classes without a script class).
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* native);
// Binds object to native unless native already has a live wrapper, which is returned instead.
ScriptingObjectPtr ConnectScriptingWrapper(const ScriptingObjectPtr& object, Object* native);
ScriptingObjectPtr CreateScriptingObjectConnected(ScriptingClassPtr klass, Object* native);
// For native records that own a managed counterpart: its live object, or a new one (no
// constructor) held strongly, whose first field holds the record's address.
ScriptingObjectPtr GetOrCreateHandleObject(ScriptingGCHandle* record, ScriptingClassPtr klass);

// Script references in serialized data. The engine object of an instance id as its script
// object, null when nothing resolves or when the script object's class is neither klass nor
// derived from it (file data never puts another class into a typed field). threaded: the id
// was read on the loading thread from a file; only live and read objects are looked at.
ScriptingObjectPtr ScriptObjectForInstanceID(int32_t instanceID, ScriptingClassPtr klass, bool threaded);
// The instance id of a script object's engine object; 0 for null and once the engine object is gone.
int32_t ScriptObjectInstanceID(const ScriptingObjectPtr& object);

// Creating managed objects.
ScriptingObjectPtr NewObject(ScriptingClassPtr klass);
// The constructor's exception goes to `exception` (may be null); the object is returned all the same.
ScriptingObjectPtr NewObjectWithConstructor(ScriptingClassPtr klass, ScriptingExceptionPtr* exception);
ScriptingObjectPtr NewConnectedObjectWithConstructor(ScriptingClassPtr klass, Object* native, ScriptingExceptionPtr* exception);
ScriptingObjectPtr NewObjectLogException(ScriptingClassPtr klass);
void RunDefaultConstructor(const ScriptingObjectPtr& object);

// Arrays: elements start 32 bytes after the array.
ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t elementSize, int32_t length);
int32_t GetArrayLength(const ScriptingArrayPtr& array);
// No bounds check: callers keep index below the length.
void* GetArrayElementPtr(const ScriptingArrayPtr& array, int32_t index, int32_t elementSize);
// Reference elements (element size 8); the store keeps the reference counts right.
void SetArrayElementPtr(const ScriptingArrayPtr& array, int32_t index, const ScriptingObjectPtr& value);
ScriptingObjectPtr GetArrayElementObject(const ScriptingArrayPtr& array, int32_t index);
// Writes the wrappers of the objects (null stays null) into a managed generic list from index
// 0, sets its count and advances its version once. A backing array too small for them is
// replaced by a new one of elementClass, so nothing is written past an array's end.
void FillListWithWrappers(System::Object* list, ScriptingClassPtr elementClass, Object* const* objects, size_t count);

// Strings.
ScriptingStringPtr NewString(const char* utf8);
ScriptingStringPtr NewStringWithLength(const char* utf8, size_t byteLength);
int32_t GetStringLength(const ScriptingStringPtr& string);
const ScriptingUTF16Char* GetStringChars(const ScriptingStringPtr& string);
// UTF-8 (label String); empty for null. Strings under 500 units convert through a stack buffer.
core::string ScriptingStringToCore(const ScriptingStringPtr& string);
// Conversions that needed a temporary heap buffer since start (tests).
size_t GetStringConversionTempAllocCount();
}
