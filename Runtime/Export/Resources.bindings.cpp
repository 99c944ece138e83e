// Internal-call bodies of KelvoEngine.Resources: loads by path from the resource manager's
// container, the widest object search, built-in resources and the unloading of unused
// assets. Paths compare ASCII case-insensitively with '\' read as '/'. An entry matches when
// its object's script class is the requested type or derives from it, or, for a game object,
// through its component of the type (the GetComponent search). Main thread.

#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/AsyncOperationBindings.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptableObjectSupport.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ResourcesBindings
{
core::string WithForwardSlashes(Scripting::ScriptingStringMarshaller& text)
{
    core::string path = text.Get();
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// The entry's object as the requested type: its wrapper, its component of the type, or null.
// A component search that fails stores its exception and answers null.
ScriptingObjectPtr MatchResource(Object* object, System::Object* type, ScriptingClassPtr requested, ScriptingExceptionPtr& exception)
{
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(object);
    if (wrapper.IsNull())
        return ScriptingObjectPtr();
    ScriptingClassPtr actual = ScriptingRuntime::ObjectGetClass(wrapper);
    if (actual == requested || ScriptingRuntime::ClassIsSubclassOf(actual, requested, false))
        return wrapper;
    GameObject* gameObject = dynamic_cast<GameObject*>(object);
    if (gameObject == nullptr)
        return ScriptingObjectPtr();
    Scripting::ComponentQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.single = true;
    query.includeInactive = true;
    query.typedArray = true;
    return Scripting::QueryComponents(query, exception);
}

// The entry's object with its dependencies loaded first; null when it cannot be had.
Object* LoadEntry(ResourceManager& resources, const PPtr<Object>& entry)
{
    resources.PreloadDependencies(entry.GetInstanceID());
    return entry;
}

ScriptingObjectPtr Load(System::Object* path, System::Object* systemTypeInstance)
{
    if (systemTypeInstance == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("systemTypeInstance"));
    Scripting::ScriptingStringMarshaller text(path);
    const core::string wanted = WithForwardSlashes(text);
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return ScriptingObjectPtr();
    ScriptingClassPtr requested = ScriptingRuntime::TypeObjectGetClass(ScriptingObjectPtr(systemTypeInstance));
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result;
    for (ResourceManager::Range range = resources->GetPathRange(wanted); !range.empty(); ++range.first)
    {
        Object* object = LoadEntry(*resources, range.first->second);
        if (object == nullptr)
            continue;
        result = MatchResource(object, systemTypeInstance, requested, exception);
        if (!exception.IsNull() || !result.IsNull())
            break;
    }
    if (!exception.IsNull())
    {
        result = ScriptingObjectPtr();
        Scripting::RaiseManagedException(exception);
    }
    return result;
}

ScriptingObjectPtr LoadAll(System::Object* path, System::Object* systemTypeInstance)
{
    if (path == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("path"));
    if (systemTypeInstance == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("systemTypeInstance"));
    Scripting::ScriptingStringMarshaller text(path);
    const core::string folder = WithForwardSlashes(text);
    ScriptingClassPtr requested = ScriptingRuntime::TypeObjectGetClass(ScriptingObjectPtr(systemTypeInstance));
    dynamic_array<ScriptingObjectPtr> found(kMemTempAlloc);
    ScriptingExceptionPtr exception;
    if (ResourceManager* resources = GetResourceManager())
    {
        for (ResourceManager::Range range = resources->GetAll(); !range.empty() && exception.IsNull(); ++range.first)
        {
            core::string entryPath = range.first->first;
            for (char& c : entryPath)
                if (c == '\\')
                    c = '/';
            if (!MemoryFileSystem::IsPathUnder(entryPath, folder))
                continue;
            Object* object = LoadEntry(*resources, range.first->second);
            if (object == nullptr)
                continue;
            ScriptingObjectPtr match = MatchResource(object, systemTypeInstance, requested, exception);
            if (!match.IsNull())
                found.push_back(match);
        }
    }
    if (!exception.IsNull())
    {
        found.clear();
        Scripting::RaiseManagedException(exception);
    }
    ScriptingArrayPtr result = Scripting::NewArray(GetCoreModuleScriptingClasses()->object, static_cast<int32_t>(sizeof(void*)),
        static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        Scripting::SetArrayElementPtr(result, static_cast<int32_t>(i), found[i]);
    return result;
}

ScriptingObjectPtr GetBuiltinResource(System::Object* type, System::Object* path)
{
    if (type == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("type"));
    Scripting::ScriptingStringMarshaller text(path);
    return GetScriptingBuiltinResource(ScriptingObjectPtr(type), text.Get());
}

ScriptingObjectPtr FindObjectsOfTypeAll(System::Object* type)
{
    return Scripting::FindObjectsOfTypeAllForScript(type);
}

ScriptingObjectPtr UnloadUnusedAssets()
{
    return Scripting::WrapAsyncOperationForScripts(UnloadUnusedAssetsOperation::Create(true, false));
}
}

KELVO_BINDING("KelvoEngine.Resources", "FindObjectsOfTypeAll", ResourcesBindings::FindObjectsOfTypeAll);
KELVO_BINDING("KelvoEngine.Resources", "Load", ResourcesBindings::Load);
KELVO_BINDING("KelvoEngine.Resources", "LoadAll", ResourcesBindings::LoadAll);
KELVO_BINDING("KelvoEngine.Resources", "GetBuiltinResource", ResourcesBindings::GetBuiltinResource);
KELVO_BINDING("KelvoEngine.Resources", "UnloadUnusedAssets", ResourcesBindings::UnloadUnusedAssets);
