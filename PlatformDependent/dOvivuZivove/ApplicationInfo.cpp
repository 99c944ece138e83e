#include "PlatformDependent/dOvivuZivove/ApplicationInfo.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <plist/plist.h>
#include <string>
#include <string_view>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"

namespace ApplicationInfoDetail
{
std::mutex g_Mutex;

struct Kept
{
    const char* bundle = nullptr;
    const char* documents = nullptr;
    const char* library = nullptr;
    const char* caches = nullptr;
    std::optional<InstallMode> installMode;
    std::optional<int> language;
    bool fontsOrdered = false;
    const char* fonts[19] = {};
};
Kept g_Kept;

const char* const kFallbackFonts[18] = {
    "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo", ".Sukhumvit Set UI", "AppleGothic",
    "Noto Sans Yi", "Helvetica", "Helvetica Neue", "Arial Hebrew", "Kohinoor Devanagari", "Kohinoor Bangla",
    "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro", "Kailasa", ".PhoneFallback", ".LastResort",
};

// Under g_Mutex: the folder text, copied once.
const char* KeptPath(const char*& slot, std::string (*read)())
{
    if (slot == nullptr)
        slot = KeepTextForProcess(read());
    return slot;
}

core::string Engine(const std::optional<std::string>& text)
{
    return text ? core::string(text->c_str(), text->size()) : core::string();
}

bool BoolItem(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN)
        return false;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}
}

const char* GetBundlePath()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    return ApplicationInfoDetail::KeptPath(ApplicationInfoDetail::g_Kept.bundle, [] { return NSBundle::mainBundle().bundlePath(); });
}

const char* GetDocumentsPath()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    return ApplicationInfoDetail::KeptPath(ApplicationInfoDetail::g_Kept.documents, &GetUserDocumentsDirectory);
}

const char* GetLibraryPath()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    return ApplicationInfoDetail::KeptPath(ApplicationInfoDetail::g_Kept.library, &GetUserLibraryDirectory);
}

const char* GetCachesPath()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    return ApplicationInfoDetail::KeptPath(ApplicationInfoDetail::g_Kept.caches, &GetUserCachesDirectory);
}

bool SetFileNoBackup(const char* path, bool on)
{
    return SetFileExcludedFromBackup(path, on);
}

bool ApplyFileFlags(const char* path, uint32_t changedFlags, uint32_t newFlags)
{
    return ApplyBackupExclusion(path, changedFlags, newFlags);
}

core::string GetBundleIdentifier()
{
    return ApplicationInfoDetail::Engine(NSBundle::mainBundle().bundleIdentifier());
}

core::string GetBundleVersion()
{
    return ApplicationInfoDetail::Engine(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion"));
}

core::string GetApplicationVersion()
{
    const std::optional<std::string> shortVersion = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
    return shortVersion ? ApplicationInfoDetail::Engine(shortVersion) : GetBundleVersion();
}

InstallMode InstallModeFromProfile(const char* bytes, size_t length)
{
    if (bytes == nullptr)
        return kInstallModeStore;
    // The profile is a signed envelope around the property list: everything outside
    // "<plist" ... "</plist>" is binary. Both ends must lie inside the bytes.
    const std::string_view text(bytes, length);
    const size_t start = text.find("<plist");
    if (start == std::string_view::npos)
        return kInstallModeStore;
    const std::string_view kEnd = "</plist>";
    const size_t end = text.find(kEnd, start);
    if (end == std::string_view::npos)
        return kInstallModeStore;
    const std::string_view list = text.substr(start, end + kEnd.size() - start);
    if (list.size() > std::numeric_limits<uint32_t>::max())
        return kInstallModeStore;
    plist_t root = nullptr;
    plist_from_xml(list.data(), static_cast<uint32_t>(list.size()), &root);
    if (root == nullptr)
        return kInstallModeStore;
    InstallMode mode = kInstallModeStore;
    if (plist_get_node_type(root) == PLIST_DICT)
    {
        plist_t devices = plist_dict_get_item(root, "ProvisionedDevices");
        plist_t entitlements = plist_dict_get_item(root, "Entitlements");
        if (ApplicationInfoDetail::BoolItem(root, "ProvisionsAllDevices"))
            mode = kInstallModeEnterprise;
        else if (devices != nullptr && plist_get_node_type(devices) == PLIST_ARRAY && plist_array_get_size(devices) > 0)
        {
            const bool debuggable = entitlements != nullptr && plist_get_node_type(entitlements) == PLIST_DICT &&
                ApplicationInfoDetail::BoolItem(entitlements, "get-task-allow");
            mode = debuggable ? kInstallModeDevelopment : kInstallModeAdHoc;
        }
    }
    plist_free(root);
    return mode;
}

InstallMode GetInstallMode()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    std::optional<InstallMode>& kept = ApplicationInfoDetail::g_Kept.installMode;
    if (!kept)
    {
        kept = kInstallModeStore;
        const std::optional<std::string> path = NSBundle::mainBundle().pathForResource("embedded", "mobileprovision");
        if (path)
        {
            std::ifstream file(*path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            kept = InstallModeFromProfile(bytes.data(), bytes.size());
        }
    }
    return *kept;
}

core::string GetInstallerName()
{
    return GetInstallMode() == kInstallModeStore ? core::string("Apple Store") : core::string();
}

void FillAnalyticsApplicationInfo(AnalyticsApplicationInfo& info)
{
    if (info.bundleIdentifier.empty())
        info.bundleIdentifier = GetBundleIdentifier();
    if (info.bundleVersion.empty())
        info.bundleVersion = GetBundleVersion();
    if (info.applicationVersion.empty())
        info.applicationVersion = GetApplicationVersion();
    if (info.installerName.empty())
        info.installerName = GetInstallerName();
    if (info.installMode == 0)
        info.installMode = GetInstallMode();
}

int SystemLanguageForPreferredLanguage(const char* language)
{
    if (language == nullptr)
        return kSystemLanguageUnknown;
    struct Prefix
    {
        const char* text;
        int number;
    };
    static const Prefix kChinese[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
    for (const Prefix& row : kChinese)
        if (std::strncmp(language, row.text, std::strlen(row.text)) == 0)
            return row.number;
    static const Prefix kLanguages[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"cs", 7},
        {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15},
        {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21},
        {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28},
        {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36},
        {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    for (const Prefix& row : kLanguages)
        if (std::strncmp(language, row.text, 2) == 0)
            return row.number;
    return kSystemLanguageUnknown;
}

int GetSystemLanguage()
{
    const char* preferred = GetPreferredLanguage();
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    std::optional<int>& kept = ApplicationInfoDetail::g_Kept.language;
    if (!kept)
        kept = SystemLanguageForPreferredLanguage(preferred);
    return *kept;
}

InternetReachability InternetReachabilityFromFlags(bool available, uint32_t flags)
{
    const uint32_t kReachable = 1u << 1;
    const uint32_t kConnectionRequired = 1u << 2;
    const uint32_t kIsWWAN = 1u << 18;
    if (!available || (flags & kReachable) == 0)
        return kNotReachable;
    if ((flags & kConnectionRequired) != 0 && (flags & kIsWWAN) == 0)
        return kNotReachable;
    return (flags & kIsWWAN) != 0 ? kReachableViaCarrierDataNetwork : kReachableViaLocalAreaNetwork;
}

InternetReachability GetInternetReachability()
{
    const IOSHost::DeviceProfile& profile = IOSHost::GetDeviceProfile();
    return InternetReachabilityFromFlags(profile.reachabilityFlagsAvailable, profile.reachabilityFlags);
}

const char* const* GetFallbackFontNames()
{
    using namespace ApplicationInfoDetail;
    const char* preferred = GetPreferredLanguage();
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_Kept.fontsOrdered)
    {
        for (int i = 0; i < 18; ++i)
            g_Kept.fonts[i] = kFallbackFonts[i];
        g_Kept.fonts[18] = nullptr;
        if (preferred != nullptr && std::strncmp(preferred, "ko", 2) == 0)
        {
            const char* first[4] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
            std::copy(first, first + 4, g_Kept.fonts);
        }
        else if (preferred != nullptr && std::strncmp(preferred, "zh", 2) == 0)
        {
            const char* first[4] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
            std::copy(first, first + 4, g_Kept.fonts);
        }
        g_Kept.fontsOrdered = true;
    }
    return g_Kept.fonts;
}

void ResetApplicationInfoForTests()
{
    std::lock_guard<std::mutex> lock(ApplicationInfoDetail::g_Mutex);
    ApplicationInfoDetail::g_Kept = ApplicationInfoDetail::Kept();
}
