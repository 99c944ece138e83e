// The application's answers: install mode from provisioning-profile fixtures (written by
// tools/fixtures/make_application_bundles.py with Python's plistlib), bundle versions from
// Info.plist, folders under the home, languages, fallback fonts and reachability.

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "PlatformDependent/dOvivuZivove/ApplicationInfo.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "Runtime/Testing/SourceTree.h"

namespace ApplicationInfoTestsDetail
{
std::string Fixture(const std::string& folder)
{
    return KelvoTesting::SourceTreePath("PlatformDependent/dOvivuZivove/Tests/fixtures/" + folder);
}

// Points the main bundle at a folder for one test.
class BundleScope
{
public:
    explicit BundleScope(const std::string& path)
    {
        IOSHost::SetMainBundlePath(path);
        ResetApplicationInfoForTests();
    }
    ~BundleScope()
    {
        IOSHost::SetMainBundlePath("");
        ResetApplicationInfoForTests();
    }
};

class LanguageScope
{
public:
    explicit LanguageScope(std::vector<std::string> languages) : m_Saved(IOSHost::GetDeviceProfile())
    {
        IOSHost::DeviceProfile profile = m_Saved;
        profile.appleLanguages = std::move(languages);
        IOSHost::SetDeviceProfile(profile);
        ResetDeviceSettingsForTests();
        ResetApplicationInfoForTests();
    }
    ~LanguageScope()
    {
        IOSHost::SetDeviceProfile(m_Saved);
        ResetDeviceSettingsForTests();
        ResetApplicationInfoForTests();
    }

private:
    IOSHost::DeviceProfile m_Saved;
};
}

using namespace ApplicationInfoTestsDetail;

TEST(ApplicationInfo, InstallModeFromProvisioningProfiles)
{
    struct Case
    {
        const char* folder;
        InstallMode mode;
        const char* installer;
    } cases[] = {
        {"bundle-full", kInstallModeStore, "Apple Store"}, // no profile
        {"profile-enterprise-with-devices", kInstallModeEnterprise, ""},
        {"profile-development", kInstallModeDevelopment, ""},
        {"profile-adhoc", kInstallModeAdHoc, ""},
        {"profile-adhoc-no-entitlements", kInstallModeAdHoc, ""},
        {"profile-no-devices", kInstallModeStore, "Apple Store"},
        {"profile-enterprise-false", kInstallModeStore, "Apple Store"},
        {"profile-no-end", kInstallModeStore, "Apple Store"},
        {"profile-no-start", kInstallModeStore, "Apple Store"},
        {"profile-damaged", kInstallModeStore, "Apple Store"},
    };
    for (const Case& c : cases)
    {
        BundleScope bundle(Fixture(c.folder));
        EXPECT_EQ(c.mode, GetInstallMode()) << c.folder;
        EXPECT_EQ(core::string(c.installer), GetInstallerName()) << c.folder;
    }
}

TEST(ApplicationInfo, TheProfileScanStaysInsideTheBytes)
{
    const char text[] = "noise<plist><dict><key>ProvisionsAllDevices</key><true/></dict></plist>";
    EXPECT_EQ(kInstallModeEnterprise, InstallModeFromProfile(text, sizeof(text) - 1));
    // The same bytes cut before the end marker: the scan must not read past the length.
    EXPECT_EQ(kInstallModeStore, InstallModeFromProfile(text, sizeof(text) - 3));
    EXPECT_EQ(kInstallModeStore, InstallModeFromProfile(text, 8));
    EXPECT_EQ(kInstallModeStore, InstallModeFromProfile(nullptr, 0));
    EXPECT_EQ(kInstallModeStore, InstallModeFromProfile("", 0));
}

TEST(ApplicationInfo, BundleIdentifierAndVersions)
{
    {
        BundleScope bundle(Fixture("bundle-full"));
        EXPECT_EQ(core::string("com.example.kelvo"), GetBundleIdentifier());
        EXPECT_EQ(core::string("421"), GetBundleVersion());
        EXPECT_EQ(core::string("1.4.2"), GetApplicationVersion());
        EXPECT_EQ(Fixture("bundle-full"), std::string(GetBundlePath()));
    }
    {
        BundleScope bundle(Fixture("bundle-binary"));
        EXPECT_EQ(core::string("com.example.binary"), GetBundleIdentifier());
        EXPECT_EQ(core::string("7"), GetApplicationVersion()) << "without the short version: the bundle version";
    }
    {
        BundleScope bundle(Fixture("profile-adhoc"));
        EXPECT_EQ(core::string(), GetBundleIdentifier()) << "no Info.plist";
        EXPECT_EQ(core::string(), GetApplicationVersion());
    }
}

TEST(ApplicationInfo, TheAnalyticsRecordFillsOnlyWhatIsEmpty)
{
    BundleScope bundle(Fixture("bundle-full"));
    AnalyticsApplicationInfo fresh;
    FillAnalyticsApplicationInfo(fresh);
    EXPECT_EQ(core::string("com.example.kelvo"), fresh.bundleIdentifier);
    EXPECT_EQ(core::string("421"), fresh.bundleVersion);
    EXPECT_EQ(core::string("1.4.2"), fresh.applicationVersion);
    EXPECT_EQ(core::string("Apple Store"), fresh.installerName);
    EXPECT_EQ(kInstallModeStore, fresh.installMode);

    AnalyticsApplicationInfo kept;
    kept.bundleVersion = "9";
    kept.installMode = kInstallModeAdHoc;
    FillAnalyticsApplicationInfo(kept);
    EXPECT_EQ(core::string("com.example.kelvo"), kept.bundleIdentifier);
    EXPECT_EQ(core::string("9"), kept.bundleVersion);
    EXPECT_EQ(kInstallModeAdHoc, kept.installMode);
}

TEST(ApplicationInfo, FoldersLieUnderTheHome)
{
    IOSHost::SetHomeDirectory("/home/player");
    ResetApplicationInfoForTests();
    EXPECT_STREQ("/home/player/Documents", GetDocumentsPath());
    EXPECT_STREQ("/home/player/Library", GetLibraryPath());
    EXPECT_STREQ("/home/player/Library/Caches", GetCachesPath());
    const char* kept = GetDocumentsPath();
    IOSHost::SetHomeDirectory("/elsewhere");
    EXPECT_EQ(kept, GetDocumentsPath()) << "kept for the process";
    IOSHost::SetHomeDirectory("");
    ResetApplicationInfoForTests();
}

TEST(ApplicationInfo, SystemLanguages)
{
    struct Case
    {
        const char* language;
        int number;
    } cases[] = {
        {"zh-HK", 41}, {"zh-Hans", 40}, {"zh-Hant-TW", 41}, {"zh-TW", 41}, {"zh", 6}, {"zh-CN", 6}, {"pt-BR", 28},
        {"iw", 17}, {"he-IL", 17}, {"in", 20}, {"nb", 26}, {"hr", 31}, {"en-GB", 10}, {"vi", 39}, {"xx", 42}, {"e", 42}, {"", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, SystemLanguageForPreferredLanguage(c.language)) << c.language;
    EXPECT_EQ(42, SystemLanguageForPreferredLanguage(nullptr));
    {
        LanguageScope scope({});
        EXPECT_EQ(42, GetSystemLanguage());
    }
    {
        LanguageScope scope({"pt-BR", "en"});
        EXPECT_EQ(28, GetSystemLanguage());
    }
}

TEST(ApplicationInfo, FallbackFontsFollowThePreferredLanguage)
{
    struct Case
    {
        std::vector<std::string> languages;
        const char* first[4];
    } cases[] = {
        {{"en-US"}, {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {{"ko-KR"}, {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {{"zh-TW"}, {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
        {{}, {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
    };
    for (const Case& c : cases)
    {
        LanguageScope scope(c.languages);
        const char* const* fonts = GetFallbackFontNames();
        int count = 0;
        while (fonts[count] != nullptr)
            ++count;
        ASSERT_EQ(18, count);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(c.first[i], fonts[i]) << i;
        EXPECT_STREQ(".Sukhumvit Set UI", fonts[4]);
        EXPECT_STREQ(".LastResort", fonts[17]);
    }
}

TEST(ApplicationInfo, ReachabilityFromFlags)
{
    struct Case
    {
        bool available;
        uint32_t flags;
        InternetReachability answer;
    } cases[] = {
        {false, 2, kNotReachable},
        {true, 0, kNotReachable},
        {true, 2, kReachableViaLocalAreaNetwork},
        {true, 2 | 4, kNotReachable},
        {true, 2 | 0x40000, kReachableViaCarrierDataNetwork},
        {true, 2 | 4 | 0x40000, kReachableViaCarrierDataNetwork},
        {true, 4 | 0x40000, kNotReachable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, InternetReachabilityFromFlags(c.available, c.flags)) << c.available << " " << c.flags;
    const IOSHost::DeviceProfile saved = IOSHost::GetDeviceProfile();
    IOSHost::DeviceProfile profile = saved;
    profile.reachabilityFlags = 2 | 0x40000;
    IOSHost::SetDeviceProfile(profile);
    EXPECT_EQ(kReachableViaCarrierDataNetwork, GetInternetReachability());
    IOSHost::SetDeviceProfile(saved);
    EXPECT_EQ(kReachableViaLocalAreaNetwork, GetInternetReachability());
}
