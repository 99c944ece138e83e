#include "Runtime/Mono/ScriptableObjectSupport.h"

#include <cstring>
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ScriptableObjectSupport
{
ScriptingClassPtr ClassOfType(System::Object* type)
{
    return type != nullptr ? static_cast<System::Type*>(type)->GetRuntimeClass() : nullptr;
}

MonoBehaviour* NewScriptAssetObject()
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    behaviour->ResetToDefaults();
    return behaviour;
}

// The native class that stands for a script class: its own or its nearest base's; script
// assets and script components both live in script component objects.
const RTTI* NativeTypeForClass(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    for (ScriptingClassPtr current = klass; current != nullptr && manager != nullptr; current = current->GetParent())
    {
        if (const RTTI* type = manager->FindNativeTypeForClass(current))
            return type;
        if (std::strcmp(current->GetNamespace(), "KelvoEngine") == 0 && std::strcmp(current->GetName(), "ScriptableObject") == 0)
            return &MonoBehaviour::GetTypeStatic();
    }
    return nullptr;
}

// Mode 1: the objects a running game sees.
bool IsSkipped(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagSkippedByObjectQueries) != 0 || object.GetPersistentFlag())
        return true;
    if (GameObject* gameObject = dynamic_cast<GameObject*>(&object))
        return !gameObject->IsActive();
    Kelvo::Component* component = dynamic_cast<Kelvo::Component*>(&object);
    if (component == nullptr)
        return false;
    GameObject* owner = component->GetGameObjectPtr();
    if (owner != nullptr)
        return !owner->IsActive();
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(component);
    return behaviour == nullptr || behaviour->GetScriptKind() != kAssetScript;
}

// The loaded objects of the script type; includeAll skips nothing.
ScriptingObjectPtr FindObjects(System::Object* type, bool includeAll);
}

namespace Scripting
{
void CreateScriptableObject(System::Object* self)
{
    if (self == nullptr)
        return;
    ScriptingObjectPtr instance(self);
    if (GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        return;
    ScriptingClassPtr klass = self->GetClass();
    const char* nameSpace = klass->GetNamespace();
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
        nameSpace[0] == '\0' ? "" : ".", klass->GetName(), klass->GetName())
                      .c_str());
    MonoBehaviour* behaviour = ScriptableObjectSupport::NewScriptAssetObject();
    if (!behaviour->AdoptInstance(instance))
    {
        Object::DestroyAndFree(behaviour);
        return;
    }
    behaviour->OnAfterLoad(kAfterLoadCreatedByCode);
}

ScriptingObjectPtr CreateScriptableObjectInstanceFromType(System::Object* type)
{
    ScriptingClassPtr klass = ScriptableObjectSupport::ClassOfType(type);
    if (klass == nullptr)
        return ScriptingObjectPtr();
    MonoBehaviour* behaviour = ScriptableObjectSupport::NewScriptAssetObject();
    if (!behaviour->SetScriptClass(klass))
    {
        Object::DestroyAndFree(behaviour);
        return ScriptingObjectPtr();
    }
    behaviour->OnAfterLoad(kAfterLoadCreatedByCode);
    return GetOrCreateScriptingWrapper(Object::IDToPointer(behaviour->GetInstanceID()));
}

ScriptingObjectPtr FindObjectsOfTypeForScript(System::Object* type)
{
    return ScriptableObjectSupport::FindObjects(type, false);
}

ScriptingObjectPtr FindObjectsOfTypeAllForScript(System::Object* type)
{
    return ScriptableObjectSupport::FindObjects(type, true);
}
}

namespace ScriptableObjectSupport
{
ScriptingObjectPtr FindObjects(System::Object* type, bool includeAll)
{
    using namespace Scripting;
    ScriptingClassPtr klass = ScriptableObjectSupport::ClassOfType(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return ScriptingObjectPtr();
    }
    const RTTI* nativeType = ScriptableObjectSupport::NativeTypeForClass(klass);
    if (nativeType == nullptr)
    {
        ErrorString(Format("FindAllObjectsOfType: The type has to be derived from KelvoEngine.Object. Type is %s.", klass->GetName()).c_str());
        return ScriptingObjectPtr();
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(nativeType, objects, true);
    dynamic_array<ScriptingObjectPtr> found(kMemTempAlloc);
    for (Object* object : objects)
    {
        if (!includeAll && ScriptableObjectSupport::IsSkipped(*object))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper.IsNull())
            continue;
        ScriptingClassPtr objectClass = wrapper->GetClass();
        if (objectClass == klass || objectClass->IsSubclassOf(klass))
            found.push_back(wrapper);
    }
    ScriptingArrayPtr result = NewArray(klass, sizeof(void*), static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetArrayElementPtr(result, static_cast<int32_t>(i), found[i]);
    return result;
}
}
