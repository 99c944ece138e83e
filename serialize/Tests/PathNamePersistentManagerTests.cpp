// The file-backed persistent manager against files it did not write: the fixtures of
// tools/fixtures/make_persistent_files.py (a game object with a component and a script
// behaviour, assets, an unregistered class, externals of every kind) and those of
// make_serialized_files.py.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedPersistentManager.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/Mutex.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/SerializedFile.h"
#include "serialize/Tests/SerializedFileTestSupport.h"

namespace PathNamePersistentManagerTestsDetail
{
std::vector<std::string> g_Events;

// What a releasing object saw while it released its resources.
struct ReleaseProbe
{
    bool released = false;
    bool objectLockFree = false;
    Object* loaded = nullptr;
};
ReleaseProbe g_ReleaseProbe;
}

// The component of the fixture's game object; it hears its game object being finished
// through the message-mask update that finishing runs.
class PersistentManagerTestsComponent : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(PersistentManagerTestsComponent, Kelvo::Component)
public:
    PersistentManagerTestsComponent(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    uint32_t GetExtraInfo22() const override { return 1; }
    void OnHandledMessageMaskChanged(uint32_t) override { PathNamePersistentManagerTestsDetail::g_Events.push_back("GameObject"); }
    void OnAfterLoad(AfterLoadMode) override { PathNamePersistentManagerTestsDetail::g_Events.push_back("Component"); }
    int32_t value = 0;
};

// A script behaviour: finished with the scripts, last.
class PersistentManagerTestsScript : public Behaviour
{
    KELVO_DECLARE_OBJECT(PersistentManagerTestsScript, Behaviour)
public:
    PersistentManagerTestsScript(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        static const TypeAttribute attributes[] = {{&GetScriptHostAttributeIdentity(), nullptr}};
        count = 1;
        return attributes;
    }
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}
    void OnAfterLoad(AfterLoadMode mode) override
    {
        PathNamePersistentManagerTestsDetail::g_Events.push_back("Script");
        Behaviour::OnAfterLoad(mode);
    }
    int32_t speed = 0;
};

// Dereferences its reference while it is being read.
class PersistentManagerTestsRecursive : public EditorExtension
{
    KELVO_DECLARE_OBJECT(PersistentManagerTestsRecursive, EditorExtension)
public:
    PersistentManagerTestsRecursive(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    PPtr<Object> other;
    Object* seenDuringRead = nullptr;
    bool dereferenced = false;
};

class PersistentManagerTestsAsset : public EditorExtension
{
    KELVO_DECLARE_OBJECT(PersistentManagerTestsAsset, EditorExtension)
public:
    PersistentManagerTestsAsset(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void OnAfterLoad(AfterLoadMode mode) override
    {
        ++afterLoads;
        lastMode = mode;
    }
    void OnAfterLoadThreaded() override { ++threadedAfterLoads; }
    int32_t value = 0;
    PPtr<Object> other;
    int afterLoads = 0;
    int threadedAfterLoads = 0;
    int32_t lastMode = -1;
};

// Releases its resources by loading what it refers to, and asks another thread whether the
// object lock is free meanwhile.
class PersistentManagerTestsReleaser : public EditorExtension
{
    KELVO_DECLARE_OBJECT(PersistentManagerTestsReleaser, EditorExtension)
public:
    PersistentManagerTestsReleaser(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void ReleaseMainThreadResources() override
    {
        using PathNamePersistentManagerTestsDetail::g_ReleaseProbe;
        g_ReleaseProbe.released = true;
        std::thread probe([] {
            Mutex& lock = Object::GetObjectLock();
            g_ReleaseProbe.objectLockFree = lock.TryLock();
            if (g_ReleaseProbe.objectLockFree)
                lock.Unlock();
        });
        probe.join();
        g_ReleaseProbe.loaded = PPtr<Object>::Deref(other.GetInstanceID());
    }
    PPtr<Object> other;
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(PersistentManagerTestsReleaser)
KELVO_IMPLEMENT_CLASS(PersistentManagerTestsReleaser, 31414, "PathNamePersistentManagerTests", false);

template<class TransferFunction>
void PersistentManagerTestsComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "m_Value");
}
KELVO_IMPLEMENT_CLASS(PersistentManagerTestsComponent, 31410, "PathNamePersistentManagerTests", false);

template<class TransferFunction>
void PersistentManagerTestsScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(speed, "m_Speed");
}
KELVO_IMPLEMENT_CLASS(PersistentManagerTestsScript, 31411, "PathNamePersistentManagerTests", false);

template<class TransferFunction>
void PersistentManagerTestsRecursive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(other, "m_Other");
    if constexpr (TransferFunction::IsReading())
    {
        dereferenced = true;
        seenDuringRead = PPtr<Object>::Deref(other.GetInstanceID());
    }
}
KELVO_IMPLEMENT_CLASS(PersistentManagerTestsRecursive, 31412, "PathNamePersistentManagerTests", false);

template<class TransferFunction>
void PersistentManagerTestsAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(other, "m_Other");
}
KELVO_IMPLEMENT_CLASS(PersistentManagerTestsAsset, 31413, "PathNamePersistentManagerTests", false);

namespace PathNamePersistentManagerTestsDetail
{
std::string FixtureFolder()
{
    return KelvoTesting::SourceTreePath("serialize/Tests/fixtures/persistent");
}
std::string ScenePath()
{
    return FixtureFolder() + "/scene.kelvoserialized";
}
std::string ExternalsPath()
{
    return FixtureFolder() + "/externals.kelvoserialized";
}

using KelvoTesting::ConsoleCapture;

typedef KelvoTesting::ScopedPersistentManager ScopedManager;

template<class T>
T* Load(PathNamePersistentManager& manager, const std::string& path, int64_t pathID)
{
    return dynamic_kelvo_cast<T>(PPtr<Object>::Deref(manager.PathAndPathIDToInstanceID(core::string(path.c_str()), pathID)));
}

void DestroyIfLive(int32_t instanceID)
{
    Object::DestroyAndFree(Object::IDToPointer(instanceID));
}

int IndexOf(const std::vector<std::string>& events, const char* what)
{
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i] == what)
            return static_cast<int>(i);
    }
    return -1;
}
}

using namespace PathNamePersistentManagerTestsDetail;

class PathNamePersistentManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        g_Events.clear();
    }
    FileTestSupport::FileSystemScope m_FileSystem;
};

TEST_F(PathNamePersistentManagerTests, AReferenceIntoAFileLoadsIntegratesAndFinishesInAwakeOrder)
{
    KelvoTesting::GameObjectWorld world;
    ScopedManager manager;
    LogCapture log;
    // The behaviour is stored first and the game object last: the order is the class's.
    PersistentManagerTestsScript* script = Load<PersistentManagerTestsScript>(*manager, ScenePath(), 1);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    EXPECT_EQ(script->speed, 7);
    EXPECT_TRUE(script->GetEnabled());
    EXPECT_TRUE(script->GetPersistentFlag());
    EXPECT_EQ(manager->GetActivationCount(), 0u);

    GameObject* go = script->GetGameObjectPtr();
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(Object::IDToPointer(go->GetInstanceID()), go);
    EXPECT_EQ(go->GetInstanceID(), manager->PathAndPathIDToInstanceID(core::string(ScenePath().c_str()), 3));
    EXPECT_STREQ(go->GetName(), "Hero");
    ASSERT_EQ(go->GetComponentCount(), 2u);
    PersistentManagerTestsComponent* component = go->QueryComponent<PersistentManagerTestsComponent>();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->value, 5);
    EXPECT_EQ(component->GetGameObjectPtr(), go);
    EXPECT_EQ(Object::IDToPointer(component->GetInstanceID()), component);

    // Game object, then components, then scripts; each finished once.
    const int goAt = IndexOf(g_Events, "GameObject");
    const int componentAt = IndexOf(g_Events, "Component");
    const int scriptAt = IndexOf(g_Events, "Script");
    ASSERT_GE(goAt, 0);
    EXPECT_LT(goAt, componentAt);
    EXPECT_LT(componentAt, scriptAt);
    EXPECT_EQ(std::count(g_Events.begin(), g_Events.end(), std::string("Component")), 1);
    EXPECT_EQ(std::count(g_Events.begin(), g_Events.end(), std::string("Script")), 1);

    world.DestroyGameObject(*go);
}

TEST_F(PathNamePersistentManagerTests, DereferencingDuringATransferIsRefusedWithTheRecursionMessage)
{
    ScopedManager manager;
    LogCapture log;
    PersistentManagerTestsRecursive* recursive = Load<PersistentManagerTestsRecursive>(*manager, ScenePath(), 4);
    ASSERT_NE(recursive, nullptr);
    EXPECT_TRUE(recursive->dereferenced);
    EXPECT_EQ(recursive->seenDuringRead, nullptr);
    EXPECT_EQ(log.CountContaining("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)"), 1);
    // Outside the read the same reference loads.
    PersistentManagerTestsAsset* target = dynamic_kelvo_cast<PersistentManagerTestsAsset>(recursive->other);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->value, 11);
    DestroyIfLive(recursive->GetInstanceID());
    DestroyIfLive(target->GetInstanceID());
}

TEST_F(PathNamePersistentManagerTests, AnUnregisteredClassIsNotProducedAndItsIdIsNamed)
{
    ScopedManager manager;
    LogCapture log;
    const int32_t id = manager->PathAndPathIDToInstanceID(core::string(ScenePath().c_str()), 6);
    // Its class record is the placeholder, which counts as not abstract.
    EXPECT_TRUE(manager->IsObjectLoadable(id));
    EXPECT_EQ(PPtr<Object>::Deref(id), nullptr);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
        "Could not produce class with ID 31499.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.");
    EXPECT_EQ(manager->GetActivationCount(), 0u);
}

TEST_F(PathNamePersistentManagerTests, AFinishedReadIsHandedOutWithOneAfterLoadAndNoFileAccess)
{
    ScopedManager manager;
    FileTestSupport::TempDirectory folder;
    const std::string copy = folder.Path() + "/copy.assets";
    std::string bytes;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(ScenePath(), bytes));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(copy, bytes));
    const int32_t id = manager->PathAndPathIDToInstanceID(core::string(copy.c_str()), 5);
    Object* read = manager->ReadObject(id, kPersistentNoLockHeld);
    ASSERT_NE(read, nullptr);
    PersistentManagerTestsAsset* asset = static_cast<PersistentManagerTestsAsset*>(read);
    EXPECT_EQ(Object::IDToPointer(id), nullptr); // not visible before integration
    EXPECT_EQ(manager->FindReadButNotIntegrated(id), read);
    EXPECT_EQ(asset->threadedAfterLoads, 1);
    EXPECT_EQ(asset->afterLoads, 0);
    // The file is closed and gone: handing the object out must not need it.
    {
        ConsoleCapture console;
        manager->UnloadUnusedFiles();
    }
    ASSERT_EQ(std::remove(copy.c_str()), 0);

    EXPECT_EQ(PPtr<Object>::Deref(id), read);
    EXPECT_EQ(Object::IDToPointer(id), read);
    EXPECT_EQ(asset->afterLoads, 1);
    EXPECT_EQ(asset->lastMode, kAfterLoadFromFile);
    EXPECT_FALSE(manager->IsInActivationMap(id));
    DestroyIfLive(id);
}

TEST_F(PathNamePersistentManagerTests, CompleteLoadWithContiguousIdsGivesEachObjectFirstPlusTwicePathId)
{
    KelvoTesting::GameObjectWorld world;
    ScopedManager manager;
    LogCapture log;
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    float progressOut = -1;
    PersistentLoadProgress progress;
    progress.output = &progressOut;
    const LoadFileCompletelyResult result =
        manager->LoadFileCompletely(core::string(ScenePath().c_str()), pathIDs, ids, -1, kLoadFileContiguousIDs, &progress, kPersistentNoLockHeld);
    ASSERT_EQ(result, LoadFileCompletelyResult::kLoaded);
    // Every producible object; the unregistered class (path id 6) has no factory.
    const std::vector<int64_t> expectedPaths = {1, 2, 3, 4, 5, 7, 8};
    ASSERT_EQ(std::vector<int64_t>(pathIDs.begin(), pathIDs.end()), expectedPaths);
    ASSERT_EQ(ids.size(), expectedPaths.size());
    const int32_t first = ids[0] - 2;
    EXPECT_GT(first, 0);
    for (size_t k = 0; k < ids.size(); ++k)
        EXPECT_EQ(ids[k], first + 2 * pathIDs[k]) << k;
    EXPECT_FLOAT_EQ(progressOut, 0.9f);
    EXPECT_EQ(progress.count, 7);

    manager->IntegrateAll(kPersistentNoLockHeld);
    PersistentManagerTestsAsset* asset = dynamic_kelvo_cast<PersistentManagerTestsAsset>(Object::IDToPointer(first + 2 * 8));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 13);
    EXPECT_EQ(asset->other.GetInstanceID(), first + 2 * 5); // an in-file reference lands in the range
    EXPECT_FALSE(asset->GetPersistentFlag()); // range objects are not persistent
    // Once the range ended its ids lead nowhere.
    SerializedFileIdentifier identifier;
    EXPECT_FALSE(manager->GetRemapper().GetIdentifier(first + 2 * 8, identifier));

    GameObject* go = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(first + 2 * 3));
    ASSERT_NE(go, nullptr);
    world.DestroyGameObject(*go);
    for (int32_t id : ids)
        DestroyIfLive(id);
}

TEST_F(PathNamePersistentManagerTests, CompleteLoadSkipsObjectsAlreadyLiveAndReportsAMissingFileUnmistakably)
{
    static_assert(!std::is_convertible_v<LoadFileCompletelyResult, bool>, "a result must not read as a bool");
    KelvoTesting::GameObjectWorld world;
    ScopedManager manager;
    PersistentManagerTestsAsset* early = Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 5);
    ASSERT_NE(early, nullptr);
    early->value = 99;

    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ASSERT_EQ(manager->LoadFileCompletely(core::string(ScenePath().c_str()), pathIDs, ids, -1, 0, nullptr, kPersistentNoLockHeld), LoadFileCompletelyResult::kLoaded);
    manager->IntegrateAll(kPersistentNoLockHeld);
    EXPECT_EQ(ids[4], early->GetInstanceID());
    EXPECT_EQ(Object::IDToPointer(ids[4]), early);
    EXPECT_EQ(early->value, 99); // not read again
    EXPECT_EQ(early->afterLoads, 1);

    dynamic_array<int64_t> none(kMemTempAlloc);
    dynamic_array<int32_t> noIDs(kMemTempAlloc);
    const std::string missing = FixtureFolder() + "/no such file";
    EXPECT_EQ(manager->LoadFileCompletely(core::string(missing.c_str()), none, noIDs, -1, 0, nullptr, kPersistentNoLockHeld),
        LoadFileCompletelyResult::kFileNotOpened);
    // The object model's form answers with the same result type.
    PersistentManager& base = *manager;
    EXPECT_EQ(LoadFileCompletelyResult::kFileNotOpened, base.LoadFileCompletelyAndAwake(missing.c_str()));
    EXPECT_EQ(LoadFileCompletelyResult::kFileNotOpened, base.LoadFileCompletelyAndAwake(nullptr));
    EXPECT_EQ(LoadFileCompletelyResult::kLoaded, base.LoadFileCompletelyAndAwake(ScenePath().c_str()));

    if (GameObject* go = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(ids[2])))
        world.DestroyGameObject(*go);
    for (int32_t id : ids)
        DestroyIfLive(id);
}

TEST_F(PathNamePersistentManagerTests, ABulkLoadSkipsLiveIdsAndIntegratesTheRest)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    PersistentManagerTestsAsset* live = Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 5);
    ASSERT_NE(live, nullptr);
    const int32_t ids[] = {manager->PathAndPathIDToInstanceID(scene, 8), live->GetInstanceID(), manager->PathAndPathIDToInstanceID(scene, 7)};
    manager->LoadObjectsAndIntegrate(ids, 3);
    EXPECT_EQ(live->afterLoads, 1);
    EXPECT_EQ(live->threadedAfterLoads, 1);
    for (int32_t id : ids)
        EXPECT_NE(Object::IDToPointer(id), nullptr) << id;
    // Object 7 refers to object 5 of its external: an id, loaded only when dereferenced.
    PersistentManagerTestsAsset* seven = static_cast<PersistentManagerTestsAsset*>(Object::IDToPointer(ids[2]));
    EXPECT_NE(seven->other.GetInstanceID(), 0);
    EXPECT_EQ(manager->GetPathOfInstanceID(seven->other.GetInstanceID()), core::string("archive:/CAB-other/CAB-other"));
    EXPECT_EQ(static_cast<PersistentManagerTestsAsset*>(Object::IDToPointer(ids[0]))->other.GetInstanceID(), live->GetInstanceID());
    for (int32_t id : ids)
        DestroyIfLive(id);
}

TEST_F(PathNamePersistentManagerTests, ADestroyedObjectIsNeverLoadedAgainFromItsFile)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    PersistentManagerTestsAsset* asset = Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 8);
    ASSERT_NE(asset, nullptr);
    const int32_t oldID = asset->GetInstanceID();
    Object::DestroyAndFree(asset);
    const int32_t newID = manager->PathAndPathIDToInstanceID(scene, 8);
    EXPECT_NE(newID, oldID);
    EXPECT_FALSE(manager->IsObjectLoadable(newID));
    EXPECT_EQ(PPtr<Object>::Deref(newID), nullptr);
    // A complete load leaves it out as well.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    manager->GetProducibleObjectsInFile(scene, pathIDs);
    EXPECT_EQ(std::count(pathIDs.begin(), pathIDs.end(), 8), 0);
}

TEST_F(PathNamePersistentManagerTests, PathsAreIndexedCaseFoldedAndKeepTheirFirstSpelling)
{
    ScopedManager manager;
    const int32_t a = manager->PathToIndex(core::string("Assets/Scene.Kelvo"), true);
    EXPECT_EQ(manager->PathToIndex(core::string("assets/scene.kelvo"), true), a);
    EXPECT_EQ(manager->PathToIndex(core::string("ASSETS/SCENE.KELVO"), false), a);
    EXPECT_EQ(manager->IndexToPath(a), core::string("Assets/Scene.Kelvo"));
    EXPECT_EQ(manager->PathToIndex(core::string("assets/other"), false), -1);
    const int32_t b = manager->PathToIndex(core::string("assets/other"), true);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(manager->IndexToPath(b + 1), core::string());
    EXPECT_EQ(manager->IndexToExternalReference(b).path, core::string("assets/other"));
    // A missing file is no error: its references are null.
    LogCapture log;
    EXPECT_EQ(manager->GetFile(a, kPersistentNoLockHeld), nullptr);
    EXPECT_FALSE(manager->IsFileLoaded(core::string("assets/scene.kelvo")));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PathNamePersistentManagerTests, ARedirectedPathOpensItsTargetButKeepsItsOwnName)
{
    ScopedManager manager;
    manager->SetPathRedirection(core::string("Virtual/Scene"), core::string(ScenePath().c_str()));
    PersistentManagerTestsAsset* asset = Load<PersistentManagerTestsAsset>(*manager, "VIRTUAL/scene", 5);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 11);
    EXPECT_EQ(manager->GetPathOfInstanceID(asset->GetInstanceID()), core::string("VIRTUAL/scene"));
    EXPECT_TRUE(manager->IsFileLoaded(core::string("virtual/scene")));
    EXPECT_FALSE(manager->IsFileLoaded(core::string(ScenePath().c_str())));
    DestroyIfLive(asset->GetInstanceID());

    // An empty target removes a redirection.
    manager->SetPathRedirection(core::string("Elsewhere"), core::string(ScenePath().c_str()));
    manager->SetPathRedirection(core::string("elsewhere"), core::string());
    EXPECT_EQ(manager->GetFileByPath(core::string("Elsewhere"), kPersistentNoLockHeld), nullptr);
}

TEST_F(PathNamePersistentManagerTests, LoadingOneStreamTwiceLogsOnceAndKeepsTheFirstFile)
{
    ScopedManager manager;
    LogCapture log;
    const core::string name("archive:/CAB-a/CAB-a");
    // The fixture embedded 100 bytes into a larger file.
    const std::string embedded = SerializedFileTestSupport::FixturePath("embedded_v17.bin");
    ASSERT_TRUE(manager->LoadStream(name, core::string(embedded.c_str()), 0, 100, -1));
    SerializedFile* first = manager->GetFileByPath(name, kPersistentNoLockHeld);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsLoadedAsStream());
    EXPECT_TRUE(manager->IsStreamLoaded(name));
    EXPECT_FALSE(manager->IsStreamLoaded(core::string("archive:/cab-a/cab-a"))); // stream names compare byte for byte

    EXPECT_FALSE(manager->LoadStream(name, core::string(ScenePath().c_str()), 0, 0, -1));
    EXPECT_EQ(log.CountContaining("Tryng to load a stream which is already loaded."), 1);
    EXPECT_EQ(manager->GetFileByPath(name, kPersistentNoLockHeld), first);

    SerializedFileTestsObject* object = dynamic_kelvo_cast<SerializedFileTestsObject>(PPtr<Object>::Deref(manager->PathAndPathIDToInstanceID(name, 1)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->number, 42);
    const int32_t id = object->GetInstanceID();

    // Unloading keeps the index and the ids; loading again serves the same ids.
    manager->UnloadStream(name, false);
    EXPECT_FALSE(manager->IsStreamLoaded(name));
    EXPECT_FALSE(manager->IsFileLoaded(name));
    EXPECT_EQ(manager->PathAndPathIDToInstanceID(name, 1), id);
    EXPECT_FALSE(manager->LoadStream(core::string("archive:/CAB-none/CAB-none"), core::string((FixtureFolder() + "/missing").c_str()), 0, 0, -1));
    EXPECT_TRUE(manager->LoadStream(name, core::string(embedded.c_str()), 0, 100, -1));
    EXPECT_EQ(manager->PathAndPathIDToInstanceID(name, 1), id);
    EXPECT_EQ(log.CountContaining("Tryng to load a stream which is already loaded."), 1);
    DestroyIfLive(id);
}

namespace PathNamePersistentManagerTestsDetail
{
struct ExternalCase
{
    int64_t pathID;
    const char* external;
    bool followedFromStream;
};
const ExternalCase kExternalCases[] = {
    {1, "archive:/CAB-b/CAB-b", true},
    {2, "Library/Kelvo Default Resources", true},
    {3, "/etc/passwd", false},
    {4, "../secret.assets", false},
    {5, "archive:/CAB-b/../../outside", false},
    {6, "shared.assets", false},
    {7, "archive:/CAB-c\\..\\outside", false},
    {8, "library/kelvo editor resources", true},
};
}

TEST_F(PathNamePersistentManagerTests, AFileFromAStreamFollowsOnlyArchiveAndBuiltinExternals)
{
    for (bool fromStream : {false, true})
    {
        SCOPED_TRACE(fromStream ? "stream" : "disk");
        ScopedManager manager;
        LogCapture log;
        const core::string name = fromStream ? core::string("archive:/CAB-x/CAB-x") : core::string(ExternalsPath().c_str());
        if (fromStream)
            ASSERT_TRUE(manager->LoadStream(name, core::string(ExternalsPath().c_str()), 0, 0, -1));
        for (const ExternalCase& c : kExternalCases)
        {
            SCOPED_TRACE(c.external);
            PersistentManagerTestsAsset* asset = Load<PersistentManagerTestsAsset>(*manager, name.c_str(), c.pathID);
            ASSERT_NE(asset, nullptr);
            EXPECT_EQ(asset->value, 100 + c.pathID);
            const bool followed = !fromStream || c.followedFromStream;
            EXPECT_EQ(asset->other.GetInstanceID() != 0, followed);
            EXPECT_EQ(manager->PathToIndex(core::string(c.external), false) >= 0, followed);
            EXPECT_EQ(log.CountContaining(std::string("names the external file '") + c.external + "'"), followed ? 0 : 1);
            EXPECT_EQ(PathNamePersistentManager::IsExternalAllowedFromStream(c.external), c.followedFromStream);
            DestroyIfLive(asset->GetInstanceID());
        }
    }
}

TEST_F(PathNamePersistentManagerTests, ExternalPathRulesForStreams)
{
    const struct
    {
        const char* path;
        bool allowed;
    } cases[] = {
        {"archive:/CAB-1/CAB-1.resS", true},
        {"archive:/a/b/c", true},
        {"archive:/..", false},
        {"archive:/a/..", false},
        {"archive:/a/../b", false},
        {"archive:/a/..b", true},
        {"archive:/", false},
        {"archive://etc/passwd", false},
        {"ARCHIVE:/a", false},
        {"library/kelvo default resources", true},
        {"LIBRARY/KELVO DEFAULT RESOURCES", true},
        {"library/kelvo default resources/..", false},
        {"mem:/x", false},
        {"", false},
        {"C:/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathNamePersistentManager::IsExternalAllowedFromStream(c.path), c.allowed) << c.path;
    EXPECT_FALSE(PathNamePersistentManager::IsExternalAllowedFromStream(nullptr));
}

TEST_F(PathNamePersistentManagerTests, TheSweepPrintsItsLineAndKeepsPinnedFiles)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    const core::string externals(ExternalsPath().c_str());
    const core::string stream("archive:/CAB-s/CAB-s");
    ASSERT_TRUE(manager->LoadStream(stream, externals, 0, 0, -1));
    ASSERT_NE(manager->GetFileByPath(externals, kPersistentNoLockHeld), nullptr);
    PersistentManagerTestsAsset* kept = Load<PersistentManagerTestsAsset>(*manager, ExternalsPath(), 1);
    ASSERT_NE(kept, nullptr);
    // One destroyed object pins the scene file.
    Object::DestroyAndFree(Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 8));

    {
        ConsoleCapture console;
        manager->UnloadUnusedFiles();
        EXPECT_EQ(console.Text(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n");
    }
    EXPECT_TRUE(manager->IsFileLoaded(scene));
    EXPECT_TRUE(manager->IsFileLoaded(stream));
    EXPECT_FALSE(manager->IsFileLoaded(externals));
    // What was read stays alive; a later reference reopens the file with the same ids.
    EXPECT_EQ(Object::IDToPointer(kept->GetInstanceID()), kept);
    EXPECT_EQ(manager->PathAndPathIDToInstanceID(externals, 1), kept->GetInstanceID());
    PersistentManagerTestsAsset* again = Load<PersistentManagerTestsAsset>(*manager, ExternalsPath(), 2);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(manager->IsFileLoaded(externals));
    {
        ConsoleCapture console;
        manager->UnloadUnusedFiles();
        EXPECT_EQ(console.Text(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n");
    }
    // A file marked keep-loaded stays as well.
    SerializedFile* reopened = manager->GetFileByPath(externals, kPersistentNoLockHeld);
    ASSERT_NE(reopened, nullptr);
    reopened->SetKeepLoaded(true);
    {
        ConsoleCapture console;
        manager->UnloadUnusedFiles();
        EXPECT_EQ(console.Text(), "Unloading 0 Unused Serialized files (Serialized files now loaded: 3)\n");
    }
    EXPECT_TRUE(manager->IsFileLoaded(externals));
    DestroyIfLive(kept->GetInstanceID());
    DestroyIfLive(again->GetInstanceID());
}

TEST_F(PathNamePersistentManagerTests, ReloadingFromDiskRestoresStoredStateAndRefusesOthers)
{
    ScopedManager manager;
    FileTestSupport::TempDirectory folder;
    const std::string copy = folder.Path() + "/copy.assets";
    std::string bytes;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(ScenePath(), bytes));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(copy, bytes));

    PersistentManagerTestsAsset* asset = Load<PersistentManagerTestsAsset>(*manager, copy, 5);
    ASSERT_NE(asset, nullptr);
    asset->value = -3;
    EXPECT_TRUE(manager->ReloadFromDisk(*asset));
    EXPECT_EQ(asset->value, 11);
    EXPECT_EQ(asset->afterLoads, 2);

    LogCapture log;
    Object* runtime = Object::CreateFromType(nullptr, &PersistentManagerTestsAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(runtime, nullptr);
    EXPECT_FALSE(manager->ReloadFromDisk(*runtime));
    EXPECT_EQ(log.CountContaining("Trying to reload asset from disk that is not stored on disk"), 1);
    Object::DestroyAndFree(runtime);

    // The file is gone once swept and deleted.
    manager->UnloadUnusedFiles();
    ASSERT_EQ(std::remove(copy.c_str()), 0);
    EXPECT_FALSE(manager->ReloadFromDisk(*asset));
    EXPECT_EQ(log.CountContaining("Trying to reload asset but can't find object on disk"), 1);
    EXPECT_EQ(asset->value, 11);
    DestroyIfLive(asset->GetInstanceID());
}

TEST_F(PathNamePersistentManagerTests, CompanionImagesAttachOnlyGpuAndDefaultOnes)
{
    std::string bytes;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(ScenePath(), bytes));
    const struct
    {
        std::vector<const char*> companions;
        bool gpu;
        bool defaults;
    } cases[] = {
        {{".resS", ".resG"}, true, false},
        {{".resS"}, false, false},
        {{".res"}, false, true},
        {{".res", ".resG", ".resS"}, true, true},
    };
    for (const auto& c : cases)
    {
        ScopedManager manager;
        FileTestSupport::TempDirectory folder;
        const std::string path = folder.Path() + "/data.assets";
        ASSERT_TRUE(FileTestSupport::WriteRawFile(path, bytes));
        for (const char* suffix : c.companions)
            ASSERT_TRUE(FileTestSupport::WriteRawFile(path + suffix, "image"));
        SerializedFile* file = manager->GetFileByPath(core::string(path.c_str()), kPersistentNoLockHeld);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetResourceImages().images[kResourceImageGPU] != nullptr, c.gpu);
        EXPECT_EQ(file->GetResourceImages().images[kResourceImageDefault] != nullptr, c.defaults);
        EXPECT_EQ(file->GetResourceImages().images[kResourceImageStreamed], nullptr);
    }
}

TEST_F(PathNamePersistentManagerTests, TheDefaultResourcesPathInCapitalsIsStillABuiltinFile)
{
    ScopedManager manager;
    FileTestSupport::TempDirectory folder;
    std::string bytes;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(SerializedFileTestSupport::FixturePath("v17_little.kelvoserialized"), bytes));
    ASSERT_EQ(::mkdir((folder.Path() + "/Library").c_str(), 0755), 0);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(folder.Path() + "/Library/Kelvo Default Resources", bytes));
    SetFileSystemCurrentDirectory(folder.Path().c_str());

    SerializedFileTestsObject* object = Load<SerializedFileTestsObject>(*manager, "Library/Kelvo Default Resources", 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHideFlags(), 63u);
    SerializedFile* file = manager->GetFileByPath(core::string("library/kelvo default resources"), kPersistentNoLockHeld);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetOptions() & kSerializedFileBuiltinResources, 0u);
    DestroyIfLive(object->GetInstanceID());
}

TEST_F(PathNamePersistentManagerTests, ForgettingAFileDropsItsIdentifiersAndLiveObjectsCanBeCollected)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    PersistentManagerTestsAsset* a = Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 5);
    PersistentManagerTestsAsset* b = Load<PersistentManagerTestsAsset>(*manager, ScenePath(), 8);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const int32_t unloaded = manager->PathAndPathIDToInstanceID(scene, 7);
    std::set<int32_t> live;
    manager->CollectLiveObjectsOfFile(scene, live);
    EXPECT_EQ(live, (std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID()}));
    EXPECT_NE(live.count(unloaded), 1u);

    EXPECT_FALSE(manager->ForgetFile(core::string("never seen")));
    EXPECT_TRUE(manager->ForgetFile(scene));
    SerializedFileIdentifier identifier;
    EXPECT_FALSE(manager->GetRemapper().GetIdentifier(a->GetInstanceID(), identifier));
    EXPECT_EQ(manager->GetPathOfInstanceID(a->GetInstanceID()), core::string());
    DestroyIfLive(a->GetInstanceID());
    DestroyIfLive(b->GetInstanceID());
}

TEST_F(PathNamePersistentManagerTests, AFileBeingWrittenGetsAnExternalForEachFileAtItsFirstReference)
{
    ScopedManager manager;
    const core::string written("level0"), scripts("scripts.assets"), shared("shared.assets");
    const int32_t own = manager->PathAndPathIDToInstanceID(written, 3);
    const int32_t script = manager->PathAndPathIDToInstanceID(scripts, 11);
    const int32_t asset = manager->PathAndPathIDToInstanceID(shared, 5);
    const int32_t otherScript = manager->PathAndPathIDToInstanceID(scripts, 12);

    // No file being written: nothing to translate into.
    FileAndPathID none = manager->InstanceIDToLocal(script);
    EXPECT_EQ(0, none.fileID);
    EXPECT_EQ(0, none.pathID);

    const int32_t index = manager->BeginWritingFile(written);
    ASSERT_EQ(manager->PathToIndex(written, false), index);
    struct Case
    {
        int32_t instanceID;
        int32_t fileID;
        int64_t pathID;
    };
    const Case cases[] = {
        {own, 0, 3}, {script, 1, 11}, {asset, 2, 5}, {otherScript, 1, 12}, {0, 0, 0},
        // Run-time objects are in no file.
        {-8, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.instanceID);
        const FileAndPathID local = manager->InstanceIDToFileAndPathID(c.instanceID);
        EXPECT_EQ(c.fileID, local.fileID);
        EXPECT_EQ(c.pathID, local.pathID);
    }
    ASSERT_EQ(2u, manager->GetWritingExternals().size());
    EXPECT_EQ(scripts, manager->IndexToPath(manager->GetWritingExternals()[0]));
    EXPECT_EQ(shared, manager->IndexToPath(manager->GetWritingExternals()[1]));

    // A reference written through a transfer takes the same route.
    PersistentManagerTestsAsset* object = static_cast<PersistentManagerTestsAsset*>(Object::CreateFromType(
        nullptr, &PersistentManagerTestsAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    object->other.SetInstanceID(asset);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*object, bytes, kReadWriteFromSerializedFile));
    Object::DestroyAndFree(object);
    ASSERT_GE(bytes.size(), 12u);
    int32_t fileID = 0;
    int64_t pathID = 0;
    std::memcpy(&fileID, bytes.data() + bytes.size() - 12, 4);
    std::memcpy(&pathID, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(2, fileID);
    EXPECT_EQ(5, pathID);

    manager->EndWritingFile();
    EXPECT_TRUE(manager->GetWritingExternals().empty());
    EXPECT_EQ(0, manager->InstanceIDToLocal(script).fileID);
    // The next file written starts its own namespace.
    ASSERT_GE(manager->BeginWritingFile(shared), 0);
    EXPECT_EQ(0, manager->InstanceIDToLocal(asset).fileID);
    EXPECT_EQ(1, manager->InstanceIDToLocal(own).fileID);
    manager->EndWritingFile();
}

TEST_F(PathNamePersistentManagerTests, ALoadedFileIsWrittenInItsOwnNamespaceAfterItsExternals)
{
    ScopedManager manager;
    LogCapture log;
    ASSERT_GE(manager->BeginWritingFile(core::string("a")), 0);
    EXPECT_EQ(-1, manager->BeginWritingFile(core::string("b")));
    manager->EndWritingFile();
    EXPECT_EQ(std::vector<std::string>{"A serialized file is already being written."}, log.Messages());

    const core::string path(ExternalsPath().c_str());
    SerializedFile* file = manager->GetFileByPath(path, kPersistentNoLockHeld);
    ASSERT_NE(file, nullptr);
    const size_t externals = file->GetExternals().size();
    ASSERT_GE(externals, 1u);
    const core::string firstExternal = file->GetExternals()[0].path;
    const int32_t intoFirst = manager->PathAndPathIDToInstanceID(firstExternal, 4);
    const int32_t elsewhere = manager->PathAndPathIDToInstanceID(core::string("not named by the file"), 6);

    const int32_t index = manager->BeginWritingFile(path);
    ASSERT_GE(index, 0);
    EXPECT_EQ(externals, manager->GetWritingExternals().size());
    EXPECT_EQ(1, manager->InstanceIDToLocal(intoFirst).fileID);
    EXPECT_EQ(static_cast<int32_t>(externals) + 1, manager->InstanceIDToLocal(elsewhere).fileID);
    manager->EndWritingFile();

    // Reading goes on in the namespace the reader built.
    EXPECT_EQ(intoFirst, manager->LocalToInstanceID(index, 1, 4, kPersistentNoLockHeld));
    EXPECT_EQ(0, manager->LocalToInstanceID(index, static_cast<int32_t>(externals) + 1, 6, kPersistentNoLockHeld));
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(PathNamePersistentManagerTests, SerializedTypesAreKnownWithoutCreatingObjects)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    const int32_t id = manager->PathAndPathIDToInstanceID(scene, 2);
    EXPECT_EQ(manager->GetSerializedType(id), &PersistentManagerTestsComponent::GetTypeStatic());
    EXPECT_EQ(manager->GetSerializedTypeInFile(scene, 3), &GameObject::GetTypeStatic());
    EXPECT_EQ(manager->GetSerializedTypeInFile(scene, 99), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(manager->GetActivationCount(), 0u);
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    manager->GetObjectsAndTypesInFile(scene, pathIDs, types);
    EXPECT_EQ(pathIDs.size(), 8u);
    EXPECT_EQ(manager->IsObjectLoadable(manager->PathAndPathIDToInstanceID(scene, 42)), false);
    // A path id the file does not hold is not loadable.
    EXPECT_EQ(manager->IsObjectLoadable(manager->PathAndPathIDToInstanceID(scene, 99)), false);
    EXPECT_EQ(manager->PathAndPathIDToInstanceID(scene, 0), 0);
}

TEST_F(PathNamePersistentManagerTests, TheProcessWideManagerIsInstalledAndRemoved)
{
    PersistentManager* previous = SetPersistentManager(nullptr);
    EXPECT_EQ(GetPersistentManager(), nullptr);
    PathNamePersistentManager* created = CreatePersistentManager();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GetPersistentManager(), created);
    EXPECT_EQ(GetPersistentManagerPtr(), created);
    EXPECT_EQ(CreatePersistentManager(), created);
    DestroyPersistentManager();
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    SetPersistentManager(previous);
}

// Loaded objects finish per bucket in instance-id order (the order of their file), while
// activation (PerformOnAfterLoad) finishes equal script orders higher id first.
TEST_F(PathNamePersistentManagerTests, AwakeAllFinishesEachBucketInInstanceIdOrder)
{
    KelvoTesting::GameObjectWorld world;
    GameObject& go = world.CreateEmptyGameObject("holder");
    std::vector<PersistentManagerTestsScript*> scripts;
    for (int i = 0; i < 2; ++i)
        scripts.push_back(static_cast<PersistentManagerTestsScript*>(
            Object::CreateFromType(nullptr, &PersistentManagerTestsScript::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault)));
    // Runtime ids go downwards: the second has the lower id.
    ASSERT_LT(scripts[1]->GetInstanceID(), scripts[0]->GetInstanceID());
    std::vector<int32_t> order;
    for (const bool loaded : {true, false})
    {
        AfterLoadQueue queue(kMemTempAlloc);
        queue.Add(*scripts[0]);
        queue.Add(*scripts[1]);
        g_Events.clear();
        if (loaded)
            queue.AwakeAll(kAfterLoadFromFile);
        else
            queue.PerformOnAfterLoad(kAfterLoadFromFile);
        ASSERT_EQ(queue.GetBucket(AfterLoadQueue::kScriptBucket).size(), 2u);
        order.push_back(queue.GetBucket(AfterLoadQueue::kScriptBucket)[0].instanceID);
    }
    EXPECT_EQ(order[0], scripts[1]->GetInstanceID()); // lower id first
    EXPECT_EQ(order[1], scripts[0]->GetInstanceID()); // higher id first
    for (PersistentManagerTestsScript* s : scripts)
        Object::DestroyAndFree(s);
    world.DestroyGameObject(go);
}

TEST_F(PathNamePersistentManagerTests, ObjectsReadOnALoadingThreadAreIntegratedOnTheMainThread)
{
    ScopedManager manager;
    const core::string scene(ScenePath().c_str());
    const int32_t ids[] = {manager->PathAndPathIDToInstanceID(scene, 5), manager->PathAndPathIDToInstanceID(scene, 8)};
    std::thread loader([&] { manager->LoadObjects(ids, 2, nullptr, true, kPersistentNoLockHeld); });
    loader.join();
    // Read, waiting, invisible.
    for (int32_t id : ids)
    {
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_NE(manager->FindInActivationMap(id), nullptr);
    }
    // The receiver of a time-sliced integration gets every waiting id.
    std::vector<int32_t> pending;
    manager->QueueAllPendingIds([](int32_t id, Object*, void* out) { static_cast<std::vector<int32_t>*>(out)->push_back(id); }, &pending, kPersistentNoLockHeld);
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(pending, std::vector<int32_t>(std::begin(ids), std::end(ids)));
    EXPECT_EQ(manager->GetActivationCount(), 2u);

    // One per slice while the activation lock is free.
    ASSERT_TRUE(manager->TryLockActivation());
    manager->IntegrateOneAndUnlock(ids[1]);
    PersistentManagerTestsAsset* eight = dynamic_kelvo_cast<PersistentManagerTestsAsset>(Object::IDToPointer(ids[1]));
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->afterLoads, 1);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);

    // A loading thread that holds the lock makes the main thread stop instead of wait.
    std::mutex gate;
    std::condition_variable changed;
    int step = 0;
    std::thread holder([&] {
        std::unique_lock<std::mutex> lock(gate);
        EXPECT_TRUE(manager->TryLockActivation());
        step = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        manager->IntegrateOneAndUnlock(0);
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return step == 1; });
        EXPECT_FALSE(manager->TryLockActivation());
        step = 2;
        changed.notify_all();
    }
    holder.join();
    manager->IntegrateAll(kPersistentNoLockHeld);
    EXPECT_NE(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(manager->GetActivationCount(), 0u);
    for (int32_t id : ids)
        DestroyIfLive(id);
}

TEST_F(PathNamePersistentManagerTests, LoadingReferencesImmediatelyBringsInWhatTheFileRefersTo)
{
    for (const bool immediately : {false, true})
    {
        SCOPED_TRACE(immediately);
        ScopedManager manager;
        const core::string scene(ScenePath().c_str());
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        pathIDs.push_back(8); // refers to path id 5 of the same file
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ASSERT_EQ(manager->LoadFileCompletely(scene, pathIDs, ids, 1, immediately ? kLoadFileReferencesImmediately : 0, nullptr, kPersistentNoLockHeld),
            LoadFileCompletelyResult::kLoaded);
        manager->IntegrateAll(kPersistentNoLockHeld);
        ASSERT_EQ(ids.size(), 1u);
        PersistentManagerTestsAsset* eight = dynamic_kelvo_cast<PersistentManagerTestsAsset>(Object::IDToPointer(ids[0]));
        ASSERT_NE(eight, nullptr);
        Object* five = Object::IDToPointer(eight->other.GetInstanceID());
        EXPECT_EQ(five != nullptr, immediately);
        if (five != nullptr)
            EXPECT_EQ(static_cast<PersistentManagerTestsAsset*>(five)->value, 11);
        DestroyIfLive(eight->other.GetInstanceID());
        DestroyIfLive(ids[0]);
    }
}

// Regression: ReleaseMainThreadResources ran under the object lock, so a load from it took
// the file lock after the object lock, the reverse of the lock order.
TEST_F(PathNamePersistentManagerTests, ReleasingAnObjectRunsOutsideTheObjectLockAndMayLoadThroughTheManager)
{
    ScopedManager manager;
    g_ReleaseProbe = ReleaseProbe();
    const int32_t assetID = manager->PathAndPathIDToInstanceID(core::string(ScenePath().c_str()), 8);
    Object* created = Object::CreateFromType(nullptr, &PersistentManagerTestsReleaser::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    PersistentManagerTestsReleaser* releaser = dynamic_kelvo_cast<PersistentManagerTestsReleaser>(created);
    ASSERT_NE(releaser, nullptr);
    releaser->other.SetInstanceID(assetID);

    Object::DestroyAndFree(releaser);
    ASSERT_TRUE(g_ReleaseProbe.released);
    EXPECT_TRUE(g_ReleaseProbe.objectLockFree);
    PersistentManagerTestsAsset* asset = dynamic_kelvo_cast<PersistentManagerTestsAsset>(g_ReleaseProbe.loaded);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 13);
    EXPECT_EQ(Object::IDToPointer(assetID), asset);
    DestroyIfLive(assetID);
}
