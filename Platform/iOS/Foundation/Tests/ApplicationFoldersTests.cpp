// The application folders and the backup mark of the device's shell, answered from the
// host: checked against the host's own tools and the kernel's attribute calls.

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"

namespace ApplicationFoldersTestsDetail
{
std::string Output(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "<failed>";
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    if (pclose(pipe) != 0)
        return "<failed: " + command + ">";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A file in a scratch folder, removed afterwards.
class ScratchFile
{
public:
    ScratchFile()
    {
        const char* root = getenv("TMPDIR");
        std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/kelvo-folders-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
        {
            m_Folder = pattern;
            m_Path = m_Folder + "/file";
            if (FILE* f = std::fopen(m_Path.c_str(), "w"))
                std::fclose(f);
        }
    }
    ~ScratchFile()
    {
        unlink(m_Path.c_str());
        rmdir(m_Folder.c_str());
    }
    const std::string& Path() const { return m_Path; }
    const std::string& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
    std::string m_Path;
};

// The attribute's byte, -1 when it is absent.
int Mark(const std::string& path)
{
    unsigned char value[4] = {};
    const ssize_t n = getxattr(path.c_str(), kBackupExclusionAttribute, value, sizeof(value));
    return n == 1 ? value[0] : n < 0 ? -1 : -2;
}
}

using namespace ApplicationFoldersTestsDetail;

TEST(ApplicationFolders, TheBundleIsTheExecutablesFolderUnlessTheHostSetsOne)
{
    IOSHost::SetMainBundlePath("");
    EXPECT_EQ(GetMainBundlePath(), Output("dirname \"$(readlink -f /proc/" + std::to_string(getpid()) + "/exe)\""));
    IOSHost::SetMainBundlePath("/apps/Game.app");
    EXPECT_EQ(GetMainBundlePath(), "/apps/Game.app");
    EXPECT_EQ(GetMainBundlePath(), "/apps/Game.app") << "kept";
    IOSHost::SetMainBundlePath("");
}

TEST(ApplicationFolders, LibraryAndCachesLieUnderTheHome)
{
    IOSHost::SetHomeDirectory("");
    EXPECT_EQ(GetUserLibraryDirectory(), Output("echo ~/Library"));
    EXPECT_EQ(GetUserCachesDirectory(), Output("echo ~/Library/Caches"));
    EXPECT_EQ(GetUserDocumentsDirectory(), Output("echo ~/Documents"));

    struct Case
    {
        const char* home;
        const char* library;
        const char* caches;
        const char* documents;
    };
    const Case cases[] = {
        {"/h", "/h/Library", "/h/Library/Caches", "/h/Documents"},
        {"/h/", "/h/Library", "/h/Library/Caches", "/h/Documents"},
        {"/", "/Library", "/Library/Caches", "/Documents"},
    };
    for (const Case& c : cases)
    {
        IOSHost::SetHomeDirectory(c.home);
        EXPECT_EQ(GetUserLibraryDirectory(), c.library) << c.home;
        EXPECT_EQ(GetUserCachesDirectory(), c.caches) << c.home;
        EXPECT_EQ(GetUserDocumentsDirectory(), c.documents) << c.home;
    }
    IOSHost::SetHomeDirectory("");
}

TEST(ApplicationFolders, BackupMarkFollowsFlagsOneAndEight)
{
    ScratchFile file;
    ASSERT_FALSE(file.Path().empty());
    ASSERT_TRUE(SetFileExcludedFromBackup(file.Path().c_str(), true));
    EXPECT_EQ(Mark(file.Path()), 1);
    ASSERT_TRUE(SetFileExcludedFromBackup(file.Path().c_str(), false));
    EXPECT_EQ(Mark(file.Path()), -1);
    EXPECT_TRUE(SetFileExcludedFromBackup(file.Path().c_str(), false)) << "nothing to remove is no failure";
    EXPECT_FALSE(SetFileExcludedFromBackup((file.Folder() + "/missing").c_str(), true));
    EXPECT_FALSE(SetFileExcludedFromBackup("", true));

    struct Case
    {
        uint32_t mask;
        uint32_t values;
        int mark;
    };
    const Case cases[] = {
        {2 | 4, 2, -1},
        {1, 0, -1},
        {1 | 2 | 8, 1 | 2, 1},
        {1, 0, 1},
        {8, 0, -1},
        {2, 8, -1},
        {1, 8, 1},
        {8, 8, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(ApplyBackupExclusion(file.Path().c_str(), c.mask, c.values)) << c.mask << "/" << c.values;
        EXPECT_EQ(Mark(file.Path()), c.mark) << c.mask << "/" << c.values;
    }
    EXPECT_TRUE(ApplyBackupExclusion((file.Folder() + "/missing").c_str(), 2, 2)) << "flags without 1 and 8 touch nothing";
    EXPECT_FALSE(ApplyBackupExclusion((file.Folder() + "/missing").c_str(), 8, 0));
}
