#pragma once
// Shared by the asset-bundle tests: the fixture folder (tools/fixtures/make_asset_bundles.py
// writes it), bundles made in memory, a type request by native class, and a test fixture
// with a file system, a persistent manager and runtime types.

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleFileSystem.h"
#include "Modules/AssetBundle/AssetBundleLoadFromAsyncOperation.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/Compression.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedPersistentManager.h"
#include "Runtime/Testing/SourceTree.h"

namespace AssetBundleTestSupport
{
inline std::string FixturePath(const std::string& name)
{
    return KelvoTesting::SourceTreePath("Modules/AssetBundle/Tests/fixtures") + "/" + name;
}

inline dynamic_array<uint8_t> ReadFixture(const std::string& name)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    std::ifstream file(FixturePath(name), std::ios::binary);
    if (!file)
    {
        ADD_FAILURE() << "missing fixture " << name;
        return bytes;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    return bytes;
}

// zlib.crc32 of an archive's data, as the generator recorded it.
inline uint32_t FixtureCRC(const std::string& archive)
{
    std::ifstream file(FixturePath("crc.txt"));
    std::string name, hex;
    while (file >> name >> hex)
    {
        if (name == archive)
            return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    }
    ADD_FAILURE() << "no crc for " << archive;
    return 0;
}

// Matches stored types and objects derived from one native class.
class NativeTypeRequest : public AssetBundleTypeRequest
{
public:
    explicit NativeTypeRequest(const RTTI& type) : m_Type(type) {}
    bool MatchesType(const RTTI& type) override { return type.IsDerivedFrom(m_Type); }
    bool MatchesObject(Object& object) override { return object.IsDerivedFrom(m_Type); }

private:
    const RTTI& m_Type;
};

class AssetBundleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    void TearDown() override
    {
        for (int32_t id : m_Made)
        {
            if (AssetBundle* bundle = dynamic_kelvo_cast<AssetBundle>(Object::IDToPointer(id)))
            {
                AssetBundleManager::Get().Unregister(*bundle);
                Object::DestroyAndFree(bundle);
            }
        }
    }

    AssetBundle& MakeBundle(const char* name = "Bundle")
    {
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &AssetBundle::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        AssetBundle* bundle = static_cast<AssetBundle*>(object);
        bundle->SetName(name);
        m_Made.push_back(bundle->GetInstanceID());
        return *bundle;
    }

    static void AddEntry(AssetBundle& bundle, const char* key, int32_t instanceID, int32_t preloadIndex = 0, int32_t preloadSize = 0)
    {
        AssetInfo info;
        info.preloadIndex = preloadIndex;
        info.preloadSize = preloadSize;
        info.asset = PPtr<Object>(instanceID);
        bundle.GetContainer().emplace(core::string(key), info);
    }

    // The archive of a fixture, opened (for bundles that need an archive but no files).
    static ArchiveStorageReader* OpenReader(const std::string& fixture, const char* mountName)
    {
        ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        FileEntryData entry(FixturePath(fixture).c_str());
        EXPECT_EQ(kArchiveHeaderOk, reader->ReadHeader(entry, true, true));
        reader->Close();
        reader->SetMountName(core::string(mountName));
        return reader;
    }

    FileTestSupport::FileSystemScope m_FileSystem;
    KelvoTesting::ScopedPersistentManager m_Persistent;
    std::vector<int32_t> m_Made;
};

// An archive packed by the engine's writer from the CAB-12 fixture and a resource node of
// resourceSize bytes (a byte pattern that doesn't compress away), in stored blocks: large
// enough to arrive in several pieces of a stream. The writer's CRC of the data.
inline uint32_t PackLargeBundle(const std::string& path, size_t resourceSize)
{
    const dynamic_array<uint8_t> file = ReadFixture("CAB-12");
    std::vector<uint8_t> resource(resourceSize);
    uint32_t state = 12345;
    for (uint8_t& byte : resource)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    ArchiveWriter writer;
    uint32_t crc = 0;
    const bool packed = writer.Create(path.c_str(), true) && writer.BeginBlock(false, kCompressionNone, 0, 16384) &&
        writer.AddData(file.data(), file.size()) && writer.AddData(resource.data(), resource.size()) &&
        writer.AddNode("CAB-12", kArchiveNodeSerializedFile, 0, file.size()) &&
        writer.AddNode("CAB-12.resS", 0, file.size(), resource.size()) && writer.Finish(crc);
    EXPECT_TRUE(packed);
    return crc;
}

// A cache root of the test's own: the home folder, whose "Library/KelvoCache" holds the
// caches, is a new temporary folder while the scope lives. Declare it after the file
// system scope: the caches' index threads read through the file system.
class CacheHomeScope
{
public:
    CacheHomeScope()
    {
        IOSHost::SetHomeDirectory(m_Home.Path());
        CachingManager::Get().Initialize();
    }
    ~CacheHomeScope()
    {
        CachingManager::Cleanup();
        IOSHost::SetHomeDirectory("");
    }
    CacheHomeScope(const CacheHomeScope&) = delete;
    CacheHomeScope& operator=(const CacheHomeScope&) = delete;

    std::string Root() const { return m_Home / "Library/KelvoCache"; }

private:
    FileTestSupport::TempDirectory m_Home;
};

// Whether "mem:/" paths reach the memory file system (it is mounted).
inline bool IsMemoryFileSystemMounted()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->GetMemoryFileSystem() != nullptr &&
        fileSystem->FindHandler("mem:/probe") == static_cast<FileSystemHandler*>(fileSystem->GetMemoryFileSystem());
}

// A load operation run to its end the way the synchronous loaders do.
struct LoadedBundle
{
    AssetBundleLoadFromAsyncOperation* operation = nullptr;
    int32_t openResult = -2;

    explicit LoadedBundle(const std::string& path, uint32_t crc = 0, bool integrate = true)
    {
        operation = KELVO_NEW(AssetBundleLoadFromAsyncOperation, kMemDefault)(kMemDefault);
        operation->SetDisplayName(core::string(path.c_str()));
        operation->SetCRC(crc);
        openResult = operation->OpenArchive(core::string(path.c_str()), 0);
        if (integrate)
            operation->IntegrateAndRelease();
    }
    ~LoadedBundle() { operation->Release(); }
    LoadedBundle(const LoadedBundle&) = delete;
    LoadedBundle& operator=(const LoadedBundle&) = delete;

    AssetBundle* Bundle() const { return dynamic_kelvo_cast<AssetBundle>(Object::IDToPointer(operation->GetAssetBundleInstanceID())); }
    int32_t Result() const { return operation->GetResult(); }
};
}
