#pragma once
// The scenes of the running player: every scene that is loading, loaded or being unloaded,
// the active scene (where new root objects go), and the special scene "DontDestroyOnLoad"
// whose objects survive single loads. The manager resolves load requests against the build
// settings, keeps each scene's roots (through the transforms' scene services, which it
// installs) and its four level managers, moves game objects between scenes and tells the
// script side and the engine's callback lists about loads, unloads and the active scene.
//
// A Scene is reference-counted (the scene list, a load operation and the loading list hold
// references; the count is atomic because the loading thread reads the record of the scene
// it loads). Handles come from the run-time instance-id counter: negative even numbers,
// never an object's id; 0 is never a scene. Everything else is main thread only.

#include <cstdint>
#include "Runtime/Transform/TransformSceneRoots.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Object;
class Scene;
class Transform;

// Scene records are allocated under kMemSceneManager whatever label they carry.
struct SceneReleaseOp
{
    static void Release(Scene* scene);
};

class Scene : public ThreadSharedObject<Scene, SceneReleaseOp>
{
public:
    enum State : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };
    // The level managers, in the order of manager-context slots kFirstLevelManagerSlot to +3.
    static constexpr int32_t kFirstLevelManagerSlot = 20;
    static constexpr int32_t kLevelManagerCount = 4;
    static constexpr int32_t kNoPhysicsScene = -1;

    // `label` is the label the scene's objects are placed under (SceneLoad for loaded scenes).
    Scene(MemLabelId label, int32_t handle, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex);
    ~Scene() override;

    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    // The path's last component without its extension.
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    State GetState() const { return m_State; }
    void SetState(State state) { m_State = state; }
    bool IsLoaded() const { return m_State == kLoaded; }
    int32_t GetPhysicsSceneHandle() const { return m_PhysicsScene; }
    int32_t GetPhysics2DSceneHandle() const { return m_Physics2DScene; }

    // ---- roots (the transforms link themselves through TransformSceneRoots)
    TransformRootNode& GetRootList() { return m_Roots; }
    int32_t GetRootCount() const { return CountSceneRoots(m_Roots); }
    // The root transforms in list order.
    void GetRoots(dynamic_array<Transform*>& out) const;
    // Appends the transform when it is in no root list and points it to this scene.
    void AddRootTransform(Transform& transform);
    static void RemoveRootTransform(Transform& transform);
    // Unlinks every root and clears their scene pointers.
    void UnlinkRoots();

    // ---- level managers (slot kFirstLevelManagerSlot .. +3)
    int32_t GetLevelManagerID(int32_t slot) const;
    void SetLevelManagerID(int32_t slot, int32_t instanceID);
    // The live manager of the slot (null when none or not a level slot).
    Object* GetLevelManager(int32_t slot) const;
    // Stores each existing manager in its manager-context slot; missing kinds keep the
    // previous manager.
    void MakeLevelManagersCurrent() const;
    // Destroys the four managers and clears their ids.
    void DestroyLevelManagers();

    // Objects of the scene file that belong to no game object.
    dynamic_array<int32_t>& GetSceneOwnedObjects() { return m_SceneOwnedObjects; }

    MemLabelId GetObjectLabel() const { return m_ObjectLabel; }
    // For a scene made with handle 0: draws its handle.
    void AssignHandleOnce();

private:
    MemLabelId m_ObjectLabel;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    int32_t m_BuildIndex; // -1 when the build settings do not list it
    State m_State;
    int32_t m_LevelManagers[kLevelManagerCount];
    TransformRootNode m_Roots; // head of the root list
    int32_t m_PhysicsScene;
    int32_t m_Physics2DScene;
    dynamic_array<int32_t> m_SceneOwnedObjects;
};

// What a load request resolves to. Empty paths and build index -1 until resolved.
struct ResolvedScene
{
    core::string scenePath;
    core::string sceneFile;
    core::string sharedAssetsPath;
    int32_t buildIndex = -1;
};

enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

struct SceneLoadParameters
{
    SceneLoadMode loadMode = kSceneLoadSingle;
    uint32_t localPhysicsFlags = 0; // bit 0: own 2D physics scene, bit 1: own 3D physics scene
    bool mustCompleteNextFrame = false;
};

class LoadSceneOperation;

// The scene loading's part: creating a scene's load operation. Installed by the loading
// code; the default creates none (null) and the scene stays in the list, not loaded.
class SceneLoadOperationFactory
{
public:
    virtual ~SceneLoadOperationFactory() = default;
    virtual LoadSceneOperation* CreateLoadSceneOperation(Scene& scene, const core::string& sceneFile,
        const SceneLoadParameters& parameters) const;
    // Waits until every queued operation has completed (LoadSceneSync), then releases `operation`.
    virtual void CompleteAndRelease(LoadSceneOperation* operation) const {}
};

// The script side's scene callbacks ("Internal_SceneLoaded", "Internal_SceneUnloaded",
// "Internal_ActiveSceneChanged"); handles are 0 for none. The script bridge installs them;
// the default tells nobody.
class SceneScriptCallbacks
{
public:
    virtual ~SceneScriptCallbacks() = default;
    virtual void SceneLoaded(int32_t handle, SceneLoadMode mode) const {}
    virtual void SceneUnloaded(int32_t handle) const {}
    virtual void ActiveSceneChanged(int32_t previousHandle, int32_t newHandle) const {}
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The scene of the list with that handle, else the DontDestroyOnLoad scene when the
    // handle is its own, else null (always for 0).
    virtual Scene* GetSceneByHandle(int32_t handle) const;
    // Nothing for the same scene; otherwise the source's roots move to the end of the
    // destination's (each root's game object told), the merged callbacks run and the source
    // is unloaded without its scene-owned objects.
    virtual void MergeScenes(Scene* source, Scene* destination);

    // ---- the scenes
    int32_t GetSceneCount() const { return static_cast<int32_t>(m_Scenes.size()); }
    // Null for an index outside the list.
    Scene* GetSceneAt(int32_t index) const;
    // The active scene; else the top of the activating stack; else null.
    Scene* GetActiveScene() const;
    // Only a loaded scene that is not active already: it becomes active, its level managers
    // current, and the script side and the callbacks hear (previous, new). False otherwise.
    bool SetActiveScene(Scene* scene);
    // ASCII case ignored: a text without "/" against each scene's name, else against its
    // path. The first match in list order, or null.
    Scene* GetSceneByName(const core::string& name) const;
    Scene& GetDontDestroyOnLoadScene();
    // Every scene of the list that is not in state kNotLoaded.
    void GetLoadingAndLoadedScenes(dynamic_array<Scene*>& out) const;

    // ---- loading
    // By name (build index -1) or by build index; false when the build settings (or a loaded
    // asset bundle) do not hold it.
    bool ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& out) const;
    // Resolves and loads; on failure logs "Scene with build index: %d couldn't be loaded
    // because it has not been added to the build settings.\nTo add a scene to the build
    // settings use the menu File->Build Settings...", "Scene '%s' couldn't be loaded because
    // it has not been added to the build settings or the AssetBundle has not been
    // loaded.\nTo add a scene ..." or "Cannot load scene: Invalid scene name (empty string)
    // and invalid build index %d" and answers null. A script load mode of 1 is additive,
    // anything else single.
    LoadSceneOperation* LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex, int32_t scriptLoadMode,
        uint32_t localPhysicsFlags, bool mustCompleteNextFrame);
    // A new scene record (state kNotLoaded) at the end of the list, then its load operation.
    LoadSceneOperation* LoadScene(const ResolvedScene& resolved, const SceneLoadParameters& parameters, Scene** outScene);
    // LoadScene that completes before it returns.
    Scene* LoadSceneSync(const ResolvedScene& resolved, SceneLoadParameters parameters);
    // A new empty, loaded scene with the default level managers.
    Scene* CreateScene(uint32_t localPhysicsFlags);
    // An empty scene made active (before the first scene loads).
    Scene* CreateInitialScene();

    // ---- the load operation's hooks
    // The scene starts loading: state kLoading, appended to the loading list (which takes a
    // reference).
    void BeginLoadingScene(Scene& scene);
    void PushActivatingScene(Scene& scene);
    // The activating scene is loaded and leaves the loading list; it becomes active when no
    // scene is; the script side hears it.
    void OnSceneLoaded(Scene& scene, SceneLoadMode mode);
    // The scene's four managers from the loaded objects (the first of each kind; "Multiple
    // managers are loaded of type: %s" for more), the missing kinds created.
    void RegisterLevelGameManagers(Scene& scene, Object* const* loadedObjects, size_t count);

    // ---- unloading
    // False when the scene is not in the list, while it loads or unloads, and for the only
    // loaded scene ("Unloading the last loaded scene %s(build index: %d), is not supported.
    // Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to
    // another scene." as a warning).
    bool CanUnloadScene(Scene* scene) const;
    // Destroys the roots, (when asked) the scene-owned objects and the level managers, tells
    // the unloaded callbacks and releases the scene. False when CanUnloadScene refuses.
    bool UnloadScene(Scene* scene, bool destroySceneOwnedObjects);
    // Every loaded scene becomes kUnloading (the unloading of all scene objects).
    void MarkLoadedScenesUnloading();
    // After all scene objects were destroyed: every scene but the loading ones is released.
    void ReleaseUnloadedScenes();
    // Player shutdown: every loading scene is unloaded and released.
    void CleanupLoadingScenes();

    // ---- moving game objects
    // A component stands for its game object. A root game object moves into the
    // DontDestroyOnLoad scene (true, also when it is there already); a child logs the
    // warning "DontDestroyOnLoad only work for root GameObjects or components on root
    // GameObjects." and answers false; other objects answer false silently.
    bool DontDestroyOnLoad(Object* object);
    // Every object of the trees under the DontDestroyOnLoad scene's roots.
    void CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& out) const;
    // Moves a root game object's transform into `scene`'s roots.
    void MoveRootToScene(GameObject& gameObject, Scene& scene);

    // ---- seams (null restores the default; each returns the previous one, null for the default)
    const SceneLoadOperationFactory* SetLoadOperationFactory(const SceneLoadOperationFactory* factory);
    const SceneScriptCallbacks* SetScriptCallbacks(const SceneScriptCallbacks* callbacks);

private:
    Scene* NewScene(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex);
    void CreatePhysicsScenes(Scene& scene, uint32_t localPhysicsFlags);
    void RemoveFromList(dynamic_array<Scene*>& list, Scene& scene, bool release);
    void ActivateFirstOtherLoadedScene(const Scene& leaving);
    void UnloadSceneContents(Scene& scene, bool destroySceneOwnedObjects);
    bool Contains(const Scene& scene) const;

    dynamic_array<Scene*> m_Scenes; // each holds a reference
    dynamic_array<Scene*> m_LoadingScenes; // each holds a reference
    Scene* m_ActiveScene; // no reference; null when none
    dynamic_array<Scene*> m_ActivatingScenes; // no references
    // Its handle is drawn on first use, so that creating the manager at start-up takes no id.
    Scene m_DontDestroyOnLoad;
    const SceneLoadOperationFactory* m_LoadOperations;
    const SceneScriptCallbacks* m_ScriptCallbacks;
};

// The installed manager (created at engine start-up). Tests install their own.
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();
// Installs the manager and its scene services for transforms and game objects; null removes
// them. Returns the previous manager.
RuntimeSceneManager* SetSceneManager(RuntimeSceneManager* manager);

// The game object left oldScene for newScene: the moved-scene callbacks run, and an active
// game object whose physics scenes differ is deactivated and activated again.
void OnGameObjectChangedScene(GameObject& gameObject, Scene* newScene, Scene* oldScene);
