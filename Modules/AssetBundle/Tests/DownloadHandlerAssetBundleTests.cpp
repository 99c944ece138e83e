// The asset-bundle download handler driven by a test transfer that plays the web request's
// side on its own thread: downloads fed in pieces, cached and integrated once; cached
// copies opened with nothing transferred; damaged copies replaced; the fallbacks to memory
// storage, the commit failures and the download failures with their error codes.

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "Modules/AssetBundle/AssetBundleLoadFromCacheAsyncOperation.h"
#include "Modules/AssetBundle/DownloadHandlerAssetBundle.h"
#include "Modules/AssetBundle/Tests/AssetBundleTestSupport.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/HexUtilities.h"
#include "Runtime/Utilities/Word.h"

using namespace AssetBundleTestSupport;

namespace DownloadHandlerAssetBundleTestsDetail
{
const char* const kUrl = "http://localhost/bundles/characters.bundle";
const char* const kName = "characters";
constexpr size_t kWhole = SIZE_MAX;

std::string Text(const dynamic_array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Hash128 HashOf(uint32_t n)
{
    return StringToHash128(Format("%032x", n));
}

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> Children(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the request's side saw.
struct TransferOutcome
{
    int32_t startAnswer = 0;
    size_t bytesHanded = 0;
    bool stopped = false;      // a piece was not taken whole
    uint64_t statedSize = 0;   // GetMemorySize once the header was read
    uint64_t statedDataSize = 0;
    int32_t errorCode = -1;
};

struct TransferPlan
{
    std::string body;
    size_t piece = kWhole;
    size_t abortAfter = kWhole;  // bytes handed over before OnAbort
    bool waitForHeader = false;  // read the stated size before the end
    // On the transfer thread after the last piece, before the end of the body.
    std::function<void()> beforeEnd;
};

// The web request's side of a download on a thread of its own: OnStart (a non-zero answer
// ends the request with no transfer), the body in pieces, then OnCompleteContent, or
// OnAbort midway; at the end it reads the error code as the request's finish step does.
// Meanwhile the main thread asks for progress and completion, as a script would.
TransferOutcome RunTransfer(DownloadHandlerAssetBundle& handler, const TransferPlan& plan)
{
    TransferOutcome out;
    std::atomic<bool> finished(false);
    std::thread transfer([&] {
        out.startAnswer = handler.OnStart();
        if (out.startAnswer == 0)
        {
            const size_t end = std::min(plan.body.size(), plan.abortAfter);
            for (size_t at = 0; at < end;)
            {
                const size_t length = std::min(plan.piece, end - at);
                const uint32_t taken = handler.ReceiveData(plan.body.data() + at, static_cast<uint32_t>(length));
                out.bytesHanded += length;
                at += length;
                if (taken < length)
                {
                    out.stopped = true;
                    break;
                }
            }
            if (plan.abortAfter < plan.body.size())
                handler.OnAbort();
            else if (!out.stopped)
            {
                if (plan.waitForHeader && !plan.body.empty())
                {
                    WaitFor([&] { return handler.GetMemorySize() != 0; });
                    out.statedSize = handler.GetMemorySize();
                    out.statedDataSize = handler.GetDataSize();
                }
                if (plan.beforeEnd)
                    plan.beforeEnd();
                handler.OnCompleteContent();
            }
        }
        out.errorCode = handler.GetErrorCode();
        finished.store(true);
    });
    while (!finished.load())
    {
        const float progress = handler.GetProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
        (void)handler.IsDone();
        std::this_thread::yield();
    }
    transfer.join();
    return out;
}

void ExpectHeroText(AssetBundle& bundle)
{
    NativeTypeRequest texts(TextAsset::GetTypeStatic());
    TextAsset* text = dynamic_kelvo_cast<TextAsset>(bundle.LoadAsset(core::string("hero"), texts));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("The hero text.", text->GetScript().c_str());
}
}

using namespace DownloadHandlerAssetBundleTestsDetail;

class DownloadHandlerAssetBundleTests : public AssetBundleTest
{
protected:
    void SetUp() override
    {
        AssetBundleTest::SetUp();
        m_Body = Text(ReadFixture("cab12_lz4.bundle"));
        m_CRC = FixtureCRC("cab12_lz4.bundle");
        // Large enough that the header is read while the body still arrives.
        m_LargeCRC = PackLargeBundle(m_Packed / "large.bundle", 100000);
        ASSERT_TRUE(FileTestSupport::ReadRawFile(m_Packed / "large.bundle", m_LargeBody));
        Cache* shared = CachingManager::Get().GetDefaultCache();
        ASSERT_NE(nullptr, shared);
        ASSERT_TRUE(WaitFor([shared] { return shared->IsReady(); }));
    }
    void TearDown() override
    {
        AssetBundleTest::TearDown();
        EXPECT_FALSE(IsMemoryFileSystemMounted());
        EXPECT_FALSE(AssetBundleFileSystem::Get().IsRegistered());
        EXPECT_EQ(0u, AssetBundleManager::Get().GetNameEntryCount());
    }

    std::string SharedFolder() const { return m_Cache.Root() + "/Shared"; }
    std::string VersionFolder(const Hash128& hash) const { return SharedFolder() + "/" + kName + "/" + Hash128ToString(hash).c_str(); }
    std::string TempFolder() const { return m_Cache.Root() + "/Temp"; }
    Cache& Shared() { return *CachingManager::Get().GetDefaultCache(); }

    // Downloads the fixture whole for hash, integrates it and unloads it again: cached.
    void CacheOnce(const Hash128& hash)
    {
        DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, m_CRC);
        TransferPlan plan;
        plan.body = m_Body;
        ASSERT_EQ(0, RunTransfer(handler, plan).errorCode);
        AssetBundle* bundle = handler.GetAssetBundle();
        ASSERT_NE(nullptr, bundle);
        bundle->Unload(true);
        ASSERT_TRUE(FileTestSupport::PathExists(VersionFolder(hash) + "/__data"));
    }

    // The temporary cache folder the download is being converted into (waits for it).
    std::string WaitForTemporaryFolder()
    {
        std::string found;
        EXPECT_TRUE(WaitFor([&] {
            for (const std::string& name : Children(TempFolder()))
            {
                if (FileTestSupport::PathExists(TempFolder() + "/" + name + "/__lock"))
                {
                    found = TempFolder() + "/" + name;
                    return true;
                }
            }
            return false;
        }));
        return found;
    }

    CacheHomeScope m_Cache;
    FileTestSupport::TempDirectory m_Packed;
    std::string m_Body;
    uint32_t m_CRC = 0;
    std::string m_LargeBody;
    uint32_t m_LargeCRC = 0;
};

TEST_F(DownloadHandlerAssetBundleTests, ADownloadIsFedCachedAndIntegratedOnce)
{
    const std::string& body = m_LargeBody;
    const uint32_t crc = m_LargeCRC;
    const size_t pieces[] = {1, 13, 4096, kWhole};
    uint32_t version = 1;
    for (size_t piece : pieces)
    {
        SCOPED_TRACE(piece);
        LogCapture log;
        const Hash128 hash = HashOf(version++);
        DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, crc);
        EXPECT_EQ(DownloadHandlerAssetBundle::kStateCreated, handler.GetState());
        EXPECT_EQ(nullptr, handler.GetData());
        TransferPlan plan;
        plan.body = body;
        plan.piece = piece;
        plan.waitForHeader = true;
        const TransferOutcome outcome = RunTransfer(handler, plan);
        EXPECT_EQ(0, outcome.startAnswer);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(0, outcome.errorCode);
        // The archive's size as its header states it, while the converter has it.
        EXPECT_EQ(body.size(), outcome.statedSize);
        EXPECT_EQ(body.size(), outcome.statedDataSize);
        EXPECT_EQ(0u, handler.GetMemorySize());
        EXPECT_EQ(body.size(), handler.GetReceivedBytes());
        EXPECT_EQ(DownloadHandlerAssetBundle::kStateDataComplete, handler.GetState());
        EXPECT_TRUE(handler.IsDone());

        AssetBundle* bundle = handler.GetAssetBundle();
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ(DownloadHandlerAssetBundle::kStateBundleObtained, handler.GetState());
        EXPECT_EQ(bundle, handler.GetAssetBundle());
        EXPECT_EQ(1.0f, handler.GetProgress());
        ExpectHeroText(*bundle);

        // Moved into <cache>/<name>/<hash>, recorded, marked and in use.
        const std::string folder = VersionFolder(hash);
        EXPECT_STREQ(folder.c_str(), bundle->GetStoragePath().c_str());
        EXPECT_TRUE(bundle->IsStorageCached());
        EXPECT_TRUE(Children(TempFolder()).empty());
        EXPECT_EQ((std::vector<std::string>{"__data", "__info"}), Children(folder));
        int64_t lastUsed = 0;
        std::vector<core::string> names;
        ASSERT_TRUE(ReadBundleInfo(core::string(folder.c_str()), lastUsed, names));
        ASSERT_EQ(1u, names.size());
        EXPECT_STREQ("__data", names[0].c_str());
        for (const std::string& marked : {folder + "/__data", folder})
        {
            char value[4] = {};
            EXPECT_EQ(1, getxattr(marked.c_str(), kBackupExclusionAttribute, value, sizeof(value))) << marked;
            EXPECT_EQ(1, value[0]);
        }
        EXPECT_TRUE(Shared().IsInUse(core::string(folder.c_str())));
        bool listed = false;
        for (const CacheEntry& entry : Shared().GetEntries())
        {
            if (entry.path == folder.c_str())
            {
                listed = true;
                EXPECT_EQ(std::filesystem::file_size(folder + "/__data") + std::filesystem::file_size(folder + "/__info"), entry.size);
            }
        }
        EXPECT_TRUE(listed);
        // Cached bundles need no memory storage.
        EXPECT_FALSE(IsMemoryFileSystemMounted());

        bundle->Unload(true);
        EXPECT_FALSE(Shared().IsInUse(core::string(folder.c_str())));
        EXPECT_TRUE(FileTestSupport::PathExists(folder + "/__data"));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
}

int64_t g_Now = 0;
int64_t FixedClock() { return g_Now; }

TEST_F(DownloadHandlerAssetBundleTests, ACachedBundleTransfersNothingAndOpensInPlace)
{
    const Hash128 hash = HashOf(7);
    CacheOnce(hash);
    g_Now = 2208988800; // 2040, past the 32-bit end of time
    SetCacheClock(&FixedClock);

    LogCapture log;
    DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, m_CRC);
    TransferPlan plan;
    plan.body = m_Body;
    const TransferOutcome outcome = RunTransfer(handler, plan);
    EXPECT_EQ(1, outcome.startAnswer);
    EXPECT_EQ(0u, outcome.bytesHanded);
    EXPECT_EQ(0, outcome.errorCode);
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateDataComplete, handler.GetState());
    EXPECT_TRUE(handler.IsDone());

    const std::string folder = VersionFolder(hash);
    int64_t lastUsed = 0;
    std::vector<core::string> names;
    ASSERT_TRUE(ReadBundleInfo(core::string(folder.c_str()), lastUsed, names));
    EXPECT_EQ(g_Now, lastUsed);
    EXPECT_TRUE(Shared().IsInUse(core::string(folder.c_str())));

    AssetBundle* bundle = handler.GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(bundle, handler.GetAssetBundle());
    ExpectHeroText(*bundle);
    EXPECT_STREQ(folder.c_str(), bundle->GetStoragePath().c_str());
    bundle->Unload(true);
    EXPECT_FALSE(Shared().IsInUse(core::string(folder.c_str())));
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    SetCacheClock(nullptr);
}

TEST_F(DownloadHandlerAssetBundleTests, ACachedCopyThatFailsItsCheckIsDeletedAndTheDownloadRuns)
{
    // A damaged "__data" is deleted, downloaded and cached again; a copy of another CRC is
    // deleted, and the download then fails the same check.
    struct Case
    {
        const char* name;
        bool damage;
        uint32_t crc;
    };
    const Case cases[] = {
        {"damaged data", true, m_CRC},
        {"another CRC", false, m_CRC ^ 0x100u},
    };
    uint32_t version = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Hash128 hash = HashOf(version++);
        CacheOnce(hash);
        const std::string folder = VersionFolder(hash);
        if (c.damage)
        {
            ASSERT_TRUE(FileTestSupport::WriteRawFile(folder + "/__data", std::string(600, 'z')));
        }
        LogCapture log;
        DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, c.crc);
        TransferPlan plan;
        plan.body = m_Body;
        bool goneWhileDownloading = false;
        plan.beforeEnd = [&] { goneWhileDownloading = !FileTestSupport::PathExists(folder); };
        const TransferOutcome outcome = RunTransfer(handler, plan);
        EXPECT_EQ(0, outcome.startAnswer);
        EXPECT_EQ(m_Body.size(), outcome.bytesHanded);
        EXPECT_TRUE(goneWhileDownloading);
        AssetBundle* bundle = handler.GetAssetBundle();
        if (c.crc == m_CRC)
        {
            EXPECT_EQ(0, outcome.errorCode);
            ASSERT_NE(nullptr, bundle);
            ExpectHeroText(*bundle);
            bundle->Unload(true);
            std::string bytes;
            ASSERT_TRUE(FileTestSupport::ReadRawFile(folder + "/__data", bytes));
            EXPECT_EQ(m_Body, bytes);
            continue;
        }
        EXPECT_EQ(DownloadHandler::kErrorUnableToWriteData, outcome.errorCode);
        EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, handler.GetState());
        EXPECT_EQ(nullptr, bundle);
        const std::string expected = Format("Error while downloading Asset Bundle: CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
            c.crc, m_CRC, kUrl).c_str();
        EXPECT_EQ((std::vector<std::string>{expected}), log.Messages());
        EXPECT_FALSE(FileTestSupport::PathExists(folder));
    }
}

TEST_F(DownloadHandlerAssetBundleTests, DownloadFailuresEndInTheFailedStateWithTheirErrorCodes)
{
    std::string garbage(4096, '\0');
    garbage.replace(0, 7, "Garbage");
    struct Case
    {
        const char* name;
        std::string body;
        size_t abortAfter;
        const char* message; // the one logged, empty for none
        int32_t errorCode;
    };
    const std::string decompress = Format("Error while downloading Asset Bundle: Failed to decompress data for the AssetBundle '%s'.", kUrl).c_str();
    const Case cases[] = {
        {"empty body", "", kWhole, "Asset Bundle download is complete, but no data have been received", DownloadHandler::kErrorNoData},
        {"not an archive", garbage, kWhole, decompress.c_str(), DownloadHandler::kErrorUnableToWriteData},
        {"aborted midway", m_Body, 200, "", DownloadHandler::kErrorUnableToWriteData},
        {"aborted before any byte", m_Body, 0, "", DownloadHandler::kErrorNoData},
    };
    uint32_t version = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Hash128 hash = HashOf(version++);
        LogCapture log;
        {
            DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, m_CRC);
            TransferPlan plan;
            plan.body = c.body;
            plan.piece = 100;
            plan.abortAfter = c.abortAfter;
            const TransferOutcome outcome = RunTransfer(handler, plan);
            EXPECT_EQ(c.errorCode, outcome.errorCode);
            EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, handler.GetState());
            EXPECT_TRUE(handler.IsDone());
            EXPECT_EQ(1.0f, handler.GetProgress());
            EXPECT_EQ(nullptr, handler.GetAssetBundle());
            // Data arriving after the failure is refused and lets the operation go.
            EXPECT_EQ(0u, handler.ReceiveData("x", 1));
            EXPECT_EQ(nullptr, handler.GetOperation());
        }
        if (c.message[0] != '\0')
        {
            // After what the converter says about the bytes.
            ASSERT_FALSE(log.Messages().empty());
            EXPECT_EQ(c.message, log.Messages().back());
            EXPECT_EQ(1, log.CountContaining("Asset Bundle"));
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        }
        EXPECT_FALSE(FileTestSupport::PathExists(VersionFolder(hash)));
    }
}

TEST_F(DownloadHandlerAssetBundleTests, AFailedIntegrationIsLoggedByTheOperationAndTheHandler)
{
    LogCapture log;
    const Hash128 hash = HashOf(40);
    DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, 0);
    TransferPlan plan;
    plan.body = Text(ReadFixture("nobundle.bundle"));
    EXPECT_EQ(0, RunTransfer(handler, plan).errorCode);
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateDataComplete, handler.GetState());
    EXPECT_EQ(nullptr, handler.GetAssetBundle());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, handler.GetState());
    const std::string refusal = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Kelvo runtime. Rebuild the AssetBundle to fix this error.", kUrl).c_str();
    EXPECT_EQ((std::vector<std::string>{refusal, "Error while getting Asset Bundle: " + refusal}), log.Messages());
    EXPECT_EQ(nullptr, handler.GetAssetBundle());
    // The cached copy is no longer in use.
    EXPECT_FALSE(Shared().IsInUse(core::string(VersionFolder(hash).c_str())));
}

TEST_F(DownloadHandlerAssetBundleTests, WhenTheCacheCannotTakeTheBundleItLoadsFromMemory)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> restore;
        std::vector<std::string> messages;
    };
    const Hash128 hash = HashOf(50);
    const std::string target = VersionFolder(hash);
    const uint64_t quota = Shared().GetMaximumAvailableSpace();
    const std::string outside = m_Cache.Root() + "/outside/" + Hash128ToString(hash).c_str();
    const Case cases[] = {
        {"quota below the bundle", [&] { Shared().SetSpaceLimits(m_Body.size() / 2, 0); }, [&] { Shared().SetSpaceLimits(quota, 0); },
            {"Not enough space in cache to write file '" + target + "'."}},
        {"no temporary folder", [&] {
             std::filesystem::remove_all(TempFolder());
             std::filesystem::create_directories(m_Cache.Root());
             ASSERT_TRUE(FileTestSupport::WriteRawFile(TempFolder(), "a file"));
         }, [&] { std::filesystem::remove(TempFolder()); },
            {"Failed to get Caching Temp directory!", "Couldn't create temporary cache directory '" + TempFolder() + "'!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        LogCapture log;
        DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, m_CRC);
        TransferPlan plan;
        plan.body = m_Body;
        plan.piece = 64;
        EXPECT_EQ(0, RunTransfer(handler, plan).errorCode);
        AssetBundle* bundle = handler.GetAssetBundle();
        ASSERT_NE(nullptr, bundle);
        ExpectHeroText(*bundle);
        EXPECT_FALSE(bundle->IsStorageCached());
        EXPECT_EQ(0, std::string(bundle->GetStoragePath().c_str()).rfind("mem:/CAB-12", 0));
        bundle->Unload(true);
        c.restore();
        EXPECT_EQ(c.messages, log.Messages());
        EXPECT_FALSE(FileTestSupport::PathExists(target));
        EXPECT_TRUE(Shared().GetEntries().empty());
    }

    // A destination that would lead outside the cache is never cached, and nothing
    // outside is deleted for it.
    ASSERT_TRUE(FileTestSupport::RunCommand("mkdir -p " + FileTestSupport::ShellQuote(outside)) == 0);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(outside + "/keep", "kept"));
    LogCapture log;
    DownloadHandlerAssetBundle handler(core::string(kUrl), core::string("../outside"), hash, m_CRC);
    TransferPlan plan;
    plan.body = m_Body;
    EXPECT_EQ(0, RunTransfer(handler, plan).errorCode);
    AssetBundle* bundle = handler.GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_FALSE(bundle->IsStorageCached());
    bundle->Unload(true);
    EXPECT_TRUE(FileTestSupport::PathExists(outside + "/keep"));
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

TEST_F(DownloadHandlerAssetBundleTests, CommitFailuresEndTheDownloadWithCode3)
{
    const Hash128 hash = HashOf(60);
    const std::string target = VersionFolder(hash);
    const core::string sharedPath = Shared().GetPath();
    std::string temporary;
    struct Case
    {
        const char* name;
        std::function<void()> midway; // on the transfer thread, the temporary folder made
        std::function<std::vector<std::string>()> messages;
    };
    const Case cases[] = {
        {"destination appeared", [&] { ASSERT_EQ(0, FileTestSupport::RunCommand("mkdir -p " + FileTestSupport::ShellQuote(target))); },
            [&] {
                const std::string move = Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", temporary.c_str(), target.c_str(), kUrl).c_str();
                return std::vector<std::string>{"Unable to move cache file '" + temporary + "' to '" + target + "': destination exists",
                    "Error while downloading Asset Bundle: " + move};
            }},
        {"header not writable", [&] { ASSERT_EQ(0, FileTestSupport::RunCommand("mkdir " + FileTestSupport::ShellQuote(temporary + "/__info"))); },
            [&] {
                return std::vector<std::string>{
                    Format("Error while downloading Asset Bundle: Couldn't write cache header file when caching AssetBundle '%s'.", kUrl).c_str()};
            }},
        {"cache without a folder", [&] { Shared().SetPath(core::string()); },
            [&] {
                return std::vector<std::string>{Format("Error while downloading Asset Bundle: Couldn't create cache folder '%s' when caching AssetBundle '%s'.",
                    temporary.c_str(), kUrl).c_str()};
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logged;
        {
            LogCapture log;
            DownloadHandlerAssetBundle handler(core::string(kUrl), core::string(kName), hash, m_LargeCRC);
            TransferPlan plan;
            plan.body = m_LargeBody;
            plan.piece = 4096;
            plan.beforeEnd = [&] {
                temporary = WaitForTemporaryFolder();
                c.midway();
            };
            const TransferOutcome outcome = RunTransfer(handler, plan);
            Shared().SetPath(sharedPath);
            EXPECT_EQ(DownloadHandler::kErrorUnableToWriteData, outcome.errorCode);
            EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, handler.GetState());
            EXPECT_EQ(nullptr, handler.GetAssetBundle());
            logged = log.Messages();
        }
        EXPECT_EQ(c.messages(), logged);
        std::filesystem::remove_all(target);
        std::filesystem::remove_all(TempFolder());
    }
}
