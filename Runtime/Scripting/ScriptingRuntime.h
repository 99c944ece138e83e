#pragma once
// The managed runtime as the scripting bridge reaches it: start and stop, internal calls,
// images, classes, types, methods, fields, objects, invocation, exceptions, strings, arrays,
// GC handles, threads and the liveness walk. Every other part of the bridge goes through
// these operations.
//
// Failures are reported by the result (null, false, -1) and, where the caller broke a rule,
// logged. The one operation that does not return is RaiseException: it throws the managed
// exception into the calling script code (internal-call bodies only).

#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

namespace ScriptingRuntime
{
// ---- Start and stop -------------------------------------------------------------------
void SetUnhandledExceptionPolicy(int32_t policy);
void SetCommandLineArguments(int argc, const char* const* argv);
void SetFolders(const char* assembliesFolder, const char* configurationFolder);
// Starts the runtime with its root domain; the calling thread is attached.
ScriptingDomainPtr StartRuntime(const char* rootDomainName);
void SetConfigurationName(const char* name);
// Shuts the runtime down: statics reset, cycles collected.
void StopRuntime();
bool IsRuntimeStarted();
typedef void* (*ThreadLocalGetFunc)(void* key);
typedef void (*ThreadLocalSetFunc)(void* key, void* value);
void SetThreadLocalFunctions(ThreadLocalGetFunc get, ThreadLocalSetFunc set);

// ---- Internal calls ---------------------------------------------------------------------
// Registration is typed only: Scripting::RegisterInternalCall (InternalCallRegistration.h).
// The whole text first, then the text before "("; null when neither is registered.
const void* LookupInternalCall(const char* name);

// ---- Images -----------------------------------------------------------------------------
ScriptingImagePtr GetCorlibImage();
ScriptingDomainPtr GetRootDomain();
// By file name (a path is reduced to its last component); null when no such assembly.
ScriptingAssemblyPtr OpenAssembly(ScriptingDomainPtr domain, const char* fileName);
ScriptingImagePtr GetAssemblyImage(ScriptingAssemblyPtr assembly);
const char* GetImageName(ScriptingImagePtr image);

// ---- Classes ----------------------------------------------------------------------------
// "Outer/Inner" names a nested class; generic classes keep their managed spelling ("List`1").
ScriptingClassPtr ClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
const char* ClassGetName(ScriptingClassPtr klass);
const char* ClassGetNamespace(ScriptingClassPtr klass);
ScriptingImagePtr ClassGetImage(ScriptingClassPtr klass);
ScriptingClassPtr ClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ClassGetDeclaringClass(ScriptingClassPtr klass);
// Methods, fields and nested types in declaration order (the class's own).
int32_t ClassGetMethodCount(ScriptingClassPtr klass);
ScriptingMethodPtr ClassGetMethod(ScriptingClassPtr klass, int32_t index);
int32_t ClassGetFieldCount(ScriptingClassPtr klass);
ScriptingFieldPtr ClassGetField(ScriptingClassPtr klass, int32_t index);
int32_t ClassGetNestedTypeCount(ScriptingClassPtr klass);
ScriptingClassPtr ClassGetNestedType(ScriptingClassPtr klass, int32_t index);
bool ClassIsInterface(ScriptingClassPtr klass);
bool ClassIsAbstract(ScriptingClassPtr klass);
bool ClassIsValueType(ScriptingClassPtr klass);
bool ClassIsEnum(ScriptingClassPtr klass);
ScriptingClassPtr ClassGetEnumUnderlyingClass(ScriptingClassPtr klass);
// The two generic tests: an open definition ("List`1") and an instance of one.
bool ClassIsGenericDefinition(ScriptingClassPtr klass);
bool ClassIsGenericInstance(ScriptingClassPtr klass);
bool ClassIsSerializable(ScriptingClassPtr klass);
bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
// The class itself counts; interfaces only when asked.
bool ClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent, bool checkInterfaces);
uint32_t ClassGetFlags(ScriptingClassPtr klass);

// ---- Types ------------------------------------------------------------------------------
// The reflection type object of a class, and the class of a type object (null otherwise).
ScriptingObjectPtr ClassGetTypeObject(ScriptingClassPtr klass);
ScriptingClassPtr TypeObjectGetClass(const ScriptingObjectPtr& typeObject);
// The class's name as the runtime prints a type: "Namespace.Outer/Inner", "Element[]".
core::string TypeGetName(ScriptingClassPtr klass);
// The managed element type code (ECMA-335), such as 8 for System.Int32 or 29 for an array.
int32_t ClassGetElementTypeCode(ScriptingClassPtr klass);
// The one-dimensional array class of a class.
ScriptingClassPtr ClassGetArrayClass(ScriptingClassPtr elementClass);

// ---- Methods and fields -------------------------------------------------------------------
// In the class itself; a count of -1 accepts any count.
ScriptingMethodPtr ClassGetMethodFromName(ScriptingClassPtr klass, const char* name, int32_t parameterCount);
const char* MethodGetName(ScriptingMethodPtr method);
ScriptingClassPtr MethodGetClass(ScriptingMethodPtr method);
int32_t MethodGetParameterCount(ScriptingMethodPtr method);
ScriptingClassPtr MethodGetParameterType(ScriptingMethodPtr method, int32_t index);
bool MethodParameterIsByRef(ScriptingMethodPtr method, int32_t index);
// System.Void for methods without a result.
ScriptingClassPtr MethodGetReturnType(ScriptingMethodPtr method);
bool MethodIsStatic(ScriptingMethodPtr method);
bool MethodIsGenericDefinition(ScriptingMethodPtr method);
bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
// The object's implementation of an interface (or virtual) method: the method of that name
// and parameter count nearest to the object's class, else the method itself, which
// dispatches on the receiver.
ScriptingMethodPtr ObjectGetVirtualMethod(const ScriptingObjectPtr& object, ScriptingMethodPtr method);

const char* FieldGetName(ScriptingFieldPtr field);
// From the object's start (from the data's start for fields of value types).
int32_t FieldGetOffset(ScriptingFieldPtr field);
ScriptingClassPtr FieldGetType(ScriptingFieldPtr field);
uint32_t FieldGetFlags(ScriptingFieldPtr field);
bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
ScriptingClassPtr FieldGetDeclaringClass(ScriptingFieldPtr field);

// ---- Objects ----------------------------------------------------------------------------------
// A new instance with zeroed fields and without its managed constructor; null for abstract
// classes, interfaces, value types and on failure.
ScriptingObjectPtr ObjectNew(ScriptingClassPtr klass);
// Runs the parameterless constructor; an exception goes to `exception` (may be null).
void ObjectRunConstructor(const ScriptingObjectPtr& object, ScriptingExceptionPtr* exception);
ScriptingClassPtr ObjectGetClass(const ScriptingObjectPtr& object);
ScriptingClassPtr ObjectGetClass(const System::Object* object);
// The boxed data, 16 bytes after the object.
void* ObjectUnbox(const ScriptingObjectPtr& boxed);
ScriptingObjectPtr BoxInt32(int32_t value);
ScriptingObjectPtr BoxSingle(float value);
ScriptingObjectPtr BoxDouble(double value);

// ---- Invocation -------------------------------------------------------------------------------
// Calls the method; the receiver is the object, or the address of a value type's data, or
// null for static methods; each argument is the address of its value, or the object itself.
// The result is the returned object, a box for a value, or null; after an exception the
// result is null and the exception is in `exception` (logged to nobody).
ScriptingObjectPtr Invoke(ScriptingMethodPtr method, void* receiver, void** arguments, ScriptingExceptionPtr* exception);
// The converting call: every argument is an object (a box for a value). A value-type
// parameter receives the box's data, converted between the primitive number types (and
// enums) when the box holds another one; an argument that does not fit its parameter, or
// fewer arguments than parameters, gives an ArgumentException in `exception` and no call.
ScriptingObjectPtr InvokeConverting(ScriptingMethodPtr method, void* receiver, const ScriptingObjectPtr* arguments, int32_t count,
    ScriptingExceptionPtr* exception);

// ---- Exceptions -------------------------------------------------------------------------------
// Throws the managed exception into the calling script code. For internal-call bodies only:
// release temporaries before calling it.
[[noreturn]] void RaiseException(const ScriptingExceptionPtr& exception);
// A new exception of the named class (it must derive from System.Exception) with the
// message; when no such exception class exists, a System.Exception whose message names it.
ScriptingExceptionPtr CreateException(ScriptingImagePtr image, const char* nameSpace, const char* className, const char* message);
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);

// ---- Strings ----------------------------------------------------------------------------------
// Malformed UTF-8 becomes U+FFFD; null text gives null.
ScriptingStringPtr NewString(const char* utf8);
ScriptingStringPtr NewStringWithLength(const char* utf8, size_t byteLength);
int32_t StringGetLength(const ScriptingStringPtr& string);
const ScriptingUTF16Char* StringGetChars(const ScriptingStringPtr& string);

// ---- Arrays and lists ---------------------------------------------------------------------------
ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t length);
int32_t ArrayGetLength(const ScriptingArrayPtr& array);
// The first element, 32 bytes after the array.
void* ArrayGetElements(const ScriptingArrayPtr& array);
// Stores a reference with the bounds and element-class checks; false (logged) when refused.
bool ArraySetReference(const ScriptingArrayPtr& array, int32_t index, const ScriptingObjectPtr& value);
// A generic list's fields: its backing array, then the 32-bit count and version.
constexpr int32_t kListItemsOffset = 16;
constexpr int32_t kListSizeOffset = 24;
constexpr int32_t kListVersionOffset = 28;

// ---- GC handles ----------------------------------------------------------------------------------
ScriptingGCHandleValue NewStrongGCHandle(const ScriptingObjectPtr& object);
// Weak handles never track resurrection: the target reads null from the object's death on.
ScriptingGCHandleValue NewWeakGCHandle(const ScriptingObjectPtr& object);
ScriptingObjectPtr GetGCHandleTarget(ScriptingGCHandleValue handle);
void FreeGCHandle(ScriptingGCHandleValue handle);
// A full collection (the cycle collector); returns the number of objects freed.
size_t CollectGarbage();

// ---- Threads ------------------------------------------------------------------------------------
bool IsThreadAttached();
void AttachThread(ScriptingDomainPtr domain);

// ---- Liveness walk (releasing unreferenced assets) ---------------------------------------------
typedef void (*LivenessCallback)(System::Object* object, void* userData);
struct LivenessState;
LivenessState* LivenessBegin(LivenessCallback callback, void* userData);
void LivenessFromRoot(LivenessState* state, const ScriptingObjectPtr& root);
void LivenessFromStatics(LivenessState* state);
void LivenessEnd(LivenessState* state);
}
