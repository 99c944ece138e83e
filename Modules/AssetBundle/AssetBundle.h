#pragma once
// AssetBundle: the object every bundle archive carries. It says which objects the bundle
// holds (m_Container: asset path -> AssetInfo, several entries may share a path), which
// objects load together with each (its slice of m_PreloadTable), which bundles it depends
// on and whether it holds scenes. After every transfer the lookup indexes are rebuilt.
//
// Stream form (version 3), after the named object's "m_Name": "m_PreloadTable" (vector of
// PPtr<Object>, aligned), "m_Container" (map of string -> AssetInfo), "m_MainAsset"
// (AssetInfo: "preloadIndex" int, "preloadSize" int, "asset" PPtr<Object>),
// "m_RuntimeCompatibility" (unsigned int), "m_AssetBundleName" (string), "m_Dependencies"
// (vector of string, aligned), "m_IsStreamedSceneAssetBundle" (bool, aligned),
// "m_ExplicitDataLayout" (int), "m_PathFlags" (int), "m_SceneHashes" (map of string ->
// string). Version 1 stored only the container (string -> PPtr<Object>) and the main asset
// (PPtr<Object>); version 2 had no compatibility stamp.
//
// Loading and unloading run on the main thread.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include "Modules/AssetBundle/AssetBundleStrings.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ArchiveStorageReader;
struct RTTI;

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// What a load asks for: the script class of the requested type. The loads ask it about
// the stored type of each candidate (does its script class derive from the requested
// one?) and about each loaded object (does its script wrapper's class?).
class AssetBundleTypeRequest
{
public:
    virtual ~AssetBundleTypeRequest() = default;
    virtual bool MatchesType(const RTTI& type) = 0;
    virtual bool MatchesObject(Object& object) = 0;
};

class AssetBundle : public NamedObject
{
    KELVO_DECLARE_OBJECT(AssetBundle, NamedObject)
public:
    static constexpr uint32_t kBundleHideFlags = 61;
    static constexpr int32_t kSerializedVersion = 3;

    enum PathFlags : int32_t
    {
        kIndexNameWithoutExtension = 1,
        kIndexFileName = 2,
        kLowerCaseNames = 4,
        kDefaultPathFlags = 7,
    };

    typedef std::multimap<core::string, AssetInfo, AssetBundleStringLess,
        LabelledStlAllocator<std::pair<const core::string, AssetInfo>, kMemBaseObjectId>> Container;
    typedef Container::const_iterator ContainerIterator;
    typedef std::pair<ContainerIterator, ContainerIterator> ContainerRange;
    typedef std::unordered_map<core::string, core::string, AssetBundleStringHash> SceneHashes;

    AssetBundle(MemLabelId label, CreationMode mode);

    bool HasClassFlag12() const override { return true; }

    // ---- lookups
    // Entries of name ('\' read as '/', lower-cased under flag 4): the container's, else for
    // a name without '/' those of the name indexes (without extension, then with).
    ContainerRange FindContainerEntries(const core::string& name) const;
    // Appends the preload slice of the asset's first entry; false when it has none.
    bool GetPreloadDataForAsset(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // Appends the entry's slice of the preload table (a slice outside it is skipped).
    void AppendSlice(const AssetInfo& info, dynamic_array<int32_t>& out) const;
    // Copies of the container keys in order for a scene bundle, else empty.
    dynamic_array<core::string> GetAllScenePaths() const;

    // ---- loading (main thread). A scene bundle loads nothing and sets *refusal to
    // kStreamedSceneRefusal (when refusal is given).
    static constexpr const char* kStreamedSceneRefusal = "This method cannot be used on a streamed scene AssetBundle.";
    Object* LoadAsset(const core::string& name, AssetBundleTypeRequest& type, const char** refusal = nullptr);
    // Every match of name (the whole container for ""), once per entry.
    dynamic_array<Object*> LoadAssetWithSubAssets(const core::string& name, AssetBundleTypeRequest& type, const char** refusal = nullptr);

    // Unregisters, detaches the archive and destroys this object (unless it never had an
    // archive). unloadAllObjects: the loaded objects of its files go too; otherwise they stay
    // loaded but no longer belong to the files.
    void Unload(bool unloadAllObjects);

    // A bundle from an archive held in memory, loaded to its end on this thread (the bytes
    // are converted on a worker into memory storage); null for an empty block or when the
    // load fails (the failure is logged). crc 0: not checked.
    static AssetBundle* LoadFromMemory(const void* data, size_t size, uint32_t crc);

    // ---- contents
    void RebuildIndexes();
    Container& GetContainer() { return m_Container; }
    const Container& GetContainer() const { return m_Container; }
    dynamic_array<PPtr<Object>>& GetPreloadTable() { return m_PreloadTable; }
    AssetInfo& GetMainAsset() { return m_MainAsset; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    const RefCountedString& GetAssetBundleName() const { return m_AssetBundleName; }
    void SetAssetBundleName(const char* name);
    dynamic_array<RefCountedString>& GetDependencies() { return m_Dependencies; }
    const dynamic_array<RefCountedString>& GetDependencies() const { return m_Dependencies; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    void SetStreamedSceneAssetBundle(bool value) { m_IsStreamedSceneAssetBundle = value; }
    bool GetExplicitDataLayout() const { return m_ExplicitDataLayout; }
    void SetExplicitDataLayout(bool value) { m_ExplicitDataLayout = value; }
    int32_t GetPathFlags() const { return m_PathFlags; }
    void SetPathFlags(int32_t flags) { m_PathFlags = flags; }
    SceneHashes& GetSceneHashes() { return m_SceneHashes; }
    const SceneHashes& GetSceneHashes() const { return m_SceneHashes; }
    // The first entry of each asset (null when none).
    const AssetInfo* FindAssetInfo(int32_t instanceID) const;
    // The type the asset's file records (null when unknown).
    const RTTI* FindSerializedType(int32_t instanceID) const;

    // ---- the archive (owned; null once released or never attached)
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    // Takes over the reader's reference and the storage folder.
    void AttachStorage(ArchiveStorageReader* reader, const core::string& storagePath, bool storageIsCached);
    const core::string& GetStoragePath() const { return m_StoragePath; }
    bool IsStorageCached() const { return m_StorageIsCached; }

protected:
    ~AssetBundle() override;

private:
    template<class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);
    void ApplyPathFlagRule();
    void CollectAssets(ContainerIterator begin, ContainerIterator end, AssetBundleTypeRequest& type, bool firstOnly,
        dynamic_array<int32_t>& assets, dynamic_array<int32_t>& preload);
    dynamic_array<Object*> LoadChosen(const dynamic_array<int32_t>& assets, dynamic_array<int32_t>& preload, AssetBundleTypeRequest& type);
    void LoadPreloadObjects(const dynamic_array<int32_t>& ids, bool scriptsOnly);

    typedef std::multimap<core::string, AssetInfo, AssetBundleStringLess,
        LabelledStlAllocator<std::pair<const core::string, AssetInfo>, kMemBaseObjectId>> NameIndex;

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    NameIndex m_NameWithoutExtensionIndex;
    NameIndex m_FileNameIndex;
    std::unordered_map<int32_t, const AssetInfo*> m_AssetInfoByInstanceID;
    std::unordered_map<int32_t, const RTTI*> m_SerializedTypeByInstanceID;
    ArchiveStorageReader* m_ArchiveStorage;
    core::string m_StoragePath;
    bool m_StorageIsCached;
    RefCountedString m_AssetBundleName;
    dynamic_array<RefCountedString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;
    bool m_ExplicitDataLayout;
    int32_t m_PathFlags;
    SceneHashes m_SceneHashes;
    // A slice outside the preload table was skipped (logged once per bundle).
    mutable bool m_ReportedBadSlice;
};

// Asked for every archive path of a bundle at unload: pending uploads of that path are
// cancelled (none until an upload queue installs one).
typedef void (*AssetBundleUploadCancelHook)(const core::string& path);
void SetAssetBundleUploadCancelHook(AssetBundleUploadCancelHook hook);

// Shared by the bundle code: the installed persistent manager (null unless path-name
// based), whether an object of the id is loaded (under the object lock), a path's last
// component without extension, and the release of a bundle's storage folder (a cache
// entry is given back to the cache; a temporary folder is deleted and one counted mount
// of the memory file system released).
class PathNamePersistentManager;
PathNamePersistentManager* GetAssetBundlePersistentManager();
bool IsInstanceLoaded(int32_t instanceID);
core::string AssetBundleNameWithoutExtension(const core::string& path);
void ReleaseAssetBundleStorage(const core::string& path, bool cached);

// The mount name of an archive whose first node is named nodeName: the node's last path
// component without extension plus "/" when the name is reserved ("BuildPlayer-",
// "CustomAssetBundle" or "CAB" at its start), else empty.
core::string GetArchiveMountName(const char* nodeName);
// "archive:/" + GetArchiveMountName(nodeName).
core::string GetArchiveMountPath(const char* nodeName);
bool IsAssetBundleNameReserved(const char* name);
