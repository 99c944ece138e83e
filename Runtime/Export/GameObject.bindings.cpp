// Internal-call bodies of KelvoEngine.GameObject, KelvoEngine.Component and KelvoEngine.Behaviour.

#include <cstring>
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace GameObjectBindings
{
using Scripting::ResolveReceiver;

ScriptingObjectPtr WrapperOf(Object* native)
{
    return native != nullptr ? Scripting::GetOrCreateScriptingWrapper(native) : ScriptingObjectPtr();
}

void Internal_CreateGameObject(System::Object* self, System::Object* name)
{
    Scripting::ScriptingStringMarshaller text(name);
    static const char* const kComponents[] = {"Transform", nullptr};
    GameObject& created = CreateGameObjectWithComponents(text.IsNull() ? "New Game Object" : text.Get().c_str(), kComponents);
    Scripting::ConnectScriptingWrapper(ScriptingObjectPtr(self), &created);
}

ScriptingObjectPtr GetTransform(System::Object* self)
{
    return WrapperOf(ResolveReceiver<GameObject>(self).GetTransformComponent());
}

// The script class a script component is added with has a script asset (made at run time
// when there is none), so that the component refers to its script as a loaded one does.
void EnsureScriptAsset(ScriptingClassPtr klass)
{
    MonoManager* monoManager = GetMonoManagerPtr();
    if (monoManager != nullptr && monoManager->FindScriptForClass(klass) == nullptr)
        monoManager->CreateScriptForClass(klass);
}

// The script component base itself and types that are no engine types are refused by name;
// an engine refusal is logged with its reason.
ScriptingObjectPtr AddComponentWithType(System::Object* self, System::Object* type)
{
    GameObject& gameObject = ResolveReceiver<GameObject>(self);
    const int32_t context = gameObject.GetInstanceID();
    ScriptingClassPtr klass = type != nullptr ? static_cast<System::Type*>(type)->GetRuntimeClass() : nullptr;
    if (klass == nullptr)
    {
        WarningStringObject("AddComponent asking for invalid type", context);
        return ScriptingObjectPtr();
    }
    ScriptingClassPtr behaviourClass = Scripting::FindClass("KelvoEngine.CoreModule.dll", "KelvoEngine", "MonoBehaviour");
    if (klass == behaviourClass)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.", context);
        return ScriptingObjectPtr();
    }
    const RTTI* nativeType = nullptr;
    const void* scriptClass = nullptr;
    if (behaviourClass != nullptr && klass->IsSubclassOf(behaviourClass, false))
    {
        EnsureScriptAsset(klass);
        nativeType = &MonoBehaviour::GetTypeStatic();
        scriptClass = klass;
    }
    else
    {
        nativeType = GetRuntimeTypeRegistry().FindTypeByName(klass->GetName());
        if (nativeType == nullptr)
        {
            WarningStringObjectMsg(context, "AddComponent asking for \"%s\" which is not a Kelvo engine type.", klass->GetName());
            return ScriptingObjectPtr();
        }
    }
    core::string error;
    Kelvo::Component* component = AddComponent(gameObject, *nativeType, scriptClass, &error);
    if (component == nullptr && !error.empty())
        DebugStringToFile(error.c_str(), __LINE__, kLogModeLog, context);
    return WrapperOf(component);
}

ScriptingObjectPtr CreatePrimitiveBody(int32_t kind)
{
    return WrapperOf(CreatePrimitive(kind));
}

ScriptingObjectPtr Query(System::Object* self, System::Object* type, bool recursive, bool includeInactive, int32_t reverse)
{
    Scripting::ComponentQuery query;
    query.gameObject = &ResolveReceiver<GameObject>(self);
    query.type = type;
    query.recursive = recursive;
    query.single = true;
    query.includeInactive = includeInactive;
    query.reverse = reverse;
    query.typedArray = true;
    return Scripting::QueryComponentsOrRaise(query);
}

ScriptingObjectPtr GetComponent(System::Object* self, System::Object* type)
{
    return Query(self, type, false, true, 0);
}

ScriptingObjectPtr GetComponentInChildren(System::Object* self, System::Object* type, int32_t includeInactive)
{
    return Query(self, type, true, Scripting::ToBool(includeInactive), 0);
}

ScriptingObjectPtr GetComponentInParent(System::Object* self, System::Object* type)
{
    return Query(self, type, true, false, 1);
}

ScriptingObjectPtr GetComponentsInternal(System::Object* self, System::Object* type, int32_t typedArray, int32_t recursive,
    int32_t includeInactive, int32_t reverse, System::Object* resultList)
{
    Scripting::ComponentQuery query;
    query.gameObject = &ResolveReceiver<GameObject>(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = Scripting::ToBool(recursive);
    query.includeInactive = Scripting::ToBool(includeInactive);
    query.reverse = Scripting::ToBool(reverse) ? 1 : 0;
    query.typedArray = Scripting::ToBool(typedArray);
    return Scripting::QueryComponentsOrRaise(query);
}

// The caller passes the address just past its pointer-sized result slot; the found
// component goes into that slot (an owning reference there), never at the address itself.
void WriteSlot(void* slotEnd, ScriptingObjectPtr found)
{
    static_assert(sizeof(ScriptingObjectPtr) == sizeof(void*), "the result slot holds one reference");
    *(static_cast<ScriptingObjectPtr*>(slotEnd) - 1) = std::move(found);
}

void GameObjectGetComponentFastPath(System::Object* self, System::Object* type, void* slotEnd)
{
    WriteSlot(slotEnd, Scripting::GetComponentFastPath(ResolveReceiver<GameObject>(self), type));
}

int32_t GetLayer(System::Object* self)
{
    return static_cast<int32_t>(ResolveReceiver<GameObject>(self).GetLayer());
}

void SetLayer(System::Object* self, int32_t layer)
{
    // The engine refuses a layer outside 0-31 (a negative one wraps far outside) with its message.
    ResolveReceiver<GameObject>(self).SetLayer(static_cast<uint32_t>(layer));
}

int32_t GetActive(System::Object* self)
{
    return ResolveReceiver<GameObject>(self).IsActive() ? 1 : 0;
}

int32_t GetActiveSelf(System::Object* self)
{
    return ResolveReceiver<GameObject>(self).IsSelfActive() ? 1 : 0;
}

void SetActive(System::Object* self, int32_t active)
{
    ResolveReceiver<GameObject>(self).SetActive(Scripting::ToBool(active));
}

// A native component class of that name first; else the class of the script asset of that
// name, failing that the class of the last script component whose script class has exactly
// that name; then the first script component of that class or a class derived from it.
ScriptingObjectPtr GetComponentByName(System::Object* self, System::Object* typeName)
{
    GameObject& gameObject = ResolveReceiver<GameObject>(self);
    Scripting::ScriptingStringMarshaller name(typeName);
    const core::string& text = name.Get();
    const RTTI* nativeType = GetRuntimeTypeRegistry().FindTypeByName(text.c_str());
    if (nativeType != nullptr && nativeType->IsDerivedFrom(Kelvo::Component::GetTypeStatic()))
        return WrapperOf(gameObject.QueryComponentByType(*nativeType));
    MonoManager* monoManager = GetMonoManagerPtr();
    MonoScript* script = monoManager != nullptr ? monoManager->FindScriptByName(text.c_str()) : nullptr;
    ScriptingClassPtr wanted = script != nullptr ? script->GetClass() : nullptr;
    if (wanted == nullptr && !text.empty())
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(gameObject.ComponentAt(i));
            ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
            if (klass != nullptr && text == klass->GetName())
                wanted = klass;
        }
    }
    for (size_t i = 0; i < gameObject.GetComponentCount() && wanted != nullptr; ++i)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(gameObject.ComponentAt(i));
        ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (klass != nullptr && (klass == wanted || klass->IsSubclassOf(wanted, false)))
            return WrapperOf(behaviour);
    }
    return ScriptingObjectPtr();
}

// The options pass through: the engine delivers the same way for each and reports no
// missing receiver.
void SendMessage(System::Object* self, System::Object* methodName, System::Object* value, int32_t /*options*/)
{
    GameObject& gameObject = ResolveReceiver<GameObject>(self);
    Scripting::ScriptingStringMarshaller name(methodName);
    Scripting::SendScriptingMessage(gameObject, name.Get(), ScriptingObjectPtr(value));
}

// "" and "/" name nothing; a leading "/" anchors the path at root objects. The tagged list
// is searched before the untagged one.
ScriptingObjectPtr Find(System::Object* path)
{
    Scripting::ScriptingStringMarshaller text(path);
    const char* rest = text.Get().c_str();
    const bool absolute = *rest == '/';
    if (absolute)
        ++rest;
    Transform* found = FindActiveTransformWithPath(rest, absolute);
    return WrapperOf(found != nullptr ? found->GetGameObjectPtr() : nullptr);
}

// ---- Component

Kelvo::Component& ResolveComponent(System::Object* self)
{
    return ResolveReceiver<Kelvo::Component>(self);
}

ScriptingObjectPtr ComponentGetTransform(System::Object* self)
{
    Kelvo::Component& component = ResolveComponent(self);
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseKelvoException("The component is not attached to any game object!");
    return WrapperOf(gameObject->GetTransformComponent());
}

ScriptingObjectPtr ComponentGetGameObject(System::Object* self)
{
    return WrapperOf(ResolveComponent(self).GetGameObjectPtr());
}

void GetComponentsForListInternal(System::Object* self, System::Object* type, System::Object* resultList)
{
    Kelvo::Component& component = ResolveComponent(self);
    Scripting::ComponentQuery query;
    query.gameObject = component.GetGameObjectPtr();
    if (query.gameObject == nullptr)
        Scripting::RaiseEmptyNullReferenceException();
    query.type = type;
    query.resultList = resultList;
    query.includeInactive = true;
    query.typedArray = true;
    Scripting::QueryComponentsOrRaise(query);
}

void ComponentGetComponentFastPath(System::Object* self, System::Object* type, void* slotEnd)
{
    GameObject* gameObject = ResolveComponent(self).GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        WriteSlot(slotEnd, ScriptingObjectPtr());
        Scripting::RaiseEmptyNullReferenceException();
    }
    WriteSlot(slotEnd, Scripting::GetComponentFastPath(*gameObject, type));
}

// ---- Behaviour: enabling goes through the behaviour's own operation (its messages run there).

int32_t BehaviourGetEnabled(System::Object* self)
{
    return ResolveReceiver<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void BehaviourSetEnabled(System::Object* self, int32_t value)
{
    ResolveReceiver<Behaviour>(self).SetEnabled(Scripting::ToBool(value));
}

int32_t BehaviourGetIsActiveAndEnabled(System::Object* self)
{
    return ResolveReceiver<Behaviour>(self).IsActiveAndEnabled() ? 1 : 0;
}
}

KELVO_BINDING("KelvoEngine.Behaviour", "get_enabled", GameObjectBindings::BehaviourGetEnabled);
KELVO_BINDING("KelvoEngine.Behaviour", "set_enabled", GameObjectBindings::BehaviourSetEnabled);
KELVO_BINDING("KelvoEngine.Behaviour", "get_isActiveAndEnabled", GameObjectBindings::BehaviourGetIsActiveAndEnabled);
KELVO_BINDING("KelvoEngine.Component", "get_transform", GameObjectBindings::ComponentGetTransform);
KELVO_BINDING("KelvoEngine.Component", "get_gameObject", GameObjectBindings::ComponentGetGameObject);
KELVO_BINDING("KelvoEngine.Component", "GetComponentFastPath", GameObjectBindings::ComponentGetComponentFastPath);
KELVO_BINDING("KelvoEngine.Component", "GetComponentsForListInternal", GameObjectBindings::GetComponentsForListInternal);
KELVO_BINDING("KelvoEngine.GameObject", "CreatePrimitive", GameObjectBindings::CreatePrimitiveBody);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponent", GameObjectBindings::GetComponent);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponentByName", GameObjectBindings::GetComponentByName);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponentFastPath", GameObjectBindings::GameObjectGetComponentFastPath);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponentInChildren", GameObjectBindings::GetComponentInChildren);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponentInParent", GameObjectBindings::GetComponentInParent);
KELVO_BINDING("KelvoEngine.GameObject", "GetComponentsInternal", GameObjectBindings::GetComponentsInternal);
KELVO_BINDING("KelvoEngine.GameObject", "get_transform", GameObjectBindings::GetTransform);
KELVO_BINDING("KelvoEngine.GameObject", "get_layer", GameObjectBindings::GetLayer);
KELVO_BINDING("KelvoEngine.GameObject", "set_layer", GameObjectBindings::SetLayer);
KELVO_BINDING("KelvoEngine.GameObject", "get_active", GameObjectBindings::GetActive);
KELVO_BINDING("KelvoEngine.GameObject", "SetActive", GameObjectBindings::SetActive);
KELVO_BINDING("KelvoEngine.GameObject", "get_activeSelf", GameObjectBindings::GetActiveSelf);
KELVO_BINDING("KelvoEngine.GameObject", "get_activeInHierarchy", GameObjectBindings::GetActive);
KELVO_BINDING("KelvoEngine.GameObject", "SendMessage", GameObjectBindings::SendMessage);
KELVO_BINDING("KelvoEngine.GameObject", "Internal_CreateGameObject", GameObjectBindings::Internal_CreateGameObject);
KELVO_BINDING("KelvoEngine.GameObject", "Internal_AddComponentWithType", GameObjectBindings::AddComponentWithType);
KELVO_BINDING("KelvoEngine.GameObject", "Find", GameObjectBindings::Find);
