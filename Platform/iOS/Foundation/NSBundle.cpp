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

// Calls `read` with the key's node of the bundle's "Info.plist" (null when the file or key is
// missing) while the parsed file is alive.
template<class Answer, class Read>
std::optional<Answer> WithInfoNode(const std::string& bundlePath, const std::string& key, Read read)
{
    std::ifstream file(bundlePath + "/Info.plist", std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    plist_t node = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, key.c_str()) : nullptr;
    std::optional<Answer> answer = node != nullptr ? read(node) : std::nullopt;
    plist_free(root);
    return answer;
}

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
    return NSBundleDetail::WithInfoNode<std::string>(bundlePath(), key, [](plist_t node) -> std::optional<std::string> {
        if (plist_get_node_type(node) != PLIST_STRING)
            return std::nullopt;
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::optional<std::string> answer;
        if (text != nullptr)
            answer = std::string(text);
        free(text);
        return answer;
    });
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

std::optional<bool> NSBundle::boolForInfoDictionaryKey(const std::string& key) const
{
    return NSBundleDetail::WithInfoNode<bool>(bundlePath(), key, [](plist_t node) -> std::optional<bool> {
        if (plist_get_node_type(node) != PLIST_BOOLEAN)
            return std::nullopt;
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    });
}

std::optional<int64_t> NSBundle::integerForInfoDictionaryKey(const std::string& key) const
{
    return NSBundleDetail::WithInfoNode<int64_t>(bundlePath(), key, [](plist_t node) -> std::optional<int64_t> {
        if (plist_get_node_type(node) == PLIST_BOOLEAN)
        {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0 ? 1 : 0;
        }
        if (plist_get_node_type(node) != PLIST_UINT)
            return std::nullopt;
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<int64_t>(value);
    });
}

std::optional<std::vector<std::string>> NSBundle::stringArrayForInfoDictionaryKey(const std::string& key) const
{
    using Texts = std::vector<std::string>;
    return NSBundleDetail::WithInfoNode<Texts>(bundlePath(), key, [](plist_t node) -> std::optional<Texts> {
        if (plist_get_node_type(node) != PLIST_ARRAY)
            return std::nullopt;
        Texts texts;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        {
            plist_t item = plist_array_get_item(node, i);
            if (plist_get_node_type(item) != PLIST_STRING)
                continue;
            char* text = nullptr;
            plist_get_string_val(item, &text);
            if (text != nullptr)
                texts.emplace_back(text);
            free(text);
        }
        return texts;
    });
}
