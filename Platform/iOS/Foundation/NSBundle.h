#pragma once
// Bundles: the main bundle (the application folder, Platform/iOS/Foundation/ApplicationFolders)
// and framework bundles by path. On the host the only framework the shell loads is the
// Metal framework, which loads when the device profile says it exists.

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <cstdint>

class NSBundle
{
public:
    static NSBundle& mainBundle();
    // A bundle for the path; null when the path is empty.
    static std::unique_ptr<NSBundle> bundleWithPath(const std::string& path);

    std::string bundlePath() const;
    // The main bundle's executable (the running program); empty for other bundles.
    std::string executablePath() const;
    // The text value of the bundle's "Info.plist" (XML or binary) under the key; nothing when
    // the file, the key or a text value is missing. The file is read on every call.
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    // The same for a boolean, an integer (a boolean counts as 0 or 1) and an array of texts.
    std::optional<bool> boolForInfoDictionaryKey(const std::string& key) const;
    std::optional<int64_t> integerForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier"); }
    // "<bundle>/<name>.<type>" when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    // True once loaded; false when the host has no such framework.
    bool load();
    bool unload();
    bool isLoaded() const { return m_Loaded; }

    // ---- host side: loads and unloads of every bundle since the process started
    static int LoadCount();
    static int UnloadCount();

private:
    explicit NSBundle(std::string path) : m_Path(std::move(path)) {}
    std::string m_Path; // empty for the main bundle: it follows the host's folder
    bool m_Loaded = false;
};

extern const char* const kMetalFrameworkPath; // "/System/Library/Frameworks/Metal.framework"

namespace IOSHost
{
// A framework the host can load besides Metal: `load` answers whether the framework loads on
// this device and links its classes when it does (NSClassFromString finds them). Framework
// stand-ins register theirs from a static initialiser; a later registration of a path replaces
// the earlier one.
void RegisterFrameworkLoader(const char* path, bool (*load)());
}
