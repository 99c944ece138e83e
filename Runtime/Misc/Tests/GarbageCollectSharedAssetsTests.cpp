#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/UnusedAssetRoots.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/PathNamePersistentManager.h"

namespace GarbageCollectTestsDetail
{
std::vector<std::string> g_Notified;

// An asset that may refer to one other object.
class GCAsset : public EditorExtension
{
    KELVO_DECLARE_OBJECT(GCAsset, EditorExtension)
public:
    GCAsset(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    PPtr<Object> reference;

protected:
    ~GCAsset() override = default;
};

// Its objects are told before they are deleted.
class GCNotified : public GCAsset
{
    KELVO_DECLARE_OBJECT(GCNotified, GCAsset)
public:
    GCNotified(MemLabelId label, CreationMode mode) : GCAsset(label, mode) {}
    static void Unloading(Object& object) { g_Notified.push_back("unloading " + std::to_string(object.GetInstanceID())); }
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        static const UnloadNotificationFunction notification = &GCNotified::Unloading;
        static const TypeAttribute attributes[] = {{&GetUnloadNotificationAttribute(), &notification}};
        count = 1;
        return attributes;
    }

protected:
    ~GCNotified() override = default;
};

// Its references are never followed.
class GCLeaf : public GCAsset
{
    KELVO_DECLARE_OBJECT(GCLeaf, GCAsset)
public:
    GCLeaf(MemLabelId label, CreationMode mode) : GCAsset(label, mode) {}
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        static const TypeAttribute attributes[] = {{&GetHoldsNoObjectReferencesAttribute(), nullptr}};
        count = 1;
        return attributes;
    }

protected:
    ~GCLeaf() override = default;
};

class GCPart : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(GCPart, Kelvo::Component)
public:
    GCPart(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}

protected:
    ~GCPart() override = default;
};

// A script component with a field that refers to an engine object's wrapper.
class Holder : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Holder, ScriptAssetTests::CoreMonoBehaviour)
public:
    managed::Ref<ScriptAssetTests::CoreObject> held;
};

// Objects that lived before a test are kept by a root callback, so a test only collects
// what it made.
std::vector<int32_t> g_Kept;
void RememberEarlierObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&Object::GetTypeStatic(), ids);
    g_Kept.assign(ids.begin(), ids.end());
}
void KeepEarlierObjects(UnusedAssetRootMarker& marker)
{
    for (int32_t id : g_Kept)
        marker.MarkReachable(id);
}

std::vector<int32_t> g_ExtraRoots;
void MarkExtraRoots(UnusedAssetRootMarker& marker)
{
    for (int32_t id : g_ExtraRoots)
        marker.MarkReachable(id);
}

// Loads an object while marking.
void LoadWhileMarking(UnusedAssetRootMarker&)
{
    Object* loaded = Object::CreateFromType(nullptr, &GCAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    g_ExtraRoots.push_back(-loaded->GetInstanceID()); // remembered, not marked: negated
}
}
using namespace GarbageCollectTestsDetail;

template<class TransferFunction>
void GCAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(reference, "reference");
}
KELVO_IMPLEMENT_CLASS(GCAsset, 903202, "GarbageCollectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GCNotified)
KELVO_IMPLEMENT_CLASS(GCNotified, 903203, "GarbageCollectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GCLeaf)
KELVO_IMPLEMENT_CLASS(GCLeaf, 903204, "GarbageCollectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(GCPart)
KELVO_IMPLEMENT_CLASS(GCPart, 903205, "GarbageCollectTests", false);
KELVO_REFLECT_AS_IN(GarbageCollectTestsDetail::Holder, "", "Holder", "GarbageCollectTests.Tests.dll")
{
    KELVO_FIELD(held);
}

class GarbageCollectSharedAssetsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        g_Notified.clear();
        g_ExtraRoots.clear();
        RememberEarlierObjects();
        GetGlobalCallbacks().garbageCollectSharedAssets.Register(&KeepEarlierObjects);
        GetGlobalCallbacks().garbageCollectSharedAssets.Register(&MarkExtraRoots);
    }
    void TearDown() override
    {
        GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(&KeepEarlierObjects);
        GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(&MarkExtraRoots);
        GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(&LoadWhileMarking);
        for (int32_t id : m_Made)
            Object::DestroyAndFree(Object::IDToPointer(id));
    }

    // An asset made at run time, or loaded from a file when persistent.
    GCAsset& MakeAsset(bool persistent, Object* reference = nullptr, const RTTI& type = GCAsset::GetTypeStatic())
    {
        GCAsset* asset = static_cast<GCAsset*>(Object::CreateFromType(nullptr, &type, 0, kMemBaseObject, kCreationModeDefault));
        asset->SetPersistentFlag(persistent);
        asset->reference.SetInstanceID(reference != nullptr ? reference->GetInstanceID() : 0);
        m_Made.push_back(asset->GetInstanceID());
        return *asset;
    }

    static bool Alive(const Object& object, int32_t id) { return Object::IDToPointer(id) == &object; }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }

    // A collection with its console output kept.
    std::string Collect(bool followScripts, bool nonPersistentAreRoots)
    {
        KelvoTesting::ConsoleCapture console;
        GarbageCollectSharedAssets(followScripts, nonPersistentAreRoots);
        return console.Text();
    }

    std::vector<int32_t> m_Made;
};

TEST_F(GarbageCollectSharedAssetsTests, RootsKeepWhatTheyReferToAndTheRestGoes)
{
    struct Case
    {
        const char* name;
        bool rootPersistent;
        uint32_t hideFlags;
        bool nonPersistentAreRoots;
        bool kept;
    };
    const Case cases[] = {
        {"unreferenced asset", true, 0, false, false},
        {"hide flag 32", true, kHideFlagDontUnloadUnusedAsset, false, true},
        {"other hide flags", true, 1 | 2 | 4 | 8 | 16, false, false},
        {"runtime object, not a root", false, 0, false, false},
        {"runtime object as a root", false, 0, true, true},
        {"asset while runtime objects are roots", true, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GCAsset& referenced = MakeAsset(true);
        GCAsset& chained = MakeAsset(true);
        GCAsset& root = MakeAsset(c.rootPersistent, &referenced);
        referenced.reference.SetInstanceID(chained.GetInstanceID());
        root.SetHideFlags(c.hideFlags);
        const int32_t ids[] = {root.GetInstanceID(), referenced.GetInstanceID(), chained.GetInstanceID()};
        Collect(true, c.nonPersistentAreRoots);
        for (int32_t id : ids)
            EXPECT_EQ(c.kept, Alive(id)) << id;
    }
}

TEST_F(GarbageCollectSharedAssetsTests, RuntimeComponentsAreRootsAndTheirGameObjectsNoCandidates)
{
    KelvoTesting::GameObjectWorld world;
    GameObject& scene = world.CreateGameObject("Scene object");
    GCPart& part = world.AddComponent<GCPart>(scene);
    GCAsset& asset = MakeAsset(true);
    // A runtime asset is no root: neither it nor what it refers to stays.
    GCAsset& runtimeAsset = MakeAsset(false, &asset);
    const int32_t assetID = asset.GetInstanceID();
    const int32_t runtimeAssetID = runtimeAsset.GetInstanceID();
    Collect(true, false);
    EXPECT_TRUE(Alive(scene, scene.GetInstanceID()));
    EXPECT_TRUE(Alive(KelvoTesting::GameObjectWorld::TransformOf(scene), KelvoTesting::GameObjectWorld::TransformOf(scene).GetInstanceID()));
    EXPECT_TRUE(Alive(part, part.GetInstanceID()));
    EXPECT_FALSE(Alive(assetID));
    EXPECT_FALSE(Alive(runtimeAssetID));
}

TEST_F(GarbageCollectSharedAssetsTests, AnUnreferencedPrefabGoesWholeAndAReferencedOneStays)
{
    KelvoTesting::GameObjectWorld world;
    for (bool referenced : {false, true})
    {
        SCOPED_TRACE(referenced ? "referenced" : "unreferenced");
        GameObject& prefab = world.CreateGameObject("Prefab", nullptr, false);
        GameObject& child = world.CreateGameObject("Child", &KelvoTesting::GameObjectWorld::TransformOf(prefab), false);
        GCPart& part = world.AddComponent<GCPart>(child);
        std::vector<Object*> objects = {&prefab, &KelvoTesting::GameObjectWorld::TransformOf(prefab), &child,
            &KelvoTesting::GameObjectWorld::TransformOf(child), &part};
        std::vector<int32_t> ids;
        for (Object* object : objects)
        {
            object->SetPersistentFlag(true);
            ids.push_back(object->GetInstanceID());
        }
        if (referenced)
        {
            // An asset kept by its hide flags refers to the child's component only.
            GCAsset& keeper = MakeAsset(true, &part);
            keeper.SetHideFlags(kHideFlagDontUnloadUnusedAsset);
        }
        Collect(true, false);
        for (int32_t id : ids)
            EXPECT_EQ(referenced, Alive(id)) << id;
    }
}

TEST_F(GarbageCollectSharedAssetsTests, GlobalManagersAndRootCallbacksKeepTheirObjects)
{
    GCAsset& manager = MakeAsset(true);
    GCAsset& managerAsset = MakeAsset(true);
    manager.reference.SetInstanceID(managerAsset.GetInstanceID());
    GCAsset& callbackRoot = MakeAsset(true);
    GCAsset& unused = MakeAsset(true);
    ASSERT_EQ(nullptr, GetManagerFromContext(kManagerClusterInputManager));
    StoreManagerInContext(kManagerClusterInputManager, &manager);
    g_ExtraRoots.push_back(callbackRoot.GetInstanceID());
    const int32_t unusedID = unused.GetInstanceID();
    Collect(true, false);
    StoreManagerInContext(kManagerClusterInputManager, nullptr);
    EXPECT_TRUE(Alive(manager, manager.GetInstanceID()));
    EXPECT_TRUE(Alive(managerAsset, managerAsset.GetInstanceID()));
    EXPECT_TRUE(Alive(callbackRoot, callbackRoot.GetInstanceID()));
    EXPECT_FALSE(Alive(unusedID));
}

TEST_F(GarbageCollectSharedAssetsTests, ClassesWithoutReferencesAreNotScannedAndNotifiedClassesAreTold)
{
    GCAsset& behindLeaf = MakeAsset(true);
    GCAsset& leaf = MakeAsset(true, &behindLeaf, GCLeaf::GetTypeStatic());
    leaf.SetHideFlags(kHideFlagDontUnloadUnusedAsset);
    GCAsset& notified = MakeAsset(true, nullptr, GCNotified::GetTypeStatic());
    const int32_t behindLeafID = behindLeaf.GetInstanceID();
    const int32_t notifiedID = notified.GetInstanceID();
    Collect(true, false);
    EXPECT_TRUE(Alive(leaf, leaf.GetInstanceID()));
    EXPECT_FALSE(Alive(behindLeafID));
    EXPECT_FALSE(Alive(notifiedID));
    EXPECT_EQ(g_Notified, (std::vector<std::string>{"unloading " + std::to_string(notifiedID)}));
}

TEST_F(GarbageCollectSharedAssetsTests, TheConsoleReportsWhatWentAndHowLongItTook)
{
    MakeAsset(true);
    MakeAsset(true);
    const std::string text = Collect(true, false);
    const std::string head = "\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: " +
        std::to_string(Object::GetLoadedObjectCount()) + ".\n";
    ASSERT_EQ(0u, text.find(head)) << text;
    const std::string rest = text.substr(head.size());
    EXPECT_EQ(0u, rest.find("Total: ")) << rest;
    for (const char* part : {" ms (FindLiveObjects: ", " ms CreateObjectMapping: ", " ms MarkObjects: ", " ms  DeleteObjects: "})
        EXPECT_NE(std::string::npos, rest.find(part)) << part;
    EXPECT_EQ(rest.size() - 6, rest.find(" ms)\n\n")) << rest;
}

TEST_F(GarbageCollectSharedAssetsTests, AnObjectThatLoadsWhileMarkingIsReportedAndKept)
{
    GetGlobalCallbacks().garbageCollectSharedAssets.Register(&LoadWhileMarking);
    LogCapture log;
    Collect(true, false);
    GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(&LoadWhileMarking);
    EXPECT_EQ(1, log.CountContaining("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    ASSERT_EQ(1u, g_ExtraRoots.size());
    const int32_t loadedID = -g_ExtraRoots[0];
    g_ExtraRoots.clear();
    EXPECT_TRUE(Alive(loadedID));
    m_Made.push_back(loadedID);
}

// ---- script references

class GarbageCollectScriptTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        RememberEarlierObjects();
        GetGlobalCallbacks().garbageCollectSharedAssets.Register(&KeepEarlierObjects);
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler& handler) { MonoBehaviour::RegisterMessageHandlers(handler); });
    }
    void TearDown() override
    {
        world.reset();
        GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(&KeepEarlierObjects);
        ScriptAssetFixture::TearDown();
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
};

TEST_F(GarbageCollectScriptTests, AnAssetHeldOnlyByAScriptFieldLivesWhileScriptsAreFollowed)
{
    for (bool followScripts : {true, false})
    {
        SCOPED_TRACE(followScripts ? "following scripts" : "not following scripts");
        GameObject& gameObject = world->CreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        behaviour->ResetToDefaults();
        ASSERT_TRUE(behaviour->SetScriptClass(Holder::StaticClass()));
        gameObject.AppendComponent(*behaviour);

        Object* asset = Object::CreateFromType(nullptr, &GCAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        asset->SetPersistentFlag(true);
        const int32_t assetID = asset->GetInstanceID();
        managed::Ref<ScriptAssetTests::CoreObject> wrapper = managed::New<ScriptAssetTests::CoreObject>();
        Scripting::ConnectScriptingWrapper(wrapper, asset);
        managed::Ref<Holder> instance = managed::As<Holder>(behaviour->GetInstance());
        ASSERT_FALSE(instance.IsNull());
        instance->held = wrapper;
        wrapper = nullptr;

        {
            KelvoTesting::ConsoleCapture console;
            GarbageCollectSharedAssets(followScripts, false);
        }
        EXPECT_EQ(followScripts, Object::IDToPointer(assetID) != nullptr);
        instance->held = nullptr;
        Object::DestroyAndFree(Object::IDToPointer(assetID));
        world->DestroyGameObject(gameObject);
    }
}

// ---- the operation

TEST_F(GarbageCollectSharedAssetsTests, UnloadRequestsSweepFilesThenCollectOneAfterTheOther)
{
    // The sweep is the persistent manager's: make one when the process has none.
    PersistentManager* previous = GetPersistentManagerPtr();
    const bool made = GetPersistentManager() == nullptr;
    CreatePersistentManager();
    MakeAsset(true);
    KelvoTesting::ConsoleCapture console;
    UnloadUnusedAssetsOperation* first = UnloadUnusedAssetsOperation::Create(true, false);
    UnloadUnusedAssetsOperation* second = UnloadUnusedAssetsOperation::Create(true, false);
    EXPECT_FALSE(first->GetAllowParallelExecution());
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(1.0f, first->GetProgress());
    first->Release();
    second->Release();
    ReleasePreloadManager();
    if (made)
    {
        SetPersistentManager(previous);
        DestroyPersistentManager();
    }

    const std::string sweep = " Unused Serialized files (Serialized files now loaded: ";
    const std::string text = console.Text();
    const size_t firstSweep = text.find(sweep);
    const size_t firstCollection = text.find("\nUnloading 1 unused Assets");
    const size_t secondSweep = text.find(sweep, firstSweep + 1);
    const size_t secondCollection = text.find("\nUnloading 0 unused Assets");
    ASSERT_NE(std::string::npos, secondCollection) << text;
    EXPECT_LT(firstSweep, firstCollection);
    EXPECT_LT(firstCollection, secondSweep);
    EXPECT_LT(secondSweep, secondCollection);
}
