#pragma once
// BuildSettings: the project-wide manager (slot 10 of the manager table) that describes
// the built player: the scenes in build order, the plug-ins to preload, the XR devices and
// build tags, the graphics APIs in order of preference, feature flags, and two hash tables
// with which asset bundles check that their classes and scripts match the player. Read once
// at start-up, then only queried (main thread).
//
// Stored form (version 2), in this order:
// | field                   | stored as                                                   |
// |-------------------------|-------------------------------------------------------------|
// | scenes, preloadedPlugins, enabledVRDevices, buildTags | vector of string, aligned     |
// | buildGUID               | GUID                                                        |
// | flags                   | m_ReservedFlag0-6, hasShadows, hasSoftShadows,              |
// |                         | hasLocalLightShadows, m_ReservedFlag7, enableDynamicBatching,|
// |                         | isDebugBuild, usesOnMouseEvents, hasClusterRendering (bool  |
// |                         | each, unaligned), then aligned                              |
// | m_Version, m_AuthToken  | string                                                      |
// | runtimeClassHashes      | "map" of "pair" {first "Type*" (persistent class id),      |
// |                         | second Hash128}                                             |
// | scriptHashes            | "map" of "pair" {first Hash128, second Hash128}, key order |
// | m_GraphicsAPIs          | vector of int, aligned                                      |
//
// Data written by an engine older than "5.0.0a1" cannot be used: either reader logs
// "Incompatible build settings." and ends the process with status 1. Data cut short fails
// its read instead.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class BuildSettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(BuildSettings, GlobalGameManager)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr const char* kOldestReadableVersion = "5.0.0a1";
    static constexpr size_t kReservedFlagCount = 8;

    struct ClassHash
    {
        const RTTI* type;
        Hash128 hash;
    };
    struct ScriptHash
    {
        Hash128 key;
        Hash128 hash;
    };

    BuildSettings(MemLabelId label, CreationMode mode);

    // Rebuilds the level file names "level0", "level1", ... one per scene.
    void OnAfterLoad(AfterLoadMode mode) override;

    // ---- scenes
    int32_t GetSceneCount() const { return static_cast<int32_t>(scenes.size()); }
    // Empty for an index outside the scene list.
    core::string GetScenePath(int32_t buildIndex) const;
    core::string GetLevelFileName(int32_t buildIndex) const;
    // ASCII case ignored. A text without "/" matches a scene's file name without
    // extension; otherwise the full path, then the path without extension and without a
    // leading "Assets/". -1 when nothing matches.
    int32_t GetSceneIndexByName(const core::string& name) const;
    // "Assets/" in front unless the text starts with it, ".kelvo" after unless it ends with
    // it (both ASCII case ignored).
    static core::string ConvertSceneNameToPath(const core::string& name);

    // ---- hashes (all zero when absent)
    Hash128 GetRuntimeClassHash(const RTTI* type) const;
    Hash128 GetScriptHash(const Hash128& key) const;
    // Replaces the class table (sorted here); for the content builder and tests.
    void SetRuntimeClassHashes(const dynamic_array<ClassHash>& hashes);

    dynamic_array<core::string> scenes;
    dynamic_array<core::string> preloadedPlugins;
    dynamic_array<core::string> enabledVRDevices;
    dynamic_array<core::string> buildTags;
    GUID buildGUID;
    bool m_ReservedFlags[kReservedFlagCount]; // stored as read, nothing reads them
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    core::string m_Version; // of the engine that wrote the data
    core::string m_AuthToken; // never logged
    dynamic_array<ClassHash> m_RuntimeClassHashes; // sorted by (type record, hash)
    dynamic_array<ScriptHash> m_ScriptHashes; // ascending keys, as stored
    dynamic_array<int32_t> m_GraphicsAPIs;

protected:
    ~BuildSettings() override;

private:
    template<class TransferFunction>
    void TransferFlags(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferClassHashes(TransferFunction& transfer);
    // Ends the process when the data is older than kOldestReadableVersion.
    void CheckReadableVersion() const;
    void SortClassHashes();

    dynamic_array<core::string> m_LevelFileNames; // not stored
};

// Slot 10 of the manager table; the Ptr form answers null when it is not loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
