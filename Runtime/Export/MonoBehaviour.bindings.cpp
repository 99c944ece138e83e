// Internal-call bodies of KelvoEngine.MonoBehaviour, KelvoEngine.Coroutine and
// KelvoEngine.AsyncOperation.

#include "Runtime/Export/AsyncOperationBindings.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingDelayedInvoke.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace MonoBehaviourBindings
{
using Scripting::ResolveReceiver;

MonoBehaviour& Self(System::Object* self)
{
    return ResolveReceiver<MonoBehaviour>(self);
}

void StopCoroutineByNameBody(System::Object* self, System::Object* methodName)
{
    Scripting::ScriptingStringMarshaller name(methodName);
    MonoBehaviour& behaviour = Self(self);
    StopCoroutineByName(behaviour, name.Get().c_str());
}

void StopAllCoroutinesBody(System::Object* self)
{
    StopAllCoroutines(Self(self));
}

int32_t GetUseGUILayout(System::Object* self)
{
    return Self(self).GetUseGUILayout() ? 1 : 0;
}

void SetUseGUILayout(System::Object* self, int32_t value)
{
    Self(self).SetUseGUILayout(Scripting::ToBool(value));
}

void CancelInvokeAllBody(System::Object* self)
{
    Scripting::CancelInvokeAll(&Self(self));
}

int32_t IsInvokingAllBody(System::Object* self)
{
    return Scripting::IsInvokingAll(&Self(self)) ? 1 : 0;
}

void InvokeDelayed(System::Object* self, System::Object* methodName, float delay, float repeatRate)
{
    MonoBehaviour& behaviour = Self(self);
    Scripting::ScriptingStringMarshaller name(methodName);
    Scripting::InvokeDelayedByName(&behaviour, name.GetCString(), delay, repeatRate);
}

// Names are compared byte for byte; a null name matches no queued call.
void CancelInvokeBody(System::Object* self, System::Object* methodName)
{
    MonoBehaviour& behaviour = Self(self);
    Scripting::ScriptingStringMarshaller name(methodName);
    if (!name.IsNull())
        Scripting::CancelInvokeByName(&behaviour, name.Get().c_str());
}

int32_t IsInvokingBody(System::Object* self, System::Object* methodName)
{
    MonoBehaviour& behaviour = Self(self);
    Scripting::ScriptingStringMarshaller name(methodName);
    return !name.IsNull() && Scripting::IsInvokingByName(&behaviour, name.Get().c_str()) ? 1 : 0;
}

int32_t IsObjectMonoBehaviour(System::Object* object)
{
    return dynamic_cast<MonoBehaviour*>(&ResolveReceiver(object)) != nullptr ? 1 : 0;
}

// A coroutine that ended in its first step has no handle.
ScriptingObjectPtr StartCoroutineManaged(System::Object* self, System::Object* methodName, System::Object* argument)
{
    MonoBehaviour& behaviour = Self(self);
    Scripting::ScriptingStringMarshaller name(methodName);
    return WrapCoroutine(StartCoroutineByName(behaviour, name.Get().c_str(), ScriptingObjectPtr(argument)));
}

ScriptingObjectPtr StartCoroutineManaged2(System::Object* self, System::Object* enumerator)
{
    MonoBehaviour& behaviour = Self(self);
    if (enumerator == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("routine"));
    return WrapCoroutine(StartCoroutineWithEnumerator(behaviour, ScriptingObjectPtr(enumerator)));
}

void StopCoroutineManaged(System::Object* self, System::Object* handle)
{
    Coroutine* coroutine = handle != nullptr ? *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + 16) : nullptr;
    MonoBehaviour& behaviour = Self(self);
    if (coroutine != nullptr)
        StopCoroutine(behaviour, coroutine);
}

void StopCoroutineFromEnumeratorManaged(System::Object* self, System::Object* enumerator)
{
    MonoBehaviour& behaviour = Self(self);
    if (enumerator != nullptr)
        StopCoroutineByEnumerator(behaviour, ScriptingObjectPtr(enumerator));
}

ScriptingStringPtr GetScriptClassName(System::Object* self)
{
    MonoBehaviour& behaviour = Self(self);
    if (MonoScript* script = dynamic_cast<MonoScript*>(Object::IDToPointer(behaviour.GetScriptInstanceID())))
        return Scripting::NewString(script->GetScriptClassName().c_str());
    ScriptingClassPtr klass = behaviour.GetClass();
    return Scripting::NewString(klass != nullptr ? ScriptingRuntime::ClassGetName(klass) : "");
}

void ReleaseCoroutine(void* coroutine)
{
    CleanupCoroutineGC(static_cast<Coroutine*>(coroutine));
}

// ---- AsyncOperation: the script object holds one reference of the operation in its first
// field; the queries treat it as a value holder ("_kelvo_self" for a zero pointer).

int32_t AsyncOperationIsDone(System::Object* self)
{
    return Scripting::ResolveValueHolder<AsyncOperation>(self).IsDone() ? 1 : 0;
}

float AsyncOperationGetProgress(System::Object* self)
{
    return Scripting::ResolveValueHolder<AsyncOperation>(self).GetProgress();
}

// From the script object's finaliser: the operation forgets the script object and loses the
// script object's reference (the last one destroys it).
void AsyncOperationInternalDestroy(void* pointer)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(pointer);
    if (operation == nullptr)
        return;
    operation->ReleaseScriptWrapper();
    operation->Release();
}
}

namespace Scripting
{
ScriptingObjectPtr WrapAsyncOperationForScripts(AsyncOperation* operation)
{
    if (operation == nullptr)
        return ScriptingObjectPtr();
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    ScriptingObjectPtr wrapper = classes->asyncOperation != nullptr ? NewObject(classes->asyncOperation) : ScriptingObjectPtr();
    if (wrapper.IsNull())
    {
        operation->Release();
        return ScriptingObjectPtr();
    }
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper.GetObject()) + 16) = operation;
    operation->SetScriptWrapper(wrapper);
    return wrapper;
}
}

KELVO_BINDING("KelvoEngine.AsyncOperation", "InternalDestroy", MonoBehaviourBindings::AsyncOperationInternalDestroy);
KELVO_BINDING("KelvoEngine.AsyncOperation", "get_isDone", MonoBehaviourBindings::AsyncOperationIsDone);
KELVO_BINDING("KelvoEngine.AsyncOperation", "get_progress", MonoBehaviourBindings::AsyncOperationGetProgress);
KELVO_BINDING("KelvoEngine.Coroutine", "ReleaseCoroutine", MonoBehaviourBindings::ReleaseCoroutine);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StopCoroutine", MonoBehaviourBindings::StopCoroutineByNameBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StopAllCoroutines", MonoBehaviourBindings::StopAllCoroutinesBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "get_useGUILayout", MonoBehaviourBindings::GetUseGUILayout);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "set_useGUILayout", MonoBehaviourBindings::SetUseGUILayout);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "Internal_CancelInvokeAll", MonoBehaviourBindings::CancelInvokeAllBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "Internal_IsInvokingAll", MonoBehaviourBindings::IsInvokingAllBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "InvokeDelayed", MonoBehaviourBindings::InvokeDelayed);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "CancelInvoke", MonoBehaviourBindings::CancelInvokeBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "IsInvoking", MonoBehaviourBindings::IsInvokingBody);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "IsObjectMonoBehaviour", MonoBehaviourBindings::IsObjectMonoBehaviour);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StartCoroutineManaged", MonoBehaviourBindings::StartCoroutineManaged);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StartCoroutineManaged2", MonoBehaviourBindings::StartCoroutineManaged2);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StopCoroutineManaged", MonoBehaviourBindings::StopCoroutineManaged);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "StopCoroutineFromEnumeratorManaged", MonoBehaviourBindings::StopCoroutineFromEnumeratorManaged);
KELVO_BINDING("KelvoEngine.MonoBehaviour", "GetScriptClassName", MonoBehaviourBindings::GetScriptClassName);
