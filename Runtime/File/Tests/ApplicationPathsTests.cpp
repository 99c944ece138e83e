#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/ApplicationPaths.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace ApplicationPathsTestsDetail
{
bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Points the shell's home and bundle at test folders for the length of a test.
struct HostFolders
{
    HostFolders(const std::string& home, const std::string& bundle)
    {
        IOSHost::SetHomeDirectory(home);
        IOSHost::SetMainBundlePath(bundle);
    }
    ~HostFolders()
    {
        IOSHost::SetHomeDirectory("");
        IOSHost::SetMainBundlePath("");
    }
};
}

using namespace ApplicationPathsTestsDetail;

TEST(ApplicationPaths, DataAndStreamingAssetsLieInTheBundle)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    HostFolders host(folder / "home", folder / "App.app");
    EXPECT_EQ(folder / "App.app/Data", GetDataPath().c_str());
    EXPECT_EQ(std::string(GetDataPath().c_str()) + "/Raw", GetStreamingAssetsPath().c_str());
    EXPECT_STREQ("Shared", GetDefaultCacheName().c_str());
}

TEST(ApplicationPaths, DocumentsAndCachesAreCreatedWithTheirParents)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    HostFolders host(folder / "deep/home", folder / "App.app");
    ASSERT_FALSE(IsFolder(folder / "deep"));
    EXPECT_EQ(folder / "deep/home/Documents", GetPersistentDataPath().c_str());
    EXPECT_TRUE(IsFolder(folder / "deep/home/Documents"));
    EXPECT_EQ(folder / "deep/home/Library/Caches", GetTemporaryCachePath().c_str());
    EXPECT_TRUE(IsFolder(folder / "deep/home/Library/Caches"));
    // Asked again, the existing folders are the answer.
    EXPECT_EQ(folder / "deep/home/Documents", GetPersistentDataPath().c_str());
}

TEST(ApplicationPaths, FoldersThatCannotBeMadeAreEmpty)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    // The home is a plain file: nothing can be created under it.
    ASSERT_TRUE(FileTestSupport::WriteRawFile(folder / "home", "x"));
    HostFolders host(folder / "home", folder / "App.app");
    FileTestSupport::LogRecorder quiet;
    EXPECT_STREQ("", GetPersistentDataPath().c_str());
    EXPECT_STREQ("", GetTemporaryCachePath().c_str());
}
