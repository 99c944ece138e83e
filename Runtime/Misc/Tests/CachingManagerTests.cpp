// The caching manager: start-up, temporary folders, the index scan and its "__info" files,
// bundle folder names (and the older layout's), lookups, eviction and space, marking
// versions used, and read-only caches described by manifests.

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/HexUtilities.h"

namespace CachingManagerTestsDetail
{
constexpr int64_t kDay = 86400;
// 1 January 2040: past the 32-bit end of time.
constexpr int64_t k2040 = 2208988800;
int64_t g_Now = k2040;
int64_t TestClock() { return g_Now; }

using FileTestSupport::PathExists;

std::string ReadAll(const std::string& path)
{
    std::string text;
    FileTestSupport::ReadRawFile(path, text);
    return text;
}

std::string Output(const std::string& command)
{
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), p) != nullptr)
        text += buffer;
    pclose(p);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void MakeFolders(const std::string& path)
{
    std::string command = "mkdir -p '" + path + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
}

// A version folder holding one file of size bytes and, when time is set, its "__info".
void MakeVersion(const std::string& folder, size_t size, int64_t time = 0)
{
    MakeFolders(folder);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(folder + "/data", std::string(size, 'x')));
    if (time != 0)
    {
        ASSERT_TRUE(FileTestSupport::WriteRawFile(folder + "/__info", "-1\n" + std::to_string(time) + "\n1\ndata\n"));
    }
}

uint64_t FolderBytes(const std::string& folder)
{
    return static_cast<uint64_t>(std::stoull(Output("cat '" + folder + "'/* | wc -c")));
}

void WaitReady(Cache& cache)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cache.IsReady() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(cache.IsReady());
}

Hash128 TestHash()
{
    return StringToHash128("00112233445566778899aabbccddeeff", 32);
}

struct CachingManagerFixture : ::testing::Test
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory home;
    std::string root;

    void SetUp() override
    {
        g_Now = k2040;
        SetCacheClock(&TestClock);
        IOSHost::SetHomeDirectory(home.Path());
        root = home / "Library/KelvoCache";
        CachingManager::Get().Initialize();
    }
    void TearDown() override
    {
        // The caches' index threads read through the file system: they end before it does.
        CachingManager::Cleanup();
        IOSHost::SetHomeDirectory("");
        SetCacheClock(nullptr);
    }
};
}

using namespace CachingManagerTestsDetail;

TEST_F(CachingManagerFixture, StartUpMakesSharedTheDefaultAndCurrentCache)
{
    CachingManager& manager = CachingManager::Get();
    Cache* shared = manager.GetDefaultCache();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, manager.GetCurrentCacheForWriting());
    EXPECT_STREQ("Shared", shared->GetName().c_str());
    EXPECT_EQ(root + "/Shared", shared->GetPath().c_str());
    EXPECT_EQ(Cache::kUnlimitedSpace, shared->GetMaximumAvailableSpace());
    EXPECT_TRUE(manager.GetCompressionEnabled());
    EXPECT_EQ(1u, manager.GetCacheCount());
    EXPECT_EQ(root + "/Shared", GetCachingFolder("Shared", false).c_str());
    EXPECT_EQ(root, GetCachingFolder("", false).c_str());
}

TEST_F(CachingManagerFixture, TemporaryFoldersGoUnlessAnotherProcessHoldsTheirLock)
{
    MakeVersion(root + "/Temp/unlocked", 3);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(root + "/Temp/unlocked/__lock", ""));
    MakeVersion(root + "/Temp/held", 3);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(root + "/Temp/held/__lock", ""));
    MakeVersion(root + "/Temp/nolock", 3);
    // flock(1) in a child process holds the lock until it is stopped.
    const std::string pidText = Output("flock -n '" + root + "/Temp/held/__lock' sleep 60 > /dev/null 2>&1 & echo $!");
    const pid_t holder = static_cast<pid_t>(std::stol(pidText));
    FileEntryData probe((root + "/Temp/held/__lock").c_str());
    for (int i = 0; i < 2000 && !probe.IsLocked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(probe.IsLocked());

    CachingManager::Get().Initialize();
    kill(holder, SIGTERM);
    EXPECT_TRUE(PathExists(root + "/Temp/held/data"));
    EXPECT_FALSE(PathExists(root + "/Temp/unlocked"));
    EXPECT_FALSE(PathExists(root + "/Temp/nolock"));
}

TEST_F(CachingManagerFixture, TemporaryFoldersAreNewAndNamedByAGuid)
{
    const core::string first = CreateCachingTempFolder();
    const core::string second = CreateCachingTempFolder();
    for (const core::string& made : {first, second})
    {
        const std::string path = made.c_str();
        ASSERT_EQ(root.size() + 6 + 32, path.size()) << path;
        EXPECT_EQ(root + "/Temp/", path.substr(0, root.size() + 6));
        EXPECT_EQ(std::string::npos, path.find_first_not_of("0123456789abcdef", root.size() + 6)) << path;
        EXPECT_TRUE(PathExists(path));
    }
    EXPECT_NE(first, second);

    // With "Temp" taken by a file there is no temp folder.
    ASSERT_EQ(0, std::system(("rm -rf '" + root + "/Temp'").c_str()));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(root + "/Temp", "file"));
    FileTestSupport::LogRecorder log;
    EXPECT_TRUE(CreateCachingTempFolder().empty());
    EXPECT_EQ(1u, log.CountMessages("Failed to get Caching Temp directory!"));
}

TEST_F(CachingManagerFixture, IndexScanExpiresOldVersionsAndWritesTheCacheInfo)
{
    const std::string cacheFolder = home / "caches/one";
    MakeVersion(cacheFolder + "/old/00aa", 10, k2040 - 151 * kDay);
    MakeVersion(cacheFolder + "/recent/00bb", 20, k2040 - 149 * kDay);
    MakeVersion(cacheFolder + "/noinfo/00cc@7", 5);
    MakeVersion(cacheFolder + "/recent/00bb/inner", 4, k2040 - kDay);
    CachingManager& manager = CachingManager::Get();
    Cache* cache = manager.FindCacheByHandle(manager.AddCache(cacheFolder.c_str(), false));
    ASSERT_NE(nullptr, cache);
    EXPECT_STREQ("one", cache->GetName().c_str());
    // Expiry: now + 150 days in 64 bits, past 2038.
    EXPECT_EQ(k2040 + 12960000, cache->GetExpiration());
    WaitReady(*cache);

    EXPECT_FALSE(PathExists(cacheFolder + "/old/00aa"));
    const std::vector<CacheEntry> entries = cache->GetEntries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(cacheFolder + "/noinfo/00cc@7", entries[0].path.c_str());
    EXPECT_EQ(0, entries[0].lastUsed);
    EXPECT_EQ(7, entries[0].number);
    EXPECT_EQ(cacheFolder + "/recent/00bb", entries[1].path.c_str());
    EXPECT_EQ(k2040 - 149 * kDay, entries[1].lastUsed);
    EXPECT_EQ(cacheFolder + "/recent/00bb/inner", entries[2].path.c_str());
    // A sub-folder's bytes count for the sub-folder only.
    EXPECT_EQ(FolderBytes(cacheFolder + "/recent/00bb"), entries[1].size);
    EXPECT_EQ(FolderBytes(cacheFolder + "/noinfo/00cc@7") + FolderBytes(cacheFolder + "/recent/00bb")
            + FolderBytes(cacheFolder + "/recent/00bb/inner"), cache->GetBytesUsed());
    EXPECT_EQ(std::to_string(k2040 + 12960000) + "\n1\n0\n", ReadAll(cacheFolder + "/__info"));

    // Opened again, the stored expiry is kept.
    g_Now += kDay;
    Cache* again = manager.FindCacheByHandle(manager.AddCache(cacheFolder.c_str(), false));
    EXPECT_EQ(k2040 + 12960000, again->GetExpiration());
    WaitReady(*again);
}

TEST_F(CachingManagerFixture, IndexScanKeepsExpiredFoldersThatAreInUse)
{
    const std::string cacheFolder = home / "caches/busy";
    MakeVersion(cacheFolder + "/old/00aa", 10, k2040 - 200 * kDay);
    MakeVersion(cacheFolder + "/old/00bb", 10, k2040 - 200 * kDay);
    Cache* cache = KELVO_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetPath(cacheFolder.c_str());
    cache->MarkInUse((cacheFolder + "/old/00aa").c_str());
    cache->StartIndexRead(true);
    WaitReady(*cache);
    EXPECT_TRUE(PathExists(cacheFolder + "/old/00aa"));
    EXPECT_FALSE(PathExists(cacheFolder + "/old/00bb"));
    ASSERT_EQ(1u, cache->GetEntries().size());
    cache->Release();
}

TEST(CachingNames, BundleFolderNames)
{
    const Hash128 hash = TestHash();
    const std::string digits = "00112233445566778899aabbccddeeff";
    struct Case
    {
        const char* url;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"http://host/dir/file.bundle?x", "", "file/" + digits},
        {"http://other/file.bundle?x=/a/b", "", "file/" + digits},
        {"C:\\data\\level.unity3d", "", "level/" + digits},
        {"ignored", "named", "named/" + digits},
        {"ignored", "a/b", "a/b/" + digits},
        // Names that would lead outside the cache are refused.
        {"ignored", "/etc", ""},
        {"ignored", "..", ""},
        {"ignored", "a/../../b", ""},
        {"ignored", "a/./b", ""},
        {"ignored", "a//b", ""},
        {"http://host/..", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " | " + c.name);
        EXPECT_EQ(c.expected, GetBundleFolderName(c.url, c.name, hash).c_str());
    }
}

TEST(CachingNames, OlderLayoutIsTheSha1OfNameAndHash)
{
    const Hash128 hash = TestHash();
    const std::string digits = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(Output("printf %s 'file.bundle" + digits + "' | sha1sum | cut -d' ' -f1"),
        GetLegacyBundleFolderName("http://host/dir/file.bundle?v=2", hash).c_str());
    EXPECT_EQ(Output("printf %s 'file.bundle' | sha1sum | cut -d' ' -f1"),
        GetLegacyBundleFolderName("http://host/dir/file.bundle", Hash128()).c_str());
}

TEST_F(CachingManagerFixture, OlderLayoutFolderMovesIntoTheCurrentCache)
{
    CachingManager& manager = CachingManager::Get();
    const std::string url = "http://host/dir/file.bundle?v=2";
    const std::string legacy = GetLegacyBundleFolderName(url.c_str(), TestHash()).c_str();
    MakeVersion(root + "/Shared/" + legacy, 10, k2040 - kDay);
    const std::string other = home / "caches/current";
    MakeFolders(other);
    const int32_t current = manager.AddCache(other.c_str(), false);
    ASSERT_TRUE(manager.SetCurrentCacheForWriting(current));

    Cache* found = nullptr;
    core::string path;
    std::vector<core::string> names;
    ASSERT_TRUE(manager.FindCachedVersion(url.c_str(), "", TestHash(), &found, path, names));
    EXPECT_EQ(manager.FindCacheByHandle(current), found);
    const std::string target = other + "/file/00112233445566778899aabbccddeeff";
    EXPECT_EQ(target, path.c_str());
    ASSERT_EQ(1u, names.size());
    EXPECT_STREQ("data", names[0].c_str());
    EXPECT_TRUE(PathExists(target + "/data"));
    EXPECT_FALSE(PathExists(root + "/Shared/" + legacy));
    // Found under the new name from now on.
    EXPECT_TRUE(manager.IsVersionCached(url.c_str(), "", TestHash()));
    for (Cache* cache : {manager.GetDefaultCache(), found})
        WaitReady(*cache);
}

TEST_F(CachingManagerFixture, FindCacheByPathIgnoresCaseAndSeparators)
{
    CachingManager& manager = CachingManager::Get();
    const std::string base = home.Path();
    const int32_t first = manager.AddCache((base + "/A\\B").c_str(), false);
    const int32_t second = manager.AddCache((base + "/a/b").c_str(), false);
    EXPECT_NE(first, second);
    EXPECT_EQ(manager.FindCacheByHandle(first), manager.FindCacheByPath((base + "/a/b").c_str()));
    EXPECT_EQ(manager.FindCacheByHandle(first), manager.FindCacheByPath((base + "\\A\\B").c_str()));
    EXPECT_EQ(nullptr, manager.FindCacheByPath((base + "/a/c").c_str()));
    EXPECT_STREQ("B", manager.FindCacheByHandle(first)->GetName().c_str());
}

TEST_F(CachingManagerFixture, CurrentCacheRefusesUnknownAndReadOnlyCaches)
{
    CachingManager& manager = CachingManager::Get();
    Cache* current = manager.GetCurrentCacheForWriting();
    const int32_t readOnly = manager.AddCache((home / "ro").c_str(), true);
    EXPECT_FALSE(manager.SetCurrentCacheForWriting(readOnly));
    EXPECT_FALSE(manager.SetCurrentCacheForWriting(-1));
    EXPECT_EQ(current, manager.GetCurrentCacheForWriting());
    const int32_t writable = manager.AddCache((home / "rw").c_str(), false);
    EXPECT_TRUE(manager.SetCurrentCacheForWriting(writable));
    EXPECT_EQ(manager.FindCacheByHandle(writable), manager.GetCurrentCacheForWriting());
}

TEST_F(CachingManagerFixture, FreeSpacePassesOverFoldersInUse)
{
    const std::string cacheFolder = home / "caches/full";
    MakeVersion(cacheFolder + "/a/0001", 100, k2040 - 3 * kDay);
    MakeVersion(cacheFolder + "/b/0002", 100, k2040 - 2 * kDay);
    MakeVersion(cacheFolder + "/c/0003", 100, k2040 - kDay);
    CachingManager& manager = CachingManager::Get();
    Cache* cache = manager.FindCacheByHandle(manager.AddCache(cacheFolder.c_str(), false));
    WaitReady(*cache);
    const uint64_t used = cache->GetBytesUsed();
    cache->SetSpaceLimits(used, used);
    EXPECT_EQ(0u, cache->GetAvailableSpace());
    const uint64_t evictedBytes = cache->GetEntries()[1].size;
    cache->MarkInUse((cacheFolder + "/a/0001").c_str());
    EXPECT_TRUE(cache->FreeSpace(1));
    EXPECT_TRUE(PathExists(cacheFolder + "/a/0001"));
    EXPECT_FALSE(PathExists(cacheFolder + "/b/0002"));
    EXPECT_TRUE(PathExists(cacheFolder + "/c/0003"));
    EXPECT_EQ(evictedBytes, cache->GetAvailableSpace());
    ASSERT_EQ(2u, cache->GetEntries().size());
    // More than all evictable folders give: what can go goes, and the answer is no.
    EXPECT_FALSE(cache->FreeSpace(used));
    EXPECT_TRUE(PathExists(cacheFolder + "/a/0001"));
    EXPECT_FALSE(PathExists(cacheFolder + "/c/0003"));
    cache->UnmarkInUse((cacheFolder + "/a/0001").c_str());
}

TEST_F(CachingManagerFixture, AvailableSpaceIsTheSmallerOfHeadroomAndFreeSpace)
{
    const std::string cacheFolder = home / "caches/space";
    MakeFolders(cacheFolder);
    CachingManager& manager = CachingManager::Get();
    Cache* cache = manager.FindCacheByHandle(manager.AddCache(cacheFolder.c_str(), false));
    WaitReady(*cache);
    const std::string stat = Output("stat -f -c '%a %S' '" + cacheFolder + "'");
    const uint64_t blocks = std::stoull(stat.substr(0, stat.find(' ')));
    const uint64_t blockSize = std::stoull(stat.substr(stat.find(' ') + 1));
    const double volumeFree = static_cast<double>(blocks * blockSize);
    // Other programs write meanwhile: a few hundred megabytes either way.
    EXPECT_NEAR(volumeFree, static_cast<double>(cache->GetAvailableSpace()), 512.0 * 1024 * 1024);
    cache->SetSpaceLimits(1000, 1000);
    EXPECT_EQ(1000u, cache->GetAvailableSpace());
}

TEST_F(CachingManagerFixture, MarkAsUsedRewritesTheInfoAndMovesTheEntry)
{
    const std::string cacheFolder = root + "/Shared";
    MakeVersion(cacheFolder + "/file/00112233445566778899aabbccddeeff", 10, k2040 - 10 * kDay);
    MakeVersion(cacheFolder + "/other/0001", 10, k2040 - 5 * kDay);
    CachingManager& manager = CachingManager::Get();
    manager.Initialize();
    Cache* cache = manager.GetDefaultCache();
    WaitReady(*cache);
    ASSERT_EQ(2u, cache->GetEntries().size());
    EXPECT_EQ(cacheFolder + "/file/00112233445566778899aabbccddeeff", cache->GetEntries()[0].path.c_str());

    g_Now = k2040 + 100;
    EXPECT_TRUE(manager.MarkAsUsed("http://h/file.bundle", "", TestHash()));
    EXPECT_EQ("-1\n" + std::to_string(k2040 + 100) + "\n1\ndata\n",
        ReadAll(cacheFolder + "/file/00112233445566778899aabbccddeeff/__info"));
    const std::vector<CacheEntry> entries = cache->GetEntries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(cacheFolder + "/file/00112233445566778899aabbccddeeff", entries[1].path.c_str());
    EXPECT_EQ(k2040 + 100, entries[1].lastUsed);
    EXPECT_FALSE(manager.MarkAsUsed("http://h/missing.bundle", "", TestHash()));
}

TEST_F(CachingManagerFixture, ReadOnlyCacheRecordsBundlesFromManifests)
{
    const std::string cacheFolder = home / "readonly";
    MakeFolders(cacheFolder);
    const std::string digits = "00112233445566778899aabbccddeeff";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(cacheFolder + "/level.bundle", std::string(1234, 'b')));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(cacheFolder + "/level.bundle.manifest",
        "ManifestFileVersion: 0\nCRC: 1\nHashes:\n  AssetFileHash:\n    serializedVersion: 2\n    Hash: " + digits
            + "\n  TypeTreeHash:\n    Hash: ffffffffffffffffffffffffffffffff\n"));
    // No version line: skipped.
    ASSERT_TRUE(FileTestSupport::WriteRawFile(cacheFolder + "/bad.bundle", "x"));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(cacheFolder + "/bad.bundle.manifest", "Hashes:\n  AssetFileHash:\n    Hash: " + digits + "\n"));
    CachingManager& manager = CachingManager::Get();
    Cache* cache = manager.FindCacheByHandle(manager.AddCache(cacheFolder.c_str(), true));
    WaitReady(*cache);
    const std::vector<CacheEntry> entries = cache->GetEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(cacheFolder + "/level/" + digits, entries[0].path.c_str());
    EXPECT_EQ(1234u, entries[0].size);
    EXPECT_TRUE(manager.IsVersionCached("http://cdn/level.bundle", "", TestHash()));
    EXPECT_FALSE(manager.IsVersionCached("http://cdn/bad.bundle", "", TestHash()));
    EXPECT_FALSE(PathExists(cacheFolder + "/__info")) << "a read-only cache writes no index";
}

TEST_F(CachingManagerFixture, GetPathStaysInsideTheCache)
{
    Cache* cache = CachingManager::Get().GetDefaultCache();
    EXPECT_EQ(root + "/Shared/a/b", cache->GetPath("a/b", true).c_str());
    EXPECT_TRUE(PathExists(root + "/Shared/a/b"));
    EXPECT_TRUE(cache->GetPath("../escape", true).empty());
    EXPECT_FALSE(PathExists(root + "/escape"));
}

TEST_F(CachingManagerFixture, FirstUseFromTwoThreadsMakesOneManager)
{
    // Created lazily without a lock, two first users could each make (and leak) a manager.
    CachingManager::Cleanup();
    CachingManager* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &CachingManager::Get(); });
    std::thread b([&] { seen[1] = &CachingManager::Get(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(1u, CachingManager::Get().GetCacheCount());
}
