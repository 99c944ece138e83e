#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Modules/AssetBundle/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/IAssetBundle.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/TextAsset.h"

using namespace AssetBundleTestSupport;

namespace AssetBundleManagerTestsDetail
{
std::vector<int32_t> Ids(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

RefCountedString Name(const char* text)
{
    RefCountedString name;
    name.SetCString(text, std::strlen(text), kMemString);
    return name;
}
}

using namespace AssetBundleManagerTestsDetail;

class AssetBundleManagerTests : public AssetBundleTest
{
protected:
    AssetBundle& MakeSceneBundle(const char* name, std::initializer_list<const char*> scenes)
    {
        AssetBundle& bundle = MakeBundle(name);
        bundle.SetStreamedSceneAssetBundle(true);
        for (const char* scene : scenes)
            AddEntry(bundle, scene, 0);
        return bundle;
    }

    // Gives the bundle an archive (of any fixture) with the mount name.
    ArchiveStorageReader* Attach(AssetBundle& bundle, const char* mountName)
    {
        ArchiveStorageReader* reader = OpenReader("resources.bundle", mountName);
        bundle.AttachStorage(reader, core::string(), false);
        return reader;
    }
    static void Detach(AssetBundle& bundle)
    {
        ArchiveStorageReader* reader = bundle.GetArchiveStorage();
        bundle.AttachStorage(nullptr, core::string(), false);
        reader->Release();
    }
};

TEST_F(AssetBundleManagerTests, TheFirstBundleOfASceneKeepsItAlsoAfterTheSecondUnloads)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    AssetBundle& first = MakeSceneBundle("First", {"Assets/Scenes/Level1.kelvo"});
    AssetBundle& second = MakeSceneBundle("Second", {"Assets/Scenes/Level1.kelvo"});
    manager.Register(first);
    LogCapture log;
    manager.Register(second);
    EXPECT_EQ(1, log.CountContaining("Scene 'Assets/Scenes/Level1.kelvo' from AssetBundle 'Second' is already registered with another AssetBundle 'First'."));

    core::string path;
    EXPECT_EQ(&first, manager.FindBundleForScene(core::string("Level1"), path));
    second.Unload(false);
    EXPECT_EQ(&first, manager.FindBundleForScene(core::string("Level1"), path));
    EXPECT_EQ(&first, manager.FindBundleForScene(core::string("Assets/Scenes/Level1.kelvo"), path));
    manager.Unregister(first);
    EXPECT_EQ(nullptr, manager.FindBundleForScene(core::string("Level1"), path));
}

TEST_F(AssetBundleManagerTests, SceneLookupByNameAndByPath)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    AssetBundle& bundle = MakeSceneBundle("Scenes", {"Assets/Scenes/Level1.kelvo", "Assets/Menu.kelvo"});
    Attach(bundle, "cab-77/");
    bundle.GetSceneHashes().emplace(core::string("Assets/Scenes/Level1.kelvo"), core::string("abcdef0123"));
    manager.Register(bundle);

    const struct
    {
        const char* scene;
        bool found;
        const char* scenePath;
        const char* filePath;
    } cases[] = {
        {"Level1", true, "Assets/Scenes/Level1.kelvo", "archive:/cab-77/abcdef0123"},
        {"Scenes/Level1", true, "Assets/Scenes/Level1.kelvo", "archive:/cab-77/abcdef0123"},
        {"Assets/Scenes/Level1.kelvo", true, "Assets/Scenes/Level1.kelvo", "archive:/cab-77/abcdef0123"},
        {"scenes/level1", false, "", ""},
        {"Menu", true, "Assets/Menu.kelvo", "archive:/cab-77/BuildPlayer-Menu"},
        {"Menu.kelvo", false, "", ""},
        {"Assets/Menu.KELVO", false, "", ""},
        {"Other", false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scene);
        core::string scenePath, filePath("unchanged"), shared("unchanged");
        EXPECT_EQ(c.found, manager.FindBundleForScene(core::string(c.scene), scenePath, filePath, shared));
        if (c.found)
        {
            EXPECT_STREQ(c.scenePath, scenePath.c_str());
            EXPECT_STREQ(c.filePath, filePath.c_str());
            EXPECT_EQ(std::string(c.filePath) + ".sharedAssets", shared.c_str());
        }
        else
            EXPECT_STREQ("unchanged", filePath.c_str());
    }
    // The container walk of a name ignores case.
    AssetBundle& upper = MakeSceneBundle("Upper", {"Assets/Caves/CAVE.kelvo"});
    Attach(upper, "cab-78/");
    manager.Register(upper);
    core::string scenePath, filePath, shared;
    EXPECT_FALSE(manager.FindBundleForScene(core::string("Cave"), scenePath, filePath, shared));
    EXPECT_TRUE(manager.FindBundleForScene(core::string("CAVE"), scenePath, filePath, shared));
    EXPECT_STREQ("Assets/Caves/CAVE.kelvo", scenePath.c_str());
    manager.Unregister(upper);
    Detach(upper);
    manager.Unregister(bundle);
    Detach(bundle);
}

TEST_F(AssetBundleManagerTests, ASceneFileNameThatLeavesTheBundleFolderIsNotUsed)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    for (const char* bad : {"../outside", "a/b", "a\\b", ".."})
    {
        SCOPED_TRACE(bad);
        AssetBundle& bundle = MakeSceneBundle("Sneaky", {"Assets/Level.kelvo"});
        Attach(bundle, "cab-1/");
        bundle.GetSceneHashes().emplace(core::string("Assets/Level.kelvo"), core::string(bad));
        manager.Register(bundle);
        LogCapture log;
        core::string scenePath, filePath, shared;
        EXPECT_FALSE(manager.FindBundleForScene(core::string("Level"), scenePath, filePath, shared));
        EXPECT_EQ(1, log.CountContaining("AssetBundle 'Sneaky'"));
        manager.Unregister(bundle);
        Detach(bundle);
    }
}

TEST_F(AssetBundleManagerTests, UnregisteringAnOlderBundleKeepsANewerOneOfThatName)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    AssetBundle& older = MakeBundle("Older");
    older.SetAssetBundleName("shared");
    AssetBundle& newer = MakeBundle("Newer");
    newer.SetAssetBundleName("shared");
    manager.Register(older);
    manager.Register(newer);
    EXPECT_EQ(&newer, manager.FindBundleByName(core::string("shared")));
    manager.Unregister(older);
    EXPECT_EQ(&newer, manager.FindBundleByName(core::string("shared")));
    manager.Unregister(newer);
    EXPECT_EQ(nullptr, manager.FindBundleByName(core::string("shared")));
    EXPECT_EQ(0u, manager.GetNameEntryCount());
}

TEST_F(AssetBundleManagerTests, PreloadDependenciesAcrossBundles)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    // A live object: its id stays in the result but is not expanded.
    Object* live = Object::CreateFromType(&Object::GetTypeStatic(), &TextAsset::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    const int32_t liveID = live->GetInstanceID();

    // Ids found in a bundle are followed through that bundle's own dependencies.
    AssetBundle& main = MakeBundle("Main");
    main.SetAssetBundleName("main");
    main.GetDependencies().push_back(Name("missing"));
    main.GetDependencies().push_back(Name("base"));
    for (int32_t id : {900, 901, liveID})
        main.GetPreloadTable().push_back(PPtr<Object>(id));
    AddEntry(main, "a", 900, 0, 3);
    main.RebuildIndexes();

    AssetBundle& base = MakeBundle("Base");
    base.SetAssetBundleName("base");
    base.GetDependencies().push_back(Name("deeper"));
    for (int32_t id : {901, 902})
        base.GetPreloadTable().push_back(PPtr<Object>(id));
    AddEntry(base, "b", 901, 0, 2);
    AddEntry(base, "live", liveID, 0, 2);
    base.RebuildIndexes();

    AssetBundle& deeper = MakeBundle("Deeper");
    deeper.SetAssetBundleName("deeper");
    for (int32_t id : {902, 903})
        deeper.GetPreloadTable().push_back(PPtr<Object>(id));
    AddEntry(deeper, "c", 902, 0, 2);
    deeper.RebuildIndexes();

    for (AssetBundle* bundle : {&main, &base, &deeper})
        manager.Register(*bundle);

    dynamic_array<RefCountedString> names(kMemTempAlloc);
    names.push_back(Name("missing"));
    names.push_back(Name("base"));
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(900);
    manager.CollectPreloadDependencies(&main, main.GetDependencies(), ids, false);
    std::vector<int32_t> expected = {900, 901, 902, 903, liveID};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Ids(ids));

    // Through the interface: no starting bundle, only the names.
    InitializeAssetBundleModule();
    dynamic_array<int32_t> viaInterface(kMemTempAlloc);
    viaInterface.push_back(902);
    GetIAssetBundle()->CollectPreloadDependencies(names, viaInterface, false);
    EXPECT_EQ((std::vector<int32_t>{902}), Ids(viaInterface));
    names.push_back(Name("deeper"));
    GetIAssetBundle()->CollectPreloadDependencies(names, viaInterface, false);
    EXPECT_EQ((std::vector<int32_t>{902, 903}), Ids(viaInterface));

    dynamic_array<int32_t> empty(kMemTempAlloc);
    manager.CollectPreloadDependencies(&main, names, empty, false);
    EXPECT_TRUE(empty.empty());
    // Nothing here is a script.
    dynamic_array<int32_t> scripts(kMemTempAlloc);
    scripts.push_back(900);
    manager.CollectPreloadDependencies(&main, names, scripts, true);
    EXPECT_TRUE(scripts.empty());

    dynamic_array<int32_t> byName(kMemTempAlloc);
    EXPECT_TRUE(GetIAssetBundle()->GetPreloadDataForName(&base, core::string("b"), byName));
    EXPECT_EQ((std::vector<int32_t>{901, 902}), Ids(byName));
    EXPECT_FALSE(GetIAssetBundle()->GetPreloadDataForName(&base, core::string("nothing"), byName));
    EXPECT_FALSE(GetIAssetBundle()->GetPreloadDataForName(live, core::string("b"), byName));
    EXPECT_FALSE(GetIAssetBundle()->GetPreloadDataForName(nullptr, core::string("b"), byName));
    EXPECT_TRUE(GetIAssetBundle()->IsAssetBundleType(&AssetBundle::GetTypeStatic()));
    EXPECT_FALSE(GetIAssetBundle()->IsAssetBundleType(&TextAsset::GetTypeStatic()));
    CleanupAssetBundleModule();

    for (AssetBundle* bundle : {&main, &base, &deeper})
        manager.Unregister(*bundle);
    Object::DestroyAndFree(live);
}

TEST_F(AssetBundleManagerTests, TheInterfaceIsPublishedWhileTheModuleIsLoaded)
{
    const ModuleDescription* module = FindModuleDescription("AssetBundle");
    ASSERT_NE(nullptr, module);
    module->cleanup();
    EXPECT_EQ(nullptr, GetIAssetBundle());
    module->initialize();
    ASSERT_NE(nullptr, GetIAssetBundle());
    EXPECT_STREQ("archive:/", GetIAssetBundle()->GetArchiveMountPrefix());
    dynamic_array<int32_t> pending(kMemTempAlloc);
    GetIAssetBundle()->CollectPendingLoadIDs(pending);
    EXPECT_TRUE(pending.empty());
    module->cleanup();
    EXPECT_EQ(nullptr, GetIAssetBundle());
}

TEST_F(AssetBundleManagerTests, PendingRequestsGiveTheirIdsSortedOnce)
{
    AssetBundleManager& manager = AssetBundleManager::Get();
    dynamic_array<int32_t> out(kMemTempAlloc);
    out.push_back(99);
    manager.CollectPendingLoadIDs(out);
    EXPECT_EQ(1u, out.size());

    AssetBundlePendingRequest first;
    AssetBundlePendingRequest second;
    first.ids.push_back(30);
    first.ids.push_back(-4);
    first.ids.push_back(12);
    second.ids.push_back(12);
    second.ids.push_back(7);
    manager.AddPendingRequest(100, &first);
    manager.AddPendingRequest(200, &second);
    manager.CollectPendingLoadIDs(out);
    // Appended after what the list held.
    EXPECT_EQ((std::vector<int32_t>{99, -4, 7, 12, 30}), std::vector<int32_t>(out.begin(), out.end()));

    manager.RemovePendingRequest(100);
    out.clear();
    GetIAssetBundle() != nullptr ? GetIAssetBundle()->CollectPendingLoadIDs(out) : manager.CollectPendingLoadIDs(out);
    EXPECT_EQ((std::vector<int32_t>{7, 12}), std::vector<int32_t>(out.begin(), out.end()));
    manager.RemovePendingRequest(200);
    out.clear();
    manager.CollectPendingLoadIDs(out);
    EXPECT_TRUE(out.empty());
}
