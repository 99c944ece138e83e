#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include "Platform/iOS/AdSupport/ASIdentifierManager.h"
#include "Platform/iOS/AudioToolbox/AudioServices.h"
#include "Platform/iOS/Foundation/NSUserDefaults.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/UIKit/UIPasteboard.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "PlatformDependent/dOvivuZivove/PlayerPrefs.h"

namespace DeviceSettingsDetail
{
std::recursive_mutex g_Mutex;
// Every text handed out, kept for the process (a deque never moves its elements).
std::deque<std::string>& Texts()
{
    static std::deque<std::string>* const s_Texts = new std::deque<std::string>();
    return *s_Texts;
}

struct Kept
{
    std::optional<const char*> model, vendor, deviceName, systemName, systemVersion, operatingSystem, processorType, language;
    const char* advertising = nullptr;
    int generation = 0;
    float dpi = -1.0f;
    int memoryMB = 0;
    int versionNumber = 0;
    std::optional<bool> isIPhone;
};
Kept g_Kept;

// Under g_Mutex.
const char* Keep(const std::string& text)
{
    Texts().push_back(text);
    return Texts().back().c_str();
}

// Under g_Mutex: the kept text, read once.
template <typename Read>
const char* KeptText(std::optional<const char*>& slot, Read read)
{
    if (!slot)
    {
        const std::optional<std::string> text = read();
        slot = text ? Keep(*text) : nullptr;
    }
    return *slot;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the comma.
int Minor(const char* model)
{
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}
}

int DeviceGenerationForModel(const char* model)
{
    using DeviceSettingsDetail::StartsWith;
    if (model == nullptr)
        return kDeviceGenerationUnknown;
    const int x = DeviceSettingsDetail::Minor(model);
    // Prefixes compare at their full length: "iPhone7,2" also takes "iPhone7,20".
    struct Exact
    {
        const char* prefix;
        int generation;
    };
    static const Exact kPhones[] = {
        {"iPhone7,2", 21}, {"iPhone7,1", 22}, {"iPhone8,1", 25}, {"iPhone8,2", 26}, {"iPhone8,4", 29},
        {"iPhone9,1", 31}, {"iPhone9,3", 31}, {"iPhone9,2", 32}, {"iPhone9,4", 32},
        {"iPhone10,1", 37}, {"iPhone10,4", 37}, {"iPhone10,2", 38}, {"iPhone10,5", 38},
        {"iPhone10,3", 39}, {"iPhone10,6", 39}, {"iPhone11,8", 42}, {"iPhone11,2", 40},
        {"iPhone11,4", 41}, {"iPhone11,6", 41},
    };
    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
    if (StartsWith(model, "iPhone5,"))
        return x < 3 ? 13 : 17;
    if (StartsWith(model, "iPhone6,"))
        return 18;
    for (const Exact& row : kPhones)
        if (StartsWith(model, row.prefix))
            return row.generation;
    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPod7,"))
        return 33;
    if (StartsWith(model, "iPad2,"))
        return x < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return x < 4 ? 12 : 16;
    if (StartsWith(model, "iPad4,"))
        return x < 4 ? 19 : x <= 6 ? 20 : 23;
    if (StartsWith(model, "iPad5,"))
        return x == 1 || x == 2 ? 28 : 24;
    if (StartsWith(model, "iPad6,"))
        return x == 7 || x == 8 ? 27 : x == 3 || x == 4 ? 30 : 34;
    if (StartsWith(model, "iPad7,"))
        return x == 1 || x == 2 ? 35 : 36;
    if (StartsWith(model, "iPad8,"))
        return x >= 1 && x <= 4 ? 43 : 44;
    if (StartsWith(model, "iPhone"))
        return kDeviceGenerationIPhoneUnknown;
    if (StartsWith(model, "iPad"))
        return kDeviceGenerationIPadUnknown;
    if (StartsWith(model, "iPod"))
        return kDeviceGenerationIPodUnknown;
    return kDeviceGenerationUnknown;
}

float ScreenDpiForGeneration(int generation)
{
    switch (generation)
    {
        case 3: case 15:
            return 163.0f;
        case 10:
            return 132.0f;
        case 12: case 16: case 19: case 24: case 27: case 30: case 34: case 35: case 36: case 43: case 44:
        case kDeviceGenerationIPadUnknown:
            return 264.0f;
        case 22: case 26: case 32: case 38:
            return 401.0f;
        case 39: case 40: case 41:
            return 458.0f;
        case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23: case 25: case 28:
        case 29: case 31: case 33: case 37: case 42: case kDeviceGenerationIPhoneUnknown: case kDeviceGenerationIPodUnknown:
            return 326.0f;
        default:
            return 0.0f;
    }
}

int SystemVersionNumberFromText(const char* version)
{
    if (version == nullptr)
        return 0;
    int parts[3] = {0, 0, 0};
    // Missing parts stay 0: "12.1" is 12.1.0.
    std::sscanf(version, "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

int GraphicsMemoryForSystemMemory(int systemMemoryMB)
{
    if (systemMemoryMB <= 0)
        return 0;
    int64_t power = 1;
    while (power < systemMemoryMB)
        power *= 2;
    return static_cast<int>(power / 4);
}

const char* GetDeviceModel()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.model,
        [] { return std::optional<std::string>(IOSHost::GetDeviceProfile().machine); });
}

int GetDeviceGeneration()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    if (DeviceSettingsDetail::g_Kept.generation == 0)
        DeviceSettingsDetail::g_Kept.generation = DeviceGenerationForModel(GetDeviceModel());
    return DeviceSettingsDetail::g_Kept.generation;
}

int GetDeviceOrientationMask()
{
    return GetDeviceGeneration() == kDeviceGenerationIPhoneX ? kOrientationMaskAllButUpsideDown : kOrientationMaskAll;
}

bool IsStylusCapableDevice()
{
    const int generation = GetDeviceGeneration();
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

float GetScreenDpi()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    if (DeviceSettingsDetail::g_Kept.dpi < 0.0f)
        DeviceSettingsDetail::g_Kept.dpi = ScreenDpiForGeneration(GetDeviceGeneration());
    return DeviceSettingsDetail::g_Kept.dpi;
}

bool IsWideColorDisplay()
{
    return UIScreen::mainScreen().displayGamut() == 1;
}

bool IsIPhone()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    if (!DeviceSettingsDetail::g_Kept.isIPhone)
        DeviceSettingsDetail::g_Kept.isIPhone = DeviceSettingsDetail::StartsWith(GetDeviceModel(), "iPhone");
    return *DeviceSettingsDetail::g_Kept.isIPhone;
}

bool IsMainDisplayIndex(int index)
{
    return index == 0;
}

const char* GetVendorIdentifier()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.vendor,
        [] { return std::optional<std::string>(UIDevice::currentDevice().identifierForVendorUUIDString()); });
}

const char* GetAdvertisingIdentifier()
{
    using namespace DeviceSettingsDetail;
    std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    ASIdentifierManager* manager = ASIdentifierManager::sharedManager();
    if (manager == nullptr)
        return g_Kept.advertising;
    const std::string identifier = manager->advertisingIdentifierUUIDString();
    // A changed identifier gets a new copy; the old one stays valid for whoever holds it.
    if (g_Kept.advertising == nullptr || identifier != g_Kept.advertising)
        g_Kept.advertising = Keep(identifier);
    return g_Kept.advertising;
}

bool IsAdvertisingTrackingEnabled()
{
    ASIdentifierManager* manager = ASIdentifierManager::sharedManager();
    return manager != nullptr && manager->isAdvertisingTrackingEnabled();
}

const char* GetDeviceName()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.deviceName,
        [] { return std::optional<std::string>(UIDevice::currentDevice().name()); });
}

const char* GetSystemName()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.systemName,
        [] { return std::optional<std::string>(UIDevice::currentDevice().systemName()); });
}

const char* GetSystemVersion()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.systemVersion,
        [] { return std::optional<std::string>(UIDevice::currentDevice().systemVersion()); });
}

const char* GetOperatingSystem()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.operatingSystem, [] {
        const char* name = GetSystemName();
        const char* version = GetSystemVersion();
        char text[256];
        std::snprintf(text, sizeof(text), "%s %s", name != nullptr ? name : "(null)", version != nullptr ? version : "(null)");
        return std::optional<std::string>(text);
    });
}

int GetSystemVersionNumber()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    if (DeviceSettingsDetail::g_Kept.versionNumber == 0)
        DeviceSettingsDetail::g_Kept.versionNumber = SystemVersionNumberFromText(GetSystemVersion());
    return DeviceSettingsDetail::g_Kept.versionNumber;
}

const char* GetProcessorType()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.processorType, [] {
#if defined(__aarch64__)
        return std::optional<std::string>("arm64");
#elif defined(__x86_64__)
        return std::optional<std::string>("x86_64");
#else
        return std::optional<std::string>("UNKNOWN");
#endif
    });
}

int GetSystemMemoryMB()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    if (DeviceSettingsDetail::g_Kept.memoryMB == 0)
        DeviceSettingsDetail::g_Kept.memoryMB = GetPhysicalMemoryMB();
    return DeviceSettingsDetail::g_Kept.memoryMB;
}

int GetGraphicsMemoryMB()
{
    return GraphicsMemoryForSystemMemory(GetSystemMemoryMB());
}

bool HasARKit()
{
    const core::string executable = GetExecutablePath();
    for (const core::string& image : GetLoadedImageNames())
        if (image != executable && std::strstr(image.c_str(), "ARKit") != nullptr)
            return true;
    return false;
}

const char* GetPreferredLanguage()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::KeptText(DeviceSettingsDetail::g_Kept.language, [] {
        const std::vector<std::string> languages = NSUserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
        return languages.empty() ? std::optional<std::string>() : std::optional<std::string>(languages.front());
    });
}

core::string GetClipboardText()
{
    const std::optional<std::string> text = UIPasteboard::generalPasteboard().string();
    return text ? core::string(text->c_str(), text->size()) : core::string();
}

void SetClipboardText(const core::string& text)
{
    UIPasteboard::generalPasteboard().setString(std::string(text.c_str(), text.size()));
}

void Vibrate()
{
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
}

const char* KeepTextForProcess(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    return DeviceSettingsDetail::Keep(text);
}

void ResetDeviceSettingsForTests()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceSettingsDetail::g_Mutex);
    DeviceSettingsDetail::g_Kept = DeviceSettingsDetail::Kept();
}
