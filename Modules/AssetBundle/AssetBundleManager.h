#pragma once
// AssetBundleManager: the process-wide registry of loaded bundles. It answers which loaded
// bundle has a name (to follow dependencies), which holds a scene and where that scene's
// files lie, and which objects load together with assets across bundles. The rest of the
// engine reaches it through IAssetBundle (AssetBundleInterfaceImpl), published while the
// "AssetBundle" module is loaded.
//
// Every non-scene bundle is entered under its bundle name and under its file key: the
// last path component of the file holding the bundle object, without extension and
// lower-cased (archive:/CAB-12/CAB-12 gives "cab-12"). Scene bundles enter each
// container key in the scene-path map and its file name without extension in the
// scene-name map; the first bundle to register a scene keeps it.
//
// Locks: a ReadWriteLock; registration writes, lookups read. Object and persistent
// manager locks are taken outside it.

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include "Modules/AssetBundle/AssetBundleStrings.h"
#include "Runtime/BaseClasses/IAssetBundle.h"
#include "Runtime/File/ReadWriteLock.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AssetBundle;

// A per-asset asynchronous load that has not finished: the ids it is going to load, which
// its loading thread may change under the request's mutex.
struct AssetBundlePendingRequest
{
    Mutex mutex;
    dynamic_array<int32_t> ids;
};

class AssetBundleManager
{
public:
    explicit AssetBundleManager(MemLabelId label);
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Made on first use; destroyed at engine shutdown.
    static AssetBundleManager& Get();

    void Register(AssetBundle& bundle);
    // Removes only the entries that lead to this bundle: a newer bundle of the same name
    // stays registered.
    void Unregister(AssetBundle& bundle);

    AssetBundle* FindBundleByName(const core::string& name);
    // The bundle and the scene's path as stored (null when no loaded bundle holds it).
    AssetBundle* FindBundleForScene(const core::string& scene, core::string& scenePath);
    // Also the archive paths of the scene's data file and its shared assets; false leaves
    // them unchanged.
    bool FindBundleForScene(const core::string& scene, core::string& scenePath, core::string& sceneFilePath,
        core::string& sharedAssetsPath);

    // ids (in and out): expanded by the preload slices found in bundle or the named
    // bundles and, recursively, in their dependencies; ids of loaded objects are kept but
    // not expanded. The result is sorted for reading (scripts only with the flag).
    void CollectPreloadDependencies(AssetBundle* bundle, const dynamic_array<RefCountedString>& dependencyNames,
        dynamic_array<int32_t>& ids, bool scriptsOnly);
    AssetBundle* FindPreloadDataInBundles(int32_t instanceID, AssetBundle* bundle,
        const dynamic_array<RefCountedString>& dependencyNames, dynamic_array<int32_t>& out, bool lockHeld);
    // The ids of every pending request, appended in ascending order without duplicates
    // (nothing when no request is pending).
    void CollectPendingLoadIDs(dynamic_array<int32_t>& out);
    // Per-asset asynchronous loads enter their request under the asset's id while they
    // run (the request stays theirs); nothing in the engine makes such loads yet.
    void AddPendingRequest(int32_t assetID, AssetBundlePendingRequest* request);
    void RemovePendingRequest(int32_t assetID);

    static core::string GetFileKey(const AssetBundle& bundle);
    size_t GetNameEntryCount();

private:
    struct NameEntry
    {
        RefCountedString name;
        AssetBundle* bundle;
    };
    typedef std::unordered_map<core::string, AssetBundle*, AssetBundleStringHash> SceneMap;

    AssetBundle* FindBundleForSceneLocked(const core::string& scene, core::string& scenePath);
    NameEntry* FindNameEntry(const char* name);
    void SetNameEntry(const char* name, AssetBundle* bundle);
    void RemoveNameEntry(const char* name, AssetBundle* bundle);

    MemLabelId m_Label;
    dynamic_array<NameEntry> m_BundleNames; // sorted by strcmp of the names
    SceneMap m_ScenePaths;
    SceneMap m_SceneNames;
    std::unordered_map<int32_t, AssetBundlePendingRequest*> m_PendingRequests;
    std::atomic<size_t> m_PendingRequestCount; // read without the lock
    ReadWriteLock m_Lock;
};

// The module's IAssetBundle.
class AssetBundleInterfaceImpl : public IAssetBundle
{
public:
    const char* GetArchiveMountPrefix() override;
    bool FindBundleForScene(const core::string& scene, core::string& scenePath, core::string& sceneFilePath,
        core::string& sharedAssetsPath) override;
    void CollectPreloadDependencies(const dynamic_array<RefCountedString>& dependencyNames, dynamic_array<int32_t>& ids,
        bool scriptsOnly) override;
    void CollectPendingLoadIDs(dynamic_array<int32_t>& out) override;
    bool IsAssetBundleType(const RTTI* type) override;
    bool GetPreloadDataForName(Object* object, const core::string& name, dynamic_array<int32_t>& out) override;
};

// The "AssetBundle" module's start and end: publish and withdraw the interface.
void InitializeAssetBundleModule();
void CleanupAssetBundleModule();
