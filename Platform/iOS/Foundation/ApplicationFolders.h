#pragma once
// The application's folders and the device-backup mark, as the device's shell answers
// them, taken from the host: the main bundle is the folder of the running executable
// (or what the host set), the user library is "Library" under the home folder, the
// caches are "Library/Caches" in it and the user documents "Documents" under the home. Each answer is computed once and kept, like the
// device's; the host control calls below replace what is kept.

#include <cstdint>
#include <string>

// The main bundle path as UTF-8.
std::string GetMainBundlePath();
// The path of the running executable (the main bundle's executable); empty when unknown.
std::string GetMainExecutablePath();
// The first user-domain library directory, "~" expanded.
std::string GetUserLibraryDirectory();
// The first user-domain caches directory.
std::string GetUserCachesDirectory();
// The first user-domain documents directory (not created here).
std::string GetUserDocumentsDirectory();

// exclude: sets the extended attribute "com.apple.MobileBackup" to the single byte 1;
// otherwise removes it. True when the call succeeded. Here the attribute lives in the
// host's "user." namespace, where the file system keeps attributes of applications.
bool SetFileExcludedFromBackup(const char* path, bool exclude);

// The backup rule of the file flags: only flags 1 and 8 count. Mask with neither: true,
// nothing changes. Mask with 8, or values with 1 or 8: the mark is set when values hold
// 1 or 8 and removed otherwise, and that answer is returned. Mask 1 alone without the
// value: true, nothing changes.
bool ApplyBackupExclusion(const char* path, uint32_t mask, uint32_t values);

// The name of the attribute on the host.
extern const char* const kBackupExclusionAttribute;

// Host control (the player's command line and tests): an empty text goes back to the
// default (the executable's folder; $HOME, else the user's home from the password
// database).
namespace IOSHost
{
void SetMainBundlePath(const std::string& path);
void SetHomeDirectory(const std::string& path);
}
