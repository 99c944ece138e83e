#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <plist/plist.h>
#include <sys/stat.h>

const char* const kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";

namespace NSBundleDetail
{
int g_Loads = 0;
int g_Unloads = 0;

std::map<std::string, bool (*)()>& FrameworkLoaders()
{
    static std::map<std::string, bool (*)()> s_Loaders;
    return s_Loaders;
}

bool LoadRegisteredFramework(const std::string& path)
{
    auto found = FrameworkLoaders().find(path);
    return found != FrameworkLoaders().end() && found->second != nullptr && found->second();
}
}

void IOSHost::RegisterFrameworkLoader(const char* path, bool (*load)())
{
    NSBundleDetail::FrameworkLoaders()[path != nullptr ? path : ""] = load;
}

NSBundle& NSBundle::mainBundle()
{
    static NSBundle s_Main{std::string()};
    return s_Main;
}

std::unique_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return std::unique_ptr<NSBundle>(new NSBundle(path));
}

std::string NSBundle::bundlePath() const
{
    return m_Path.empty() ? GetMainBundlePath() : m_Path;
}

std::string NSBundle::executablePath() const
{
    return m_Path.empty() ? GetMainExecutablePath() : std::string();
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    std::ifstream file(bundlePath() + "/Info.plist", std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    std::optional<std::string> answer;
    plist_t node = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, key.c_str()) : nullptr;
    if (node != nullptr && plist_get_node_type(node) == PLIST_STRING)
    {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        if (text != nullptr)
            answer = std::string(text);
        free(text);
    }
    plist_free(root);
    return answer;
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type) const
{
    const std::string path = bundlePath() + "/" + name + (type.empty() ? "" : "." + type);
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return path;
}

bool NSBundle::load()
{
    if (m_Loaded)
        return true;
    if (m_Path.empty() || (m_Path == kMetalFrameworkPath && IOSHost::GetDeviceProfile().metalFramework) ||
        NSBundleDetail::LoadRegisteredFramework(m_Path))
    {
        m_Loaded = true;
        ++NSBundleDetail::g_Loads;
    }
    return m_Loaded;
}

bool NSBundle::unload()
{
    if (!m_Loaded)
        return false;
    m_Loaded = false;
    ++NSBundleDetail::g_Unloads;
    return true;
}

int NSBundle::LoadCount()
{
    return NSBundleDetail::g_Loads;
}

int NSBundle::UnloadCount()
{
    return NSBundleDetail::g_Unloads;
}
