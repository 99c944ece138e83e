// The cache record: handles, the values of a new record, and what destruction does with
// the index thread and the folders still in use.

#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/Cache.h"

namespace CacheTestsDetail
{
Cache* NewCache()
{
    return KELVO_NEW(Cache, kMemDefault)(kMemDefault);
}

using FileTestSupport::PathExists;

// Asks flock(1) in a second process whether the file can be locked right now.
bool LockableFromAnotherProcess(const std::string& path)
{
    const std::string command = "flock -n '" + path + "' true";
    return std::system(command.c_str()) == 0;
}
}

using namespace CacheTestsDetail;

TEST(Cache, HandlesCountUpInCreationOrderAndAreNeverReused)
{
    Cache* first = NewCache();
    Cache* second = NewCache();
    Cache* third = NewCache();
    const int32_t base = first->GetHandle();
    EXPECT_EQ(base + 1, second->GetHandle());
    EXPECT_EQ(base + 2, third->GetHandle());
    first->Release();
    second->Release();
    third->Release();
    Cache* fourth = NewCache();
    EXPECT_EQ(base + 3, fourth->GetHandle());
    fourth->Release();
}

TEST(Cache, NewRecordValues)
{
    Cache* cache = NewCache();
    EXPECT_EQ(2147483647, cache->GetExpiration());
    EXPECT_EQ(0u, cache->GetBytesUsed());
    EXPECT_EQ(12960000, cache->GetExpirationDelay());
    EXPECT_EQ(1, cache->GetRefCount());
    EXPECT_FALSE(cache->IsReady());
    EXPECT_FALSE(cache->IsReadOnly());
    EXPECT_TRUE(cache->GetName().empty());
    EXPECT_TRUE(cache->GetPath().empty());
    EXPECT_TRUE(cache->GetEntries().empty());
    cache->Release();
}

TEST(Cache, HandlesAreUniqueAcrossThreads)
{
    // Before the counter was atomic, caches made on two threads at once could share a handle.
    constexpr int kPerThread = 200;
    std::vector<int32_t> handles[2];
    auto make = [](std::vector<int32_t>& out) {
        for (int i = 0; i < kPerThread; ++i)
        {
            Cache* cache = NewCache();
            out.push_back(cache->GetHandle());
            cache->Release();
        }
    };
    std::thread a(make, std::ref(handles[0]));
    std::thread b(make, std::ref(handles[1]));
    a.join();
    b.join();
    std::set<int32_t> all(handles[0].begin(), handles[0].end());
    all.insert(handles[1].begin(), handles[1].end());
    EXPECT_EQ(size_t(2 * kPerThread), all.size());
}

TEST(Cache, DestructionStopsTheIndexThreadFirst)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    for (int i = 0; i < 40; ++i)
    {
        const std::string version = folder / ("b" + std::to_string(i));
        ASSERT_EQ(0, mkdir(version.c_str(), 0755));
        ASSERT_EQ(0, mkdir((version + "/h").c_str(), 0755));
        ASSERT_TRUE(FileTestSupport::WriteRawFile(version + "/h/data", "0123456789"));
    }
    for (int round = 0; round < 5; ++round)
    {
        Cache* cache = NewCache();
        cache->SetPath(folder.Path().c_str());
        cache->StartIndexRead(true);
        cache->Release();
    }
}

TEST(Cache, DestructionReleasesAndDeletesTheLockFilesOfFoldersInUse)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string plain = folder / "plain";
    const std::string lockPath = folder / "__lock";
    const std::string link = folder / "same-file";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(plain, "kept"));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(lockPath, ""));
    // The link names the same file, so its lock can still be checked once the name is gone.
    ASSERT_EQ(0, ::link(lockPath.c_str(), link.c_str()));

    FileEntry* lockFile = KELVO_NEW(FileEntry, kMemFile)(lockPath.c_str());
    ASSERT_TRUE(lockFile->Lock(kFileLockExclusive));
    EXPECT_FALSE(LockableFromAnotherProcess(link));

    Cache* cache = NewCache();
    cache->MarkInUse(plain.c_str());
    cache->MarkInUse((folder / "locked-version").c_str(), lockFile);
    EXPECT_TRUE(cache->IsInUse(plain.c_str()));
    cache->Release();

    EXPECT_TRUE(PathExists(plain)) << "an entry without a lock file is dropped without touching the disk";
    EXPECT_FALSE(PathExists(lockPath));
    EXPECT_TRUE(LockableFromAnotherProcess(link));
}

TEST(Cache, UnmarkingReleasesTheLockWithoutDeletingIt)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string lockPath = folder / "__lock";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(lockPath, ""));
    FileEntry* lockFile = KELVO_NEW(FileEntry, kMemFile)(lockPath.c_str());
    ASSERT_TRUE(lockFile->Lock(kFileLockExclusive));
    Cache* cache = NewCache();
    cache->MarkInUse("v", lockFile);
    EXPECT_FALSE(LockableFromAnotherProcess(lockPath));
    EXPECT_TRUE(cache->UnmarkInUse("v"));
    EXPECT_FALSE(cache->UnmarkInUse("v"));
    EXPECT_TRUE(LockableFromAnotherProcess(lockPath));
    EXPECT_TRUE(PathExists(lockPath));
    cache->Release();
}

TEST(CacheFolders, InsideTheFolderMeansBelowItWithoutDotComponents)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/c/a", "/c", true},
        {"/c/a/b", "/c/", true},
        {"/c", "/c", false},
        {"/c/", "/c", false},
        {"/cd/a", "/c", false},
        {"/c/../d", "/c", false},
        {"/c/a/./b", "/c", false},
        {"/x/a", "", false},
        {"rel", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, IsPathInsideFolder(c.path, c.folder)) << c.path << " in " << c.folder;
}
