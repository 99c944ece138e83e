#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Modules/AssetBundle/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Transform.h"
#include "serialize/PathNamePersistentManager.h"

using namespace AssetBundleTestSupport;

namespace AssetBundleLoadTestsDetail
{
const char* const kBundleFile = "archive:/CAB-12/CAB-12";

std::vector<std::string> Names(const dynamic_array<Object*>& objects)
{
    std::vector<std::string> names;
    for (Object* object : objects)
        names.push_back(object->GetName());
    return names;
}

bool Opens(const char* path, FileOpenMode mode = kFileModeRead)
{
    FileAccessor file;
    const bool opened = file.Open(path, mode);
    if (opened)
        file.Close();
    return opened;
}
}

using namespace AssetBundleLoadTestsDetail;

class AssetBundleLoadTests : public AssetBundleTest
{
protected:
    void TearDown() override
    {
        AssetBundleTest::TearDown();
        // Whatever a test loaded is gone again.
        EXPECT_FALSE(AssetBundleFileSystem::Get().IsRegistered());
        EXPECT_EQ(0u, AssetBundleManager::Get().GetNameEntryCount());
    }

    PathNamePersistentManager& Persistent() { return *m_Persistent; }
};

TEST_F(AssetBundleLoadTests, ABundleLoadsMountsRegistersAndUnloads)
{
    LogCapture log;
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    ASSERT_EQ(0, loaded.openResult);
    ASSERT_EQ(0, loaded.Result()) << loaded.operation->GetErrorMessage().c_str();
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_STREQ("CAB-12/", bundle->GetArchiveStorage()->GetMountName().c_str());
    EXPECT_EQ(bundle, AssetBundleManager::Get().FindBundleByName(core::string("characters")));
    EXPECT_EQ(bundle, AssetBundleManager::Get().FindBundleByName(core::string("cab-12")));
    EXPECT_TRUE(AssetBundleFileSystem::Get().IsRegistered());
    EXPECT_TRUE(Persistent().IsFileLoaded(core::string(kBundleFile)));

    // The archive's nodes open through the redirect handler, read-only.
    FileEntryData entry(kBundleFile);
    ASSERT_NE(nullptr, entry.fileSystem);
    EXPECT_STREQ("Archive", entry.fileSystem->GetHandlerName());
    EXPECT_STREQ("ArchiveRedirect", GetFileSystem()->FindHandler(kBundleFile)->GetHandlerName());
    EXPECT_TRUE(Opens(kBundleFile));
    EXPECT_TRUE(Opens("archive:/CAB-12/CAB-12.resS"));
    EXPECT_FALSE(Opens(kBundleFile, kFileModeWrite));
    EXPECT_FALSE(Opens("archive:/CAB-12/missing"));

    // A stored node is a plain range of the archive file.
    core::string localPath;
    uint64_t offset = 0, size = 0;
    ASSERT_TRUE(entry.ResolveToLocalFile(localPath, offset, size));
    EXPECT_EQ(FixturePath("cab12.bundle"), localPath.c_str());
    const dynamic_array<uint8_t> archive = ReadFixture("cab12.bundle");
    const dynamic_array<uint8_t> file = ReadFixture("CAB-12");
    ASSERT_EQ(file.size(), size);
    ASSERT_LE(offset + size, archive.size());
    EXPECT_EQ(0, std::memcmp(archive.data() + offset, file.data(), file.size()));

    const int32_t id = bundle->GetInstanceID();
    bundle->Unload(false);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_FALSE(Opens(kBundleFile));
    EXPECT_FALSE(Persistent().IsFileLoaded(core::string(kBundleFile)));
    EXPECT_EQ(nullptr, AssetBundleManager::Get().FindBundleByName(core::string("characters")));
}

TEST_F(AssetBundleLoadTests, LoadingAssetsByNameAndType)
{
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    NativeTypeRequest gameObjects(GameObject::GetTypeStatic());
    NativeTypeRequest anything(Object::GetTypeStatic());

    // "hero" names the prefab and the text: the type picks.
    TextAsset* text = dynamic_kelvo_cast<TextAsset>(bundle->LoadAsset(core::string("hero"), texts));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("The hero text.", text->GetScript().c_str());
    Object* hero = bundle->LoadAsset(core::string("Assets/Prefabs/Hero.prefab"), gameObjects);
    ASSERT_NE(nullptr, hero);
    EXPECT_STREQ("Hero", hero->GetName());
    EXPECT_EQ(nullptr, bundle->LoadAsset(core::string("villain"), gameObjects));
    EXPECT_EQ(nullptr, bundle->LoadAsset(core::string("nothing"), anything));

    EXPECT_EQ((std::vector<std::string>{"hero", "villain"}), Names(bundle->LoadAssetWithSubAssets(core::string(), texts)));
    EXPECT_EQ((std::vector<std::string>{"Hero", "hero", "villain"}), Names(bundle->LoadAssetWithSubAssets(core::string(), anything)));
    EXPECT_EQ((std::vector<std::string>{"Hero", "hero"}), Names(bundle->LoadAssetWithSubAssets(core::string("hero"), anything)));

    // Unload(false): the assets stay, no longer tied to the bundle's file.
    const int32_t textID = text->GetInstanceID();
    bundle->Unload(false);
    EXPECT_EQ(text, Object::IDToPointer(textID));
    EXPECT_TRUE(Persistent().GetPathOfInstanceID(textID).empty());
    Object::DestroyAndFree(text);
    Object::DestroyAndFree(hero);
}

TEST_F(AssetBundleLoadTests, UnloadingAllObjectsDestroysTheLoadedAssets)
{
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    NativeTypeRequest anything(Object::GetTypeStatic());
    dynamic_array<Object*> assets = bundle->LoadAssetWithSubAssets(core::string(), anything);
    ASSERT_EQ(3u, assets.size());
    std::vector<int32_t> ids;
    for (Object* asset : assets)
        ids.push_back(asset->GetInstanceID());
    bundle->Unload(true);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
}

TEST_F(AssetBundleLoadTests, TheSameBundleTwiceIsRefusedAndTheFirstStaysUsable)
{
    LoadedBundle first(FixturePath("cab12.bundle"));
    ASSERT_NE(nullptr, first.Bundle());
    LogCapture log;
    LoadedBundle second(FixturePath("cab12.bundle"));
    EXPECT_EQ(kAssetBundleLoadAlreadyLoaded, second.Result());
    EXPECT_EQ(nullptr, second.Bundle());
    EXPECT_EQ(1, log.CountContaining("because another AssetBundle with the same files is already loaded."));

    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    Object* text = first.Bundle()->LoadAsset(core::string("villain"), texts);
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(Opens(kBundleFile));
    first.Bundle()->Unload(true);
}

TEST_F(AssetBundleLoadTests, FailedIntegrationsLeaveNothingBehind)
{
    const struct
    {
        const char* fixture;
        int32_t result;
        const char* message;
    } cases[] = {
        {"resources.bundle", kAssetBundleLoadNoSerializedData, "can't be loaded because it doesn't have serialized data."},
        {"nobundle.bundle", kAssetBundleLoadNotCompatible,
            "could not be loaded because it is not compatible with this newer version of the Kelvo runtime. Rebuild the AssetBundle to fix this error."},
        {"oldclasses.bundle", kAssetBundleLoadNotCompatible,
            "could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        LogCapture log;
        {
            LoadedBundle loaded(FixturePath(c.fixture));
            ASSERT_EQ(0, loaded.openResult);
            EXPECT_EQ(c.result, loaded.Result());
            EXPECT_EQ(nullptr, loaded.Bundle());
            const std::string message = loaded.operation->GetErrorMessage().c_str();
            EXPECT_NE(std::string::npos, message.find(c.message)) << message;
            EXPECT_NE(std::string::npos, message.find(FixturePath(c.fixture))) << message;
            EXPECT_EQ(1, log.CountContaining(c.message));
        }
        EXPECT_FALSE(AssetBundleFileSystem::Get().IsRegistered());
        EXPECT_FALSE(Persistent().IsFileLoaded(core::string("archive:/CAB-20/CAB-20")));
        EXPECT_FALSE(Persistent().IsFileLoaded(core::string("archive:/CAB-30/CAB-30")));
        EXPECT_FALSE(Opens("archive:/CAB-30/CAB-30"));
    }
}

TEST_F(AssetBundleLoadTests, OpeningArchives)
{
    {
        LoadedBundle streamed(FixturePath("cab12_streamed.bundle"), 0, false);
        EXPECT_EQ(1, streamed.openResult);
        EXPECT_EQ(nullptr, streamed.operation->GetArchiveStorage());
        streamed.operation->IntegrateAndRelease();
    }
    {
        LogCapture log;
        LoadedBundle missing(FixturePath("no-such.bundle"), 0, false);
        EXPECT_EQ(-1, missing.openResult);
        missing.operation->IntegrateAndRelease();
    }
    {
        // An LZ4 node can't be read in place.
        LoadedBundle lz4(FixturePath("cab12_lz4.bundle"));
        ASSERT_NE(nullptr, lz4.Bundle());
        FileEntryData entry(kBundleFile);
        core::string localPath;
        uint64_t offset = 0, size = 0;
        EXPECT_FALSE(entry.ResolveToLocalFile(localPath, offset, size));
        NativeTypeRequest texts(TextAsset::GetTypeStatic());
        EXPECT_NE(nullptr, lz4.Bundle()->LoadAsset(core::string("hero"), texts));
        lz4.Bundle()->Unload(true);
    }
}

TEST_F(AssetBundleLoadTests, CRCChecks)
{
    const uint32_t crc = FixtureCRC("cab12.bundle");
    {
        LoadedBundle matching(FixturePath("cab12.bundle"), crc);
        EXPECT_EQ(0, matching.openResult);
        ASSERT_NE(nullptr, matching.Bundle());
        matching.Bundle()->Unload(true);
    }
    {
        LogCapture log;
        LoadedBundle wrong(FixturePath("cab12.bundle"), 0x1234);
        EXPECT_EQ(-1, wrong.openResult);
        EXPECT_EQ(kAssetBundleLoadInvalidCRC, wrong.Result());
        char expected[256];
        std::snprintf(expected, sizeof(expected), "CRC Mismatch. Provided 1234, calculated %x from data. Will not load AssetBundle '%s'",
            crc, FixturePath("cab12.bundle").c_str());
        EXPECT_STREQ(expected, wrong.operation->GetErrorMessage().c_str());
        EXPECT_EQ(1, log.CountContaining("CRC Mismatch. Provided 1234"));
    }
    // The LZ4 archive holds the same data: the same CRC.
    {
        LoadedBundle compressed(FixturePath("cab12_lz4.bundle"), crc);
        ASSERT_NE(nullptr, compressed.Bundle());
        compressed.Bundle()->Unload(true);
    }
}

TEST_F(AssetBundleLoadTests, ResultsAndMessages)
{
    AssetBundleLoadFromAsyncOperation* operation = KELVO_NEW(AssetBundleLoadFromAsyncOperation, kMemDefault)(kMemDefault);
    EXPECT_EQ(2, operation->GetRefCount());
    const struct
    {
        int32_t code;
        const char* message;
    } cases[] = {
        {0, ""},
        {1, "Cancelled loading AssetBundle '<no name>'."},
        {2, "AssetBundle '<no name>' has invalid crc!"},
        {3, "Failed to initialize cache for the AssetBundle '<no name>'."},
        {4, "The '<no name>' file is not a valid AssetBundle."},
        {5, "The AssetBundle '<no name>' can't be loaded because it doesn't have serialized data."},
        {6, "The AssetBundle '<no name>' can't be loaded because it was not built with the right version or build target."},
        {7, "The AssetBundle '<no name>' can't be loaded because another AssetBundle with the same files is already loaded."},
        {8, "Failed to read data for the AssetBundle '<no name>'."},
        {9, "Failed to decompress data for the AssetBundle '<no name>'."},
        {10, "The AssetBundle '<no name>' can't be loaded because of internal error."},
        {11, "Failed to delete the target of a Recompression operation '<no name>' ahead of swapping temp file (it may be locked or in use)."},
        {12, "The AssetBundle '<no name>' can't be loaded because of internal error."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.message, operation->GetLoadResultMessage(c.code).c_str()) << c.code;

    // A cancel is the first result, is not logged, and the operation is done at once.
    EXPECT_FALSE(operation->IsDone());
    LogCapture log;
    operation->Cancel();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, operation->GetRefCount());
    operation->SetResult(kAssetBundleLoadReadFailed);
    EXPECT_EQ(kAssetBundleLoadCancelled, operation->GetResult());
    EXPECT_STREQ("Cancelled loading AssetBundle '<no name>'.", operation->GetErrorMessage().c_str());
    operation->LogFailure();
    operation->IntegrateAndRelease();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();

    AssetBundleLoadFromAsyncOperation* failing = KELVO_NEW(AssetBundleLoadFromAsyncOperation, kMemDefault)(kMemDefault);
    failing->SetDisplayName(core::string("pack"));
    failing->SetResult(kAssetBundleLoadReadFailed, "first");
    failing->SetResult(kAssetBundleLoadDecompressFailed, "second");
    EXPECT_EQ(kAssetBundleLoadReadFailed, failing->GetResult());
    EXPECT_STREQ("first", failing->GetErrorMessage().c_str());
    failing->IntegrateAndRelease();
    EXPECT_EQ(1, log.CountContaining("first"));
    failing->Release();
}

TEST_F(AssetBundleLoadTests, ABundlePackedByTheArchiveWriterLoads)
{
    FileTestSupport::TempDirectory folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder / "packed.bundle";
    const dynamic_array<uint8_t> file = ReadFixture("CAB-12");
    const char texture[] = "pixels";
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 131072));
        ASSERT_TRUE(writer.AddData(file.data(), file.size()));
        ASSERT_TRUE(writer.AddData(texture, sizeof(texture)));
        ASSERT_TRUE(writer.AddNode("CAB-12", kArchiveNodeSerializedFile, 0, file.size()));
        ASSERT_TRUE(writer.AddNode("CAB-12.resS", 0, file.size(), sizeof(texture)));
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finish(crc));
    }
    LoadedBundle loaded(path);
    ASSERT_EQ(0, loaded.Result()) << loaded.operation->GetErrorMessage().c_str();
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    TextAsset* villain = dynamic_kelvo_cast<TextAsset>(bundle->LoadAsset(core::string("Assets/Text/Villain.txt"), texts));
    ASSERT_NE(nullptr, villain);
    EXPECT_STREQ("The villain text.", villain->GetScript().c_str());
    bundle->Unload(true);
}

TEST_F(AssetBundleLoadTests, UnloadingReleasesAMemoryStorageFolder)
{
    GetFileSystem()->MountMemoryFileSystem();
    FileEntryData folder("mem:/bundle-storage");
    ASSERT_TRUE(folder.CreateDirectory());
    AssetBundle* bundle = nullptr;
    {
        LoadedBundle loaded(FixturePath("cab12.bundle"), 0, false);
        loaded.operation->SetStoragePath(core::string("mem:/bundle-storage"), false);
        loaded.operation->IntegrateAndRelease();
        bundle = loaded.Bundle();
        ASSERT_NE(nullptr, bundle);
        EXPECT_STREQ("mem:/bundle-storage", bundle->GetStoragePath().c_str());
    }
    // The bundle owns the folder now; its unload deletes it and gives back the mount.
    EXPECT_TRUE(FileEntryData("mem:/bundle-storage").Exists());
    bundle->Unload(false);
    EXPECT_FALSE(FileEntryData("mem:/bundle-storage").Exists());
    LogCapture log;
    GetFileSystem()->UnmountMemoryFileSystem();
    EXPECT_EQ(1, log.CountContaining("UnmountMemoryFileSystem called without a matching MountMemoryFileSystem"));
}

TEST_F(AssetBundleLoadTests, UnloadingAllObjectsTakesRunTimeComponentsFirst)
{
    KelvoTesting::GameObjectWorld world;
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    NativeTypeRequest gameObjects(GameObject::GetTypeStatic());
    GameObject* hero = dynamic_kelvo_cast<GameObject>(bundle->LoadAsset(core::string("hero"), gameObjects));
    ASSERT_NE(nullptr, hero);
    Kelvo::Component* added = world.AddComponent(*hero, Transform::GetTypeStatic());
    ASSERT_NE(nullptr, added);
    EXPECT_FALSE(added->GetPersistentFlag());
    const int32_t heroID = hero->GetInstanceID();
    const int32_t addedID = added->GetInstanceID();
    bundle->Unload(true);
    EXPECT_EQ(nullptr, Object::IDToPointer(heroID));
    EXPECT_EQ(nullptr, Object::IDToPointer(addedID));
}

TEST_F(AssetBundleLoadTests, PreloadIdsSortForReading)
{
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    ASSERT_NE(nullptr, loaded.Bundle());
    const core::string file(kBundleFile);
    const int32_t text = Persistent().PathAndPathIDToInstanceID(file, 2);
    const int32_t villain = Persistent().PathAndPathIDToInstanceID(file, 3);
    const int32_t hero = Persistent().PathAndPathIDToInstanceID(file, 4);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : {hero, 777777, text, villain})
        ids.push_back(id);
    dynamic_array<int32_t> sorted(ids, kMemTempAlloc);
    Persistent().SortPreloadAssetIDs(sorted, false);
    EXPECT_EQ((std::vector<int32_t>{text, villain, hero, 777777}), std::vector<int32_t>(sorted.begin(), sorted.end()));
    Persistent().SortPreloadAssetIDs(ids, true);
    EXPECT_TRUE(ids.empty());

    dynamic_array<const RTTI*> types(kMemTempAlloc);
    const int32_t list[] = {hero, 777777, text};
    Persistent().GetSerializedType(list, 3, types);
    ASSERT_EQ(3u, types.size());
    EXPECT_EQ(&GameObject::GetTypeStatic(), types[0]);
    EXPECT_EQ(nullptr, types[1]);
    EXPECT_EQ(&TextAsset::GetTypeStatic(), types[2]);
    loaded.Bundle()->Unload(true);
}

namespace AssetBundleLoadTestsDetail
{
// A script type: no stored native type is of it, so candidates are found only among
// script-backed assets and decided once loaded, by the object.
class ScriptTypeRequest : public AssetBundleTypeRequest
{
public:
    explicit ScriptTypeRequest(bool matchesBehaviours) : m_MatchesBehaviours(matchesBehaviours) {}
    bool MatchesType(const RTTI&) override { return false; }
    bool MatchesObject(Object& object) override { return m_MatchesBehaviours && object.IsDerivedFrom(GetEngineClassType(kClassIDMonoBehaviour)); }

private:
    bool m_MatchesBehaviours;
};
}

TEST_F(AssetBundleLoadTests, ScriptBackedAssetsLoadAndAreKeptOnlyWhenTheirClassMatches)
{
    LoadedBundle loaded(FixturePath("scripted.bundle"));
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle) << loaded.operation->GetErrorMessage().c_str();
    // "hero" names the behaviour (listed first) and the text.
    const AssetBundle::ContainerRange range = bundle->FindContainerEntries(core::string("hero"));
    ASSERT_EQ(2, std::distance(range.first, range.second));
    const int32_t behaviourID = range.first->second.asset.GetInstanceID();
    EXPECT_FALSE(IsInstanceLoaded(behaviourID));

    // Asked for text: the behaviour is loaded too, but only the text comes back.
    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    TextAsset* text = dynamic_kelvo_cast<TextAsset>(bundle->LoadAsset(core::string("hero"), texts));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("The hero text.", text->GetScript().c_str());
    EXPECT_TRUE(IsInstanceLoaded(behaviourID));
    EXPECT_EQ((std::vector<std::string>{"hero"}), Names(bundle->LoadAssetWithSubAssets(core::string("hero"), texts)));

    // Asked for a script type: the behaviour is the match, the text is never a candidate.
    ScriptTypeRequest behaviours(true);
    Object* behaviour = bundle->LoadAsset(core::string("hero"), behaviours);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(behaviourID, behaviour->GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"hero"}), Names(bundle->LoadAssetWithSubAssets(core::string(), behaviours)));
    // A script class the behaviour is not of: loaded, and null comes back.
    ScriptTypeRequest other(false);
    EXPECT_EQ(nullptr, bundle->LoadAsset(core::string("hero"), other));
    EXPECT_TRUE(bundle->LoadAssetWithSubAssets(core::string(), other).empty());
    bundle->Unload(true);
}

TEST_F(AssetBundleLoadTests, RedirectedPathsLeadToTheirTargetsAndKeepTheHandlerMounted)
{
    FileTestSupport::TempDirectory folder;
    ASSERT_TRUE(FileTestSupport::WriteRawFile(folder / "pixels.bin", "redirected pixels"));
    LoadedBundle loaded(FixturePath("cab12.bundle"));
    AssetBundle* bundle = loaded.Bundle();
    ASSERT_NE(nullptr, bundle);
    AssetBundleFileSystem& redirects = AssetBundleFileSystem::Get();
    const char* const resource = "archive:/CAB-12/CAB-12.resS";

    auto readAll = [](const char* path) {
        FileAccessor file;
        std::string bytes;
        if (!file.Open(path, kFileModeRead))
            return bytes;
        char buffer[64];
        uint64_t read = 0;
        while (file.Read(sizeof(buffer), buffer, read) && read != 0)
            bytes.append(buffer, static_cast<size_t>(read));
        file.Close();
        return bytes;
    };
    EXPECT_EQ("texture bytes", readAll(resource));

    redirects.SetRedirect(core::string("CAB-12/CAB-12.resS"), core::string((folder / "pixels.bin").c_str()));
    EXPECT_EQ("redirected pixels", readAll(resource));
    FileEntryData entry(resource);
    core::string localPath;
    uint64_t offset = 1, size = 0;
    ASSERT_TRUE(entry.ResolveToLocalFile(localPath, offset, size));
    EXPECT_STREQ((folder / "pixels.bin").c_str(), localPath.c_str());
    EXPECT_EQ(0u, offset);
    // Other nodes still go to the archive.
    EXPECT_TRUE(Opens(kBundleFile));

    // The handler stays while a redirect is left, and goes with the last one.
    bundle->Unload(true);
    EXPECT_TRUE(redirects.IsRegistered());
    EXPECT_EQ("redirected pixels", readAll(resource));
    redirects.RemoveRedirect(core::string("CAB-12/CAB-12.resS"));
    EXPECT_FALSE(redirects.IsRegistered());
    EXPECT_EQ("", readAll(resource));
}
