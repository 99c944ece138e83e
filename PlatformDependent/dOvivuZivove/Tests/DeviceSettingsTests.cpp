// The device's answers: the model table with its densities, orientations and stylus, the
// system and memory answers, the preferred language, the identifiers, clipboard and vibration.

#include <gtest/gtest.h>
#include <string>
#include "Platform/iOS/AudioToolbox/AudioServices.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"

namespace DeviceSettingsTestsDetail
{
// Runs a test on a changed device profile and puts the old one back.
class ProfileScope
{
public:
    ProfileScope() : m_Saved(IOSHost::GetDeviceProfile()) { ResetDeviceSettingsForTests(); }
    ~ProfileScope()
    {
        IOSHost::SetDeviceProfile(m_Saved);
        ResetDeviceSettingsForTests();
    }
    IOSHost::DeviceProfile& Edit()
    {
        m_Profile = IOSHost::GetDeviceProfile();
        return m_Profile;
    }
    void Apply()
    {
        IOSHost::SetDeviceProfile(m_Profile);
        ResetDeviceSettingsForTests();
    }

private:
    IOSHost::DeviceProfile m_Saved;
    IOSHost::DeviceProfile m_Profile;
};
}

using namespace DeviceSettingsTestsDetail;

TEST(DeviceSettings, GenerationDensityOrientationsAndStylusOfEveryModelRow)
{
    struct Row
    {
        const char* model;
        int generation;
        float dpi;
    } rows[] = {
        {"iPhone2,1", 3, 163}, {"iPhone2,2", 10001, 326}, {"iPhone3,1", 8, 326}, {"iPhone4,1", 11, 326},
        {"iPhone5,2", 13, 326}, {"iPhone5,3", 17, 326}, {"iPhone6,1", 18, 326}, {"iPhone7,2", 21, 326},
        {"iPhone7,20", 21, 326}, {"iPhone7,1", 22, 401}, {"iPhone8,1", 25, 326}, {"iPhone8,2", 26, 401},
        {"iPhone8,4", 29, 326}, {"iPhone9,1", 31, 326}, {"iPhone9,3", 31, 326}, {"iPhone9,2", 32, 401},
        {"iPhone9,4", 32, 401}, {"iPhone10,1", 37, 326}, {"iPhone10,4", 37, 326}, {"iPhone10,2", 38, 401},
        {"iPhone10,5", 38, 401}, {"iPhone10,3", 39, 458}, {"iPhone10,6", 39, 458}, {"iPhone11,8", 42, 326},
        {"iPhone11,2", 40, 458}, {"iPhone11,4", 41, 458}, {"iPhone11,6", 41, 458}, {"iPhone12,1", 10001, 326},
        {"iPod4,1", 9, 326}, {"iPod4,2", 10003, 326}, {"iPod5,1", 14, 326}, {"iPod7,1", 33, 326}, {"iPod9,1", 10003, 326},
        {"iPad2,4", 10, 132}, {"iPad2,5", 15, 163}, {"iPad3,3", 12, 264}, {"iPad3,4", 16, 264},
        {"iPad4,3", 19, 264}, {"iPad4,4", 20, 326}, {"iPad4,6", 20, 326}, {"iPad4,7", 23, 326},
        {"iPad5,1", 28, 326}, {"iPad5,2", 28, 326}, {"iPad5,3", 24, 264}, {"iPad6,3", 30, 264},
        {"iPad6,4", 30, 264}, {"iPad6,7", 27, 264}, {"iPad6,8", 27, 264}, {"iPad6,11", 34, 264},
        {"iPad7,1", 35, 264}, {"iPad7,2", 35, 264}, {"iPad7,3", 36, 264}, {"iPad8,1", 43, 264},
        {"iPad8,4", 43, 264}, {"iPad8,5", 44, 264}, {"iPad11,1", 10002, 264}, {"AppleTV5,3", 0, 0}, {"", 0, 0},
    };
    ProfileScope scope;
    for (const Row& row : rows)
    {
        scope.Edit().machine = row.model;
        scope.Apply();
        EXPECT_STREQ(row.model, GetDeviceModel());
        EXPECT_EQ(row.generation, GetDeviceGeneration()) << row.model;
        EXPECT_EQ(row.dpi, GetScreenDpi()) << row.model;
        EXPECT_EQ(row.generation == 39 ? 26 : 30, GetDeviceOrientationMask()) << row.model;
        const bool stylus = row.generation == 27 || row.generation == 30 || row.generation == 35 || row.generation == 36;
        EXPECT_EQ(stylus, IsStylusCapableDevice()) << row.model;
        EXPECT_EQ(std::string(row.model).rfind("iPhone", 0) == 0, IsIPhone()) << row.model;
    }
    EXPECT_EQ(0.0f, ScreenDpiForGeneration(5));
    EXPECT_EQ(0.0f, ScreenDpiForGeneration(45));
}

TEST(DeviceSettings, TheDefaultDeviceIsAnIPhone9_1)
{
    ProfileScope scope;
    EXPECT_STREQ("iPhone9,1", GetDeviceModel());
    EXPECT_EQ(31, GetDeviceGeneration());
    EXPECT_TRUE(IsMainDisplayIndex(0));
    EXPECT_FALSE(IsMainDisplayIndex(1));
}

TEST(DeviceSettings, SystemNameVersionAndVersionNumber)
{
    ProfileScope scope;
    IOSHost::DeviceProfile& profile = scope.Edit();
    profile.systemName = "iOS";
    profile.systemVersion = "12.1.4";
    profile.deviceName = "Test Phone";
    scope.Apply();
    EXPECT_STREQ("iOS 12.1.4", GetOperatingSystem());
    EXPECT_EQ(120104, GetSystemVersionNumber());
    EXPECT_STREQ("Test Phone", GetDeviceName());
    const char* kept = GetSystemVersion();
    EXPECT_EQ(kept, GetSystemVersion()) << "one copy, kept";

    struct Case
    {
        const char* text;
        int number;
    } cases[] = {{"12.1", 120100}, {"13", 130000}, {"9.3.5", 90305}, {"", 0}, {"beta", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.number, SystemVersionNumberFromText(c.text)) << c.text;
    EXPECT_EQ(0, SystemVersionNumberFromText(nullptr));
}

TEST(DeviceSettings, MemoryAnswers)
{
    struct Case
    {
        int system;
        int graphics;
    } cases[] = {{3072, 1024}, {2048, 512}, {2049, 1024}, {1, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.graphics, GraphicsMemoryForSystemMemory(c.system)) << c.system;
    ProfileScope scope;
    SetPhysicalMemoryMBOverride(3072);
    ResetDeviceSettingsForTests();
    EXPECT_EQ(3072, GetSystemMemoryMB());
    EXPECT_EQ(1024, GetGraphicsMemoryMB());
    SetPhysicalMemoryMBOverride(0);
    ResetDeviceSettingsForTests();
    EXPECT_STRNE("", GetProcessorType());
    EXPECT_FALSE(HasARKit());
}

TEST(DeviceSettings, PreferredLanguageIsTheFirstAppleLanguage)
{
    ProfileScope scope;
    scope.Edit().appleLanguages = {"ko-KR", "en-US"};
    scope.Apply();
    EXPECT_STREQ("ko-KR", GetPreferredLanguage());
    scope.Edit().appleLanguages = {};
    scope.Apply();
    EXPECT_EQ(nullptr, GetPreferredLanguage());
}

TEST(DeviceSettings, IdentifiersAndAdvertising)
{
    ProfileScope scope;
    scope.Edit().vendorIdentifier = "VENDOR-1";
    scope.Apply();
    EXPECT_STREQ("VENDOR-1", GetVendorIdentifier());
    EXPECT_EQ(nullptr, GetAdvertisingIdentifier()) << "no advertising framework";
    EXPECT_FALSE(IsAdvertisingTrackingEnabled());

    IOSHost::DeviceProfile& profile = scope.Edit();
    profile.advertisingFramework = true;
    profile.advertisingIdentifier = "AD-1";
    profile.advertisingTrackingEnabled = true;
    IOSHost::SetDeviceProfile(profile);
    const char* first = GetAdvertisingIdentifier();
    EXPECT_STREQ("AD-1", first);
    EXPECT_EQ(first, GetAdvertisingIdentifier()) << "unchanged: the same copy";
    EXPECT_TRUE(IsAdvertisingTrackingEnabled());
    profile.advertisingIdentifier = "AD-2";
    IOSHost::SetDeviceProfile(profile);
    EXPECT_STREQ("AD-2", GetAdvertisingIdentifier());
    EXPECT_STREQ("AD-1", first) << "a text handed out stays valid";
    profile.advertisingFramework = false;
    IOSHost::SetDeviceProfile(profile);
    EXPECT_STREQ("AD-2", GetAdvertisingIdentifier()) << "the last kept text without the framework";
}

TEST(DeviceSettings, TheDeviceIdentifierIsTheVendorIdentifier)
{
    ProfileScope scope;
    SetDeviceUniqueIdentifierOverride(nullptr);
    EXPECT_EQ(IOSHost::GetDeviceProfile().vendorIdentifier, GetDeviceUniqueIdentifier());
}

TEST(DeviceSettings, ClipboardAndVibration)
{
    SetClipboardText("copied \xC3\xA9");
    EXPECT_EQ(core::string("copied \xC3\xA9"), GetClipboardText());
    SetClipboardText("");
    EXPECT_EQ(core::string(), GetClipboardText());

    IOSHost::ClearPlayedSystemSounds();
    Vibrate();
    ASSERT_EQ(1u, IOSHost::PlayedSystemSounds().size());
    EXPECT_EQ(4095u, IOSHost::PlayedSystemSounds()[0]);
}
