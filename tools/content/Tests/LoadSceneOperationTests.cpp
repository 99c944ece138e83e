// Scene loads through the preload manager over files the content builder wrote: the recipe
// "minimal", a second scene written here (with a global manager stored in it) and a third,
// written by its test, holding script objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/UploadFence.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/Component.h"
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

// A scene with script objects: a script asset for each class, one on the game object and
// one standing alone. The scripts' file is not the scene's, so they stay assets.
constexpr const char* kScriptSceneFile = "level2";
constexpr const char* kScriptsFile = "scriptassets";
constexpr const char* kScriptAssembly = "LoadSceneTests.dll";
constexpr int64_t kScriptGameObject = 1;
constexpr int64_t kScriptTransform = 2;
constexpr int64_t kScriptComponent = 3;
constexpr int64_t kAssetScriptObject = 4;
constexpr int64_t kComponentScriptAsset = 1;
constexpr int64_t kAssetScriptAsset = 2;

class SceneComponentScript : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(SceneComponentScript, KelvoEngine::MonoBehaviour)
};
class SceneAssetScript : public KelvoEngine::ScriptableObject
{
    KELVO_CLASS(SceneAssetScript, KelvoEngine::ScriptableObject)
};

// A started scripting manager that knows the test's classes, for the test's length: the
// script assets bind their classes as they are read.
class ScopedScriptingManager
{
public:
    ScopedScriptingManager() : m_Previous(GetManagerFromContext(kManagerScriptingManager))
    {
        RegisterAllInternalCalls();
        if (kOnCollisionEnter.messageID < 0)
            InitializeMessageIdentifiers();
        m_Manager = static_cast<MonoManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDMonoManager), 0, kMemBaseObject, kCreationModeDefault));
        m_Manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", kScriptAssembly}, {0, 2, 0});
        LogCapture quiet;
        m_Manager->StartUp();
    }
    ~ScopedScriptingManager()
    {
        Object::DestroyAndFree(m_Manager);
        StoreManagerInContext(kManagerScriptingManager, m_Previous);
    }
    ScopedScriptingManager(const ScopedScriptingManager&) = delete;
    ScopedScriptingManager& operator=(const ScopedScriptingManager&) = delete;

private:
    Object* m_Previous;
    MonoManager* m_Manager = nullptr;
};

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

// The device's upload fence as a test sets it: the upload finishes when the test moves it on.
class TestUploadFence : public UploadFence
{
public:
    uint64_t GetValue() const override { return m_Value.load(); }
    void Advance() { ++m_Value; }

private:
    std::atomic<uint64_t> m_Value{5};
};

TestUploadFence g_TextUpload;

// Text assets stand for textures and meshes here: each is still uploading on g_TextUpload.
bool TextAssetsStillUpload(Object& object, PendingUpload& out)
{
    if (!object.IsDerivedFrom(GetEngineClassType(kClassIDTextAsset)))
        return false;
    out.fence = &g_TextUpload;
    out.value = g_TextUpload.GetValue();
    return true;
}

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

    // An additive load of the minimal scene, read whole, its activation still held back.
    LoadSceneOperation* PerformHeldAdditiveLoad()
    {
        SceneLoadParameters parameters;
        parameters.loadMode = kSceneLoadAdditive;
        LoadSceneOperation* operation = m_Scenes.LoadScene(Minimal(), parameters, nullptr);
        EXPECT_NE(nullptr, operation);
        if (operation == nullptr)
            return nullptr;
        operation->SetAllowSceneActivation(false);
        WaitUntilPerformed(*operation);
        return operation;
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

KELVO_REFLECT_AS_IN(LoadSceneOperationTestsDetail::SceneComponentScript, "", "SceneComponentScript", kScriptAssembly) {}
KELVO_REFLECT_AS_IN(LoadSceneOperationTestsDetail::SceneAssetScript, "", "SceneAssetScript", kScriptAssembly) {}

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
    LoadSceneOperation* operation = PerformHeldAdditiveLoad();
    ASSERT_NE(nullptr, operation);
    operation->SetAllowSceneActivation(true);
    // The frame that integrates the last object only marks activation pending.
    EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST_F(LoadSceneOperationTests, AnObjectStillUploadingIsIntegratedOnlyOnceItsFenceMovesOn)
{
    const PendingUploadQuery previous = SetPendingUploadQuery(&TextAssetsStillUpload);
    LoadSceneOperation* operation = PerformHeldAdditiveLoad();
    SetPendingUploadQuery(previous);
    ASSERT_NE(nullptr, operation);
    operation->SetAllowSceneActivation(true);
    const int32_t textID = m_Reader->PathAndPathIDToInstanceID(core::string(MinimalRecipe::kSharedAssetsFile), MinimalRecipe::kSharedTextPathID);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(nullptr, Object::IDToPointer(textID)) << "integrated while its upload runs";

    g_TextUpload.Advance();
    // The frame that integrates it only marks activation pending; the next one activates.
    EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(PreloadManager::kStepNone, 1000));
    EXPECT_NE(nullptr, Object::IDToPointer(textID));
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

TEST_F(LoadSceneOperationTests, AScriptObjectThatIsNoComponentJoinsTheSceneOwnedListAndAScriptComponentDoesNot)
{
    {
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        MonoScript* componentScript = builder.CreateScript(kScriptsFile, kComponentScriptAsset, "SceneComponentScript", "", kScriptAssembly);
        MonoScript* assetScript = builder.CreateScript(kScriptsFile, kAssetScriptAsset, "SceneAssetScript", "", kScriptAssembly);
        ASSERT_NE(nullptr, componentScript);
        ASSERT_NE(nullptr, assetScript);
        GameObject* holder = builder.CreateGameObject(kScriptSceneFile, kScriptGameObject, kScriptTransform, "Holder");
        ASSERT_NE(nullptr, holder);
        ASSERT_NE(nullptr, builder.AddScriptComponent(*holder, kScriptComponent, *componentScript));
        MonoBehaviour* standalone = builder.Create<MonoBehaviour>(kScriptSceneFile, kAssetScriptObject);
        ASSERT_NE(nullptr, standalone);
        standalone->SetScriptInstanceID(assetScript->GetInstanceID());
        ASSERT_TRUE(builder.WriteFiles(DataFolder())) << builder.GetRefusal();
    }
    for (const char* name : {kScriptSceneFile, kScriptsFile})
    {
        m_FileNames.push_back(name);
        m_Reader->SetPathRedirection(core::string(name), core::string(DataPath(name).c_str()));
    }
    ScopedScriptingManager scripting;
    // As in the player, the script assets are loaded (and bound to their classes) before the scene.
    for (int64_t pathID : {kComponentScriptAsset, kAssetScriptAsset})
    {
        MonoScript* script = dynamic_kelvo_cast<MonoScript>(PPtr<Object>::Deref(m_Reader->PathAndPathIDToInstanceID(core::string(kScriptsFile), pathID)));
        ASSERT_NE(nullptr, script);
        ASSERT_NE(nullptr, script->GetClass()) << script->GetScriptClassName().c_str();
    }
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    Scene* scene = m_Scenes.LoadSceneSync(Level(kScriptSceneFile, "", 2), parameters);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(std::vector<std::string>{"Holder"}, RootNames(*scene));

    // Scene objects stay out of the file's mapping: they are found through the game object.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    ASSERT_EQ(1u, roots.size());
    MonoBehaviour* component = roots[0]->GetGameObject().QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, component);
    ASSERT_NE(nullptr, component->GetScriptCache());
    EXPECT_EQ(kComponentScript, component->GetScriptCache()->scriptKind);
    const dynamic_array<int32_t>& owned = scene->GetSceneOwnedObjects();
    const std::vector<int32_t> ownedIDs(owned.begin(), owned.end());
    std::vector<int32_t> assetScriptIDs;
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&MonoBehaviour::GetTypeStatic(), behaviours);
    for (int32_t id : behaviours)
    {
        const MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(Object::IDToPointer(id));
        if (behaviour != nullptr && behaviour->GetGameObjectPtr() == nullptr && behaviour->GetScriptCache() != nullptr &&
            behaviour->GetScriptCache()->scriptKind == kAssetScript)
            assetScriptIDs.push_back(id);
    }
    ASSERT_EQ(1u, assetScriptIDs.size()) << "the stand-alone script object was read with its class";
    EXPECT_NE(ownedIDs.end(), std::find(ownedIDs.begin(), ownedIDs.end(), assetScriptIDs[0]));
    EXPECT_EQ(ownedIDs.end(), std::find(ownedIDs.begin(), ownedIDs.end(), component->GetInstanceID()));
    Object::DestroyAndFree(Object::IDToPointer(assetScriptIDs[0]));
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
