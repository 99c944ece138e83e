#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Modules/AssetBundle/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"

using namespace AssetBundleTestSupport;

namespace AssetBundleTestsDetail
{
std::vector<std::string> Keys(const AssetBundle::Container& container)
{
    std::vector<std::string> keys;
    for (const auto& entry : container)
        keys.push_back(entry.first.c_str());
    return keys;
}

std::vector<int32_t> Ids(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

// Stored data of version 2: no compatibility stamp.
struct StoredVersion2
{
    core::string name{"Old", kMemTempAlloc};
    dynamic_array<PPtr<Object>> preload{kMemTempAlloc};
    dynamic_array<std::pair<core::string, AssetInfo>> container{kMemTempAlloc};
    AssetInfo main;
    core::string bundleName{"old-bundle", kMemTempAlloc};

    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preload, "m_PreloadTable");
        transfer.TransferWithTypeString(container, "m_Container", "map");
        transfer.Transfer(main, "m_MainAsset");
        transfer.Transfer(bundleName, "m_AssetBundleName");
    }
};

// Stored data of version 1: bare references.
struct StoredVersion1
{
    core::string name{"Oldest", kMemTempAlloc};
    dynamic_array<std::pair<core::string, PPtr<Object>>> container{kMemTempAlloc};
    PPtr<Object> main;

    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.TransferWithTypeString(container, "m_Container", "map");
        transfer.Transfer(main, "m_MainAsset");
    }
};
}

using namespace AssetBundleTestsDetail;

class AssetBundleObjectTests : public AssetBundleTest
{
protected:
    // The bundle of bundle_object.bin, built in memory.
    AssetBundle& MakeFixtureBundle()
    {
        AssetBundle& bundle = MakeBundle("Characters");
        for (int32_t id : {10, 12, -4})
            bundle.GetPreloadTable().push_back(PPtr<Object>(id));
        AddEntry(bundle, "assets/a.txt", 10, 0, 2);
        AddEntry(bundle, "assets/a.txt", 12, 2, 1);
        AddEntry(bundle, "assets/b.txt", 10, 0, 1);
        bundle.SetAssetBundleName("characters");
        RefCountedString base, shared;
        base.SetCString("base", 4, kMemString);
        shared.SetCString("shared", 6, kMemString);
        bundle.GetDependencies().push_back(base);
        bundle.GetDependencies().push_back(shared);
        bundle.SetExplicitDataLayout(true);
        bundle.SetPathFlags(3);
        bundle.GetSceneHashes().emplace(core::string("Assets/Scenes/Level1.kelvo"), core::string("abc123"));
        bundle.RebuildIndexes();
        return bundle;
    }
};

TEST_F(AssetBundleObjectTests, TypeRecordAndConstruction)
{
    const RTTI* type = GetRuntimeTypeRegistry().FindTypeByPersistentClassId(142);
    ASSERT_EQ(&AssetBundle::GetTypeStatic(), type);
    EXPECT_STREQ("AssetBundle", type->className);
    EXPECT_EQ(&NamedObject::GetTypeStatic(), type->base);

    AssetBundle& bundle = MakeBundle();
    EXPECT_EQ(61u, bundle.GetHideFlags());
    EXPECT_EQ(1u, bundle.GetRuntimeCompatibility());
    EXPECT_EQ(7, bundle.GetPathFlags());
    EXPECT_FALSE(bundle.IsStreamedSceneAssetBundle());
    EXPECT_FALSE(bundle.GetExplicitDataLayout());
    EXPECT_EQ(nullptr, bundle.GetArchiveStorage());
    EXPECT_TRUE(bundle.HasClassFlag12());
}

TEST_F(AssetBundleObjectTests, BinaryFormMatchesTheIndependentLayout)
{
    AssetBundle& bundle = MakeFixtureBundle();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(bundle, bytes, kNoTransferFlags));
    const dynamic_array<uint8_t> expected = ReadFixture("bundle_object.bin");
    ASSERT_EQ(expected.size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), bytes.data(), bytes.size()));
}

TEST_F(AssetBundleObjectTests, ReadingKeepsOrderDuplicatesScenesAndTheFirstEntryOfAnAsset)
{
    AssetBundle& bundle = MakeBundle("Other");
    AddEntry(bundle, "stale", 99);
    ASSERT_TRUE(ReadObjectFromBuffer(bundle, ReadFixture("bundle_object.bin"), kNoTransferFlags));

    EXPECT_STREQ("Characters", bundle.GetName());
    EXPECT_EQ((std::vector<std::string>{"assets/a.txt", "assets/a.txt", "assets/b.txt"}), Keys(bundle.GetContainer()));
    auto it = bundle.GetContainer().begin();
    EXPECT_EQ(10, it->second.asset.GetInstanceID());
    EXPECT_EQ(12, (++it)->second.asset.GetInstanceID());
    EXPECT_EQ(1u, bundle.GetRuntimeCompatibility());
    EXPECT_STREQ("characters", bundle.GetAssetBundleName().c_str());
    ASSERT_EQ(2u, bundle.GetDependencies().size());
    EXPECT_STREQ("shared", bundle.GetDependencies()[1].c_str());
    EXPECT_TRUE(bundle.GetExplicitDataLayout());
    EXPECT_EQ(3 | 4, bundle.GetPathFlags());
    ASSERT_EQ(1u, bundle.GetSceneHashes().size());
    EXPECT_STREQ("abc123", bundle.GetSceneHashes().at(core::string("Assets/Scenes/Level1.kelvo")).c_str());

    // Asset 10 has two entries: the first one's slice (0, 2) counts.
    const AssetInfo* info = bundle.FindAssetInfo(10);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(2, info->preloadSize);
    dynamic_array<int32_t> preload(kMemTempAlloc);
    EXPECT_TRUE(bundle.GetPreloadDataForAsset(10, preload));
    EXPECT_EQ((std::vector<int32_t>{10, 12}), Ids(preload));
    EXPECT_FALSE(bundle.GetPreloadDataForAsset(77, preload));

    // And back (the path flags now carry flag 4): order, duplicates and scenes survive.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(bundle, again, kNoTransferFlags));
    AssetBundle& copy = MakeBundle();
    ASSERT_TRUE(ReadObjectFromBuffer(copy, again, kNoTransferFlags));
    EXPECT_EQ(Keys(bundle.GetContainer()), Keys(copy.GetContainer()));
    EXPECT_EQ(12, std::next(copy.GetContainer().begin())->second.asset.GetInstanceID());
    EXPECT_EQ(1u, copy.GetSceneHashes().size());
    EXPECT_EQ(7, copy.GetPathFlags());
}

TEST_F(AssetBundleObjectTests, OlderStoredVersions)
{
    {
        StoredVersion2 stored;
        stored.container.push_back(std::make_pair(core::string("x"), AssetInfo{0, 1, PPtr<Object>(5)}));
        AssetBundle& bundle = MakeBundle();
        ASSERT_TRUE(SafeReadObjectFromValue(stored, bundle));
        EXPECT_EQ(0u, bundle.GetRuntimeCompatibility());
        EXPECT_STREQ("old-bundle", bundle.GetAssetBundleName().c_str());
        ASSERT_EQ(1u, bundle.GetContainer().size());
        EXPECT_EQ(1, bundle.GetContainer().begin()->second.preloadSize);
    }
    {
        StoredVersion1 stored;
        stored.container.push_back(std::make_pair(core::string("b"), PPtr<Object>(7)));
        stored.container.push_back(std::make_pair(core::string("a"), PPtr<Object>(8)));
        stored.main = PPtr<Object>(7);
        AssetBundle& bundle = MakeBundle();
        bundle.GetPreloadTable().push_back(PPtr<Object>(3));
        ASSERT_TRUE(SafeReadObjectFromValue(stored, bundle));
        ASSERT_EQ(2u, bundle.GetContainer().size());
        for (const auto& entry : bundle.GetContainer())
        {
            EXPECT_EQ(0, entry.second.preloadIndex);
            EXPECT_EQ(0, entry.second.preloadSize);
        }
        EXPECT_EQ(8, bundle.GetContainer().begin()->second.asset.GetInstanceID());
        EXPECT_EQ(7, bundle.GetMainAsset().asset.GetInstanceID());
        EXPECT_EQ(0, bundle.GetMainAsset().preloadSize);
        // The preload table is not part of that version.
        EXPECT_EQ(1u, bundle.GetPreloadTable().size());
    }
}

TEST_F(AssetBundleObjectTests, PathFlagRule)
{
    const struct
    {
        int32_t flags;
        bool explicitLayout;
        int32_t expected;
    } cases[] = {
        {0, true, 0},
        {0, false, 4},
        {1, true, 5},
        {2, true, 6},
        {7, true, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        AssetBundle& source = MakeBundle();
        source.SetPathFlags(c.flags);
        source.SetExplicitDataLayout(c.explicitLayout);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(source, bytes, kNoTransferFlags));
        AssetBundle& read = MakeBundle();
        ASSERT_TRUE(ReadObjectFromBuffer(read, bytes, kNoTransferFlags));
        EXPECT_EQ(c.expected, read.GetPathFlags());
    }
}

TEST_F(AssetBundleObjectTests, FindingContainerEntries)
{
    const struct
    {
        int32_t flags;
        const char* key;
        const char* name;
        bool found;
    } cases[] = {
        {7, "assets/textures/hero.png", "Assets/Textures/Hero.png", true},
        {7, "assets/textures/hero.png", "Assets\\Textures\\Hero.png", true},
        {7, "assets/textures/hero.png", "Hero", true},
        {7, "assets/textures/hero.png", "Hero.PNG", true},
        {7, "assets/textures/hero.png", "Textures/Hero.png", false},
        {7, "Assets/Textures/Hero.png", "Assets/Textures/Hero.png", false},
        {0, "Assets/Textures/Hero.png", "Hero", false},
        {0, "Assets/Textures/Hero.png", "Assets/Textures/Hero.png", true},
        {0, "Assets/Textures/Hero.png", "assets/textures/hero.png", false},
        {1, "assets/hero.png", "hero.png", false},
        {2, "assets/hero.png", "hero.png", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " / " + c.name);
        AssetBundle& bundle = MakeBundle();
        bundle.SetPathFlags(c.flags);
        AddEntry(bundle, c.key, 42);
        bundle.RebuildIndexes();
        const AssetBundle::ContainerRange range = bundle.FindContainerEntries(core::string(c.name));
        EXPECT_EQ(c.found, range.first != range.second);
        if (c.found)
            EXPECT_EQ(42, range.first->second.asset.GetInstanceID());
    }
}

TEST_F(AssetBundleObjectTests, APreloadSliceOutsideTheTableIsSkippedAndLoggedOnce)
{
    AssetBundle& bundle = MakeBundle("Damaged");
    bundle.GetPreloadTable().push_back(PPtr<Object>(5));
    AddEntry(bundle, "a", 1, 0, 1);
    AddEntry(bundle, "b", 2, 1, 4);
    AddEntry(bundle, "c", 3, -1, 1);
    bundle.RebuildIndexes();
    LogCapture log;
    dynamic_array<int32_t> out(kMemTempAlloc);
    EXPECT_TRUE(bundle.GetPreloadDataForAsset(2, out));
    EXPECT_TRUE(bundle.GetPreloadDataForAsset(3, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(bundle.GetPreloadDataForAsset(1, out));
    EXPECT_EQ((std::vector<int32_t>{5}), Ids(out));
    EXPECT_EQ(1, log.CountContaining("outside its preload table"));
}

TEST_F(AssetBundleObjectTests, StreamedSceneBundlesRefuseAssetLoadsAndListTheirScenes)
{
    AssetBundle& scenes = MakeBundle("Scenes");
    scenes.SetStreamedSceneAssetBundle(true);
    AddEntry(scenes, "Assets/Scenes/B.kelvo", 0);
    AddEntry(scenes, "Assets/Scenes/A.kelvo", 0);
    NativeTypeRequest anything(Object::GetTypeStatic());
    const char* refusal = nullptr;
    EXPECT_EQ(nullptr, scenes.LoadAsset(core::string("A"), anything, &refusal));
    EXPECT_STREQ("This method cannot be used on a streamed scene AssetBundle.", refusal);
    refusal = nullptr;
    EXPECT_TRUE(scenes.LoadAssetWithSubAssets(core::string(), anything, &refusal).empty());
    EXPECT_STREQ("This method cannot be used on a streamed scene AssetBundle.", refusal);

    const dynamic_array<core::string> paths = scenes.GetAllScenePaths();
    ASSERT_EQ(2u, paths.size());
    EXPECT_STREQ("Assets/Scenes/A.kelvo", paths[0].c_str());
    EXPECT_STREQ("Assets/Scenes/B.kelvo", paths[1].c_str());
    EXPECT_TRUE(MakeBundle().GetAllScenePaths().empty());
}

TEST_F(AssetBundleObjectTests, UnloadingABundleNeverAttachedKeepsItAliveAndUnregistersIt)
{
    AssetBundle& bundle = MakeBundle("Loose");
    bundle.SetAssetBundleName("loose");
    AssetBundleManager::Get().Register(bundle);
    ASSERT_EQ(&bundle, AssetBundleManager::Get().FindBundleByName(core::string("loose")));
    LogCapture log;
    const int32_t id = bundle.GetInstanceID();
    bundle.Unload(true);
    EXPECT_EQ(1, log.CountContaining("Resource file has already been unloaded."));
    EXPECT_EQ(&bundle, Object::IDToPointer(id));
    EXPECT_EQ(nullptr, AssetBundleManager::Get().FindBundleByName(core::string("loose")));
}

TEST_F(AssetBundleObjectTests, ArchiveMountNames)
{
    const struct
    {
        const char* node;
        const char* mount;
    } cases[] = {
        {"CAB-12", "CAB-12/"},
        {"CAB-12.sharedAssets", "CAB-12/"},
        {"BuildPlayer-Menu", "BuildPlayer-Menu/"},
        {"CustomAssetBundle-77", "CustomAssetBundle-77/"},
        {"cab-12", ""},
        {"level0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.mount, GetArchiveMountName(c.node).c_str()) << c.node;
        EXPECT_EQ(std::string("archive:/") + c.mount, GetArchiveMountPath(c.node).c_str()) << c.node;
    }
}
