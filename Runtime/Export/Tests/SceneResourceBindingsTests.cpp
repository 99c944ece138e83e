// The bodies behind scenes, resources, operations, text assets, system facts, the caches and
// the player connection, over the real core module and a scene manager of the test's own.

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/AsyncOperationBindings.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/Export/Tests/RaisedMessage.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Resources.h"
#include "scriptapi/core/SceneManagement.h"
#include "scriptapi/core/Transform.h"

namespace SceneResourceBindingsTestsDetail
{
constexpr const char* kImage = "SceneResourceBindingsTests.Tests.dll";
using managed::Ref;

// Counts handle lookups, so that handle 0 can be seen to need none.
class CountingSceneManager : public RuntimeSceneManager
{
public:
    Scene* GetSceneByHandle(int32_t handle) const override
    {
        ++lookups;
        return RuntimeSceneManager::GetSceneByHandle(handle);
    }
    mutable int32_t lookups = 0;
};

class Operation : public AsyncOperation
{
public:
    Operation() : AsyncOperation(kMemBaseObject) { ++s_Live; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 0.5f; }
    static int s_Live;

protected:
    ~Operation() override { --s_Live; }
};
int Operation::s_Live = 0;

template<class E>
std::string Raised(const std::function<void()>& action)
{
    return KelvoTesting::RaisedMessage<E>(action);
}

template<class F>
F* Body(const char* name)
{
    managed::InternalCallEntry entry;
    EXPECT_TRUE(managed::LookupInternalCall(name, entry)) << name;
    EXPECT_STREQ(managed::InternalCallSignature<F>(), entry.signature) << name;
    return reinterpret_cast<F*>(const_cast<void*>(entry.function));
}
}

namespace
{
using namespace SceneResourceBindingsTestsDetail;
using ScriptScene = KelvoEngine::SceneManagement::Scene;
using ScriptSceneManager = KelvoEngine::SceneManagement::SceneManager;
using GameObjectList = System::Collections::Generic::List<Ref<KelvoEngine::GameObject>>;

class SceneResourceBindingsTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    SceneResourceBindingsTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        m_PreviousScenes = SetSceneManager(&scenes);
    }
    void TearDown() override
    {
        scriptWorld.world.reset();
        SetSceneManager(m_PreviousScenes);
        CoreModuleWorldFixture::TearDown();
    }

    // A loaded scene at the end of the list, named after the last part of its path.
    Scene& AddScene(const char* path)
    {
        ResolvedScene resolved;
        resolved.scenePath = path;
        Scene* scene = nullptr;
        scenes.LoadScene(resolved, SceneLoadParameters(), &scene);
        scene->SetState(Scene::kLoaded);
        return *scene;
    }
    GameObject& AddRoot(Scene& scene, const char* name)
    {
        GameObject& gameObject = scriptWorld.world->CreateGameObject(name);
        Transform& transform = KelvoTesting::GameObjectWorld::TransformOf(gameObject);
        Scene::RemoveRootTransform(transform);
        scene.AddRootTransform(transform);
        return gameObject;
    }
    static Ref<System::Object> WrapperOf(Object& object) { return Scripting::GetOrCreateScriptingWrapper(&object); }

    CountingSceneManager scenes;

private:
    RuntimeSceneManager* m_PreviousScenes = nullptr;
};

TEST_F(SceneResourceBindingsTests, HandleQueriesNeedNoLookupForZeroAndAnswerNullForUnknownHandles)
{
    Scene& field = AddScene("Assets/Levels/Field.kelvo");
    scenes.lookups = 0;
    ScriptScene none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(0, scenes.lookups);
    ScriptScene unknown;
    unknown.m_Handle = field.GetHandle() - 2;
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_TRUE(unknown.get_name().IsNull());
    EXPECT_EQ(0, unknown.get_rootCount());
    EXPECT_FALSE(unknown.get_isLoaded());

    ScriptScene known;
    known.m_Handle = field.GetHandle();
    EXPECT_TRUE(known.IsValid());
    EXPECT_EQ("Field", managed::ToUtf8(known.get_name()));
    EXPECT_TRUE(known.get_isLoaded());
    field.SetState(Scene::kLoading);
    EXPECT_FALSE(known.get_isLoaded());
}

TEST_F(SceneResourceBindingsTests, RootGameObjectsFillTheListInRootOrderAndGrowIt)
{
    Scene& scene = AddScene("Assets/Field.kelvo");
    std::vector<std::string> names = {"Pitcher", "Catcher", "Batter", "Umpire", "Runner"};
    for (const std::string& name : names)
        AddRoot(scene, name.c_str());
    ScriptScene script;
    script.m_Handle = scene.GetHandle();
    EXPECT_EQ(5, script.get_rootCount());

    Ref<GameObjectList> list = managed::New<GameObjectList>(2);
    script.GetRootGameObjects(list);
    ASSERT_EQ(5, list->get_Count());
    EXPECT_GE(list->get_Capacity(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(names[static_cast<size_t>(i)], managed::ToUtf8(list->get_Item(i)->get_name())) << i;

    // The body on its own: a list too small is grown; the version steps once.
    Ref<GameObjectList> small = managed::New<GameObjectList>(1);
    const int32_t version = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(small.Get()) + 28);
    Body<void(int32_t, System::Object*)>("KelvoEngine.SceneManagement.Scene::GetRootGameObjectsInternal")(scene.GetHandle(), small.Get());
    EXPECT_EQ(5, small->get_Count());
    EXPECT_EQ(version + 1, *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(small.Get()) + 28));
    EXPECT_EQ(5, script.GetRootGameObjects()->get_Length());
}

TEST_F(SceneResourceBindingsTests, SceneListLookupsAndTheOutOfRangeIndex)
{
    EXPECT_EQ(0, ScriptSceneManager::GetActiveScene().get_handle());
    Scene& intro = AddScene("Assets/Intro.kelvo");
    Scene& field = AddScene("Assets/Levels/Field.kelvo");
    scenes.SetActiveScene(&field);
    EXPECT_EQ(2, ScriptSceneManager::get_sceneCount());
    EXPECT_EQ(field.GetHandle(), ScriptSceneManager::GetActiveScene().get_handle());
    EXPECT_EQ(intro.GetHandle(), ScriptSceneManager::GetSceneAt(0).get_handle());
    struct Case
    {
        const char* name;
        int32_t handle;
    };
    const Case cases[] = {{"field", field.GetHandle()}, {"INTRO", intro.GetHandle()}, {"Fiel", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.handle, ScriptSceneManager::GetSceneByName(managed::Str(c.name)).get_handle()) << c.name;

    int32_t handle = 55;
    EXPECT_EQ("Scene index \"-1\" is out of range.", Raised<System::IndexOutOfRangeException>([&handle] {
        Body<void(int32_t, int32_t*)>("KelvoEngine.SceneManagement.SceneManager::GetSceneAt_Injected")(-1, &handle);
    }));
    EXPECT_EQ(0, handle);
    EXPECT_EQ("Scene index \"2\" is out of range.", Raised<System::IndexOutOfRangeException>([] { ScriptSceneManager::GetSceneAt(2); }));
}

TEST_F(SceneResourceBindingsTests, ARefusedLoadLogsAndLoadSceneAnswersTheInvalidScene)
{
    AddScene("Assets/Intro.kelvo");
    LogCapture log;
    EXPECT_TRUE(ScriptSceneManager::LoadSceneAsync(managed::Str("Missing")).IsNull());
    EXPECT_EQ(0, ScriptSceneManager::LoadScene(managed::Str("Missing")).get_handle());
    EXPECT_EQ(2, log.CountContaining("Scene 'Missing' couldn't be loaded"));
    EXPECT_EQ(1, ScriptSceneManager::get_sceneCount());
}

TEST_F(SceneResourceBindingsTests, OperationObjectsHoldOneReferenceAndRefuseAZeroPointer)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    operation->Retain();
    {
        Ref<KelvoEngine::AsyncOperation> script = managed::Cast<KelvoEngine::AsyncOperation>(Scripting::WrapAsyncOperationForScripts(operation));
        ASSERT_FALSE(script.IsNull());
        EXPECT_EQ(operation, script->m_Ptr);
        EXPECT_TRUE(script->get_isDone());
        EXPECT_EQ(0.5f, script->get_progress());
    }
    // The operation keeps its script object until it completes.
    EXPECT_EQ(2, operation->GetRefCount());
    operation->InvokeCompletion();
    EXPECT_EQ(1, operation->GetRefCount()) << "the finaliser released the script object's reference";
    operation->Release();
    EXPECT_EQ(0, Operation::s_Live);

    Ref<KelvoEngine::AsyncOperation> released = managed::New<KelvoEngine::AsyncOperation>();
    EXPECT_EQ("_kelvo_self", Raised<System::ArgumentNullException>([&released] { released->get_isDone(); }));
    EXPECT_EQ("_kelvo_self", Raised<System::ArgumentNullException>([&released] { released->get_progress(); }));
}

TEST_F(SceneResourceBindingsTests, TheCompletionCallbackRunsOnceWithTheOperation)
{
    Ref<KelvoEngine::AsyncOperation> operation = managed::New<KelvoEngine::AsyncOperation>();
    int32_t calls = 0;
    operation->m_completeCallback = managed::BindFunctor<System::Action<Ref<KelvoEngine::AsyncOperation>>>(
        [&calls, operation](Ref<KelvoEngine::AsyncOperation> argument) {
            EXPECT_TRUE(managed::ReferenceEquals(argument, operation));
            ++calls;
        });
    operation->InvokeCompletionEvent();
    operation->InvokeCompletionEvent();
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(operation->m_completeCallback.IsNull());
}

class ResourceBindingsTests : public SceneResourceBindingsTests
{
protected:
    void SetUp() override
    {
        SceneResourceBindingsTests::SetUp();
        m_PreviousResources = GetManagerFromContext(kManagerResourceManager);
        resources = static_cast<ResourceManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &ResourceManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        StoreManagerInContext(kManagerResourceManager, resources);
    }
    void TearDown() override
    {
        StoreManagerInContext(kManagerResourceManager, m_PreviousResources);
        Object::DestroyAndFree(resources);
        SceneResourceBindingsTests::TearDown();
    }
    GameObject& Resource(const char* path, const char* name)
    {
        GameObject& gameObject = scriptWorld.world->CreateGameObject(name);
        resources->AddResource(core::string(path), PPtr<Object>(&gameObject));
        return gameObject;
    }
    static std::vector<std::string> Names(const Ref<KelvoEngine::Resources::ObjectArray>& found)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < found->get_Length(); ++i)
            names.push_back(managed::ToUtf8(Ref<KelvoEngine::Object>(found[i])->get_name()));
        return names;
    }

    ResourceManager* resources = nullptr;

private:
    Object* m_PreviousResources = nullptr;
};

TEST_F(ResourceBindingsTests, LoadIgnoresCaseAndBackslashesAndFindsComponentsOfGameObjects)
{
    GameObject& ball = Resource("Prefabs/Ball", "Ball");
    Ref<KelvoEngine::Object> found = KelvoEngine::Resources::Load(managed::Str("PREFABS\\ball"));
    ASSERT_FALSE(found.IsNull());
    EXPECT_TRUE(managed::ReferenceEquals(found, WrapperOf(ball)));
    Ref<KelvoEngine::Transform> transform = KelvoEngine::Resources::Load<KelvoEngine::Transform>(managed::Str("prefabs/ball"));
    ASSERT_FALSE(transform.IsNull());
    EXPECT_TRUE(managed::ReferenceEquals(transform, WrapperOf(KelvoTesting::GameObjectWorld::TransformOf(ball))));
    EXPECT_TRUE(KelvoEngine::Resources::Load(managed::Str("prefabs/bat")).IsNull());
    EXPECT_TRUE(KelvoEngine::Resources::Load(Ref<System::String>()).IsNull());
    EXPECT_EQ("systemTypeInstance",
        Raised<System::ArgumentNullException>([] { KelvoEngine::Resources::Load(managed::Str("prefabs/ball"), Ref<System::Type>()); }));
}

TEST_F(ResourceBindingsTests, LoadAllTakesTheFolderAtAnyDepthButNotItsNamesakes)
{
    Resource("a/b/x", "x");
    Resource("A/b/y", "y");
    Resource("a/bc", "bc");
    Resource("a/b/deep/z", "z");
    Resource("other", "other");
    struct Case
    {
        const char* folder;
        std::vector<std::string> names;
    };
    const Case cases[] = {{"a/b", {"x", "y", "z"}}, {"A\\B/", {"x", "y", "z"}}, {"", {"bc", "x", "y", "z", "other"}}, {"nothing", {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> names = Names(KelvoEngine::Resources::LoadAll(managed::Str(c.folder)));
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
    }
    EXPECT_EQ(3, KelvoEngine::Resources::LoadAll<KelvoEngine::Transform>(managed::Str("a/b"))->get_Length());
    EXPECT_EQ("path", Raised<System::ArgumentNullException>([] { KelvoEngine::Resources::LoadAll(Ref<System::String>(), Ref<System::Type>()); }));
    EXPECT_EQ("systemTypeInstance",
        Raised<System::ArgumentNullException>([] { KelvoEngine::Resources::LoadAll(managed::Str("a"), Ref<System::Type>()); }));
}

TEST_F(ResourceBindingsTests, BuiltinResourcesNeedATypeAndAPathAndTheWidestFindSeesInactiveObjects)
{
    EXPECT_EQ("type", Raised<System::ArgumentNullException>([] { KelvoEngine::Resources::GetBuiltinResource(Ref<System::Type>(), managed::Str("x")); }));
    EXPECT_EQ("Invalid path", Raised<System::ArgumentException>([] {
        KelvoEngine::Resources::GetBuiltinResource(managed::TypeOf<KelvoEngine::GameObject>(), managed::Str(""));
    }));

    GameObject& hidden = scriptWorld.world->CreateGameObject("Hidden", nullptr, false);
    std::vector<std::string> all = Names(KelvoEngine::Resources::FindObjectsOfTypeAll(managed::TypeOf<KelvoEngine::GameObject>()));
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), "Hidden"));
    Ref<KelvoEngine::Resources::ObjectArray> active = KelvoEngine::Object::FindObjectsOfType(managed::TypeOf<KelvoEngine::GameObject>());
    for (int32_t i = 0; i < active->get_Length(); ++i)
        EXPECT_FALSE(managed::ReferenceEquals(Ref<KelvoEngine::Object>(active[i]), WrapperOf(hidden)));
}

TEST_F(SceneResourceBindingsTests, TextAssetsAnswerTheirTextAndBytes)
{
    TextAsset* asset = static_cast<TextAsset*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &TextAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    asset->SetScript("h\xC3\xA9\0z", 5);
    // A wrapper of the engine object class stands for the text asset's own script class.
    Ref<System::Object> wrapper = Scripting::CreateScriptingObjectConnected(GetCoreModuleScriptingClasses()->object, asset);
    Ref<System::Object> text = Body<Ref<System::Object>(System::Object*)>("KelvoEngine.TextAsset::get_text")(wrapper.Get());
    EXPECT_EQ(std::string("h\xC3\xA9\0z", 5), managed::ToUtf8(managed::Cast<System::String>(text)));
    Ref<managed::Array<uint8_t>> bytes =
        managed::Cast<managed::Array<uint8_t>>(Body<Ref<System::Object>(System::Object*)>("KelvoEngine.TextAsset::get_bytes")(wrapper.Get()));
    ASSERT_EQ(5, bytes->get_Length());
    EXPECT_EQ(0xC3, bytes[1]);
    EXPECT_EQ(0, bytes[3]);
    EXPECT_EQ("", Raised<System::NullReferenceException>([] { Body<Ref<System::Object>(System::Object*)>("KelvoEngine.TextAsset::get_text")(nullptr); }));
    Object::DestroyAndFree(asset);
}

TEST_F(SceneResourceBindingsTests, SystemFactsComeFromThePlatformAndTheCapabilities)
{
    const auto text = [](const char* name) {
        Ref<System::Object> value = Body<Ref<System::Object>()>(name)();
        return value.IsNull() ? std::string("<null>") : managed::ToUtf8(managed::Cast<System::String>(value));
    };
    EXPECT_EQ(std::string(GetSystemName()) + " " + GetSystemVersion(), text("KelvoEngine.SystemInfo::GetOperatingSystem"));
    EXPECT_EQ(0, Body<int32_t()>("KelvoEngine.SystemInfo::GetOperatingSystemFamily")());
    EXPECT_EQ(1, Body<int32_t()>("KelvoEngine.SystemInfo::GetDeviceType")());
    EXPECT_EQ(GetDeviceModel(), text("KelvoEngine.SystemInfo::GetDeviceModel"));
    SetDeviceUniqueIdentifierOverride("");
    EXPECT_EQ("<null>", text("KelvoEngine.SystemInfo::GetDeviceUniqueIdentifier"));
    SetDeviceUniqueIdentifierOverride("vendor-1");
    EXPECT_EQ("vendor-1", text("KelvoEngine.SystemInfo::GetDeviceUniqueIdentifier"));
    SetDeviceUniqueIdentifierOverride(nullptr);
    EXPECT_EQ(0, Body<int32_t(int32_t, int32_t)>("KelvoEngine.SystemInfo::IsFormatSupported")(0, 0));
    // No device here: the null renderer and no capabilities.
    EXPECT_EQ(0, Body<int32_t()>("KelvoEngine.SystemInfo::SupportsComputeShaders")());
}

TEST_F(SceneResourceBindingsTests, CacheSelectionRaisesTheCachingErrorsAndKeepsTheWriteCache)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory home;
    IOSHost::SetHomeDirectory(home.Path());
    CachingManager::Get().Initialize();
    const auto byPath = Body<void(System::Object*, int32_t*)>("KelvoEngine.Caching::GetCacheByPath_Injected");
    const auto forWriting = Body<void(int32_t*)>("KelvoEngine.Caching::set_currentCacheForWriting_Injected");
    int32_t handle = 0;
    EXPECT_EQ("Invalid empty input cache path.", Raised<System::ArgumentException>([&] { byPath(managed::Str("").Get(), &handle); }));
    byPath(managed::Str((home / "none").c_str()).Get(), &handle);
    EXPECT_EQ(-1, handle);

    Ref<System::String> readOnlyPath = managed::Str((home / "ro").c_str());
    Body<void(System::Object*, int32_t, int32_t*)>("KelvoEngine.Caching::AddCache_Injected")(readOnlyPath.Get(), 1, &handle);
    EXPECT_EQ(1, Body<int32_t(int32_t)>("KelvoEngine.Cache::Cache_IsValid")(handle));
    Cache* current = CachingManager::Get().GetCurrentCacheForWriting();
    EXPECT_EQ("The input cache '" + home / "ro" + "' is readonly.", Raised<System::InvalidOperationException>([&] { forWriting(&handle); }));
    int32_t unknown = handle + 1000;
    EXPECT_EQ("The input cache is invalid.", Raised<System::InvalidOperationException>([&] { forWriting(&unknown); }));
    EXPECT_EQ(current, CachingManager::Get().GetCurrentCacheForWriting());
    CachingManager::Cleanup();
    IOSHost::SetHomeDirectory("");
}

TEST_F(SceneResourceBindingsTests, ThePlayerConnectionIsNeverConnected)
{
    EXPECT_EQ(0, Body<int32_t()>("KelvoEngine.PlayerConnectionInternal::IsConnected")());
    Ref<System::String> id = managed::Str("message");
    EXPECT_EQ(0, Body<int32_t(System::Object*, System::Object*, int32_t)>("KelvoEngine.PlayerConnectionInternal::TrySendMessage")(id.Get(), nullptr, 0));
    Body<void(System::Object*, System::Object*, int32_t)>("KelvoEngine.PlayerConnectionInternal::SendMessage")(nullptr, nullptr, 0);
}
}
