// Internal-call bodies of KelvoEngine.SceneManagement.SceneManager (the scene list, the active
// scene, lookups and loads by name) and of the Scene value's handle queries, over the runtime
// scene manager. Handles the manager does not know give false, null or 0, never an exception.
// Main thread.

#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/AsyncOperationBindings.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace SceneManagerBindings
{
// The script side's LoadSceneParameters.
struct LoadSceneParameters
{
    int32_t loadSceneMode;
    int32_t localPhysicsMode;
};

// Handle 0 names no scene and is not looked up.
Scene* FindScene(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    return manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

int32_t HandleOf(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

int32_t GetSceneCount()
{
    return GetSceneManager().GetSceneCount();
}

void GetActiveSceneInjected(int32_t* scene)
{
    *scene = HandleOf(GetSceneManager().GetActiveScene());
}

void GetSceneByNameInjected(System::Object* name, int32_t* scene)
{
    Scripting::ScriptingStringMarshaller text(name);
    *scene = HandleOf(GetSceneManager().GetSceneByName(text.Get()));
}

void GetSceneAtInjected(int32_t index, int32_t* scene)
{
    RuntimeSceneManager& manager = GetSceneManager();
    *scene = 0;
    if (index < 0 || index >= manager.GetSceneCount())
        Scripting::RaiseManagedException(Scripting::CreateIndexOutOfRangeException("Scene index \"%d\" is out of range.", index));
    *scene = HandleOf(manager.GetSceneAt(index));
}

ScriptingObjectPtr LoadSceneAsyncNameIndexInternalInjected(System::Object* sceneName, int32_t buildIndex, const LoadSceneParameters* parameters,
    int32_t mustCompleteNextFrame)
{
    Scripting::ScriptingStringMarshaller name(sceneName);
    LoadSceneOperation* operation = GetSceneManager().LoadSceneAsyncByNameOrIndex(name.Get(), buildIndex, parameters->loadSceneMode,
        static_cast<uint32_t>(parameters->localPhysicsMode), Scripting::ToBool(mustCompleteNextFrame));
    return Scripting::WrapAsyncOperationForScripts(operation);
}

// ---- the Scene value's handle queries

int32_t IsValidInternal(int32_t handle)
{
    return FindScene(handle) != nullptr ? 1 : 0;
}

ScriptingStringPtr GetNameInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    if (scene == nullptr)
        return ScriptingStringPtr();
    return Scripting::NewStringWithLength(scene->GetName().c_str(), scene->GetName().size());
}

int32_t GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr && scene->GetState() == Scene::kLoaded ? 1 : 0;
}

int32_t GetRootCountInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? scene->GetRootCount() : 0;
}

// Roots without a game object are skipped. The list grows when the caller sized it too small.
void GetRootGameObjectsInternal(int32_t handle, System::Object* list)
{
    if (list == nullptr)
        Scripting::RaiseEmptyNullReferenceException();
    const Scene* scene = FindScene(handle);
    dynamic_array<Transform*> roots(kMemTempAlloc);
    if (scene != nullptr)
        scene->GetRoots(roots);
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    gameObjects.reserve(roots.size());
    for (Transform* root : roots)
        if (GameObject* gameObject = root->GetGameObjectPtr())
            gameObjects.push_back(gameObject);
    Scripting::FillListWithWrappers(list, GetCoreModuleScriptingClasses()->gameObject, gameObjects.data(), gameObjects.size());
}
}

KELVO_BINDING("KelvoEngine.SceneManagement.Scene", "IsValidInternal", SceneManagerBindings::IsValidInternal);
KELVO_BINDING("KelvoEngine.SceneManagement.Scene", "GetNameInternal", SceneManagerBindings::GetNameInternal);
KELVO_BINDING("KelvoEngine.SceneManagement.Scene", "GetIsLoadedInternal", SceneManagerBindings::GetIsLoadedInternal);
KELVO_BINDING("KelvoEngine.SceneManagement.Scene", "GetRootCountInternal", SceneManagerBindings::GetRootCountInternal);
KELVO_BINDING("KelvoEngine.SceneManagement.Scene", "GetRootGameObjectsInternal", SceneManagerBindings::GetRootGameObjectsInternal);
KELVO_BINDING("KelvoEngine.SceneManagement.SceneManager", "get_sceneCount", SceneManagerBindings::GetSceneCount);
KELVO_BINDING("KelvoEngine.SceneManagement.SceneManager", "GetActiveScene_Injected", SceneManagerBindings::GetActiveSceneInjected);
KELVO_BINDING("KelvoEngine.SceneManagement.SceneManager", "GetSceneByName_Injected", SceneManagerBindings::GetSceneByNameInjected);
KELVO_BINDING("KelvoEngine.SceneManagement.SceneManager", "GetSceneAt_Injected", SceneManagerBindings::GetSceneAtInjected);
KELVO_BINDING("KelvoEngine.SceneManagement.SceneManager", "LoadSceneAsyncNameIndexInternal_Injected",
    SceneManagerBindings::LoadSceneAsyncNameIndexInternalInjected);
