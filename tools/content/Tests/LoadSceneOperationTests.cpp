// Scene loads through the preload manager over files the content builder wrote: the recipe
// "minimal" and a second scene written here (with a global manager stored in it).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Transform.h"
#include "serialize/SerializedFile.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace LoadSceneOperationTestsDetail
{
using namespace ContentTestSupport;

// The second scene: one root "Other" and a time manager, which only the managers' file may hold.
constexpr const char* kOtherSceneFile = "level1";
constexpr int64_t kOtherGameObject = 1;
constexpr int64_t kOtherTransform = 2;
constexpr int64_t kStrayManager = 3;

std::vector<std::string> g_Loaded;

// The loads read through the process-wide file-backed manager: one for the test's length.
class ProcessPersistentManager
{
public:
    ProcessPersistentManager() : m_Previous(GetPersistentManagerPtr()), m_Manager(CreatePersistentManager()) {}
    ~ProcessPersistentManager()
    {
        SetPersistentManager(m_Previous);
        DestroyPersistentManager();
    }
    ProcessPersistentManager(const ProcessPersistentManager&) = delete;
    ProcessPersistentManager& operator=(const ProcessPersistentManager&) = delete;
    PathNamePersistentManager* operator->() { return m_Manager; }

private:
    PersistentManager* m_Previous;
    PathNamePersistentManager* m_Manager;
};
std::vector<std::string> g_LoadTimes;

void RecordLoadTimes(const SceneLoadTimes& times, const char* name)
{
    g_LoadTimes.push_back(std::to_string(times.buildIndex) + " " + name + (times.totalMs >= times.performMs ? " ordered" : " unordered"));
}

class RecordingScriptCallbacks : public SceneScriptCallbacks
{
public:
    void SceneLoaded(int32_t handle, SceneLoadMode mode) const override { g_Loaded.push_back(std::to_string(handle) + " " + std::to_string(mode)); }
};

class LoadSceneOperationTests : public ContentTests
{
protected:
    void SetUp() override
    {
        ContentTests::SetUp();
        ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
        {
            KelvoTesting::ScopedPersistentManager writer;
            ContentBuilder builder(*writer);
            ASSERT_NE(nullptr, builder.CreateGameObject(kOtherSceneFile, kOtherGameObject, kOtherTransform, "Other"));
            ASSERT_NE(nullptr, builder.CreateObject(kOtherSceneFile, kStrayManager, "TimeManager"));
            ASSERT_TRUE(builder.WriteFiles(DataFolder())) << builder.GetRefusal();
        }
        m_FileNames = MinimalFileNames();
        m_FileNames.push_back(kOtherSceneFile);
        for (const std::string& name : m_FileNames)
            m_Reader->SetPathRedirection(core::string(name.c_str()), core::string(DataPath(name).c_str()));
        m_Previous = SetSceneManager(&m_Scenes);
        m_Scenes.SetLoadOperationFactory(&GetPreloadSceneLoadOperationFactory());
        m_Scenes.SetScriptCallbacks(&m_Script);
        g_Loaded.clear();
    }

    void TearDown() override
    {
        ReleasePreloadManager();
        UnloadAllSceneObjects();
        Scene& keep = m_Scenes.GetDontDestroyOnLoadScene();
        dynamic_array<Transform*> roots(kMemTempAlloc);
        keep.GetRoots(roots);
        for (Transform* root : roots)
            m_World.DestroyGameObject(root->GetGameObject());
        m_Scenes.CleanupLoadingScenes();
        SetSceneManager(m_Previous);
        // The assets the loads read stay loaded: they go with the test.
        for (const std::string& name : m_FileNames)
        {
            SerializedFile* file = m_Reader->GetFileByPath(core::string(name.c_str()), kPersistentNoLockHeld);
            if (file == nullptr)
                continue;
            for (const SerializedObjectInfo& info : file->GetObjects())
                Object::DestroyAndFree(Loaded(name.c_str(), info.pathID));
        }
    }

    static ResolvedScene Level(const char* sceneFile, const char* sharedAssets, int32_t buildIndex)
    {
        ResolvedScene resolved;
        resolved.scenePath = core::string("Assets/") + sceneFile + ".kelvo";
        resolved.sceneFile = sceneFile;
        resolved.sharedAssetsPath = sharedAssets;
        resolved.buildIndex = buildIndex;
        return resolved;
    }
    static ResolvedScene Minimal() { return Level(MinimalRecipe::kSceneFile, MinimalRecipe::kSharedAssetsFile, 0); }
    static ResolvedScene Other() { return Level(kOtherSceneFile, "", 1); }

    Object* Loaded(const char* file, int64_t pathID) { return Object::IDToPointer(m_Reader->PathAndPathIDToInstanceID(core::string(file), pathID)); }

    static std::vector<std::string> RootNames(Scene& scene)
    {
        dynamic_array<Transform*> roots(kMemTempAlloc);
        scene.GetRoots(roots);
        std::vector<std::string> names;
        for (Transform* root : roots)
            names.push_back(root->GetGameObject().GetName());
        return names;
    }

    static void WaitUntilPerformed(LoadSceneOperation& operation)
    {
        // The loading thread starts in a step; steps with activation held never complete it.
        GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000);
        for (int i = 0; i < 5000 && operation.GetState() != PreloadManagerOperation::kPerformed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(PreloadManagerOperation::kPerformed, operation.GetState());
    }

    std::vector<std::string> m_FileNames;
    KelvoTesting::GameObjectWorld m_World;
    ProcessPersistentManager m_Reader;
    RuntimeSceneManager m_Scenes;
    RuntimeSceneManager* m_Previous = nullptr;
    RecordingScriptCallbacks m_Script;
};
}

using namespace LoadSceneOperationTestsDetail;

TEST_F(LoadSceneOperationTests, TheFirstSceneLoadsItsHierarchyBecomesActiveAndQueuesNoUnload)
{
    KelvoTesting::ConsoleCapture console;
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    Scene* scene = m_Scenes.LoadSceneSync(Minimal(), parameters);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(Scene::kLoaded, scene->GetState());
    EXPECT_EQ(scene, m_Scenes.GetActiveScene());
    EXPECT_EQ(std::vector<std::string>{"Root"}, RootNames(*scene));
    // Scene objects get their ids as one block and stay out of the file's mapping.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    ASSERT_EQ(1u, roots.size());
    EXPECT_FALSE(roots[0]->GetPersistentFlag());
    std::vector<std::string> children;
    for (size_t i = 0; i < roots[0]->GetChildCount(); ++i)
        children.push_back(roots[0]->GetChild(i)->GetGameObject().GetName());
    EXPECT_EQ((std::vector<std::string>{"Left", "Right"}), children);
    EXPECT_EQ(std::vector<std::string>{std::to_string(scene->GetHandle()) + " 2"}, g_Loaded);
    EXPECT_EQ(std::string::npos, console.Text().find("Unloading")) << console.Text();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(LoadSceneOperationTests, AfterTheReadTheSceneAndSharedFilesCloseWhileTheirObjectsStayLoaded)
{
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    Scene* scene = m_Scenes.LoadSceneSync(Minimal(), parameters);
    ASSERT_NE(nullptr, scene);
    EXPECT_FALSE(m_Reader->IsFileLoaded(core::string(MinimalRecipe::kSceneFile)));
    EXPECT_FALSE(m_Reader->IsFileLoaded(core::string(MinimalRecipe::kSharedAssetsFile)));
    EXPECT_NE(nullptr, Object::IDToPointer(m_Reader->PathAndPathIDToInstanceID(core::string(MinimalRecipe::kSharedAssetsFile),
                           MinimalRecipe::kSharedTextPathID)));
    EXPECT_EQ(std::vector<std::string>{"Root"}, RootNames(*scene));
}

TEST_F(LoadSceneOperationTests, HeldActivationStopsAtNineTenthsAndAllowingCompletesIt)
{
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadAdditive;
    Scene* scene = nullptr;
    LoadSceneOperation* operation = m_Scenes.LoadScene(Minimal(), parameters, &scene);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(Scene::kLoading, scene->GetState());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->SetAllowSceneActivation(false);
    WaitUntilPerformed(*operation);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(Scene::kLoading, scene->GetState());
    EXPECT_EQ(0, scene->GetRootCount()) << "scene objects wait for activation";

    operation->SetAllowSceneActivation(true);
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(Scene::kLoaded, scene->GetState());
    EXPECT_EQ(std::vector<std::string>{"Root"}, RootNames(*scene));
    operation->Release();
}

TEST_F(LoadSceneOperationTests, ActivationComesOneFrameAfterTheLastIntegration)
{
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadAdditive;
    LoadSceneOperation* operation = m_Scenes.LoadScene(Minimal(), parameters, nullptr);
    ASSERT_NE(nullptr, operation);
    operation->SetAllowSceneActivation(false);
    WaitUntilPerformed(*operation);
    operation->SetAllowSceneActivation(true);
    // The frame that integrates the last object only marks activation pending.
    EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST_F(LoadSceneOperationTests, ASceneWithoutSharedAssetsLoadsAndItsStoredGlobalManagerIsNeverRead)
{
    dynamic_array<int32_t> timeManagers(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&GetEngineClassType(kClassIDTimeManager), timeManagers);
    const size_t before = timeManagers.size();
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    Scene* scene = m_Scenes.LoadSceneSync(Other(), parameters);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(Scene::kLoaded, scene->GetState());
    EXPECT_EQ(std::vector<std::string>{"Other"}, RootNames(*scene));
    timeManagers.clear();
    Object::FindInstanceIDsOfType(&GetEngineClassType(kClassIDTimeManager), timeManagers);
    EXPECT_EQ(before, timeManagers.size());
    EXPECT_EQ(0u, m_Reader->GetActivationCount());
}

TEST_F(LoadSceneOperationTests, AnAdditiveLoadKeepsTheFirstSceneAndQueuesNoUnload)
{
    SceneLoadParameters first;
    first.loadMode = kSceneLoadFirstScene;
    Scene* level0 = m_Scenes.LoadSceneSync(Minimal(), first);
    KelvoTesting::ConsoleCapture console;
    SceneLoadParameters additive;
    additive.loadMode = kSceneLoadAdditive;
    Scene* level1 = m_Scenes.LoadSceneSync(Other(), additive);
    ASSERT_NE(nullptr, level1);
    EXPECT_EQ(level0, m_Scenes.GetActiveScene());
    EXPECT_EQ(Scene::kLoaded, level0->GetState());
    EXPECT_EQ(std::vector<std::string>{"Root"}, RootNames(*level0));
    EXPECT_EQ(std::vector<std::string>{"Other"}, RootNames(*level1));
    EXPECT_EQ(std::string::npos, console.Text().find("Unloading")) << console.Text();
    ASSERT_EQ(2u, g_Loaded.size());
    EXPECT_EQ(std::to_string(level1->GetHandle()) + " 1", g_Loaded[1]);
}

TEST_F(LoadSceneOperationTests, ASingleLoadReplacesTheScenesKeepsDontDestroyOnLoadAndQueuesAnUnload)
{
    SceneLoadParameters first;
    first.loadMode = kSceneLoadFirstScene;
    Scene* level0 = m_Scenes.LoadSceneSync(Minimal(), first);
    ASSERT_NE(nullptr, level0);
    GameObject& kept = m_World.CreateGameObject("Kept");
    GameObject& flagged = m_World.CreateGameObject("Flagged");
    flagged.SetHideFlags(kHideFlagSkippedByObjectQueries);
    const int32_t keptID = kept.GetInstanceID();
    const int32_t flaggedID = flagged.GetInstanceID();
    ASSERT_TRUE(m_Scenes.DontDestroyOnLoad(&kept));
    ASSERT_TRUE(m_Scenes.DontDestroyOnLoad(&flagged));
    dynamic_array<Transform*> roots(kMemTempAlloc);
    level0->GetRoots(roots);
    ASSERT_EQ(1u, roots.size());
    const int32_t rootID = roots[0]->GetGameObject().GetInstanceID();

    KelvoTesting::ConsoleCapture console;
    SceneLoadParameters single;
    Scene* level1 = m_Scenes.LoadSceneSync(Other(), single);
    ASSERT_NE(nullptr, level1);
    EXPECT_EQ(level1, m_Scenes.GetActiveScene());
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID)) << "the previous scene's objects are gone";
    EXPECT_EQ(1, m_Scenes.GetSceneCount());
    ASSERT_NE(nullptr, Object::IDToPointer(keptID));
    ASSERT_NE(nullptr, Object::IDToPointer(flaggedID));
    EXPECT_EQ(0u, Object::IDToPointer(keptID)->GetHideFlags() & kHideFlagSkippedByObjectQueries);
    EXPECT_NE(0u, Object::IDToPointer(flaggedID)->GetHideFlags() & kHideFlagSkippedByObjectQueries);
    EXPECT_NE(std::string::npos, console.Text().find("Unloading")) << console.Text();
    ASSERT_EQ(2u, g_Loaded.size());
    EXPECT_EQ(std::to_string(level1->GetHandle()) + " 0", g_Loaded[1]);
}

TEST_F(LoadSceneOperationTests, TheLoadTimesReachTheCallbacksWithTheBuildIndexAndName)
{
    g_LoadTimes.clear();
    ASSERT_TRUE(LoadSceneOperation::GetLoadTimeCallbacks().Register(&RecordLoadTimes));
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    m_Scenes.LoadSceneSync(Other(), parameters);
    LoadSceneOperation::GetLoadTimeCallbacks().Unregister(&RecordLoadTimes);
    EXPECT_EQ(std::vector<std::string>{"1 level1 ordered"}, g_LoadTimes);
}

TEST(LoadedObjectQueueTests, EntriesComeOutInOrderAcrossBlocksWhileAnotherThreadPushes)
{
    LoadedObjectQueue queue(kMemDefault);
    constexpr int32_t kCount = 10000; // spans four blocks
    std::thread producer([&queue] {
        for (int32_t i = 1; i <= kCount; ++i)
            queue.Push(i);
    });
    int32_t expected = 1;
    while (expected <= kCount)
    {
        int32_t value = 0;
        if (!queue.Front(value))
            continue;
        ASSERT_EQ(expected, value);
        queue.Pop();
        ++expected;
    }
    producer.join();
    int32_t none = 0;
    EXPECT_FALSE(queue.Front(none));
    queue.Push(7);
    ASSERT_TRUE(queue.Front(none));
    EXPECT_EQ(7, none);
}
