// Internal-call bodies of KelvoEngine.Object, KelvoEngine.ScriptableObject and
// KelvoEngine.NoAllocHelpers.

#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptableObjectSupport.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlayMode.h"

namespace ObjectBindings
{
using Scripting::NativeFromWrapper;
using Scripting::ResolveReceiver;

ScriptingObjectPtr WrapperOf(Object* native)
{
    return native != nullptr ? Scripting::GetOrCreateScriptingWrapper(native) : ScriptingObjectPtr();
}

// The behaviour's own enabled setter, so that OnDisable runs at once.
void DisableBehaviours(GameObject& gameObject)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Behaviour* behaviour = dynamic_cast<Behaviour*>(gameObject.ComponentAt(i)))
            behaviour->SetEnabled(false);
}

// A game object's behaviours and those of its direct children (not deeper) stop at once,
// although the destruction itself comes later.
void DisableForDestroy(Object& object)
{
    if (Behaviour* behaviour = dynamic_cast<Behaviour*>(&object))
    {
        behaviour->SetEnabled(false);
        return;
    }
    GameObject* gameObject = dynamic_cast<GameObject*>(&object);
    if (gameObject == nullptr)
        return;
    DisableBehaviours(*gameObject);
    Transform* transform = dynamic_cast<Transform*>(gameObject->GetTransformComponent());
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            DisableBehaviours(child->GetGameObject());
    }
}

int32_t GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return Object::GetInstanceIDOffset();
}

ScriptingStringPtr ToString(System::Object* self)
{
    Object* native = NativeFromWrapper(self);
    if (native == nullptr)
        return Scripting::NewString("null");
    core::string typeText;
    ScriptingClassPtr scriptClass = nullptr;
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(native))
        scriptClass = behaviour->GetClass();
    if (scriptClass != nullptr)
        typeText = scriptClass->GetFullName().c_str();
    else
        typeText = core::string("KelvoEngine.") + native->GetClassName();
    core::string text = core::string(native->GetName()) + " (" + typeText + ")";
    return Scripting::NewString(text.c_str());
}

ScriptingStringPtr GetName(System::Object* self)
{
    return Scripting::NewString(ResolveReceiver(self).GetName());
}

void SetName(System::Object* self, System::Object* name)
{
    Object& native = ResolveReceiver(self);
    Scripting::ScriptingStringMarshaller text(name);
    native.SetName(text.Get().c_str());
}

int32_t GetHideFlags(System::Object* self)
{
    return static_cast<int32_t>(ResolveReceiver(self).GetHideFlags());
}

void SetHideFlags(System::Object* self, int32_t flags)
{
    ResolveReceiver(self).SetHideFlags(static_cast<uint32_t>(flags));
}

ScriptingObjectPtr CloneSingleBody(System::Object* source)
{
    return WrapperOf(CloneSingle(ResolveReceiver(source)));
}

ScriptingObjectPtr CloneSingleWithParentBody(System::Object* source, System::Object* parent, int32_t worldPositionStays)
{
    Object& native = ResolveReceiver(source);
    Transform& parentTransform = ResolveReceiver<Transform>(parent);
    return WrapperOf(CloneSingleWithParent(native, parentTransform, Scripting::ToBool(worldPositionStays)));
}

// The script side passes the addresses of its own copies of the position and rotation,
// which have the engine's layout.
ScriptingObjectPtr InstantiateSingleInjected(System::Object* source, const Vector3f* position, const Quaternionf* rotation)
{
    Object& native = ResolveReceiver(source);
    return WrapperOf(InstantiateSingle(native, *position, *rotation));
}

void Destroy(System::Object* object, float delay)
{
    Object* native = NativeFromWrapper(object);
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                    "something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    if (native == nullptr)
        return;
    if (delay <= 0.0f)
        DisableForDestroy(*native);
    if (!IsDestroyAllowedNow(native))
        return;
    DestroyObjectAfterDelay(native, delay);
}

void DestroyImmediate(System::Object* object, int32_t /*allowDestroyingAssets: not consulted*/)
{
    Object* native = NativeFromWrapper(object);
    if (native == nullptr || !IsDestroyAllowedNow(native))
        return;
    DestroyObjectChecked(native);
}

void DontDestroyOnLoad(System::Object* object)
{
    GetSceneManager().DontDestroyOnLoad(&ResolveReceiver(object));
}

ScriptingObjectPtr FindObjectsOfType(System::Object* type)
{
    return Scripting::FindObjectsOfTypeForScript(type);
}

ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID)
{
    return WrapperOf(Object::IDToPointer(instanceID));
}

void CreateScriptableObject(System::Object* self)
{
    Scripting::CreateScriptableObject(self);
}

ScriptingObjectPtr CreateScriptableObjectInstanceFromType(System::Object* type)
{
    return Scripting::CreateScriptableObjectInstanceFromType(type);
}
}

KELVO_BINDING("KelvoEngine.Object", "GetOffsetOfInstanceIDInCPlusPlusObject", ObjectBindings::GetOffsetOfInstanceIDInCPlusPlusObject);
KELVO_BINDING("KelvoEngine.Object", "ToString", ObjectBindings::ToString);
KELVO_BINDING("KelvoEngine.Object", "GetName", ObjectBindings::GetName);
KELVO_BINDING("KelvoEngine.Object", "SetName", ObjectBindings::SetName);
KELVO_BINDING("KelvoEngine.Object", "get_hideFlags", ObjectBindings::GetHideFlags);
KELVO_BINDING("KelvoEngine.Object", "set_hideFlags", ObjectBindings::SetHideFlags);
KELVO_BINDING("KelvoEngine.Object", "Internal_CloneSingle", ObjectBindings::CloneSingleBody);
KELVO_BINDING("KelvoEngine.Object", "Internal_CloneSingleWithParent", ObjectBindings::CloneSingleWithParentBody);
KELVO_BINDING("KelvoEngine.Object", "Internal_InstantiateSingle_Injected", ObjectBindings::InstantiateSingleInjected);
KELVO_BINDING("KelvoEngine.Object", "Destroy", ObjectBindings::Destroy);
KELVO_BINDING("KelvoEngine.Object", "DestroyImmediate", ObjectBindings::DestroyImmediate);
KELVO_BINDING("KelvoEngine.Object", "DontDestroyOnLoad", ObjectBindings::DontDestroyOnLoad);
KELVO_BINDING("KelvoEngine.Object", "FindObjectsOfType", ObjectBindings::FindObjectsOfType);
KELVO_BINDING("KelvoEngine.Object", "FindObjectFromInstanceID", ObjectBindings::FindObjectFromInstanceID);
KELVO_BINDING("KelvoEngine.ScriptableObject", "CreateScriptableObject", ObjectBindings::CreateScriptableObject);
KELVO_BINDING("KelvoEngine.ScriptableObject", "CreateScriptableObjectInstanceFromType", ObjectBindings::CreateScriptableObjectInstanceFromType);
