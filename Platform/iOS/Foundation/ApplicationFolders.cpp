#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

const char* const kBackupExclusionAttribute = "user.com.apple.MobileBackup";

std::string GetMainExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

namespace ApplicationFoldersDetail
{
// Any thread may ask while the host changes the folders.
std::mutex g_Mutex;
bool g_HaveBundle = false;
std::string g_Bundle;
bool g_HaveHome = false;
std::string g_Home;

std::string ExecutableFolder()
{
    const std::string path = GetMainExecutablePath();
    if (path.empty())
        return std::string();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string DefaultHome()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;
    struct passwd record;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return std::string();
}

// Under g_Mutex.
const std::string& Home()
{
    if (!g_HaveHome)
    {
        g_Home = DefaultHome();
        g_HaveHome = true;
    }
    return g_Home;
}

std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty())
        return std::string();
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}
}

std::string GetMainBundlePath()
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_HaveBundle)
    {
        g_Bundle = ExecutableFolder();
        g_HaveBundle = true;
    }
    return g_Bundle;
}

std::string GetUserLibraryDirectory()
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Join(Home(), "Library");
}

std::string GetUserCachesDirectory()
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Join(Home(), "Library/Caches");
}

std::string GetUserDocumentsDirectory()
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Join(Home(), "Documents");
}

bool SetFileExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    if (exclude)
    {
        const unsigned char one = 1;
        return setxattr(path, kBackupExclusionAttribute, &one, 1, 0) == 0;
    }
    // A file that carries no mark is already what was asked for.
    return removexattr(path, kBackupExclusionAttribute) == 0 || errno == ENODATA;
}

bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t values)
{
    const uint32_t backupFlags = 1 | 8;
    if ((mask & backupFlags) == 0)
        return true;
    if ((mask & 8) != 0 || (values & backupFlags) != 0)
        return SetFileExcludedFromBackup(path, (values & backupFlags) != 0);
    return true;
}

namespace IOSHost
{
void SetMainBundlePath(const std::string& path)
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Bundle = path.empty() ? ExecutableFolder() : path;
    g_HaveBundle = true;
}

void SetHomeDirectory(const std::string& path)
{
    using namespace ApplicationFoldersDetail;
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Home = path.empty() ? DefaultHome() : path;
    g_HaveHome = true;
}
}
