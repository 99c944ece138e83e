#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Misc/UnusedAssetRoots.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace ResourceManagerTestsDetail
{
using SettingsTests::ObjectHolder;

std::vector<int32_t> RangeIds(ResourceManager::Range range)
{
    std::vector<int32_t> ids;
    for (ResourceManager::iterator it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

ResourceManager_Dependency Dependency(int32_t object, std::initializer_list<int32_t> dependencies)
{
    ResourceManager_Dependency d;
    d.m_Object.SetInstanceID(object);
    for (int32_t id : dependencies)
        d.m_Dependencies.push_back(PPtr<Object>(id));
    return d;
}

struct RecordingMarker : UnusedAssetRootMarker
{
    void MarkReachable(int32_t instanceID) override { ids.push_back(instanceID); }
    std::vector<int32_t> ids;
};

struct RecordingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        visits.push_back(oldInstanceID);
        return oldInstanceID;
    }
    std::vector<int32_t> visits;
};

TEST(ResourceManagerTests, PathLookupsFoldAsciiCaseOnly)
{
    ObjectHolder objects;
    ResourceManager* m = objects.Make<ResourceManager>();
    EXPECT_TRUE(m->GetPathRange(core::string("anything")).empty());
    m->AddResource(core::string("textures/ball"), PPtr<Object>(10));
    m->AddResource(core::string("textures/bat"), PPtr<Object>(14));
    m->AddResource(core::string("textures/ball"), PPtr<Object>(12));
    m->AddResource(core::string("textures/\xC3\xA9mblem"), PPtr<Object>(16)); // lower-case e acute
    const struct
    {
        const char* path;
        std::vector<int32_t> ids;
    } cases[] = {
        {"Textures/Ball", {10, 12}},
        {"textures/ball", {10, 12}},
        {"TEXTURES/BAT", {14}},
        {"textures/ba", {}},
        {"TEXTURES/\xC3\xA9mblem", {16}},
        {"textures/\xC3\x89mblem", {}}, // upper-case E acute: not folded
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ids, RangeIds(m->GetPathRange(core::string(c.path)))) << c.path;
    EXPECT_EQ((std::vector<int32_t>{10, 12, 14, 16}), RangeIds(m->GetAll()));
}

TEST(ResourceManagerTests, ReadingKeepsTheStoredOrderOfEqualPathsAndSortsTheDependencies)
{
    ObjectHolder objects;
    ResourceManager* source = objects.Make<ResourceManager>();
    source->AddResource(core::string("a"), PPtr<Object>(30));
    source->AddResource(core::string("b"), PPtr<Object>(20));
    source->AddResource(core::string("a"), PPtr<Object>(10));
    dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
    dependencies.push_back(Dependency(40, {1}));
    dependencies.push_back(Dependency(-6, {2, 3}));
    dependencies.push_back(Dependency(8, {}));
    source->SetDependentAssets(dependencies);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
    ResourceManager* loaded = objects.Make<ResourceManager>();
    loaded->AddResource(core::string("stale"), PPtr<Object>(99));
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes, kNoTransferFlags));
    EXPECT_EQ((std::vector<int32_t>{30, 10, 20}), RangeIds(loaded->GetAll()));
    ASSERT_EQ(3u, loaded->GetDependentAssets().size());
    EXPECT_EQ(-6, loaded->GetDependentAssets()[0].m_Object.GetInstanceID());
    EXPECT_EQ(40, loaded->GetDependentAssets()[2].m_Object.GetInstanceID());

    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    EXPECT_STREQ("map", tree.Root().FindByPath("m_Container").Type());
    EXPECT_STREQ("string", tree.Root().FindByPath("m_Container.Array.data.first").Type());
    EXPECT_STREQ("PPtr<Object>", tree.Root().FindByPath("m_Container.Array.data.second").Type());
    EXPECT_STREQ("ResourceManager_Dependency", tree.Root().FindByPath("m_DependentAssets.Array.data").Type());
    ResourceManager* safe = objects.Make<ResourceManager>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, bytes));
    EXPECT_EQ((std::vector<int32_t>{30, 10, 20}), RangeIds(safe->GetAll()));
    EXPECT_EQ(-6, safe->GetDependentAssets()[0].m_Object.GetInstanceID());

    RecordingFunctor functor;
    RemapReferencesTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    loaded->TransferRemapReferences(remap);
    EXPECT_EQ((std::vector<int32_t>{30, 10, 20, -6, 2, 3, 8, 40, 1}), functor.visits);
}

class PreloadDependenciesTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        m_Resources = m_Objects.Make<ResourceManager>();
    }

    // Ids the manager was asked to load, in order (each at most once per pass: live objects
    // are not asked again).
    std::vector<int32_t> Requests() const { return m_Manager.GetLoadRequests(); }

    PersistentManagerDouble m_Manager;
    ObjectHolder m_Objects;
    ResourceManager* m_Resources = nullptr;
};

TEST_F(PreloadDependenciesTests, ScriptAssetsLoadBeforeEverythingElse)
{
    const RTTI* texture = &GetEngineClassType(kClassIDTexture2D);
    // O needs T then S, and T needs script U: both scripts come before T.
    m_Manager.AddFileObject(22, &GetEngineClassType(kClassIDMonoScript), 1, 22);
    m_Manager.AddFileObject(24, texture, 1, 24);
    m_Manager.AddFileObject(26, &GetEngineClassType(kClassIDMonoScript), 1, 26);
    dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
    dependencies.push_back(Dependency(20, {24, 22}));
    dependencies.push_back(Dependency(24, {26}));
    m_Resources->SetDependentAssets(dependencies);
    m_Resources->PreloadDependencies(20);
    const std::vector<int32_t> requests = Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ((std::vector<int32_t>{26, 22, 24}), std::vector<int32_t>(requests.begin(), requests.begin() + 3));
    EXPECT_NE(nullptr, Object::IDToPointer(22));
    EXPECT_NE(nullptr, Object::IDToPointer(26));
    Object::DestroyAndFree(Object::IDToPointer(22));
    Object::DestroyAndFree(Object::IDToPointer(26));
}

TEST_F(PreloadDependenciesTests, ACycleVisitsEachObjectOncePerPass)
{
    dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
    dependencies.push_back(Dependency(30, {32}));
    dependencies.push_back(Dependency(32, {30}));
    m_Resources->SetDependentAssets(dependencies);
    m_Resources->PreloadDependencies(30);
    // Neither is a script: nothing in the first pass, then B and A once each.
    EXPECT_EQ((std::vector<int32_t>{32, 30}), Requests());
}

TEST_F(PreloadDependenciesTests, AnObjectWithoutListPreloadsNothing)
{
    m_Resources->PreloadDependencies(44);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(PreloadDependenciesTests, ALongChainDoesNotExhaustTheStack)
{
    // Before the walk kept its own stack it took one native frame per link.
    constexpr int32_t kLinks = 100000;
    dynamic_array<ResourceManager_Dependency> dependencies(kMemTempAlloc);
    dependencies.resize(kLinks);
    for (int32_t i = 0; i < kLinks; ++i)
    {
        dependencies[static_cast<size_t>(i)].m_Object.SetInstanceID(1000 + 2 * i);
        dependencies[static_cast<size_t>(i)].m_Dependencies.push_back(PPtr<Object>(1000 + 2 * (i + 1)));
    }
    m_Resources->SetDependentAssets(dependencies);
    m_Resources->PreloadDependencies(1000);
    const std::vector<int32_t> requests = Requests();
    ASSERT_EQ(static_cast<size_t>(kLinks), requests.size());
    EXPECT_EQ(1002, requests.front());
    EXPECT_EQ(1000 + 2 * kLinks, requests.back());
}

TEST(AssetReferenceStorageTests, CountedIdsAreCollectorRootsUntilTheirLastRelease)
{
    RecordingMarker before;
    MarkUnusedAssetRoots(before);
    {
        AssetReferenceStorage storage;
        storage.Retain(5);
        storage.Retain(5);
        storage.Retain(7);
        RecordingMarker marker;
        MarkUnusedAssetRoots(marker);
        std::sort(marker.ids.begin(), marker.ids.end());
        EXPECT_EQ((std::vector<int32_t>{5, 7}), marker.ids);

        storage.Release(7);
        storage.Release(5);
        storage.Release(99); // never counted: nothing changes
        EXPECT_EQ(1u, storage.GetEntryCount());
        EXPECT_EQ(1u, storage.GetCount(5));
        EXPECT_EQ(0u, storage.GetCount(7));
        RecordingMarker after;
        MarkUnusedAssetRoots(after);
        EXPECT_EQ((std::vector<int32_t>{5}), after.ids);
        storage.Release(5);
        EXPECT_EQ(0u, storage.GetEntryCount());
    }
    RecordingMarker gone;
    MarkUnusedAssetRoots(gone);
    EXPECT_EQ(before.ids, gone.ids);
    EXPECT_NE(nullptr, GetAssetReferenceStorage());
}
}
