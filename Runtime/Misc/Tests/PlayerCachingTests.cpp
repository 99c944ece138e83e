// Cache selection by path and for writing, cache handles, and the folder and file steps of
// the caching code.

#include <gtest/gtest.h>
#include <string>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PlayerCaching.h"
#include "Runtime/Testing/LogCapture.h"

namespace PlayerCachingTestsDetail
{
struct PlayerCachingFixture : ::testing::Test
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory home;

    void SetUp() override
    {
        IOSHost::SetHomeDirectory(home.Path());
        CachingManager::Get().Initialize();
    }
    void TearDown() override
    {
        CachingManager::Cleanup();
        IOSHost::SetHomeDirectory("");
    }
    static core::string Text(const std::string& path) { return core::string(path.c_str()); }
};
}

using namespace PlayerCachingTestsDetail;

TEST_F(PlayerCachingFixture, CachesAreFoundByTheirPathAndAnEmptyPathIsRefused)
{
    const int32_t handle = CachingManager::Get().AddCache(Text(home / "first"), false);
    core::string error;
    EXPECT_EQ(handle, GetCacheHandleByPath(Text(home / "first"), error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(-1, GetCacheHandleByPath(Text(home / "none"), error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(-1, GetCacheHandleByPath(core::string(), error));
    EXPECT_STREQ("Invalid empty input cache path.", error.c_str());
    EXPECT_TRUE(CacheIsValid(handle));
    EXPECT_FALSE(CacheIsValid(-1));
    EXPECT_FALSE(CacheIsValid(handle + 1000));
}

TEST_F(PlayerCachingFixture, AReadOnlyOrUnknownCacheIsRefusedForWritingAndTheWriteCacheStays)
{
    CachingManager& manager = CachingManager::Get();
    Cache* current = manager.GetCurrentCacheForWriting();
    const int32_t readOnly = manager.AddCache(Text(home / "ro"), true);
    core::string error;
    SetCurrentCacheForWriting(readOnly, error);
    EXPECT_EQ("The input cache '" + home / "ro" + "' is readonly.", std::string(error.c_str()));
    EXPECT_EQ(current, manager.GetCurrentCacheForWriting());
    error.clear();
    SetCurrentCacheForWriting(-1, error);
    EXPECT_STREQ("The input cache is invalid.", error.c_str());
    EXPECT_EQ(current, manager.GetCurrentCacheForWriting());
    error.clear();
    const int32_t writable = manager.AddCache(Text(home / "rw"), false);
    SetCurrentCacheForWriting(writable, error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(manager.FindCacheByHandle(writable), manager.GetCurrentCacheForWriting());
}

TEST_F(PlayerCachingFixture, EnsureCacheFolderMakesMissingParentsAndAnswersThePath)
{
    const std::string deep = home / "a/b/c";
    EXPECT_STREQ(deep.c_str(), EnsureCacheFolder(Text(deep)).c_str());
    EXPECT_TRUE(FileTestSupport::PathExists(deep));
    EXPECT_STREQ(deep.c_str(), EnsureCacheFolder(Text(deep)).c_str());
    // A file in the way: the folder cannot be made.
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "file", "x"));
    EXPECT_STREQ("", EnsureCacheFolder(Text(home / "file/below")).c_str());
}

TEST_F(PlayerCachingFixture, MovingOntoAnExistingFileFailsAndKeepsBothFiles)
{
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "from", "source"));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "to", "target"));
    LogCapture log;
    EXPECT_FALSE(MoveCacheFile(Text(home / "from"), Text(home / "to")));
    EXPECT_EQ(1, log.CountContaining("Unable to move cache file '" + home / "from" + "' to '" + home / "to" + "': destination exists"));
    std::string text;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(home / "from", text));
    EXPECT_EQ("source", text);
    ASSERT_TRUE(FileTestSupport::ReadRawFile(home / "to", text));
    EXPECT_EQ("target", text);
}

TEST_F(PlayerCachingFixture, MovesAndReplacementsCarryTheFileAndAMissingSourceGivesItsErrorCode)
{
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "from", "source"));
    EXPECT_TRUE(MoveCacheFile(Text(home / "from"), Text(home / "moved")));
    EXPECT_FALSE(FileTestSupport::PathExists(home / "from"));
    std::string text;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(home / "moved", text));
    EXPECT_EQ("source", text);

    // Replacing deletes the destination first and makes its parent folder.
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "new", "newer"));
    EXPECT_TRUE(ReplaceCacheFile(Text(home / "new"), Text(home / "moved")));
    ASSERT_TRUE(FileTestSupport::ReadRawFile(home / "moved", text));
    EXPECT_EQ("newer", text);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(home / "other", "other"));
    EXPECT_TRUE(ReplaceCacheFile(Text(home / "other"), Text(home / "x/y/other")));
    EXPECT_TRUE(FileTestSupport::PathExists(home / "x/y/other"));

    LogCapture log;
    EXPECT_FALSE(MoveCacheFile(Text(home / "missing"), Text(home / "somewhere")));
    EXPECT_EQ(1, log.CountContaining("Unable to move cache file '" + home / "missing" + "' to '" + home / "somewhere" + "': error code - "));
}
