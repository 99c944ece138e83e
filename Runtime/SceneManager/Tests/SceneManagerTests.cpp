// The runtime scene manager: handles, the DontDestroyOnLoad scene, the active scene, moving
// roots, unloading and merging, level managers and the resolution of load requests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StandInFactory.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace SceneManagerTestsDetail
{
template<int32_t ClassID>
using LevelManagerStandIn = KelvoTesting::EngineClassStandIn<ClassID, LevelGameManager>;

std::vector<std::string> g_Calls;

class RecordingScriptCallbacks : public SceneScriptCallbacks
{
public:
    void SceneLoaded(int32_t handle, SceneLoadMode mode) const override { g_Calls.push_back("loaded " + std::to_string(mode)); }
    void SceneUnloaded(int32_t handle) const override { g_Calls.push_back("unloaded " + std::to_string(handle)); }
    void ActiveSceneChanged(int32_t previous, int32_t next) const override
    {
        g_Calls.push_back("active " + std::to_string(previous) + " " + std::to_string(next));
    }
};

class RecordingLoads : public SceneLoadOperationFactory
{
public:
    LoadSceneOperation* CreateLoadSceneOperation(Scene& scene, const core::string& sceneFile, const SceneLoadParameters& parameters) const override
    {
        g_Calls.push_back("load " + std::string(scene.GetPath().c_str()) + " " + sceneFile.c_str() + " " + scene.GetSharedAssetsPath().c_str() +
            " mode " + std::to_string(parameters.loadMode));
        return nullptr;
    }
};

class SceneManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<KelvoTesting::GameObjectWorld>();
        InitializeManagerTypes();
        factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(kClassIDOcclusionCullingSettings,
            &LevelManagerStandIn<kClassIDOcclusionCullingSettings>::Produce));
        factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(kClassIDRenderSettings, &LevelManagerStandIn<kClassIDRenderSettings>::Produce));
        factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(kClassIDLightmapSettings, &LevelManagerStandIn<kClassIDLightmapSettings>::Produce));
        factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(kClassIDNavMeshSettings, &LevelManagerStandIn<kClassIDNavMeshSettings>::Produce));
        manager = std::make_unique<RuntimeSceneManager>();
        previous = SetSceneManager(manager.get());
        manager->SetScriptCallbacks(&scripts);
        manager->SetLoadOperationFactory(&loads);
        g_Calls.clear();
    }
    void TearDown() override
    {
        world.reset();
        manager.reset();
        SetSceneManager(previous);
        for (int32_t slot = Scene::kFirstLevelManagerSlot; slot < Scene::kFirstLevelManagerSlot + Scene::kLevelManagerCount; ++slot)
            StoreManagerInContext(slot, nullptr);
        factories.clear();
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        return world->CreateGameObject(name, parent != nullptr ? &KelvoTesting::GameObjectWorld::TransformOf(*parent) : nullptr);
    }
    static Transform& T(GameObject& g) { return KelvoTesting::GameObjectWorld::TransformOf(g); }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::vector<std::unique_ptr<KelvoTesting::StandInFactory>> factories;
    std::unique_ptr<RuntimeSceneManager> manager;
    RuntimeSceneManager* previous = nullptr;
    RecordingScriptCallbacks scripts;
    RecordingLoads loads;
};
}

using namespace SceneManagerTestsDetail;

TEST_F(SceneManagerTests, HandlesAreNegativeEvenAndTheDontDestroyOnLoadSceneIsOutsideTheList)
{
    Scene* first = manager->CreateScene(0);
    Scene* second = manager->CreateScene(0);
    for (Scene* scene : {first, second})
    {
        EXPECT_LT(scene->GetHandle(), 0);
        EXPECT_EQ(0, scene->GetHandle() % 2);
        EXPECT_EQ(scene, manager->GetSceneByHandle(scene->GetHandle()));
        EXPECT_EQ(Scene::kLoaded, scene->GetState());
        EXPECT_EQ(-1, scene->GetBuildIndex());
        EXPECT_EQ(Scene::kNoPhysicsScene, scene->GetPhysicsSceneHandle());
    }
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(nullptr, manager->GetSceneByHandle(0));

    Scene& keep = manager->GetDontDestroyOnLoadScene();
    EXPECT_EQ(&keep, manager->GetSceneByHandle(keep.GetHandle()));
    EXPECT_STREQ("DontDestroyOnLoad", keep.GetName().c_str());
    EXPECT_EQ(Scene::kLoaded, keep.GetState());
    EXPECT_EQ(2, manager->GetSceneCount());
    EXPECT_EQ(nullptr, manager->GetSceneAt(2));
}

TEST_F(SceneManagerTests, OnlyALoadedInactiveSceneBecomesActive)
{
    Scene* first = manager->CreateInitialScene();
    EXPECT_EQ(first, manager->GetActiveScene());
    Scene* second = manager->CreateScene(0);
    g_Calls.clear();
    int32_t heardPrevious = 1;
    int32_t heardNext = 1;
    struct Listener
    {
        static void Heard(const void* userData, int32_t previous, int32_t next)
        {
            int32_t* out = static_cast<int32_t*>(const_cast<void*>(userData));
            out[0] = previous;
            out[1] = next;
        }
    };
    int32_t heard[2] = {heardPrevious, heardNext};
    GetGlobalCallbacks().activeSceneChanged.Register(&Listener::Heard, heard);
    EXPECT_FALSE(manager->SetActiveScene(first)) << "already active";
    EXPECT_TRUE(manager->SetActiveScene(second));
    EXPECT_EQ(second, manager->GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"active " + std::to_string(first->GetHandle()) + " " + std::to_string(second->GetHandle())}), g_Calls);
    EXPECT_EQ(first->GetHandle(), heard[0]);
    EXPECT_EQ(second->GetHandle(), heard[1]);
    GetGlobalCallbacks().activeSceneChanged.Unregister(&Listener::Heard, heard);

    first->SetState(Scene::kLoading);
    EXPECT_FALSE(manager->SetActiveScene(first)) << "not loaded";
    EXPECT_FALSE(manager->SetActiveScene(nullptr));
    first->SetState(Scene::kLoaded);
}

TEST_F(SceneManagerTests, NewRootsGoToTheActiveSceneAndDontDestroyOnLoadMovesRootsOnly)
{
    Scene* scene = manager->CreateInitialScene();
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    EXPECT_EQ(1, scene->GetRootCount());
    EXPECT_EQ(scene->GetHandle(), root.GetSceneHandle());

    LogCapture log;
    EXPECT_FALSE(manager->DontDestroyOnLoad(&child));
    EXPECT_EQ((std::vector<std::string>{"DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."}), log.Messages());
    EXPECT_EQ(1, scene->GetRootCount());

    EXPECT_TRUE(manager->DontDestroyOnLoad(&T(root))) << "a component stands for its game object";
    EXPECT_TRUE(manager->DontDestroyOnLoad(&root));
    Scene& keep = manager->GetDontDestroyOnLoadScene();
    EXPECT_EQ(0, scene->GetRootCount());
    EXPECT_EQ(1, keep.GetRootCount());
    EXPECT_EQ(keep.GetHandle(), child.GetSceneHandle());
    dynamic_array<int32_t> kept(kMemTempAlloc);
    manager->CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(4u, kept.size()) << "two game objects with a transform each";
    EXPECT_FALSE(manager->DontDestroyOnLoad(nullptr));
}

TEST_F(SceneManagerTests, UnloadingRefusesTheLastLoadedAndLoadingScenes)
{
    ResolvedScene resolved;
    resolved.scenePath = "Assets/Field.kelvo";
    Scene* only = manager->CreateInitialScene();
    LogCapture log;
    EXPECT_FALSE(manager->UnloadScene(only, true));
    EXPECT_EQ((std::vector<std::string>{"Unloading the last loaded scene (build index: -1), is not supported. Please use "
                                        "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."}),
        log.Messages());
    Scene* loading = nullptr;
    manager->LoadScene(resolved, SceneLoadParameters(), &loading);
    ASSERT_NE(nullptr, loading);
    loading->SetState(Scene::kLoading);
    EXPECT_FALSE(manager->UnloadScene(loading, true));
    EXPECT_EQ(1u, log.Messages().size()) << "silently";
    EXPECT_STREQ("Field", loading->GetName().c_str());
}

TEST_F(SceneManagerTests, UnloadingDestroysRootsAndManagersAndTellsTheScriptSide)
{
    Scene* first = manager->CreateInitialScene();
    GameObject& root = Make("Root");
    Make("Child", &root);
    const int32_t rootID = root.GetInstanceID();
    const int32_t managerID = first->GetLevelManagerID(kManagerRenderSettings);
    ASSERT_NE(0, managerID);
    Scene* second = manager->CreateScene(0);
    const int32_t handle = first->GetHandle();
    first->Retain();
    g_Calls.clear();
    EXPECT_TRUE(manager->UnloadScene(first, true));
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(managerID));
    EXPECT_EQ(Scene::kNotLoaded, first->GetState());
    EXPECT_EQ(second, manager->GetActiveScene()) << "the next loaded scene";
    EXPECT_EQ((std::vector<std::string>{"active " + std::to_string(handle) + " " + std::to_string(second->GetHandle()),
                  "unloaded " + std::to_string(handle)}),
        g_Calls);
    EXPECT_EQ(1, manager->GetSceneCount());
    first->Release();
}

TEST_F(SceneManagerTests, MergingMovesTheRootsAndUnloadsTheSource)
{
    Scene* destination = manager->CreateInitialScene();
    GameObject& home = Make("Home");
    Scene* source = manager->CreateScene(0);
    ASSERT_TRUE(manager->SetActiveScene(source));
    GameObject& away = Make("Away");
    GameObject& bench = Make("Bench");
    EXPECT_EQ(2, source->GetRootCount());
    manager->MergeScenes(source, destination);
    EXPECT_EQ(1, manager->GetSceneCount());
    dynamic_array<Transform*> roots(kMemTempAlloc);
    destination->GetRoots(roots);
    EXPECT_EQ((std::vector<Transform*>{&T(home), &T(away), &T(bench)}), std::vector<Transform*>(roots.begin(), roots.end()));
    EXPECT_EQ(destination->GetHandle(), away.GetSceneHandle());
    EXPECT_EQ(destination, manager->GetActiveScene());
}

TEST_F(SceneManagerTests, LevelManagersAreChosenCreatedAndMadeCurrent)
{
    Scene* scene = manager->CreateScene(0);
    Object* first = Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDRenderSettings), 0, kMemBaseObject, kCreationModeDefault);
    Object* second = Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDRenderSettings), 0, kMemBaseObject, kCreationModeDefault);
    Object* loaded[] = {first, second};
    {
        LogCapture log;
        manager->RegisterLevelGameManagers(*scene, loaded, 2);
        EXPECT_EQ((std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}), log.Messages());
    }
    EXPECT_EQ(first->GetInstanceID(), scene->GetLevelManagerID(kManagerRenderSettings));
    for (int32_t slot = Scene::kFirstLevelManagerSlot; slot < Scene::kFirstLevelManagerSlot + Scene::kLevelManagerCount; ++slot)
        EXPECT_NE(nullptr, scene->GetLevelManager(slot)) << "slot " << slot;

    // A slot whose kind the scene lacks keeps the current manager.
    Object* navMesh = scene->GetLevelManager(kManagerNavMeshSettings);
    StoreManagerInContext(kManagerNavMeshSettings, navMesh);
    Scene* other = manager->CreateScene(0);
    Object* otherNavMesh = other->GetLevelManager(kManagerNavMeshSettings);
    other->SetLevelManagerID(kManagerNavMeshSettings, 0);
    other->MakeLevelManagersCurrent();
    EXPECT_EQ(other->GetLevelManager(kManagerRenderSettings), GetManagerFromContext(kManagerRenderSettings));
    EXPECT_EQ(other->GetLevelManager(kManagerOcclusionCullingSettings), GetManagerFromContext(kManagerOcclusionCullingSettings));
    EXPECT_EQ(navMesh, GetManagerFromContext(kManagerNavMeshSettings));
    Object::DestroyAndFree(second);
    Object::DestroyAndFree(otherNavMesh);
}

TEST_F(SceneManagerTests, LoadRequestsResolveAgainstTheBuildSettings)
{
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_NE(nullptr, settings);
    settings->scenes.push_back(core::string("Assets/Intro.kelvo"));
    settings->scenes.push_back(core::string("Assets/Levels/Field.kelvo"));
    settings->scenes.push_back(core::string("Assets/Outro.kelvo"));
    settings->OnAfterLoad(kAfterLoadCreatedByCode);
    Object* previousSettings = GetManagerFromContext(kManagerBuildSettings);
    StoreManagerInContext(kManagerBuildSettings, settings);

    {
        LogCapture log;
        EXPECT_EQ(nullptr, manager->LoadSceneAsyncByNameOrIndex(core::string(), 5, 0, 0, false));
        EXPECT_EQ(nullptr, manager->LoadSceneAsyncByNameOrIndex(core::string(), -1, 0, 0, false));
        EXPECT_EQ(nullptr, manager->LoadSceneAsyncByNameOrIndex(core::string("Missing"), -1, 0, 0, false));
        EXPECT_EQ((std::vector<std::string>{
                      "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to "
                      "the build settings use the menu File->Build Settings...",
                      "Cannot load scene: Invalid scene name (empty string) and invalid build index -1",
                      "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
                      "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."}),
            log.Messages());
        EXPECT_EQ(0, manager->GetSceneCount()) << "nothing queued";
    }
    ResolvedScene resolved;
    ASSERT_TRUE(manager->ResolveScene(core::string("field"), -1, resolved));
    EXPECT_STREQ("Assets/Levels/Field.kelvo", resolved.scenePath.c_str());
    EXPECT_STREQ("level1", resolved.sceneFile.c_str());
    EXPECT_STREQ("sharedassets1.assets", resolved.sharedAssetsPath.c_str());
    EXPECT_EQ(1, resolved.buildIndex);
    EXPECT_FALSE(manager->ResolveScene(core::string(), 3, resolved));
    EXPECT_FALSE(manager->ResolveScene(core::string(), -2, resolved));

    g_Calls.clear();
    manager->LoadSceneAsyncByNameOrIndex(core::string(), 2, 1, 0, false);
    manager->LoadSceneAsyncByNameOrIndex(core::string("Intro"), -1, 7, 0, false);
    EXPECT_EQ((std::vector<std::string>{"load Assets/Outro.kelvo level2 sharedassets2.assets mode 1",
                  "load Assets/Intro.kelvo level0 sharedassets0.assets mode 0"}),
        g_Calls);
    ASSERT_EQ(2, manager->GetSceneCount());
    EXPECT_EQ(Scene::kNotLoaded, manager->GetSceneAt(0)->GetState());
    EXPECT_EQ(manager->GetSceneAt(0), manager->GetSceneByName(core::string("OUTRO")));
    EXPECT_EQ(manager->GetSceneAt(1), manager->GetSceneByName(core::string("Assets/Intro.kelvo")));
    EXPECT_EQ(nullptr, manager->GetSceneByName(core::string("Levels/Intro")));
    StoreManagerInContext(kManagerBuildSettings, previousSettings);
    Object::DestroyAndFree(settings);
}
