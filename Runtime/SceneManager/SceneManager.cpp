#include "Runtime/SceneManager/SceneManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/UnusedAssetRoots.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace SceneManagerDetail
{
RuntimeSceneManager* g_Manager = nullptr;
const SceneLoadOperationFactory g_NoLoadOperations;
const SceneScriptCallbacks g_NoScriptCallbacks;

const char kDontDestroyOnLoadName[] = "DontDestroyOnLoad";

core::string SceneNameFromPath(const core::string& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* start = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(start, '.');
    const char* end = dot != nullptr ? dot : text + path.size();
    return core::string(start, end, kMemSceneManager);
}

int32_t HandleOf(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

// ---- the transforms' and game objects' view of the scenes

TransformRootNode* RootListOf(Scene& scene)
{
    return &scene.GetRootList();
}

Scene* SceneForNewRoot()
{
    return g_Manager != nullptr ? g_Manager->GetActiveScene() : nullptr;
}

const TransformSceneServices kTransformServices = {&RootListOf, &SceneForNewRoot, &OnGameObjectChangedScene};

int32_t SceneHandleOfRoot(Kelvo::Component& rootTransform)
{
    Scene* scene = static_cast<Transform&>(rootTransform).GetSceneInternal();
    return scene != nullptr ? scene->GetHandle() : -1;
}

int32_t ActiveSceneHandle()
{
    Scene* scene = g_Manager != nullptr ? g_Manager->GetActiveScene() : nullptr;
    return scene != nullptr ? scene->GetHandle() : -1;
}

int32_t LastSceneHandle()
{
    const int32_t count = g_Manager != nullptr ? g_Manager->GetSceneCount() : 0;
    return count > 0 ? g_Manager->GetSceneAt(count - 1)->GetHandle() : -1;
}

void MoveGameObjectToScene(GameObject& gameObject, int32_t sceneHandle)
{
    Scene* scene = g_Manager != nullptr ? g_Manager->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene != nullptr)
        g_Manager->MoveRootToScene(gameObject, *scene);
}

const GameObjectSceneServices kGameObjectServices = {&SceneHandleOfRoot, &ActiveSceneHandle, &LastSceneHandle, &MoveGameObjectToScene};

void MarkLevelManagersReachable(const void*, UnusedAssetRootMarker& marker)
{
    if (g_Manager == nullptr)
        return;
    for (int32_t i = 0; i < g_Manager->GetSceneCount(); ++i)
    {
        const Scene* scene = g_Manager->GetSceneAt(i);
        for (int32_t slot = Scene::kFirstLevelManagerSlot; slot < Scene::kFirstLevelManagerSlot + Scene::kLevelManagerCount; ++slot)
        {
            if (const int32_t id = scene->GetLevelManagerID(slot))
                marker.MarkReachable(id);
        }
    }
}

void CreateEngineManager(void*)
{
    SetSceneManager(KELVO_NEW(RuntimeSceneManager, kMemSceneManager)());
}

void DestroyEngineManager(void*)
{
    RuntimeSceneManager* manager = SetSceneManager(nullptr);
    if (manager != nullptr)
        KELVO_DELETE(manager, kMemSceneManager);
}

StaticInitializeAndCleanup g_ManagerRegistration(CreateEngineManager, DestroyEngineManager, 0);

void CollectTreeObjects(Transform& transform, dynamic_array<int32_t>& out)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        out.push_back(gameObject->GetInstanceID());
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Kelvo::Component* component = gameObject->ComponentAt(i))
                out.push_back(component->GetInstanceID());
        }
    }
    for (size_t i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectTreeObjects(*child, out);
    }
}
}

// ---------------------------------------------------------------------------------------
// Scene

void SceneReleaseOp::Release(Scene* scene)
{
    scene->~Scene();
    FreeLabelled(scene, kMemSceneManager);
}

Scene::Scene(MemLabelId label, int32_t handle, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex)
    : ThreadSharedObject<Scene, SceneReleaseOp>(kMemSceneManager)
    , m_ObjectLabel(label)
    , m_Handle(handle)
    , m_Path(path, kMemSceneManager)
    , m_Name(SceneManagerDetail::SceneNameFromPath(path))
    , m_SharedAssetsPath(sharedAssetsPath, kMemSceneManager)
    , m_BuildIndex(buildIndex)
    , m_State(kNotLoaded)
    , m_LevelManagers{0, 0, 0, 0}
    , m_PhysicsScene(kNoPhysicsScene)
    , m_Physics2DScene(kNoPhysicsScene)
    , m_SceneOwnedObjects(kMemDynamicArray)
{
}

Scene::~Scene()
{
    UnlinkRoots();
}

void Scene::GetRoots(dynamic_array<Transform*>& out) const
{
    if (m_Roots.next == nullptr)
        return;
    for (const TransformRootNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        out.push_back(node->owner);
}

void Scene::AddRootTransform(Transform& transform)
{
    AddRootToScene(*this, transform);
}

void Scene::RemoveRootTransform(Transform& transform)
{
    RemoveRootFromScene(transform);
}

void Scene::UnlinkRoots()
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    GetRoots(roots);
    for (Transform* root : roots)
        RemoveRootFromScene(*root);
}

void Scene::AssignHandleOnce()
{
    if (m_Handle == 0)
        m_Handle = Object::GetNewInstanceIDValue();
}

int32_t Scene::GetLevelManagerID(int32_t slot) const
{
    const int32_t index = slot - kFirstLevelManagerSlot;
    return index >= 0 && index < kLevelManagerCount ? m_LevelManagers[index] : 0;
}

void Scene::SetLevelManagerID(int32_t slot, int32_t instanceID)
{
    const int32_t index = slot - kFirstLevelManagerSlot;
    if (index >= 0 && index < kLevelManagerCount)
        m_LevelManagers[index] = instanceID;
}

Object* Scene::GetLevelManager(int32_t slot) const
{
    // Managers of a scene file are loaded with it: a live id is the whole lookup.
    return Object::IDToPointer(GetLevelManagerID(slot));
}

void Scene::MakeLevelManagersCurrent() const
{
    for (int32_t slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kLevelManagerCount; ++slot)
    {
        if (Object* manager = GetLevelManager(slot))
            StoreManagerInContext(slot, manager);
    }
}

void Scene::DestroyLevelManagers()
{
    for (int32_t slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kLevelManagerCount; ++slot)
    {
        if (Object* manager = GetLevelManager(slot))
        {
            RemoveManagerFromContext(manager);
            Object::DestroyAndFree(manager);
        }
        SetLevelManagerID(slot, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Seams

LoadSceneOperation* SceneLoadOperationFactory::CreateLoadSceneOperation(Scene&, const core::string&, const SceneLoadParameters&) const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// RuntimeSceneManager

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_LoadingScenes(kMemDynamicArray)
    , m_ActiveScene(nullptr)
    , m_ActivatingScenes(kMemDynamicArray)
    , m_DontDestroyOnLoad(kMemSceneManager, 0, core::string(SceneManagerDetail::kDontDestroyOnLoadName),
          core::string(), -1)
    , m_LoadOperations(&SceneManagerDetail::g_NoLoadOperations)
    , m_ScriptCallbacks(&SceneManagerDetail::g_NoScriptCallbacks)
{
    m_DontDestroyOnLoad.SetState(Scene::kLoaded);
    RegisterUnusedAssetRootsCallback(&SceneManagerDetail::MarkLevelManagersReachable, this);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    UnregisterUnusedAssetRootsCallback(&SceneManagerDetail::MarkLevelManagersReachable, this);
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
        scene->Release();
    // The embedded scene is never released through its count: its record is this manager's.
    m_DontDestroyOnLoad.UnlinkRoots();
}

Scene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    if (handle == 0)
        return nullptr;
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    // Before its handle is drawn nobody can know it.
    if (handle == m_DontDestroyOnLoad.GetHandle())
        return const_cast<Scene*>(&m_DontDestroyOnLoad);
    return nullptr;
}

Scene& RuntimeSceneManager::GetDontDestroyOnLoadScene()
{
    m_DontDestroyOnLoad.AssignHandleOnce();
    return m_DontDestroyOnLoad;
}

Scene* RuntimeSceneManager::GetSceneAt(int32_t index) const
{
    return index >= 0 && index < GetSceneCount() ? m_Scenes[static_cast<size_t>(index)] : nullptr;
}

Scene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_ActivatingScenes.empty() ? nullptr : m_ActivatingScenes.back();
}

bool RuntimeSceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || !scene->IsLoaded() || scene == m_ActiveScene)
        return false;
    const int32_t previous = SceneManagerDetail::HandleOf(m_ActiveScene);
    m_ActiveScene = scene;
    scene->MakeLevelManagersCurrent();
    m_ScriptCallbacks->ActiveSceneChanged(previous, scene->GetHandle());
    GetGlobalCallbacks().activeSceneChanged.Invoke(previous, scene->GetHandle());
    return true;
}

Scene* RuntimeSceneManager::GetSceneByName(const core::string& name) const
{
    const bool hasFolders = std::strchr(name.c_str(), '/') != nullptr;
    for (Scene* scene : m_Scenes)
    {
        const core::string& candidate = hasFolders ? scene->GetPath() : scene->GetName();
        if (StrICmp(candidate.c_str(), name.c_str()) == 0)
            return scene;
    }
    return nullptr;
}

void RuntimeSceneManager::GetLoadingAndLoadedScenes(dynamic_array<Scene*>& out) const
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetState() != Scene::kNotLoaded)
            out.push_back(scene);
    }
}

bool RuntimeSceneManager::ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& out) const
{
    out = ResolvedScene();
    BuildSettings* settings = GetBuildSettingsPtr();
    if (buildIndex == -1)
    {
        const int32_t found = settings != nullptr ? settings->GetSceneIndexByName(name) : -1;
        if (found != -1)
        {
            out.scenePath = settings->GetScenePath(found);
            out.sceneFile = settings->GetLevelFileName(found);
            out.buildIndex = found;
        }
    }
    else
    {
        if (buildIndex < 0 || settings == nullptr || buildIndex >= settings->GetSceneCount())
            return false;
        out.scenePath = settings->GetScenePath(buildIndex);
        out.sceneFile = settings->GetLevelFileName(buildIndex);
        out.buildIndex = buildIndex;
    }
    if (out.scenePath.empty() && out.sceneFile.empty())
        return false;
    out.sharedAssetsPath = Format("sharedassets%d.assets", out.buildIndex);
    return true;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex, int32_t scriptLoadMode,
    uint32_t localPhysicsFlags, bool mustCompleteNextFrame)
{
    ResolvedScene resolved;
    if (!ResolveScene(name, buildIndex, resolved))
    {
        if (buildIndex >= 0)
            ErrorStringMsg("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a "
                           "scene to the build settings use the menu File->Build Settings...", buildIndex);
        else if (!name.empty())
            ErrorStringMsg("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
                           "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...", name.c_str());
        else
            ErrorStringMsg("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        return nullptr;
    }
    SceneLoadParameters parameters;
    parameters.loadMode = scriptLoadMode == kSceneLoadAdditive ? kSceneLoadAdditive : kSceneLoadSingle;
    parameters.localPhysicsFlags = localPhysicsFlags;
    parameters.mustCompleteNextFrame = mustCompleteNextFrame;
    return LoadScene(resolved, parameters, nullptr);
}

Scene* RuntimeSceneManager::NewScene(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex)
{
    Scene* scene = KELVO_NEW(Scene, kMemSceneManager)(label, Object::GetNewInstanceIDValue(), path, sharedAssetsPath, buildIndex);
    // The list takes over the first reference.
    m_Scenes.push_back(scene);
    return scene;
}

void RuntimeSceneManager::CreatePhysicsScenes(Scene&, uint32_t)
{
    // The physics modules create no scenes of their own yet: the handles stay kNoPhysicsScene.
}

LoadSceneOperation* RuntimeSceneManager::LoadScene(const ResolvedScene& resolved, const SceneLoadParameters& parameters, Scene** outScene)
{
    Scene* scene = NewScene(kMemSceneLoad, resolved.scenePath, resolved.sharedAssetsPath, resolved.buildIndex);
    if (outScene != nullptr)
        *outScene = scene;
    CreatePhysicsScenes(*scene, parameters.localPhysicsFlags);
    return m_LoadOperations->CreateLoadSceneOperation(*scene, resolved.sceneFile, parameters);
}

Scene* RuntimeSceneManager::LoadSceneSync(const ResolvedScene& resolved, SceneLoadParameters parameters)
{
    parameters.mustCompleteNextFrame = true;
    Scene* scene = nullptr;
    LoadSceneOperation* operation = LoadScene(resolved, parameters, &scene);
    m_LoadOperations->CompleteAndRelease(operation);
    return scene;
}

Scene* RuntimeSceneManager::CreateScene(uint32_t localPhysicsFlags)
{
    Scene* scene = NewScene(kMemSceneManager, core::string(), core::string(), -1);
    CreatePhysicsScenes(*scene, localPhysicsFlags);
    RegisterLevelGameManagers(*scene, nullptr, 0);
    scene->SetState(Scene::kLoaded);
    return scene;
}

Scene* RuntimeSceneManager::CreateInitialScene()
{
    Scene* scene = CreateScene(0);
    SetActiveScene(scene);
    return scene;
}

void RuntimeSceneManager::BeginLoadingScene(Scene& scene)
{
    scene.SetState(Scene::kLoading);
    scene.Retain();
    m_LoadingScenes.push_back(&scene);
}

void RuntimeSceneManager::PushActivatingScene(Scene& scene)
{
    m_ActivatingScenes.push_back(&scene);
}

void RuntimeSceneManager::OnSceneLoaded(Scene& scene, SceneLoadMode mode)
{
    if (!m_ActivatingScenes.empty())
    {
        m_ActivatingScenes.back()->SetState(Scene::kLoaded);
        m_ActivatingScenes.pop_back();
    }
    RemoveFromList(m_LoadingScenes, scene, true);
    if (m_ActiveScene == nullptr)
        SetActiveScene(&scene);
    m_ScriptCallbacks->SceneLoaded(scene.GetHandle(), mode);
}

void RuntimeSceneManager::RegisterLevelGameManagers(Scene& scene, Object* const* loadedObjects, size_t count)
{
    for (int32_t slot = Scene::kFirstLevelManagerSlot; slot < Scene::kFirstLevelManagerSlot + Scene::kLevelManagerCount; ++slot)
    {
        scene.SetLevelManagerID(slot, 0);
        if (Object* manager = SelectOrCreateLevelManager(slot, loadedObjects, count))
            scene.SetLevelManagerID(slot, manager->GetInstanceID());
    }
}

bool RuntimeSceneManager::Contains(const Scene& scene) const
{
    for (const Scene* s : m_Scenes)
    {
        if (s == &scene)
            return true;
    }
    return false;
}

bool RuntimeSceneManager::CanUnloadScene(Scene* scene) const
{
    if (scene == nullptr || !Contains(*scene))
        return false;
    switch (scene->GetState())
    {
        case Scene::kNotLoaded: return true;
        case Scene::kLoading:
        case Scene::kUnloading: return false;
        case Scene::kLoaded: break;
    }
    for (const Scene* other : m_Scenes)
    {
        if (other != scene && other->IsLoaded())
            return true;
    }
    WarningStringMsg("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                     "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
        scene->GetPath().c_str(), scene->GetBuildIndex());
    return false;
}

void RuntimeSceneManager::ActivateFirstOtherLoadedScene(const Scene& leaving)
{
    if (m_ActiveScene != &leaving)
        return;
    for (Scene* other : m_Scenes)
    {
        if (other != &leaving && other->IsLoaded())
        {
            SetActiveScene(other);
            return;
        }
    }
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::UnloadSceneContents(Scene& scene, bool destroySceneOwnedObjects)
{
    ActivateFirstOtherLoadedScene(scene);
    // Each root's destruction takes it out of the list: the next root is the new first one.
    // A root that refuses to go is unlinked so that the walk ends. The list is asked whether
    // it is empty, not counted: counting every round made unloading quadratic in the roots.
    TransformRootNode& roots = scene.GetRootList();
    while (roots.next != nullptr && roots.next != &roots)
    {
        Transform* root = roots.next->owner;
        const int32_t id = root->GetInstanceID();
        DestroyObjectChecked(root->GetGameObjectPtr(), false);
        if (Object::IDToPointer(id) == root && root->GetSceneInternal() == &scene)
            RemoveRootFromScene(*root);
    }
    if (destroySceneOwnedObjects)
    {
        for (int32_t id : scene.GetSceneOwnedObjects())
            DestroyObjectChecked(Object::IDToPointer(id), false);
        scene.GetSceneOwnedObjects().clear();
    }
    m_ScriptCallbacks->SceneUnloaded(scene.GetHandle());
    GetGlobalCallbacks().sceneUnloaded.Invoke(scene.GetHandle());
    scene.DestroyLevelManagers();
    scene.SetState(Scene::kNotLoaded);
}

bool RuntimeSceneManager::UnloadScene(Scene* scene, bool destroySceneOwnedObjects)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetState(Scene::kUnloading);
    // The list's reference keeps the record alive until it leaves the list.
    UnloadSceneContents(*scene, destroySceneOwnedObjects);
    RemoveFromList(m_Scenes, *scene, true);
    return true;
}

void RuntimeSceneManager::RemoveFromList(dynamic_array<Scene*>& list, Scene& scene, bool release)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == &scene)
        {
            list.erase(list.begin() + i);
            if (release)
                scene.Release();
            return;
        }
    }
}

void RuntimeSceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source->GetHandle() == destination->GetHandle())
        return;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    source->GetRoots(roots);
    for (Transform* root : roots)
    {
        RemoveRootFromScene(*root);
        AddRootToScene(*destination, *root);
        if (GameObject* gameObject = root->GetGameObjectPtr())
            OnGameObjectChangedScene(*gameObject, destination, source);
    }
    GetGlobalCallbacks().scenesMerged.Invoke(source->GetHandle(), destination->GetHandle());
    UnloadScene(source, false);
}

void RuntimeSceneManager::MarkLoadedScenesUnloading()
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->IsLoaded())
            scene->SetState(Scene::kUnloading);
    }
}

void RuntimeSceneManager::ReleaseUnloadedScenes()
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetState() == Scene::kLoaded || scene->GetState() == Scene::kUnloading)
        {
            scene->SetState(Scene::kUnloading);
            m_ScriptCallbacks->SceneUnloaded(scene->GetHandle());
            GetGlobalCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
        }
    }
    dynamic_array<Scene*> kept(kMemDynamicArray);
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetState() == Scene::kLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetState() == Scene::kUnloading)
        {
            scene->DestroyLevelManagers();
            scene->UnlinkRoots();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::CleanupLoadingScenes()
{
    dynamic_array<Scene*> loading(kMemDynamicArray);
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        UnloadSceneContents(*scene, false);
        RemoveFromList(m_Scenes, *scene, true);
        scene->Release();
    }
}

void RuntimeSceneManager::MoveRootToScene(GameObject& gameObject, Scene& scene)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr || transform->GetParent() != nullptr || transform->GetSceneInternal() == &scene)
        return;
    Scene* oldScene = transform->GetSceneInternal();
    RemoveRootFromScene(*transform);
    AddRootToScene(scene, *transform);
    OnGameObjectChangedScene(gameObject, &scene, oldScene);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = dynamic_kelvo_cast<GameObject>(object);
    if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(object))
        gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningStringObject("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.", gameObject->GetInstanceID());
        return false;
    }
    MoveRootToScene(*gameObject, GetDontDestroyOnLoadScene());
    return true;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& out) const
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    m_DontDestroyOnLoad.GetRoots(roots);
    for (Transform* root : roots)
        SceneManagerDetail::CollectTreeObjects(*root, out);
}

const SceneLoadOperationFactory* RuntimeSceneManager::SetLoadOperationFactory(const SceneLoadOperationFactory* factory)
{
    const SceneLoadOperationFactory* previous = m_LoadOperations;
    m_LoadOperations = factory != nullptr ? factory : &SceneManagerDetail::g_NoLoadOperations;
    return previous == &SceneManagerDetail::g_NoLoadOperations ? nullptr : previous;
}

const SceneScriptCallbacks* RuntimeSceneManager::SetScriptCallbacks(const SceneScriptCallbacks* callbacks)
{
    const SceneScriptCallbacks* previous = m_ScriptCallbacks;
    m_ScriptCallbacks = callbacks != nullptr ? callbacks : &SceneManagerDetail::g_NoScriptCallbacks;
    return previous == &SceneManagerDetail::g_NoScriptCallbacks ? nullptr : previous;
}

// ---------------------------------------------------------------------------------------
// The installed manager

RuntimeSceneManager& GetSceneManager()
{
    KELVO_ASSERT(SceneManagerDetail::g_Manager != nullptr);
    return *SceneManagerDetail::g_Manager;
}

RuntimeSceneManager* GetSceneManagerPtr()
{
    return SceneManagerDetail::g_Manager;
}

RuntimeSceneManager* SetSceneManager(RuntimeSceneManager* manager)
{
    using namespace SceneManagerDetail;
    RuntimeSceneManager* previous = g_Manager;
    g_Manager = manager;
    SetTransformSceneServices(manager != nullptr ? &kTransformServices : nullptr);
    GameObject::SetSceneServices(manager != nullptr ? &kGameObjectServices : nullptr);
    return previous;
}

void OnGameObjectChangedScene(GameObject& gameObject, Scene* newScene, Scene* oldScene)
{
    if (newScene == oldScene)
        return;
    GetGlobalCallbacks().gameObjectChangedScene.Invoke(&gameObject, SceneManagerDetail::HandleOf(oldScene));
    if (!gameObject.IsActive())
        return;
    const bool physicsDiffers = newScene == nullptr ||
        (oldScene != nullptr && (newScene->GetPhysicsSceneHandle() != oldScene->GetPhysicsSceneHandle() ||
                                    newScene->GetPhysics2DSceneHandle() != oldScene->GetPhysics2DSceneHandle()));
    // Physics components are made again in the new scene's physics scenes.
    if (physicsDiffers)
    {
        gameObject.DeactivateSelf(kDeactivateNormal);
        gameObject.ActivateSelf();
    }
}
