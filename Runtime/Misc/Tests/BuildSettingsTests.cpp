#include <gtest/gtest.h>

#include <cstdio>
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace BuildSettingsTestsDetail
{
using SettingsTests::ObjectHolder;

BuildSettings* MakeWithScenes(ObjectHolder& objects, std::initializer_list<const char*> paths)
{
    BuildSettings* settings = objects.Make<BuildSettings>();
    for (const char* path : paths)
        settings->scenes.push_back(core::string(path));
    settings->OnAfterLoad(kAfterLoadFromFile);
    return settings;
}

// Copies log messages to the standard error, where a death test looks for them.
void EchoLogToStderr(const LogEntry& entry, LogType, bool)
{
    std::fprintf(stderr, "%s\n", entry.message);
}

TEST(BuildSettingsTests, SceneLookupByNameFolderAndFullPath)
{
    ObjectHolder objects;
    BuildSettings* s = MakeWithScenes(objects, {"Assets/Other.kelvo", "Assets/Scenes/Title.kelvo", "Assets/Scenes/Game.kelvo"});
    const struct
    {
        const char* text;
        int32_t index;
    } cases[] = {
        {"Title", 1}, {"title", 1}, {"TITLE", 1}, {"Scenes/Title", 1}, {"scenes/title", 1}, {"Assets/Scenes/Title.kelvo", 1},
        {"assets/scenes/title.KELVO", 1}, {"Assets/Scenes/Title", -1}, {"Titl", -1}, {"Scenes/Titl", -1}, {"Other", 0},
        {"Game", 2}, {"", -1}, {"Title.kelvo", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, s->GetSceneIndexByName(core::string(c.text))) << c.text;
    EXPECT_EQ(3, s->GetSceneCount());
    EXPECT_STREQ("Assets/Scenes/Game.kelvo", s->GetScenePath(2).c_str());
    EXPECT_STREQ("", s->GetScenePath(3).c_str());
    EXPECT_STREQ("", s->GetScenePath(-1).c_str());
}

TEST(BuildSettingsTests, LevelFileNamesFollowTheScenes)
{
    ObjectHolder objects;
    BuildSettings* s = MakeWithScenes(objects, {"Assets/A.kelvo", "Assets/B.kelvo", "Assets/C.kelvo"});
    EXPECT_STREQ("level0", s->GetLevelFileName(0).c_str());
    EXPECT_STREQ("level1", s->GetLevelFileName(1).c_str());
    EXPECT_STREQ("level2", s->GetLevelFileName(2).c_str());
    EXPECT_STREQ("", s->GetLevelFileName(3).c_str());
    EXPECT_STREQ("", s->GetLevelFileName(-1).c_str());
}

TEST(BuildSettingsTests, SceneNamesBecomePaths)
{
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"Title", "Assets/Title.kelvo"}, {"Scenes/Title", "Assets/Scenes/Title.kelvo"},
        {"Assets/Title.kelvo", "Assets/Title.kelvo"}, {"assets/Title.KELVO", "assets/Title.KELVO"},
        {"Assets/Title", "Assets/Title.kelvo"}, {"Title.kelvo", "Assets/Title.kelvo"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.path, BuildSettings::ConvertSceneNameToPath(core::string(c.name)).c_str()) << c.name;
}

TEST(BuildSettingsTests, HashesRoundTripAndUnknownClassesGetThePlaceholder)
{
    ObjectHolder objects;
    BuildSettings* source = objects.Make<BuildSettings>();
    source->m_Version = "2019.4.1f1";
    const RTTI* player = &PlayerSettings::GetTypeStatic();
    const RTTI* unknown = GetRuntimeTypeRegistry().GetUnregisteredPlaceholder(99999);
    dynamic_array<BuildSettings::ClassHash> classes(kMemTempAlloc);
    classes.push_back(BuildSettings::ClassHash{player, Hash128(7, 8)});
    classes.push_back(BuildSettings::ClassHash{unknown, Hash128(9, 10)});
    source->SetRuntimeClassHashes(classes);
    source->m_ScriptHashes.push_back(BuildSettings::ScriptHash{Hash128(1, 2), Hash128(3, 4)});
    source->m_ScriptHashes.push_back(BuildSettings::ScriptHash{Hash128(1, 5), Hash128(6, 6)});
    source->m_GraphicsAPIs.push_back(17);
    source->m_ReservedFlags[7] = true;
    source->hasClusterRendering = true;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
    BuildSettings* loaded = objects.Make<BuildSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes, kNoTransferFlags));
    EXPECT_EQ(Hash128(7, 8), loaded->GetRuntimeClassHash(player));
    EXPECT_EQ(Hash128(9, 10), loaded->GetRuntimeClassHash(GetRuntimeTypeRegistry().GetUnregisteredPlaceholder(99999)));
    EXPECT_EQ(Hash128(), loaded->GetRuntimeClassHash(&BuildSettings::GetTypeStatic()));
    EXPECT_EQ(Hash128(3, 4), loaded->GetScriptHash(Hash128(1, 2)));
    EXPECT_EQ(Hash128(6, 6), loaded->GetScriptHash(Hash128(1, 5)));
    EXPECT_EQ(Hash128(), loaded->GetScriptHash(Hash128(1, 3)));
    ASSERT_EQ(1u, loaded->m_GraphicsAPIs.size());
    EXPECT_EQ(17, loaded->m_GraphicsAPIs[0]);
    EXPECT_TRUE(loaded->m_ReservedFlags[7]);
    EXPECT_TRUE(loaded->hasClusterRendering);
    EXPECT_TRUE(loaded->hasShadows);
}

TEST(BuildSettingsTests, StoredLayoutNamesEveryFlagAndTheMaps)
{
    ObjectHolder objects;
    BuildSettings* s = objects.Make<BuildSettings>();
    TypeTree tree;
    GenerateTypeTree(*s, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(2, root.GetNode().m_Version);
    const char* const order[] = {"scenes", "preloadedPlugins", "enabledVRDevices", "buildTags", "buildGUID", "m_ReservedFlag0",
        "m_ReservedFlag1", "m_ReservedFlag2", "m_ReservedFlag3", "m_ReservedFlag4", "m_ReservedFlag5", "m_ReservedFlag6",
        "hasShadows", "hasSoftShadows", "hasLocalLightShadows", "m_ReservedFlag7", "enableDynamicBatching", "isDebugBuild",
        "usesOnMouseEvents", "hasClusterRendering", "m_Version", "m_AuthToken", "runtimeClassHashes", "scriptHashes",
        "m_GraphicsAPIs"};
    size_t i = 0;
    for (TypeTreeIterator f = root.Children(); !f.IsNull(); f = f.Next(), ++i)
    {
        ASSERT_LT(i, sizeof(order) / sizeof(order[0]));
        EXPECT_STREQ(order[i], f.Name());
    }
    EXPECT_EQ(sizeof(order) / sizeof(order[0]), i);
    EXPECT_STREQ("map", root.FindByPath("runtimeClassHashes").Type());
    EXPECT_STREQ("pair", root.FindByPath("runtimeClassHashes.Array.data").Type());
    EXPECT_STREQ("Type*", root.FindByPath("runtimeClassHashes.Array.data.first").Type());
    EXPECT_STREQ("Hash128", root.FindByPath("scriptHashes.Array.data.first").Type());
    EXPECT_NE(0u, root.FindByPath("hasClusterRendering").GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_STREQ("1.6.0", s->m_Version.c_str());
}

TEST(BuildSettingsTests, VersionFiveAlphaOneAndThisEnginesOwnVersionAreAccepted)
{
    // The engine's own version lies below the oldest readable one: its own builds stopped the player.
    for (const char* version : {"5.0.0a1", kKelvoVersionString})
    {
        SCOPED_TRACE(version);
        ObjectHolder objects;
        BuildSettings* source = objects.Make<BuildSettings>();
        source->m_Version = version;
        source->scenes.push_back(core::string("Assets/A.kelvo"));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
        BuildSettings* loaded = objects.Make<BuildSettings>();
        ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes, kNoTransferFlags));
        TypeTree tree;
        GenerateTypeTree(*source, tree, kNoTransferFlags);
        BuildSettings* safe = objects.Make<BuildSettings>();
        ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, bytes));
        EXPECT_EQ(1, safe->GetSceneCount());
    }
}

TEST(BuildSettingsDeathTest, OlderDataStopsThePlayerUnderBothReaders)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ObjectHolder objects;
    BuildSettings* source = objects.Make<BuildSettings>();
    source->m_Version = "4.6.1f1";
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes, kNoTransferFlags));
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    BuildSettings* target = objects.Make<BuildSettings>();
    EXPECT_EXIT(
        {
            RegisterLogCallback(&EchoLogToStderr);
            ReadObjectFromBuffer(*target, bytes, kNoTransferFlags);
        },
        testing::ExitedWithCode(1), "Incompatible build settings\\.");
    EXPECT_EXIT(
        {
            RegisterLogCallback(&EchoLogToStderr);
            SafeReadObjectFromBuffer(*target, tree, bytes);
        },
        testing::ExitedWithCode(1), "Incompatible build settings\\.");
}
}
