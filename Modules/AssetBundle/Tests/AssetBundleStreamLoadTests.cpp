// Bundles that arrive as bytes: loads from memory in every block form, the memory storage
// and its mount, CRC checks against Python's zlib.crc32, progress, result codes and cancels.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Modules/AssetBundle/Tests/AssetBundleTestSupport.h"
#include "Runtime/File/Compression.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

using namespace AssetBundleTestSupport;

namespace AssetBundleStreamLoadTestsDetail
{
void ExpectHeroText(AssetBundle& bundle)
{
    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    TextAsset* text = dynamic_kelvo_cast<TextAsset>(bundle.LoadAsset(core::string("hero"), texts));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("The hero text.", text->GetScript().c_str());
}

bool StartsWith(const core::string& text, const std::string& prefix)
{
    return std::string(text.c_str()).compare(0, prefix.size(), prefix) == 0;
}
}

using namespace AssetBundleStreamLoadTestsDetail;

class AssetBundleStreamLoadTests : public AssetBundleTest
{
protected:
    void SetUp() override
    {
        AssetBundleTest::SetUp();
        m_CompressionWas = CachingManager::Get().GetCompressionEnabled();
    }
    void TearDown() override
    {
        CachingManager::Get().SetCompressionEnabled(m_CompressionWas);
        AssetBundleTest::TearDown();
        EXPECT_FALSE(IsMemoryFileSystemMounted());
        EXPECT_FALSE(AssetBundleFileSystem::Get().IsRegistered());
        EXPECT_EQ(0u, AssetBundleManager::Get().GetNameEntryCount());
    }

    CacheHomeScope m_Cache;
    bool m_CompressionWas = true;
};

TEST_F(AssetBundleStreamLoadTests, LoadFromMemoryReadsEveryBlockFormIntoMemoryStorage)
{
    struct Case
    {
        const char* fixture;
        bool compress;
        const char* folder; // the storage folder's name before its GUID
        int32_t blockType;  // of every block of "__data"
    };
    const Case cases[] = {
        {"cab12.bundle", true, "mem:/CAB-12", kCompressionLz4},
        {"cab12_lz4.bundle", true, "mem:/CAB-12", kCompressionLz4},
        {"cab12_streamed.bundle", true, "mem:/CAB-12", kCompressionLz4},
        // The old web form's directory arrives inside its data: the storage is made first.
        {"cab12_web.bundle", true, "mem:/KelvoAssetBundle", kCompressionLz4},
        {"cab12_lz4.bundle", false, "mem:/CAB-12", kCompressionNone},
        {"cab12_web.bundle", false, "mem:/KelvoAssetBundle", kCompressionNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fixture) + (c.compress ? " compressed" : " stored"));
        CachingManager::Get().SetCompressionEnabled(c.compress);
        LogCapture log;
        const dynamic_array<uint8_t> bytes = ReadFixture(c.fixture);
        ASSERT_FALSE(IsMemoryFileSystemMounted());
        // The CRC Python computed over the archive's data.
        AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), FixtureCRC(c.fixture));
        ASSERT_NE(nullptr, bundle) << (log.Messages().empty() ? "" : log.Messages()[0]);
        ExpectHeroText(*bundle);
        EXPECT_EQ(bundle, AssetBundleManager::Get().FindBundleByName(core::string("characters")));

        const core::string folder = bundle->GetStoragePath();
        EXPECT_FALSE(bundle->IsStorageCached());
        EXPECT_TRUE(StartsWith(folder, c.folder)) << folder.c_str();
        EXPECT_EQ(std::string(c.folder).size() + 32, folder.size());
        EXPECT_TRUE(IsMemoryFileSystemMounted());
        EXPECT_TRUE(IsFileCreated(AppendPathName(folder, core::string("__data"))));
        EXPECT_TRUE(IsFileCreated(AppendPathName(folder, core::string("__lock"))));
        ASSERT_NE(nullptr, bundle->GetArchiveStorage());
        for (const ArchiveBlock& block : bundle->GetArchiveStorage()->GetBlocks())
        {
            const int32_t type = block.GetCompressionType();
            EXPECT_TRUE(type == c.blockType || (c.blockType == kCompressionLz4 && type == kCompressionLz4HC)) << type;
            if (type != kCompressionNone)
            {
                EXPECT_LE(block.uncompressedSize, AssetBundleLoadFromStreamAsyncOperation::kStorageBlockSize);
            }
        }

        bundle->Unload(true);
        EXPECT_FALSE(IsMemoryFileSystemMounted());
        EXPECT_FALSE(IsDirectoryCreated(folder));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
}

TEST_F(AssetBundleStreamLoadTests, AnEmptyBlockLoadsNothing)
{
    LogCapture log;
    const uint8_t byte = 0;
    EXPECT_EQ(nullptr, AssetBundle::LoadFromMemory(nullptr, 0, 0));
    EXPECT_EQ(nullptr, AssetBundle::LoadFromMemory(&byte, 0, 0));
    EXPECT_FALSE(IsMemoryFileSystemMounted());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AssetBundleStreamLoadTests, AWrongCRCIsLoggedOnceNamingMemory)
{
    for (const char* fixture : {"cab12.bundle", "cab12_web.bundle"})
    {
        SCOPED_TRACE(fixture);
        LogCapture log;
        const dynamic_array<uint8_t> bytes = ReadFixture(fixture);
        const uint32_t crc = FixtureCRC(fixture);
        EXPECT_EQ(nullptr, AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), crc ^ 0x10u));
        const std::string expected = Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle 'Memory'", crc ^ 0x10u, crc).c_str();
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(expected, log.Messages()[0]);
        EXPECT_FALSE(IsMemoryFileSystemMounted());
    }
}

TEST_F(AssetBundleStreamLoadTests, ProgressStaysBelowIntegrationAndFeedingEndsWithFinish)
{
    const dynamic_array<uint8_t> bytes = ReadFixture("cab12.bundle");
    AssetBundleLoadFromMemoryAsyncOperation* operation = KELVO_NEW(AssetBundleLoadFromMemoryAsyncOperation, kMemDefault)(kMemDefault);
    EXPECT_STREQ("Memory", operation->GetDisplayName().c_str());
    EXPECT_EQ(0.0f, operation->GetProgress());
    for (size_t at = 0; at < bytes.size(); at += 13)
    {
        ASSERT_TRUE(operation->FeedData(bytes.data() + at, std::min<size_t>(13, bytes.size() - at)));
        EXPECT_LE(operation->GetProgress(), 0.9f);
    }
    ASSERT_TRUE(operation->FinishData()) << operation->GetErrorMessage().c_str();
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_FALSE(operation->FeedData(bytes.data(), 1));
    EXPECT_FALSE(operation->FinishData());
    EXPECT_EQ(kAssetBundleLoadSuccess, operation->GetResult());

    operation->IntegrateAndRelease();
    EXPECT_EQ(1.0f, operation->GetProgress());
    AssetBundle* bundle = dynamic_kelvo_cast<AssetBundle>(Object::IDToPointer(operation->GetAssetBundleInstanceID()));
    ASSERT_NE(nullptr, bundle);
    operation->Release();
    ExpectHeroText(*bundle);
    bundle->Unload(true);
}

TEST_F(AssetBundleStreamLoadTests, FailuresGiveTheirCodesAndLeaveNothingBehind)
{
    const dynamic_array<uint8_t> whole = ReadFixture("cab12.bundle");
    const dynamic_array<uint8_t> resources = ReadFixture("resources.bundle");
    // A signature (ended by its NUL) that no archive has.
    std::string garbage(4096, '\0');
    garbage.replace(0, 7, "Garbage");
    struct Case
    {
        const char* name;
        const uint8_t* data;
        size_t size;
        int32_t code;
    };
    const Case cases[] = {
        {"not an archive", reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), kAssetBundleLoadDecompressFailed},
        {"no serialized file", resources.data(), resources.size(), kAssetBundleLoadNotValidBundle},
        {"cut short", whole.data(), whole.size() - 40, kAssetBundleLoadDecompressFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Converted inside the feed calls: the failing piece answers at once.
        AssetBundleLoadFromStreamAsyncOperation* operation = KELVO_NEW(AssetBundleLoadFromStreamAsyncOperation, kMemDefault)(kMemDefault);
        operation->SetDisplayName(core::string(c.name));
        // Each is refused by the feed or, at the latest, when the stream ends.
        if (operation->FeedData(c.data, c.size))
        {
            EXPECT_FALSE(operation->FinishData());
        }
        EXPECT_EQ(c.code, operation->GetResult());
        operation->IntegrateAndRelease();
        EXPECT_TRUE(log.Contains(operation->GetLoadResultMessage(c.code).c_str()));
        EXPECT_EQ(0, operation->GetAssetBundleInstanceID());
        operation->Release();
        EXPECT_FALSE(IsMemoryFileSystemMounted());
    }
}

TEST_F(AssetBundleStreamLoadTests, CancelStopsTheConverterAndDropsTheIntegrationReference)
{
    const dynamic_array<uint8_t> bytes = ReadFixture("cab12_web.bundle");
    AssetBundleLoadFromMemoryAsyncOperation* operation = KELVO_NEW(AssetBundleLoadFromMemoryAsyncOperation, kMemDefault)(kMemDefault);
    ASSERT_TRUE(operation->FeedData(bytes.data(), bytes.size() / 2));
    EXPECT_EQ(2, operation->GetRefCount());
    LogCapture log;
    operation->Cancel();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(kAssetBundleLoadCancelled, operation->GetResult());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, operation->GetRefCount());
    EXPECT_FALSE(operation->FeedData(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2));
    EXPECT_FALSE(operation->FinishData());
    // A second cancel drops nothing more.
    operation->Cancel();
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
}

TEST_F(AssetBundleStreamLoadTests, TheMemoryFileSystemIsMountedWhileABundleOrOperationHoldsAFolder)
{
    EXPECT_FALSE(IsMemoryFileSystemMounted());
    const dynamic_array<uint8_t> bytes = ReadFixture("cab12_lz4.bundle");
    AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(nullptr, bundle);

    // A second copy converted but never integrated holds its own folder.
    AssetBundleLoadFromMemoryAsyncOperation* pending = KELVO_NEW(AssetBundleLoadFromMemoryAsyncOperation, kMemDefault)(kMemDefault);
    ASSERT_TRUE(pending->FeedData(bytes.data(), bytes.size()));
    ASSERT_TRUE(pending->FinishData());
    const core::string pendingFolder = pending->GetStoragePath();
    EXPECT_NE(bundle->GetStoragePath(), pendingFolder);
    EXPECT_TRUE(IsDirectoryCreated(pendingFolder));

    bundle->Unload(true);
    EXPECT_TRUE(IsMemoryFileSystemMounted());
    pending->Cancel();
    pending->Release();
    EXPECT_FALSE(IsMemoryFileSystemMounted());
}

TEST_F(AssetBundleStreamLoadTests, StorageThatCannotBeMadeGivesCode3)
{
    // A first node whose name no folder path can hold: no memory folder can be made.
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "long.bundle";
    const dynamic_array<uint8_t> file = ReadFixture("CAB-12");
    const std::string name(kFilePathCapacity + 10, 'n');
    {
        ArchiveWriter writer;
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Create(path.c_str(), true));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionNone, 0, 16384));
        ASSERT_TRUE(writer.AddData(file.data(), file.size()));
        ASSERT_TRUE(writer.AddNode(name.c_str(), kArchiveNodeSerializedFile, 0, file.size()));
        ASSERT_TRUE(writer.Finish(crc));
    }
    std::string bytes;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(path, bytes));
    LogCapture log;
    EXPECT_EQ(nullptr, AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(1, log.CountContaining("Failed to initialize cache for the AssetBundle 'Memory'."));
    EXPECT_FALSE(IsMemoryFileSystemMounted());
}
