#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstring>
#include "Platform/ScriptRuntime/Box.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ScriptingInvocationFile
{
bool IsValueKind(int32_t kind)
{
    switch (kind)
    {
    case kScriptingArgumentBoolean:
    case kScriptingArgumentInt:
    case kScriptingArgumentFloat:
    case kScriptingArgumentDouble:
    case kScriptingArgumentEnum:
    case kScriptingArgumentLong:
    case kScriptingArgumentIntPtr:
    case kScriptingArgumentULong:
        return true;
    default:
        return false;
    }
}

bool IsReferenceKind(int32_t kind)
{
    return kind == kScriptingArgumentString || kind == kScriptingArgumentObject || kind == kScriptingArgumentArray;
}

template<class T>
T ReadSlot(const uint64_t& slot)
{
    T value;
    std::memcpy(&value, &slot, sizeof(T));
    return value;
}
}

ScriptingArguments::ScriptingArguments()
    : m_Values{}
    , m_Arguments{}
    , m_Kinds{}
    , m_Count(0)
{
}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
    : ScriptingArguments()
{
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

int32_t ScriptingArguments::ClaimSlot(int32_t kind)
{
    if (m_Count >= kMaxArguments)
    {
        ErrorStringMsg("A script call takes at most %d arguments: argument %d was refused.", kMaxArguments, m_Count + 1);
        return -1;
    }
    const int32_t index = m_Count++;
    m_Kinds[index] = kind;
    return index;
}

void ScriptingArguments::AddValue(int32_t kind, const void* value, size_t size)
{
    const int32_t index = ClaimSlot(kind);
    if (index < 0)
        return;
    m_Values[index] = 0;
    std::memcpy(&m_Values[index], value, size);
    m_Arguments[index] = &m_Values[index];
}

void ScriptingArguments::AddReference(int32_t kind, const ScriptingObjectPtr& object)
{
    const int32_t index = ClaimSlot(kind);
    if (index < 0)
        return;
    m_References[index] = object;
    m_Arguments[index] = object.GetObject();
}

void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    const int32_t index = ClaimSlot(kind);
    if (index < 0)
        return;
    m_Arguments[index] = pointer;
}

void ScriptingArguments::AddBoolean(int32_t value)
{
    const uint8_t lowByte = static_cast<uint8_t>(value & 0xFF);
    AddValue(kScriptingArgumentBoolean, &lowByte, sizeof(lowByte));
}

void ScriptingArguments::AddInt(int32_t value) { AddValue(kScriptingArgumentInt, &value, sizeof(value)); }
void ScriptingArguments::AddFloat(float value) { AddValue(kScriptingArgumentFloat, &value, sizeof(value)); }
void ScriptingArguments::AddDouble(double value) { AddValue(kScriptingArgumentDouble, &value, sizeof(value)); }
void ScriptingArguments::AddString(const char* utf8) { AddReference(kScriptingArgumentString, ScriptingRuntime::NewString(utf8)); }
void ScriptingArguments::AddManagedString(const ScriptingStringPtr& string) { AddReference(kScriptingArgumentString, string); }
void ScriptingArguments::AddObject(const ScriptingObjectPtr& object) { AddReference(kScriptingArgumentObject, object); }
void ScriptingArguments::AddStruct(void* data) { AddPointer(kScriptingArgumentStruct, data); }
void ScriptingArguments::AddArray(const ScriptingArrayPtr& array) { AddReference(kScriptingArgumentArray, array); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(kScriptingArgumentEnum, &value, sizeof(value)); }
void ScriptingArguments::AddLong(int64_t value) { AddValue(kScriptingArgumentLong, &value, sizeof(value)); }
void ScriptingArguments::AddIntPtr(void* pointer) { AddValue(kScriptingArgumentIntPtr, &pointer, sizeof(pointer)); }
void ScriptingArguments::AddULong(uint64_t value) { AddValue(kScriptingArgumentULong, &value, sizeof(value)); }
void ScriptingArguments::AddOutReference(ScriptingObjectPtr* variable) { AddPointer(kScriptingArgumentOutReference, variable); }

void ScriptingArguments::Reset()
{
    for (int32_t i = 0; i < kMaxArguments; ++i)
    {
        m_Arguments[i] = nullptr;
        m_References[i].Reset();
    }
    m_Count = 0;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    if (this == &other)
        return;
    Reset();
    for (int32_t i = 0; i < other.m_Count; ++i)
    {
        const int32_t kind = other.m_Kinds[i];
        m_Kinds[i] = kind;
        if (ScriptingInvocationFile::IsValueKind(kind))
        {
            m_Values[i] = other.m_Values[i];
            // Only a stored 1 is true in a copy.
            if (kind == kScriptingArgumentBoolean)
                m_Values[i] = (other.m_Values[i] & 0xFF) == 1 ? 1 : 0;
            m_Arguments[i] = &m_Values[i];
        }
        else if (ScriptingInvocationFile::IsReferenceKind(kind))
        {
            m_References[i] = other.m_References[i];
            m_Arguments[i] = m_References[i].GetObject();
        }
        else
            m_Arguments[i] = other.m_Arguments[i];
    }
    m_Count = other.m_Count;
}

ScriptingObjectPtr ScriptingArguments::GetArgumentAsObject(int32_t index) const
{
    const uint64_t& slot = m_Values[index];
    switch (m_Kinds[index])
    {
    case kScriptingArgumentBoolean: return managed::Box(static_cast<bool>((slot & 0xFF) != 0));
    case kScriptingArgumentInt:
    case kScriptingArgumentEnum: return managed::Box(ScriptingInvocationFile::ReadSlot<int32_t>(slot));
    case kScriptingArgumentFloat: return managed::Box(ScriptingInvocationFile::ReadSlot<float>(slot));
    case kScriptingArgumentDouble: return managed::Box(ScriptingInvocationFile::ReadSlot<double>(slot));
    case kScriptingArgumentLong: return managed::Box(ScriptingInvocationFile::ReadSlot<int64_t>(slot));
    case kScriptingArgumentULong: return managed::Box(ScriptingInvocationFile::ReadSlot<uint64_t>(slot));
    case kScriptingArgumentIntPtr: return managed::Box(ScriptingInvocationFile::ReadSlot<intptr_t>(slot));
    case kScriptingArgumentString:
    case kScriptingArgumentObject:
    case kScriptingArgumentArray: return m_References[index];
    default:
        // Structs and out references have no object form.
        return ScriptingObjectPtr();
    }
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method_)
    : method(method_)
{
}

ScriptingInvocation::ScriptingInvocation(const ScriptingObjectPtr& target, ScriptingMethodPtr method_)
    : method(method_)
    , targetObject(target)
{
}

ScriptingInvocation::ScriptingInvocation(const ScriptingObjectPtr& target, const char* methodName)
    : method(Scripting::FindMethodInClass(ScriptingRuntime::ObjectGetClass(target), methodName, -1, 0))
    , targetObject(target)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : method(Scripting::FindMethodInClass(klass, methodName, -1, 0))
{
}

void ScriptingInvocation::AdjustArgumentCount()
{
    if (method == nullptr)
        return;
    const int32_t parameters = ScriptingRuntime::MethodGetParameterCount(method);
    if (m_Count > parameters)
        m_Count = parameters;
}

bool ScriptingInvocation::Check() const
{
    if (method == nullptr)
    {
        DebugStringToFile("Failed to call function because it was null", 87, kLogModeErrorFatal);
        return false;
    }
    return ScriptingRuntime::MethodGetParameterCount(method) == m_Count;
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local;
    ScriptingExceptionPtr& caught = exception != nullptr ? *exception : local;
    caught.Reset();
    if (method == nullptr)
        return ScriptingObjectPtr();
    // The runtime reads one argument per parameter: fewer would be read from empty slots.
    if (m_Count < ScriptingRuntime::MethodGetParameterCount(method))
    {
        ErrorStringMsg("Calling %s with %d arguments for %d parameters", ScriptingRuntime::MethodGetName(method), m_Count,
            ScriptingRuntime::MethodGetParameterCount(method));
        return ScriptingObjectPtr();
    }
    void* receiver = !targetObject.IsNull() ? static_cast<void*>(targetObject.GetObject()) : valueTarget;

    ScriptingObjectPtr result;
    if (convertArguments)
    {
        ScriptingObjectPtr objects[kMaxArguments];
        for (int32_t i = 0; i < m_Count; ++i)
            objects[i] = GetArgumentAsObject(i);
        result = ScriptingRuntime::InvokeConverting(method, receiver, objects, m_Count, &caught);
    }
    else
        result = ScriptingRuntime::Invoke(method, receiver, m_Arguments, &caught);

    if (caught.IsNull())
        return result;
    if (logException)
        Scripting::LogException(caught, contextInstanceID, nullptr, true);
    return ScriptingObjectPtr();
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    if (!Check())
        return ScriptingObjectPtr();
    ScriptingExceptionPtr local;
    return Invoke(exception != nullptr ? exception : &local, false);
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local;
    ScriptingExceptionPtr& caught = exception != nullptr ? *exception : local;
    ScriptingObjectPtr result = Invoke(&caught, false);
    if (!caught.IsNull() || result.IsNull())
        return false;
    return *static_cast<const uint8_t*>(ScriptingRuntime::ObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local;
    ScriptingExceptionPtr& caught = exception != nullptr ? *exception : local;
    ScriptingObjectPtr result = Invoke(&caught, false);
    if (!caught.IsNull() || result.IsNull())
        return 0;
    int32_t value = 0;
    std::memcpy(&value, ScriptingRuntime::ObjectUnbox(result), sizeof(value));
    return value;
}

ScriptingStringPtr ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    return Invoke(exception, false);
}
