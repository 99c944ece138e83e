#include "Runtime/Testing/SourceTree.h"
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace SourceTree
{
const char* const kMarker = "/Runtime/Testing/SourceTree.h";

bool IsSourceRoot(const std::string& folder)
{
    struct stat info;
    return stat((folder + kMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FindRoot()
{
    const char* variable = std::getenv("KELVO_SOURCE_DIR");
    if (variable != nullptr && variable[0] != '\0')
        return variable;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return std::string();
    std::string folder(exe, static_cast<size_t>(length));
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/'))
    {
        folder.resize(slash);
        if (IsSourceRoot(folder))
            return folder;
    }
    return std::string();
}
}

namespace KelvoTesting
{
std::string SourceTreePath(const std::string& relative)
{
    static const std::string root = SourceTree::FindRoot();
    return root.empty() ? relative : root + "/" + relative;
}

std::string ReadSourceTreeFile(const std::string& relative)
{
    std::ifstream file(SourceTreePath(relative), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
}
