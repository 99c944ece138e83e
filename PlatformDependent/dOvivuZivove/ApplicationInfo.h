#pragma once
// What the engine asks about the installed application: its folders, bundle identifier and
// versions (the bundle's Info.plist), how it was installed (the embedded provisioning
// profile), the system language, network reachability and the fonts text falls back on.
// Answers are computed on first use and kept for the process; returned texts stay valid.
// Any thread may ask (one lock).

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// How the application was installed.
enum InstallMode
{
    kInstallModeStore = 1, // no provisioning profile, or one that lists no devices
    kInstallModeDevelopment = 2, // lists devices, "get-task-allow" true
    kInstallModeAdHoc = 3, // lists devices, "get-task-allow" false
    kInstallModeEnterprise = 4, // "ProvisionsAllDevices" true
};

// Internet reachability.
enum InternetReachability
{
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaLocalAreaNetwork = 2,
};

// The engine's language number when the preferred language is not in the table.
constexpr int kSystemLanguageUnknown = 42;

// ---- folders
const char* GetBundlePath();
const char* GetDocumentsPath();
const char* GetLibraryPath();
const char* GetCachesPath();
// (As engine strings, created when missing: Runtime/File/ApplicationPaths.h.)
// The backup mark (Platform/iOS/Foundation/ApplicationFolders: SetFileExcludedFromBackup).
bool SetFileNoBackup(const char* path, bool on);
// The file system's flag change (ApplyBackupExclusion).
bool ApplyFileFlags(const char* path, uint32_t changedFlags, uint32_t newFlags);

// ---- the bundle
core::string GetBundleIdentifier();
// "CFBundleVersion".
core::string GetBundleVersion();
// "CFBundleShortVersionString", else "CFBundleVersion".
core::string GetApplicationVersion();
InstallMode GetInstallMode();
// "Apple Store" for a store install, else empty.
core::string GetInstallerName();

// The application record the engine's analytics send: each empty text, and an install mode of
// 0, is filled from the bundle when the record is asked for; values already there stay.
struct AnalyticsApplicationInfo
{
    core::string bundleIdentifier;
    core::string bundleVersion;
    core::string applicationVersion;
    core::string installerName;
    int installMode = 0; // 0 until computed, else an InstallMode
};
void FillAnalyticsApplicationInfo(AnalyticsApplicationInfo& info);

// ---- language, network, fonts
// The engine language number of the preferred language (kSystemLanguageUnknown without one).
int GetSystemLanguage();
InternetReachability GetInternetReachability();
// The 18 fallback font names, most wanted first, then null.
const char* const* GetFallbackFontNames();

// ---- the rules, for any input
int SystemLanguageForPreferredLanguage(const char* language);
// A provisioning profile's bytes (the property list inside a signed envelope); store install
// when the text has no complete "<plist ... </plist>" or the property list does not parse.
InstallMode InstallModeFromProfile(const char* bytes, size_t length);
InternetReachability InternetReachabilityFromFlags(bool available, uint32_t flags);

// Tests: forgets every kept answer. Texts handed out before stay valid.
void ResetApplicationInfoForTests();
