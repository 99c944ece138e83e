#include "scriptapi/core/SceneManagement.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Application.h"

namespace KelvoEngine::SceneManagement
{
namespace SceneManagementFile
{
struct Statics
{
    managed::Ref<SceneManager::SceneLoadedHandler> sceneLoaded;
    managed::Ref<SceneManager::SceneUnloadedHandler> sceneUnloaded;
    managed::Ref<SceneManager::ActiveSceneChangedHandler> activeSceneChanged;
};
managed::Static<Statics> s_SceneManager;
}

bool Scene::IsValid() const
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.SceneManagement.Scene::IsValidInternal(System.Int32)")(m_Handle) != 0;
}

managed::Ref<System::String> Scene::get_name() const
{
    return KELVO_ICALL(managed::Ref<System::String>(int32_t), "KelvoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)")(m_Handle);
}

bool Scene::get_isLoaded() const
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.SceneManagement.Scene::GetIsLoadedInternal(System.Int32)")(m_Handle) != 0;
}

int32_t Scene::get_rootCount() const
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.SceneManagement.Scene::GetRootCountInternal(System.Int32)")(m_Handle);
}

managed::Ref<managed::Array<managed::Ref<GameObject>>> Scene::GetRootGameObjects() const
{
    managed::Ref<System::Collections::Generic::List<managed::Ref<GameObject>>> roots =
        managed::New<System::Collections::Generic::List<managed::Ref<GameObject>>>(get_rootCount());
    GetRootGameObjects(roots);
    return roots->ToArray();
}

void Scene::GetRootGameObjects(const managed::Ref<System::Collections::Generic::List<managed::Ref<GameObject>>>& rootGameObjects) const
{
    if (rootGameObjects->get_Capacity() < get_rootCount())
        rootGameObjects->set_Capacity(get_rootCount());
    rootGameObjects->Clear();
    if (!IsValid())
        managed::Raise<System::ArgumentException>(kInvalidSceneMessage);
    if (!Application::get_isPlaying() && !get_isLoaded())
        managed::Raise<System::ArgumentException>(kNotLoadedMessage);
    if (get_rootCount() == 0)
        return;
    KELVO_ICALL(void(int32_t, System::Object*), "KelvoEngine.SceneManagement.Scene::GetRootGameObjectsInternal(System.Int32,System.Object)")(
        m_Handle, rootGameObjects.Get());
}

bool Scene::Equals(const managed::Ref<System::Object>& other) const
{
    if (other.IsNull() || other->GetClass() != StaticClass())
        return false;
    return managed::Unbox<Scene>(other).m_Handle == m_Handle;
}

// ---------------------------------------------------------------------------------------

int32_t SceneManager::get_sceneCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SceneManagement.SceneManager::get_sceneCount()")();
}

Scene SceneManager::GetActiveScene()
{
    Scene scene;
    KELVO_ICALL(void(Scene*), "KelvoEngine.SceneManagement.SceneManager::GetActiveScene_Injected(KelvoEngine.SceneManagement.Scene&)")(&scene);
    return scene;
}

Scene SceneManager::GetSceneByName(const managed::Ref<System::String>& name)
{
    Scene scene;
    KELVO_ICALL(void(System::String*, Scene*),
        "KelvoEngine.SceneManagement.SceneManager::GetSceneByName_Injected(System.String,KelvoEngine.SceneManagement.Scene&)")(name.Get(), &scene);
    return scene;
}

Scene SceneManager::GetSceneAt(int32_t index)
{
    Scene scene;
    KELVO_ICALL(void(int32_t, Scene*),
        "KelvoEngine.SceneManagement.SceneManager::GetSceneAt_Injected(System.Int32,KelvoEngine.SceneManagement.Scene&)")(index, &scene);
    return scene;
}

Scene SceneManager::LoadScene(const managed::Ref<System::String>& sceneName)
{
    return LoadScene(sceneName, LoadSceneParameters(LoadSceneMode::Single));
}

Scene SceneManager::LoadScene(const managed::Ref<System::String>& sceneName, LoadSceneMode mode)
{
    return LoadScene(sceneName, LoadSceneParameters(mode));
}

Scene SceneManager::LoadScene(const managed::Ref<System::String>& sceneName, LoadSceneParameters parameters)
{
    // A refused request added no scene: the last of the list would be an older one.
    if (LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, true) == nullptr)
        return Scene();
    return GetSceneAt(get_sceneCount() - 1);
}

managed::Ref<AsyncOperation> SceneManager::LoadSceneAsync(const managed::Ref<System::String>& sceneName)
{
    return LoadSceneAsync(sceneName, LoadSceneParameters(LoadSceneMode::Single));
}

managed::Ref<AsyncOperation> SceneManager::LoadSceneAsync(const managed::Ref<System::String>& sceneName, LoadSceneMode mode)
{
    return LoadSceneAsync(sceneName, LoadSceneParameters(mode));
}

managed::Ref<AsyncOperation> SceneManager::LoadSceneAsync(const managed::Ref<System::String>& sceneName, LoadSceneParameters parameters)
{
    return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
}

managed::Ref<AsyncOperation> SceneManager::LoadSceneAsyncNameIndexInternal(const managed::Ref<System::String>& sceneName, int32_t sceneBuildIndex,
    LoadSceneParameters parameters, bool mustCompleteNextFrame)
{
    return KELVO_ICALL(managed::Ref<AsyncOperation>(System::String*, int32_t, LoadSceneParameters*, int32_t),
        "KelvoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected(System.String,System.Int32,"
        "KelvoEngine.SceneManagement.LoadSceneParameters&,System.Boolean)")(
        sceneName.Get(), sceneBuildIndex, &parameters, mustCompleteNextFrame ? 1 : 0);
}

void SceneManager::add_sceneLoaded(const managed::Ref<SceneLoadedHandler>& value)
{
    managed::AddHandler(SceneManagementFile::s_SceneManager->sceneLoaded, value);
}

void SceneManager::remove_sceneLoaded(const managed::Ref<SceneLoadedHandler>& value)
{
    managed::RemoveHandler(SceneManagementFile::s_SceneManager->sceneLoaded, value);
}

void SceneManager::add_sceneUnloaded(const managed::Ref<SceneUnloadedHandler>& value)
{
    managed::AddHandler(SceneManagementFile::s_SceneManager->sceneUnloaded, value);
}

void SceneManager::remove_sceneUnloaded(const managed::Ref<SceneUnloadedHandler>& value)
{
    managed::RemoveHandler(SceneManagementFile::s_SceneManager->sceneUnloaded, value);
}

void SceneManager::add_activeSceneChanged(const managed::Ref<ActiveSceneChangedHandler>& value)
{
    managed::AddHandler(SceneManagementFile::s_SceneManager->activeSceneChanged, value);
}

void SceneManager::remove_activeSceneChanged(const managed::Ref<ActiveSceneChangedHandler>& value)
{
    managed::RemoveHandler(SceneManagementFile::s_SceneManager->activeSceneChanged, value);
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    managed::Ref<SceneLoadedHandler> handler = SceneManagementFile::s_SceneManager->sceneLoaded;
    if (handler != nullptr)
        handler->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    managed::Ref<SceneUnloadedHandler> handler = SceneManagementFile::s_SceneManager->sceneUnloaded;
    if (handler != nullptr)
        handler->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    managed::Ref<ActiveSceneChangedHandler> handler = SceneManagementFile::s_SceneManager->activeSceneChanged;
    if (handler != nullptr)
        handler->Invoke(previousActiveScene, newActiveScene);
}
}

KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::SceneManagement::Scene, m_Handle, 0);

KELVO_REFLECT(KelvoEngine::SceneManagement::Scene)
{
    KELVO_FIELD(m_Handle);
}
KELVO_REFLECT(KelvoEngine::SceneManagement::LoadSceneParameters)
{
    KELVO_FIELD(m_LoadSceneMode);
    KELVO_FIELD(m_LocalPhysicsMode);
}
KELVO_REFLECT(KelvoEngine::SceneManagement::SceneManager)
{
    KELVO_METHOD(Internal_SceneLoaded).Private();
    KELVO_METHOD(Internal_SceneUnloaded).Private();
    KELVO_METHOD(Internal_ActiveSceneChanged).Private();
}
KELVO_REFLECT_ENUM_IN(KelvoEngine::SceneManagement::LoadSceneMode, KELVO_ASSEMBLY_NAME, {"Single", KelvoEngine::SceneManagement::LoadSceneMode::Single},
    {"Additive", KelvoEngine::SceneManagement::LoadSceneMode::Additive});
KELVO_REFLECT_ENUM_IN(KelvoEngine::SceneManagement::LocalPhysicsMode, KELVO_ASSEMBLY_NAME, {"None", KelvoEngine::SceneManagement::LocalPhysicsMode::None},
    {"Physics2D", KelvoEngine::SceneManagement::LocalPhysicsMode::Physics2D},
    {"Physics3D", KelvoEngine::SceneManagement::LocalPhysicsMode::Physics3D});
