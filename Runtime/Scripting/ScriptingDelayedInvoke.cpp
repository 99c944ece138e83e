#include "Runtime/Scripting/ScriptingDelayedInvoke.h"

#include <cstring>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ScriptingDelayedInvokeFile
{
void FreeName(void* name)
{
    if (name != nullptr)
        KELVO_FREE(kMemScriptingNativeRuntime, name);
}

int32_t SameName(void* userData, void* matcherData)
{
    const char* queued = static_cast<const char*>(userData);
    const char* wanted = static_cast<const char*>(matcherData);
    if (queued == nullptr || wanted == nullptr)
        return queued == wanted;
    return std::strcmp(queued, wanted) == 0;
}
}

namespace Scripting
{
void InvokeDelayedByName(Object* behaviour, const char* methodName, float delay, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    // A call without a name could never match a method, nor be cancelled by name.
    if (manager == nullptr || behaviour == nullptr || methodName == nullptr)
        return;
    const size_t length = std::strlen(methodName);
    char* copy = static_cast<char*>(KELVO_MALLOC(kMemScriptingNativeRuntime, length + 1));
    std::memcpy(copy, methodName, length + 1);
    manager->CallDelayed(&DelayedInvokeByNameCallback, behaviour->GetInstanceID(), copy, &ScriptingDelayedInvokeFile::FreeName,
        kCallInFixedStep | kCallInFrame, delay, repeatRate);
}

int32_t DelayedInvokeByNameCallback(Object* behaviour, void* methodName)
{
    if (behaviour == nullptr || methodName == nullptr)
        return 1;
    ScriptingObjectPtr instance = ResolveHandle(behaviour->GetScriptingHandle());
    if (instance.IsNull())
        return 1;
    ScriptingInvocation invocation(instance, static_cast<const char*>(methodName));
    invocation.contextInstanceID = behaviour->GetInstanceID();
    if (invocation.method != nullptr)
    {
        invocation.AdjustArgumentCount();
        ScriptingExceptionPtr exception;
        invocation.InvokeChecked(&exception);
    }
    return 1;
}

void CancelInvokeByName(Object* behaviour, const char* methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager != nullptr && behaviour != nullptr)
        manager->CancelCalls(behaviour->GetInstanceID(), &DelayedInvokeByNameCallback, &ScriptingDelayedInvokeFile::SameName,
            const_cast<char*>(methodName));
}

bool IsInvokingByName(Object* behaviour, const char* methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr && behaviour != nullptr &&
        manager->HasPendingCall(behaviour->GetInstanceID(), &DelayedInvokeByNameCallback, &ScriptingDelayedInvokeFile::SameName,
            const_cast<char*>(methodName));
}

void CancelInvokeAll(Object* behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager != nullptr && behaviour != nullptr)
        manager->CancelCalls(behaviour->GetInstanceID(), &DelayedInvokeByNameCallback);
}

bool IsInvokingAll(Object* behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr && behaviour != nullptr && manager->HasPendingCall(behaviour->GetInstanceID(), &DelayedInvokeByNameCallback);
}
}
