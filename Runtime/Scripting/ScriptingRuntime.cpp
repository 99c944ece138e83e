#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>
#include <string>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace ScriptingRuntime
{
namespace ScriptingRuntimeFile
{
// Settings gathered before the start.
managed::RuntimeOptions& PendingOptions()
{
    static managed::RuntimeOptions* options = KELVO_NEW(managed::RuntimeOptions, kMemScriptingNativeRuntime)();
    return *options;
}

template<class Value>
ScriptingObjectPtr BoxValue(Value value)
{
    return managed::Box(value);
}
}

void SetUnhandledExceptionPolicy(int32_t policy)
{
    ScriptingRuntimeFile::PendingOptions().unhandledExceptionPolicy = policy;
}

void SetCommandLineArguments(int argc, const char* const* argv)
{
    std::vector<std::string>& arguments = ScriptingRuntimeFile::PendingOptions().arguments;
    arguments.clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

void SetFolders(const char* assembliesFolder, const char* configurationFolder)
{
    ScriptingRuntimeFile::PendingOptions().assembliesFolder = assembliesFolder != nullptr ? assembliesFolder : "";
    ScriptingRuntimeFile::PendingOptions().configurationFolder = configurationFolder != nullptr ? configurationFolder : "";
}

ScriptingDomainPtr StartRuntime(const char* rootDomainName)
{
    managed::RuntimeOptions& options = ScriptingRuntimeFile::PendingOptions();
    if (rootDomainName != nullptr)
        options.rootDomainName = rootDomainName;
    managed::StartRuntime(options);
    return managed::GetRootDomain();
}

void SetConfigurationName(const char* name)
{
    ScriptingRuntimeFile::PendingOptions().configurationName = name != nullptr ? name : "";
}

void StopRuntime()
{
    managed::StopRuntime();
}

bool IsRuntimeStarted()
{
    return managed::IsRuntimeStarted();
}

void SetThreadLocalFunctions(ThreadLocalGetFunc get, ThreadLocalSetFunc set)
{
    managed::ThreadLocalFunctions functions;
    functions.get = get;
    functions.set = set;
    managed::SetThreadLocalFunctions(functions);
}

const void* LookupInternalCall(const char* name)
{
    managed::InternalCallEntry entry;
    if (name == nullptr || !managed::LookupInternalCall(name, entry))
        return nullptr;
    return entry.function;
}

ScriptingImagePtr GetCorlibImage()
{
    return managed::GetCorlib();
}

ScriptingDomainPtr GetRootDomain()
{
    return managed::GetRootDomain();
}

ScriptingAssemblyPtr OpenAssembly(ScriptingDomainPtr domain, const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return nullptr;
    return managed::FindImage(fileName);
}

ScriptingImagePtr GetAssemblyImage(ScriptingAssemblyPtr assembly)
{
    return assembly;
}

const char* GetImageName(ScriptingImagePtr image)
{
    return image != nullptr ? image->GetName() : "";
}

ScriptingClassPtr ClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    return image->FindClass(nameSpace != nullptr ? nameSpace : "", name);
}

const char* ClassGetName(ScriptingClassPtr klass) { return klass->GetName(); }
const char* ClassGetNamespace(ScriptingClassPtr klass) { return klass->GetNamespace(); }
ScriptingImagePtr ClassGetImage(ScriptingClassPtr klass) { return klass->GetImage(); }
ScriptingClassPtr ClassGetParent(ScriptingClassPtr klass) { return klass->GetParent(); }
ScriptingClassPtr ClassGetDeclaringClass(ScriptingClassPtr klass) { return klass->GetDeclaringClass(); }

int32_t ClassGetMethodCount(ScriptingClassPtr klass)
{
    return static_cast<int32_t>(klass->GetMethods().size());
}

ScriptingMethodPtr ClassGetMethod(ScriptingClassPtr klass, int32_t index)
{
    const std::vector<managed::Method*>& methods = klass->GetMethods();
    return index >= 0 && static_cast<size_t>(index) < methods.size() ? methods[static_cast<size_t>(index)] : nullptr;
}

int32_t ClassGetFieldCount(ScriptingClassPtr klass)
{
    return static_cast<int32_t>(klass->GetFields().size());
}

ScriptingFieldPtr ClassGetField(ScriptingClassPtr klass, int32_t index)
{
    const std::vector<managed::Field*>& fields = klass->GetFields();
    return index >= 0 && static_cast<size_t>(index) < fields.size() ? fields[static_cast<size_t>(index)] : nullptr;
}

int32_t ClassGetNestedTypeCount(ScriptingClassPtr klass)
{
    return static_cast<int32_t>(klass->GetNestedClasses().size());
}

ScriptingClassPtr ClassGetNestedType(ScriptingClassPtr klass, int32_t index)
{
    const std::vector<managed::Class*>& nested = klass->GetNestedClasses();
    return index >= 0 && static_cast<size_t>(index) < nested.size() ? nested[static_cast<size_t>(index)] : nullptr;
}

bool ClassIsInterface(ScriptingClassPtr klass) { return klass->IsInterface(); }
bool ClassIsAbstract(ScriptingClassPtr klass) { return klass->IsAbstract(); }
bool ClassIsValueType(ScriptingClassPtr klass) { return klass->IsValueType(); }
bool ClassIsEnum(ScriptingClassPtr klass) { return klass->IsEnum(); }
ScriptingClassPtr ClassGetEnumUnderlyingClass(ScriptingClassPtr klass) { return klass->GetEnumUnderlyingClass(); }
bool ClassIsGenericDefinition(ScriptingClassPtr klass) { return klass->IsGenericDefinition(); }
bool ClassIsGenericInstance(ScriptingClassPtr klass) { return klass->IsGenericInstance(); }
bool ClassIsSerializable(ScriptingClassPtr klass) { return klass->IsSerializable(); }
uint32_t ClassGetFlags(ScriptingClassPtr klass) { return klass->GetFlags(); }

bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return klass != nullptr && attributeClass != nullptr && klass->HasAttribute(attributeClass);
}

bool ClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent, bool checkInterfaces)
{
    return klass != nullptr && parent != nullptr && klass->IsSubclassOf(parent, checkInterfaces);
}

ScriptingObjectPtr ClassGetTypeObject(ScriptingClassPtr klass)
{
    return System::Type::Of(klass);
}

ScriptingClassPtr TypeObjectGetClass(const ScriptingObjectPtr& typeObject)
{
    managed::Ref<System::Type> type = managed::As<System::Type>(typeObject);
    return type.IsNull() ? nullptr : type->GetRuntimeClass();
}

core::string TypeGetName(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return core::string();
    std::string name = klass->GetFullName();
    return core::string(name.c_str(), name.size());
}

int32_t ClassGetElementTypeCode(ScriptingClassPtr klass)
{
    return static_cast<int32_t>(klass->GetElementType());
}

ScriptingClassPtr ClassGetArrayClass(ScriptingClassPtr elementClass)
{
    return elementClass != nullptr ? elementClass->GetArrayClass() : nullptr;
}

ScriptingMethodPtr ClassGetMethodFromName(ScriptingClassPtr klass, const char* name, int32_t parameterCount)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    return klass->FindMethod(name, parameterCount);
}

const char* MethodGetName(ScriptingMethodPtr method) { return method->GetName(); }
ScriptingClassPtr MethodGetClass(ScriptingMethodPtr method) { return method->GetDeclaringClass(); }
int32_t MethodGetParameterCount(ScriptingMethodPtr method) { return method->GetParameterCount(); }

ScriptingClassPtr MethodGetParameterType(ScriptingMethodPtr method, int32_t index)
{
    if (index < 0 || index >= method->GetParameterCount())
        return nullptr;
    return method->GetParameter(index).GetType();
}

bool MethodParameterIsByRef(ScriptingMethodPtr method, int32_t index)
{
    return index >= 0 && index < method->GetParameterCount() && method->GetParameter(index).IsByRef();
}

ScriptingClassPtr MethodGetReturnType(ScriptingMethodPtr method) { return method->GetReturnType(); }
bool MethodIsStatic(ScriptingMethodPtr method) { return method->IsStatic(); }
bool MethodIsGenericDefinition(ScriptingMethodPtr method) { return method->IsGenericDefinition(); }

bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return method != nullptr && attributeClass != nullptr && method->HasAttribute(attributeClass);
}

ScriptingMethodPtr ObjectGetVirtualMethod(const ScriptingObjectPtr& object, ScriptingMethodPtr method)
{
    if (object.IsNull() || method == nullptr)
        return nullptr;
    for (managed::Class* klass = object->GetClass(); klass != nullptr; klass = klass->GetParent())
    {
        const managed::Method* found = klass->FindMethod(method->GetName(), method->GetParameterCount());
        if (found != nullptr && !found->IsStatic())
            return found;
    }
    return method;
}

const char* FieldGetName(ScriptingFieldPtr field) { return field->GetName(); }
int32_t FieldGetOffset(ScriptingFieldPtr field) { return field->GetOffset(); }
ScriptingClassPtr FieldGetType(ScriptingFieldPtr field) { return field->GetType(); }
uint32_t FieldGetFlags(ScriptingFieldPtr field) { return field->GetFlags(); }
ScriptingClassPtr FieldGetDeclaringClass(ScriptingFieldPtr field) { return field->GetDeclaringClass(); }

bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return field != nullptr && attributeClass != nullptr && field->HasAttribute(attributeClass);
}

ScriptingObjectPtr ObjectNew(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return ScriptingObjectPtr();
    try
    {
        return klass->CreateUninitialized();
    }
    catch (...)
    {
        // Only an allocation failure or a throwing C++ constructor gets here.
        return ScriptingObjectPtr();
    }
}

void ObjectRunConstructor(const ScriptingObjectPtr& object, ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        exception->Reset();
    if (object.IsNull())
        return;
    try
    {
        object->GetClass()->RunConstructors(object.Get());
    }
    catch (...)
    {
        managed::Ref<System::Exception> caught = managed::detail::CurrentExceptionAsManaged();
        if (exception != nullptr)
            *exception = caught;
    }
}

ScriptingClassPtr ObjectGetClass(const ScriptingObjectPtr& object)
{
    return object.IsNull() ? nullptr : object->GetClass();
}

ScriptingClassPtr ObjectGetClass(const System::Object* object)
{
    return object == nullptr ? nullptr : object->GetClass();
}

void* ObjectUnbox(const ScriptingObjectPtr& boxed)
{
    return boxed.IsNull() ? nullptr : managed::UnboxAddress(boxed.GetObject());
}

ScriptingObjectPtr BoxInt32(int32_t value) { return ScriptingRuntimeFile::BoxValue(value); }
ScriptingObjectPtr BoxSingle(float value) { return ScriptingRuntimeFile::BoxValue(value); }
ScriptingObjectPtr BoxDouble(double value) { return ScriptingRuntimeFile::BoxValue(value); }

ScriptingObjectPtr Invoke(ScriptingMethodPtr method, void* receiver, void** arguments, ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        exception->Reset();
    if (method == nullptr)
        return ScriptingObjectPtr();
    return method->InvokeCatching(receiver, arguments, exception);
}

namespace ScriptingRuntimeFile
{
bool IsFloatType(managed::ElementType type)
{
    return type == managed::ElementType::R4 || type == managed::ElementType::R8;
}

bool IsNumberType(managed::ElementType type)
{
    return (type >= managed::ElementType::Boolean && type <= managed::ElementType::R8) || type == managed::ElementType::I ||
        type == managed::ElementType::U;
}

// Reads a primitive as double (floats) or as a 64-bit integer.
void ReadNumber(managed::ElementType type, const void* data, double& asDouble, int64_t& asInteger)
{
    switch (type)
    {
    case managed::ElementType::Boolean: asInteger = *static_cast<const uint8_t*>(data) != 0; break;
    case managed::ElementType::Char: asInteger = *static_cast<const char16_t*>(data); break;
    case managed::ElementType::I1: asInteger = *static_cast<const int8_t*>(data); break;
    case managed::ElementType::U1: asInteger = *static_cast<const uint8_t*>(data); break;
    case managed::ElementType::I2: asInteger = *static_cast<const int16_t*>(data); break;
    case managed::ElementType::U2: asInteger = *static_cast<const uint16_t*>(data); break;
    case managed::ElementType::I4: asInteger = *static_cast<const int32_t*>(data); break;
    case managed::ElementType::U4: asInteger = *static_cast<const uint32_t*>(data); break;
    case managed::ElementType::R4: asDouble = *static_cast<const float*>(data); return;
    case managed::ElementType::R8: asDouble = *static_cast<const double*>(data); return;
    default: std::memcpy(&asInteger, data, sizeof(int64_t)); break;
    }
    asDouble = static_cast<double>(asInteger);
}

// Writes the number as the parameter's type; false where the managed conversion would lose
// the value's kind (a float into an integer parameter).
bool WriteNumber(managed::ElementType type, bool sourceIsFloat, double asDouble, int64_t asInteger, void* out)
{
    if (!IsFloatType(type) && sourceIsFloat)
        return false;
    switch (type)
    {
    case managed::ElementType::Boolean: *static_cast<uint8_t*>(out) = asInteger != 0; return true;
    case managed::ElementType::Char: *static_cast<char16_t*>(out) = static_cast<char16_t>(asInteger); return true;
    case managed::ElementType::I1: *static_cast<int8_t*>(out) = static_cast<int8_t>(asInteger); return true;
    case managed::ElementType::U1: *static_cast<uint8_t*>(out) = static_cast<uint8_t>(asInteger); return true;
    case managed::ElementType::I2: *static_cast<int16_t*>(out) = static_cast<int16_t>(asInteger); return true;
    case managed::ElementType::U2: *static_cast<uint16_t*>(out) = static_cast<uint16_t>(asInteger); return true;
    case managed::ElementType::I4: *static_cast<int32_t*>(out) = static_cast<int32_t>(asInteger); return true;
    case managed::ElementType::U4: *static_cast<uint32_t*>(out) = static_cast<uint32_t>(asInteger); return true;
    case managed::ElementType::R4: *static_cast<float*>(out) = static_cast<float>(asDouble); return true;
    case managed::ElementType::R8: *static_cast<double*>(out) = asDouble; return true;
    default: std::memcpy(out, &asInteger, sizeof(int64_t)); return true;
    }
}

ScriptingExceptionPtr ConversionError(managed::Class* from, managed::Class* to)
{
    std::string message = std::string("Object of type '") + (from != nullptr ? from->GetFullName() : std::string("null")) +
        "' cannot be converted to type '" + (to != nullptr ? to->GetFullName() : std::string("")) + "'.";
    return managed::New<System::ArgumentException>(managed::Str(message.c_str()));
}
}

ScriptingObjectPtr InvokeConverting(ScriptingMethodPtr method, void* receiver, const ScriptingObjectPtr* arguments, int32_t count,
    ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        exception->Reset();
    if (method == nullptr)
        return ScriptingObjectPtr();
    const int32_t parameterCount = method->GetParameterCount();
    constexpr int32_t kMaxArguments = 16;
    if (parameterCount > kMaxArguments || count < parameterCount || (parameterCount > 0 && arguments == nullptr))
    {
        if (exception != nullptr)
            *exception = managed::New<System::ArgumentException>(managed::Str("Parameter count mismatch."));
        return ScriptingObjectPtr();
    }
    void* list[kMaxArguments] = {};
    uint64_t converted[kMaxArguments] = {};
    for (int32_t i = 0; i < parameterCount; ++i)
    {
        managed::Class* parameter = method->GetParameter(i).GetType();
        const ScriptingObjectPtr& argument = arguments[i];
        managed::Class* given = argument.IsNull() ? nullptr : argument->GetClass();
        if (parameter == nullptr || !parameter->IsValueType() || method->GetParameter(i).IsByRef())
        {
            if (given != nullptr && parameter != nullptr && !method->GetParameter(i).IsByRef() && !given->IsSubclassOf(parameter, true))
            {
                if (exception != nullptr)
                    *exception = ScriptingRuntimeFile::ConversionError(given, parameter);
                return ScriptingObjectPtr();
            }
            list[i] = argument.GetObject();
            continue;
        }
        if (given == parameter)
        {
            list[i] = managed::UnboxAddress(argument.GetObject());
            continue;
        }
        managed::Class* target = parameter->IsEnum() ? parameter->GetEnumUnderlyingClass() : parameter;
        managed::Class* source = given != nullptr && given->IsEnum() ? given->GetEnumUnderlyingClass() : given;
        double asDouble = 0.0;
        int64_t asInteger = 0;
        if (source == nullptr || target == nullptr || !ScriptingRuntimeFile::IsNumberType(source->GetElementType()) ||
            !ScriptingRuntimeFile::IsNumberType(target->GetElementType()))
        {
            if (exception != nullptr)
                *exception = ScriptingRuntimeFile::ConversionError(given, parameter);
            return ScriptingObjectPtr();
        }
        ScriptingRuntimeFile::ReadNumber(source->GetElementType(), managed::UnboxAddress(argument.GetObject()), asDouble, asInteger);
        if (!ScriptingRuntimeFile::WriteNumber(target->GetElementType(), ScriptingRuntimeFile::IsFloatType(source->GetElementType()), asDouble,
                asInteger, &converted[i]))
        {
            if (exception != nullptr)
                *exception = ScriptingRuntimeFile::ConversionError(given, parameter);
            return ScriptingObjectPtr();
        }
        list[i] = &converted[i];
    }
    return method->InvokeCatching(receiver, list, exception);
}

void RaiseException(const ScriptingExceptionPtr& exception)
{
    managed::Throw(managed::As<System::Exception>(exception));
}

ScriptingExceptionPtr CreateException(ScriptingImagePtr image, const char* nameSpace, const char* className, const char* message)
{
    managed::Ref<System::String> text = managed::Str(message != nullptr ? message : "");
    managed::Class* klass = ClassFromName(image, nameSpace, className);
    if (klass != nullptr && klass->GetOperations().createWithMessage != nullptr && klass->IsSubclassOf(System::Exception::StaticClass(), false))
        return ScriptingExceptionPtr::Adopt(klass->GetOperations().createWithMessage(text.Get()));
    std::string fallback = std::string("Unknown exception class ") + (nameSpace != nullptr ? nameSpace : "") + "." +
        (className != nullptr ? className : "") + ": " + (message != nullptr ? message : "");
    ErrorStringMsg("Unable to create exception of class %s.%s", nameSpace != nullptr ? nameSpace : "", className != nullptr ? className : "");
    return managed::New<System::Exception>(fallback.c_str());
}

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    return managed::New<System::ArgumentNullException>(managed::Str(parameterName));
}

ScriptingStringPtr NewString(const char* utf8)
{
    return managed::Str(utf8);
}

ScriptingStringPtr NewStringWithLength(const char* utf8, size_t byteLength)
{
    if (utf8 == nullptr)
        return ScriptingStringPtr();
    return System::String::FromUtf8(std::string_view(utf8, byteLength));
}

int32_t StringGetLength(const ScriptingStringPtr& string)
{
    managed::Ref<System::String> text = managed::As<System::String>(string);
    return text.IsNull() ? 0 : text->get_Length();
}

const ScriptingUTF16Char* StringGetChars(const ScriptingStringPtr& string)
{
    managed::Ref<System::String> text = managed::As<System::String>(string);
    return text.IsNull() ? nullptr : text.Get()->GetChars();
}

ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t length)
{
    if (elementClass == nullptr || length < 0)
    {
        ErrorStringMsg("Cannot create an array of %d elements of %s", length, elementClass != nullptr ? elementClass->GetName() : "no class");
        return ScriptingArrayPtr();
    }
    try
    {
        return System::Array::CreateInstance(elementClass, length);
    }
    catch (...)
    {
        ErrorStringMsg("Cannot create an array of %d elements of %s", length, elementClass->GetName());
        return ScriptingArrayPtr();
    }
}

int32_t ArrayGetLength(const ScriptingArrayPtr& array)
{
    managed::Ref<System::Array> arrayObject = managed::As<System::Array>(array);
    return arrayObject.IsNull() ? 0 : arrayObject->get_Length();
}

void* ArrayGetElements(const ScriptingArrayPtr& array)
{
    managed::Ref<System::Array> arrayObject = managed::As<System::Array>(array);
    return arrayObject.IsNull() ? nullptr : arrayObject.Get()->GetElements();
}

bool ArraySetReference(const ScriptingArrayPtr& array, int32_t index, const ScriptingObjectPtr& value)
{
    managed::Ref<System::Array> arrayObject = managed::As<System::Array>(array);
    if (arrayObject.IsNull())
    {
        ErrorString("Storing into an array that is not an array");
        return false;
    }
    if (!arrayObject->HoldsReferences() || index < 0 || index >= arrayObject->get_Length() ||
        (!value.IsNull() && !value->GetClass()->IsSubclassOf(arrayObject->GetElementClass(), true)))
    {
        ErrorStringMsg("Refused to store element %d of an array of %d %s elements", index, arrayObject->get_Length(),
            arrayObject->GetElementClass()->GetName());
        return false;
    }
    static_cast<managed::Ref<System::Object>*>(arrayObject.Get()->GetElements())[index] = value;
    return true;
}

ScriptingGCHandleValue NewStrongGCHandle(const ScriptingObjectPtr& object)
{
    return managed::NewGCHandle(object.GetObject(), managed::GCHandleType::Strong);
}

ScriptingGCHandleValue NewWeakGCHandle(const ScriptingObjectPtr& object)
{
    return managed::NewGCHandle(object.GetObject(), managed::GCHandleType::Weak);
}

ScriptingObjectPtr GetGCHandleTarget(ScriptingGCHandleValue handle)
{
    return managed::GetGCHandleTarget(handle);
}

void FreeGCHandle(ScriptingGCHandleValue handle)
{
    managed::FreeGCHandle(handle);
}

size_t CollectGarbage()
{
    return managed::Collect().freed;
}

bool IsThreadAttached()
{
    return managed::IsThreadAttached();
}

void AttachThread(ScriptingDomainPtr domain)
{
    managed::AttachThread(domain);
}

struct LivenessState
{
    explicit LivenessState(LivenessCallback callback, void* userData) : walk(callback, userData) {}
    managed::LivenessWalk walk;
};

LivenessState* LivenessBegin(LivenessCallback callback, void* userData)
{
    return KELVO_NEW(LivenessState, kMemScriptingNativeRuntime)(callback, userData);
}

void LivenessFromRoot(LivenessState* state, const ScriptingObjectPtr& root)
{
    if (state != nullptr && !root.IsNull())
        state->walk.FromRoot(root.GetObject());
}

void LivenessFromStatics(LivenessState* state)
{
    if (state != nullptr)
        state->walk.FromStatics();
}

void LivenessEnd(LivenessState* state)
{
    KELVO_DELETE(state, kMemScriptingNativeRuntime);
}
}
