#include "Modules/AssetBundle/AssetBundle.h"

#include <algorithm>
#include <cstring>
#include <set>
#define XXH_INLINE_ALL
#include <xxhash.h>
#include "Modules/AssetBundle/AssetBundleFileSystem.h"
#include "Modules/AssetBundle/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/MapTransfer.h"
#include "serialize/PathNamePersistentManager.h"

namespace AssetBundleDetail
{
typedef std::pair<core::string, AssetInfo> ContainerPair;
typedef std::pair<core::string, core::string> ScenePair;
// The stored form of version 1: the container held bare references.
typedef std::pair<core::string, PPtr<Object>> OldContainerPair;

const char* const kReservedPrefixes[] = {"BuildPlayer-", "CustomAssetBundle", "CAB"};
}

using namespace AssetBundleDetail;

PathNamePersistentManager* GetAssetBundlePersistentManager()
{
    return dynamic_cast<PathNamePersistentManager*>(GetPersistentManagerPtr());
}

bool IsInstanceLoaded(int32_t instanceID)
{
    Mutex::AutoLock lock(Object::GetObjectLock());
    return Object::IDToPointer(instanceID) != nullptr;
}

core::string AssetBundleNameWithoutExtension(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

void ReleaseAssetBundleStorage(const core::string& path, bool cached)
{
    if (path.empty())
        return;
    if (cached)
        CachingManager::Get().ReleaseInUse(path);
    else
    {
        DeleteFileOrDirectory(path);
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->UnmountMemoryFileSystem();
    }
}

bool AssetBundleStringLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t shorter = std::min(a.size(), b.size());
    const int order = shorter == 0 ? 0 : std::memcmp(a.c_str(), b.c_str(), shorter);
    return order < 0 || (order == 0 && a.size() < b.size());
}

size_t AssetBundleStringHash::operator()(const core::string& text) const
{
    return XXH32(text.c_str(), text.size(), kSeed);
}

bool IsAssetBundleNameReserved(const char* name)
{
    for (const char* prefix : kReservedPrefixes)
    {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

core::string GetArchiveMountName(const char* nodeName)
{
    if (!IsAssetBundleNameReserved(nodeName))
        return core::string();
    core::string name = AssetBundleNameWithoutExtension(core::string(nodeName));
    name += "/";
    return name;
}

core::string GetArchiveMountPath(const char* nodeName)
{
    core::string path(kAssetBundleArchivePrefix);
    path += GetArchiveMountName(nodeName);
    return path;
}

// ---------------------------------------------------------------------------------------

AssetBundle::AssetBundle(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
    , m_RuntimeCompatibility(1)
    , m_PreloadTable(label)
    , m_ArchiveStorage(nullptr)
    , m_StoragePath(kMemString)
    , m_StorageIsCached(false)
    , m_Dependencies(label)
    , m_IsStreamedSceneAssetBundle(false)
    , m_ExplicitDataLayout(false)
    , m_PathFlags(kDefaultPathFlags)
    , m_ReportedBadSlice(false)
{
    Object::SetHideFlags(kBundleHideFlags);
}

// A bundle destroyed while still attached (not through Unload) would leave its archive
// mounted and its registry entries pointing at freed memory: both go here.
AssetBundle::~AssetBundle()
{
    if (m_ArchiveStorage == nullptr)
        return;
    AssetBundleManager::Get().Unregister(*this);
    AssetBundleFileSystem::Get().RemoveArchive(m_ArchiveStorage);
    m_ArchiveStorage->Release();
}

void AssetBundle::SetAssetBundleName(const char* name)
{
    m_AssetBundleName.SetCString(name, std::strlen(name), kMemString);
}

void AssetBundle::AttachStorage(ArchiveStorageReader* reader, const core::string& storagePath, bool storageIsCached)
{
    m_ArchiveStorage = reader;
    m_StoragePath = storagePath;
    m_StorageIsCached = storageIsCached;
}

template<class TransferFunction>
void AssetBundle::TransferVersion1(TransferFunction& transfer)
{
    dynamic_array<OldContainerPair> pairs(kMemTempAlloc);
    transfer.TransferWithTypeString(pairs, "m_Container", "map");
    if (TransferDidRead(transfer))
    {
        m_Container.clear();
        for (const OldContainerPair& pair : pairs)
        {
            AssetInfo info;
            info.asset = pair.second;
            m_Container.emplace_hint(m_Container.end(), pair.first, info);
        }
    }
    PPtr<Object> mainAsset;
    transfer.Transfer(mainAsset, "m_MainAsset");
    if (TransferDidRead(transfer))
    {
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
    }
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);

    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        for (auto& entry : m_Container)
            transfer.Transfer(entry.second.asset, "data");
        transfer.Transfer(m_MainAsset.asset, "asset");
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
        {
            m_RuntimeCompatibility = 0;
            m_PathFlags = kDefaultPathFlags;
        }
        if (transfer.IsOldVersion(1))
        {
            if constexpr (TransferFunction::IsReading())
                TransferVersion1(transfer);
        }
        else
        {
            transfer.Transfer(m_PreloadTable, "m_PreloadTable", kAlignBytesFlag);

            dynamic_array<ContainerPair> pairs(kMemTempAlloc);
            if constexpr (!TransferFunction::IsReading())
            {
                for (const auto& entry : m_Container)
                    pairs.push_back(ContainerPair(entry.first, entry.second));
            }
            transfer.TransferWithTypeString(pairs, "m_Container", "map");
            if constexpr (TransferFunction::IsReading())
            {
                if (TransferDidRead(transfer))
                {
                    m_Container.clear();
                    for (const ContainerPair& pair : pairs)
                        m_Container.emplace_hint(m_Container.end(), pair.first, pair.second);
                }
            }

            transfer.Transfer(m_MainAsset, "m_MainAsset");
            if (!transfer.IsOldVersion(2))
                transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
            transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
            transfer.Transfer(m_Dependencies, "m_Dependencies", kAlignBytesFlag);

            // Read through a byte and an int: a damaged stream must not put another value
            // than 0 or 1 into the bools.
            uint8_t streamed = m_IsStreamedSceneAssetBundle ? 1 : 0;
            transfer.TransferWithTypeString(streamed, "m_IsStreamedSceneAssetBundle", "bool", kAlignBytesFlag);
            int32_t explicitLayout = m_ExplicitDataLayout ? 1 : 0;
            transfer.Transfer(explicitLayout, "m_ExplicitDataLayout");
            transfer.Transfer(m_PathFlags, "m_PathFlags");
            if constexpr (TransferFunction::IsReading())
            {
                m_IsStreamedSceneAssetBundle = streamed != 0;
                m_ExplicitDataLayout = explicitLayout != 0;
            }

            dynamic_array<ScenePair> scenes(kMemTempAlloc);
            if constexpr (!TransferFunction::IsReading())
            {
                for (const auto& entry : m_SceneHashes)
                    scenes.push_back(ScenePair(entry.first, entry.second));
            }
            transfer.TransferWithTypeString(scenes, "m_SceneHashes", "map");
            if constexpr (TransferFunction::IsReading())
            {
                if (TransferDidRead(transfer))
                {
                    m_SceneHashes.clear();
                    for (const ScenePair& pair : scenes)
                        m_SceneHashes.emplace(pair.first, pair.second);
                }
            }
        }
    }
    ApplyPathFlagRule();
    RebuildIndexes();
}

void AssetBundle::ApplyPathFlagRule()
{
    if ((m_PathFlags & (kIndexNameWithoutExtension | kIndexFileName)) != 0 || !m_ExplicitDataLayout)
        m_PathFlags |= kLowerCaseNames;
}

void AssetBundle::RebuildIndexes()
{
    m_NameWithoutExtensionIndex.clear();
    m_FileNameIndex.clear();
    m_AssetInfoByInstanceID.clear();
    m_SerializedTypeByInstanceID.clear();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.reserve(m_Container.size());
    for (const auto& entry : m_Container)
    {
        const int32_t id = entry.second.asset.GetInstanceID();
        ids.push_back(id);
        if ((m_PathFlags & kIndexNameWithoutExtension) != 0)
            m_NameWithoutExtensionIndex.emplace_hint(m_NameWithoutExtensionIndex.end(), AssetBundleNameWithoutExtension(entry.first), entry.second);
        if ((m_PathFlags & kIndexFileName) != 0)
            m_FileNameIndex.emplace_hint(m_FileNameIndex.end(), GetLastPathNameComponent(entry.first), entry.second);
        m_AssetInfoByInstanceID.emplace(id, &entry.second);
    }

    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    if (manager == nullptr || ids.empty())
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    manager->GetSerializedType(ids.data(), ids.size(), types);
    for (size_t i = 0; i < ids.size(); ++i)
        m_SerializedTypeByInstanceID.emplace(ids[i], types[i]);
}

const AssetInfo* AssetBundle::FindAssetInfo(int32_t instanceID) const
{
    auto found = m_AssetInfoByInstanceID.find(instanceID);
    return found != m_AssetInfoByInstanceID.end() ? found->second : nullptr;
}

const RTTI* AssetBundle::FindSerializedType(int32_t instanceID) const
{
    auto found = m_SerializedTypeByInstanceID.find(instanceID);
    return found != m_SerializedTypeByInstanceID.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------------------
// Lookups

AssetBundle::ContainerRange AssetBundle::FindContainerEntries(const core::string& name) const
{
    core::string key(name);
    ConvertSeparatorsToForwardSlashes(key);
    if ((m_PathFlags & kLowerCaseNames) != 0)
        ToLowerASCII(key);
    ContainerRange range = m_Container.equal_range(key);
    if (range.first != range.second)
        return range;
    if (std::strchr(key.c_str(), '/') != nullptr)
        return ContainerRange(m_Container.end(), m_Container.end());
    ContainerRange byName = m_NameWithoutExtensionIndex.equal_range(key);
    if (byName.first != byName.second)
        return byName;
    return m_FileNameIndex.equal_range(key);
}

void AssetBundle::AppendSlice(const AssetInfo& info, dynamic_array<int32_t>& out) const
{
    const int64_t first = info.preloadIndex;
    const int64_t end = first + static_cast<int64_t>(info.preloadSize);
    // A slice that leaves the table comes from a damaged bundle: it is skipped rather than
    // read past the table.
    if (first < 0 || info.preloadSize < 0 || end > static_cast<int64_t>(m_PreloadTable.size()))
    {
        if (!m_ReportedBadSlice)
        {
            m_ReportedBadSlice = true;
            ErrorStringMsg("AssetBundle '%s' has a preload entry outside its preload table (index %d, size %d, table size %d); it is skipped.",
                GetName(), info.preloadIndex, info.preloadSize, static_cast<int32_t>(m_PreloadTable.size()));
        }
        return;
    }
    for (int64_t i = first; i < end; ++i)
        out.push_back(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
}

bool AssetBundle::GetPreloadDataForAsset(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    const AssetInfo* info = FindAssetInfo(instanceID);
    if (info == nullptr)
        return false;
    AppendSlice(*info, out);
    return true;
}

dynamic_array<core::string> AssetBundle::GetAllScenePaths() const
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    if (m_IsStreamedSceneAssetBundle)
    {
        for (const auto& entry : m_Container)
            paths.push_back(entry.first);
    }
    return paths;
}

// ---------------------------------------------------------------------------------------
// Loading

void AssetBundle::CollectAssets(ContainerIterator begin, ContainerIterator end, AssetBundleTypeRequest& type, bool firstOnly,
    dynamic_array<int32_t>& assets, dynamic_array<int32_t>& preload)
{
    const RTTI& scriptBacked = GetEngineClassType(kClassIDMonoBehaviour);
    for (ContainerIterator it = begin; it != end; ++it)
    {
        const int32_t id = it->second.asset.GetInstanceID();
        const RTTI* stored = FindSerializedType(id);
        if (stored == nullptr || stored->factory == nullptr)
            continue;
        const bool byClass = type.MatchesType(*stored);
        if (!byClass && !stored->IsDerivedFrom(scriptBacked))
            continue;
        assets.push_back(id);
        AppendSlice(it->second, preload);
        if (firstOnly && byClass)
            break;
    }
    preload.erase(std::remove_if(preload.begin(), preload.end(), [](int32_t id) { return IsInstanceLoaded(id); }), preload.end());
    std::sort(preload.begin(), preload.end());
    preload.erase(std::unique(preload.begin(), preload.end()), preload.end());
}

void AssetBundle::LoadPreloadObjects(const dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    dynamic_array<int32_t> list(ids, kMemTempAlloc);
    AssetBundleManager::Get().CollectPreloadDependencies(this, m_Dependencies, list, scriptsOnly);
    if (PersistentManager* manager = GetPersistentManagerPtr(); manager != nullptr && !list.empty())
        manager->LoadObjectsAndIntegrate(list.data(), list.size());
}

dynamic_array<Object*> AssetBundle::LoadChosen(const dynamic_array<int32_t>& assets, dynamic_array<int32_t>& preload, AssetBundleTypeRequest& type)
{
    dynamic_array<Object*> result(kMemTempAlloc);
    // Keep this bundle's id: loading runs scripts that could unload it.
    const int32_t self = GetInstanceID();
    LoadPreloadObjects(preload, true);
    for (int32_t id : assets)
        PPtr<Object>::Deref(id);
    if (Object::IDToPointer(self) != this)
        return result;
    LoadPreloadObjects(preload, false);
    for (int32_t id : assets)
    {
        Object* object = PPtr<Object>::Deref(id);
        if (object != nullptr && type.MatchesObject(*object))
            result.push_back(object);
    }
    return result;
}

Object* AssetBundle::LoadAsset(const core::string& name, AssetBundleTypeRequest& type, const char** refusal)
{
    if (m_IsStreamedSceneAssetBundle)
    {
        if (refusal != nullptr)
            *refusal = kStreamedSceneRefusal;
        return nullptr;
    }
    dynamic_array<int32_t> assets(kMemTempAlloc);
    dynamic_array<int32_t> preload(kMemTempAlloc);
    const ContainerRange range = FindContainerEntries(name);
    CollectAssets(range.first, range.second, type, true, assets, preload);
    if (assets.empty())
        return nullptr;
    dynamic_array<Object*> loaded = LoadChosen(assets, preload, type);
    return loaded.empty() ? nullptr : loaded[0];
}

dynamic_array<Object*> AssetBundle::LoadAssetWithSubAssets(const core::string& name, AssetBundleTypeRequest& type, const char** refusal)
{
    if (m_IsStreamedSceneAssetBundle)
    {
        if (refusal != nullptr)
            *refusal = kStreamedSceneRefusal;
        return dynamic_array<Object*>(kMemTempAlloc);
    }
    dynamic_array<int32_t> assets(kMemTempAlloc);
    dynamic_array<int32_t> preload(kMemTempAlloc);
    const ContainerRange range = name.empty() ? ContainerRange(m_Container.begin(), m_Container.end()) : FindContainerEntries(name);
    CollectAssets(range.first, range.second, type, false, assets, preload);
    if (assets.empty())
        return dynamic_array<Object*>(kMemTempAlloc);
    return LoadChosen(assets, preload, type);
}

// ---------------------------------------------------------------------------------------
// Unloading

namespace AssetBundleDetail
{
AssetBundleUploadCancelHook g_UploadCancelHook = nullptr;

// Run-time components (not persistent) of the loaded game objects go first, then every
// collected object. The caller holds the object lock.
void DestroyLoadedObjectsLocked(const std::set<int32_t>& ids)
{
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        for (size_t i = gameObject->GetComponentCount(); i-- > 0;)
        {
            Kelvo::Component* component = gameObject->ComponentAt(i);
            if (component == nullptr || component->GetPersistentFlag())
                continue;
            gameObject->EraseComponentAt(i);
            Object::DestroyAndFreeUnlocked(component);
        }
    }
    for (int32_t id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            Object::DestroyAndFreeUnlocked(object);
    }
}
}

void SetAssetBundleUploadCancelHook(AssetBundleUploadCancelHook hook)
{
    g_UploadCancelHook = hook;
}

AssetBundle* AssetBundle::LoadFromMemory(const void* data, size_t size, uint32_t crc)
{
    if (data == nullptr || size == 0)
        return nullptr;
    AssetBundleLoadFromMemoryAsyncOperation* operation = KELVO_NEW(AssetBundleLoadFromMemoryAsyncOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetCRC(crc);
    if (operation->FeedData(data, size))
        operation->FinishData();
    operation->IntegrateAndRelease();
    AssetBundle* bundle = dynamic_kelvo_cast<AssetBundle>(PPtr<Object>::Deref(operation->GetAssetBundleInstanceID()));
    operation->Release();
    return bundle;
}

void AssetBundle::Unload(bool unloadAllObjects)
{
    AssetBundleManager::Get().Unregister(*this);
    if (m_ArchiveStorage == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }

    const core::string storagePath = m_StoragePath;
    const bool storageIsCached = m_StorageIsCached;
    ArchiveStorageReader* reader = m_ArchiveStorage;
    m_ArchiveStorage = nullptr;
    const ArchiveNodeList& nodes = reader->GetNodes();
    const core::string root = nodes.empty() ? core::string(kAssetBundleArchivePrefix) : GetArchiveMountPath(nodes[0].path.c_str());

    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    dynamic_array<core::string> files(kMemTempAlloc);
    for (const ArchiveNode& node : nodes)
    {
        const core::string path = AppendPathName(root, node.path);
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
        {
            files.push_back(path);
            if (manager != nullptr)
            {
                if (unloadAllObjects)
                {
                    std::set<int32_t> live;
                    manager->CollectLiveObjectsOfFile(path, live);
                    live.erase(GetInstanceID());
                    Mutex::AutoLock lock(Object::GetObjectLock());
                    DestroyLoadedObjectsLocked(live);
                }
                manager->ForgetFile(path);
            }
        }
        if (g_UploadCancelHook != nullptr)
            g_UploadCancelHook(path);
    }

    // Destroys this object: nothing of it may be touched below.
    const int32_t self = GetInstanceID();
    SetPersistentFlag(false);
    Object::DestroyByInstanceID(self, true);

    for (const core::string& path : files)
    {
        if (manager != nullptr)
            manager->UnloadStream(path, false);
        // The read manager keeps handles of files it read: closed here, a later bundle
        // with the same file names would otherwise read this archive.
        if (AsyncReadManager* reads = GetAsyncReadManager())
            reads->CloseCachedFile(path);
    }
    AssetBundleFileSystem::Get().RemoveArchive(reader);
    reader->Release();

    ReleaseAssetBundleStorage(storagePath, storageIsCached);
}

KELVO_IMPLEMENT_ENGINE_CLASS(AssetBundle, kClassIDAssetBundle, "AssetBundle");
