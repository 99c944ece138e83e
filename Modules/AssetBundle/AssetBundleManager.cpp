#include "Modules/AssetBundle/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleFileSystem.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/PathNamePersistentManager.h"

namespace AssetBundleManagerDetail
{
RuntimeStatic<AssetBundleManager> g_Manager(kMemManager, "Managers", "AssetBundleManager", 16);
AssetBundleInterfaceImpl g_Interface;

bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
}

// A scene file name from a bundle is joined into an archive path: one that could leave
// the bundle's folder is not used.
bool IsSafeSceneFileName(const core::string& name)
{
    return !name.empty() && std::strchr(name.c_str(), '/') == nullptr && std::strchr(name.c_str(), '\\') == nullptr
        && std::strstr(name.c_str(), "..") == nullptr;
}

// Attached while the module's code is linked in.
const bool g_HooksAttached = SetModuleLifecycleHooks("AssetBundle", &InitializeAssetBundleModule, &CleanupAssetBundleModule);
}

using namespace AssetBundleManagerDetail;

AssetBundleManager::AssetBundleManager(MemLabelId label)
    : m_Label(label), m_BundleNames(label), m_PendingRequestCount(0)
{
}

AssetBundleManager::~AssetBundleManager() = default;

AssetBundleManager& AssetBundleManager::Get()
{
    AssetBundleManager* manager = g_Manager.Get();
    return manager != nullptr ? *manager : *g_Manager.Create();
}

core::string AssetBundleManager::GetFileKey(const AssetBundle& bundle)
{
    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    if (manager == nullptr)
        return core::string();
    core::string key = AssetBundleNameWithoutExtension(manager->GetPathOfInstanceID(bundle.GetInstanceID()));
    ToLowerASCII(key);
    return key;
}

AssetBundleManager::NameEntry* AssetBundleManager::FindNameEntry(const char* name)
{
    NameEntry* found = std::lower_bound(m_BundleNames.begin(), m_BundleNames.end(), name,
        [](const NameEntry& entry, const char* key) { return std::strcmp(entry.name.c_str(), key) < 0; });
    return found != m_BundleNames.end() && std::strcmp(found->name.c_str(), name) == 0 ? found : nullptr;
}

void AssetBundleManager::SetNameEntry(const char* name, AssetBundle* bundle)
{
    if (NameEntry* existing = FindNameEntry(name))
    {
        existing->bundle = bundle;
        return;
    }
    NameEntry* position = std::lower_bound(m_BundleNames.begin(), m_BundleNames.end(), name,
        [](const NameEntry& entry, const char* key) { return std::strcmp(entry.name.c_str(), key) < 0; });
    NameEntry entry;
    entry.name.SetCString(name, std::strlen(name), kMemString);
    entry.bundle = bundle;
    m_BundleNames.insert(position, entry);
}

void AssetBundleManager::RemoveNameEntry(const char* name, AssetBundle* bundle)
{
    NameEntry* existing = FindNameEntry(name);
    if (existing != nullptr && existing->bundle == bundle)
        m_BundleNames.erase(existing, existing + 1);
}

size_t AssetBundleManager::GetNameEntryCount()
{
    ScopedReadLock lock(m_Lock);
    return m_BundleNames.size();
}

void AssetBundleManager::Register(AssetBundle& bundle)
{
    const core::string fileKey = bundle.IsStreamedSceneAssetBundle() ? core::string() : GetFileKey(bundle);
    dynamic_array<core::string> scenePaths = bundle.GetAllScenePaths();

    ScopedWriteLock lock(m_Lock);
    if (!bundle.IsStreamedSceneAssetBundle())
    {
        SetNameEntry(bundle.GetAssetBundleName().c_str(), &bundle);
        // A bundle made in memory has no file to name it by.
        if (!fileKey.empty())
            SetNameEntry(fileKey.c_str(), &bundle);
    }
    for (const core::string& path : scenePaths)
    {
        auto inserted = m_ScenePaths.emplace(path, &bundle);
        if (inserted.second)
            m_SceneNames.emplace(AssetBundleNameWithoutExtension(path), &bundle);
        else
            WarningStringMsg("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.",
                path.c_str(), bundle.GetName(), inserted.first->second->GetName());
    }
}

void AssetBundleManager::Unregister(AssetBundle& bundle)
{
    const core::string fileKey = bundle.IsStreamedSceneAssetBundle() ? core::string() : GetFileKey(bundle);
    dynamic_array<core::string> scenePaths = bundle.GetAllScenePaths();

    ScopedWriteLock lock(m_Lock);
    if (!bundle.IsStreamedSceneAssetBundle())
    {
        RemoveNameEntry(bundle.GetAssetBundleName().c_str(), &bundle);
        RemoveNameEntry(fileKey.c_str(), &bundle);
    }
    for (const core::string& path : scenePaths)
    {
        auto byPath = m_ScenePaths.find(path);
        if (byPath != m_ScenePaths.end() && byPath->second == &bundle)
            m_ScenePaths.erase(byPath);
        auto byName = m_SceneNames.find(AssetBundleNameWithoutExtension(path));
        if (byName != m_SceneNames.end() && byName->second == &bundle)
            m_SceneNames.erase(byName);
    }
}

AssetBundle* AssetBundleManager::FindBundleByName(const core::string& name)
{
    ScopedReadLock lock(m_Lock);
    NameEntry* entry = FindNameEntry(name.c_str());
    return entry != nullptr ? entry->bundle : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleForScene(const core::string& scene, core::string& scenePath)
{
    ScopedReadLock lock(m_Lock);
    return FindBundleForSceneLocked(scene, scenePath);
}

AssetBundle* AssetBundleManager::FindBundleForSceneLocked(const core::string& scene, core::string& scenePath)
{
    if (std::strchr(scene.c_str(), '/') == nullptr)
    {
        auto found = m_SceneNames.find(scene);
        if (found == m_SceneNames.end())
            return nullptr;
        for (const auto& entry : found->second->GetContainer())
        {
            if (EqualsIgnoringCase(AssetBundleNameWithoutExtension(entry.first), scene))
            {
                scenePath = entry.first;
                break;
            }
        }
        return found->second;
    }
    core::string fullPath = BeginsWithCaseInsensitive(scene, "Assets/") && EndsWith(scene, ".kelvo")
        ? scene
        : BuildSettings::ConvertSceneNameToPath(scene);
    auto found = m_ScenePaths.find(fullPath);
    if (found == m_ScenePaths.end())
        return nullptr;
    scenePath = found->first;
    return found->second;
}

bool AssetBundleManager::FindBundleForScene(const core::string& scene, core::string& scenePath, core::string& sceneFilePath,
    core::string& sharedAssetsPath)
{
    ScopedReadLock lock(m_Lock);
    AssetBundle* bundle = FindBundleForSceneLocked(scene, scenePath);
    ArchiveStorageReader* reader = bundle != nullptr ? bundle->GetArchiveStorage() : nullptr;
    if (reader == nullptr || reader->GetNodes().empty())
        return false;

    const core::string root = AppendPathName(core::string(kAssetBundleArchivePrefix), reader->GetMountName());
    core::string fileName;
    auto hash = bundle->GetSceneHashes().find(scenePath);
    if (hash != bundle->GetSceneHashes().end())
    {
        if (!IsSafeSceneFileName(hash->second))
        {
            ErrorStringMsg("AssetBundle '%s' names the file '%s' for scene '%s', which is not a file name of the bundle; the scene is not loaded.",
                bundle->GetName(), hash->second.c_str(), scenePath.c_str());
            return false;
        }
        fileName = hash->second;
    }
    else
    {
        core::string last = GetLastPathNameComponent(scene);
        if (EqualsIgnoringCase(GetPathNameExtension(last), core::string("kelvo")))
            last = DeletePathNameExtension(last);
        fileName = "BuildPlayer-";
        fileName += last;
    }
    sceneFilePath = AppendPathName(root, fileName);
    sharedAssetsPath = sceneFilePath;
    sharedAssetsPath += ".sharedAssets";
    return true;
}

AssetBundle* AssetBundleManager::FindPreloadDataInBundles(int32_t instanceID, AssetBundle* bundle,
    const dynamic_array<RefCountedString>& dependencyNames, dynamic_array<int32_t>& out, bool lockHeld)
{
    std::optional<ScopedReadLock> lock;
    if (!lockHeld)
        lock.emplace(m_Lock);
    if (bundle != nullptr && bundle->GetPreloadDataForAsset(instanceID, out))
        return bundle;
    for (const RefCountedString& name : dependencyNames)
    {
        NameEntry* entry = FindNameEntry(name.c_str());
        if (entry != nullptr && entry->bundle->GetPreloadDataForAsset(instanceID, out))
            return entry->bundle;
    }
    return nullptr;
}

void AssetBundleManager::CollectPreloadDependencies(AssetBundle* bundle, const dynamic_array<RefCountedString>& dependencyNames,
    dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    if (ids.empty())
        return;
    struct Work
    {
        int32_t instanceID;
        AssetBundle* bundle;
        const dynamic_array<RefCountedString>* names;
    };
    std::set<int32_t> visited;
    dynamic_array<Work> stack(kMemTempAlloc);
    dynamic_array<int32_t> scratch(kMemTempAlloc);

    auto seed = [&](const dynamic_array<int32_t>& list, AssetBundle* from, const dynamic_array<RefCountedString>* names) {
        for (int32_t id : list)
        {
            if (!visited.insert(id).second)
                continue;
            if (!IsInstanceLoaded(id))
                stack.push_back(Work{id, from, names});
        }
    };
    seed(ids, bundle, &dependencyNames);
    while (!stack.empty())
    {
        const Work work = stack.back();
        stack.pop_back();
        if (AssetBundle* found = FindPreloadDataInBundles(work.instanceID, work.bundle, *work.names, scratch, false))
            seed(scratch, found, &found->GetDependencies());
        scratch.clear();
    }
    ids.clear();
    for (int32_t id : visited)
        ids.push_back(id);
    if (PathNamePersistentManager* manager = GetAssetBundlePersistentManager())
        manager->SortPreloadAssetIDs(ids, scriptsOnly);
}

void AssetBundleManager::CollectPendingLoadIDs(dynamic_array<int32_t>& out)
{
    if (m_PendingRequestCount.load(std::memory_order_acquire) == 0)
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    {
        ScopedReadLock lock(m_Lock);
        for (const auto& entry : m_PendingRequests)
        {
            Mutex::AutoLock requestLock(entry.second->mutex);
            ids.insert(ids.end(), entry.second->ids.begin(), entry.second->ids.end());
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.insert(out.end(), ids.begin(), ids.end());
}

void AssetBundleManager::AddPendingRequest(int32_t assetID, AssetBundlePendingRequest* request)
{
    ScopedWriteLock lock(m_Lock);
    m_PendingRequests[assetID] = request;
    m_PendingRequestCount.store(m_PendingRequests.size(), std::memory_order_release);
}

void AssetBundleManager::RemovePendingRequest(int32_t assetID)
{
    ScopedWriteLock lock(m_Lock);
    m_PendingRequests.erase(assetID);
    m_PendingRequestCount.store(m_PendingRequests.size(), std::memory_order_release);
}

// ---------------------------------------------------------------------------------------

const char* AssetBundleInterfaceImpl::GetArchiveMountPrefix()
{
    return kAssetBundleArchivePrefix;
}

bool AssetBundleInterfaceImpl::FindBundleForScene(const core::string& scene, core::string& scenePath, core::string& sceneFilePath,
    core::string& sharedAssetsPath)
{
    return AssetBundleManager::Get().FindBundleForScene(scene, scenePath, sceneFilePath, sharedAssetsPath);
}

void AssetBundleInterfaceImpl::CollectPreloadDependencies(const dynamic_array<RefCountedString>& dependencyNames,
    dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    AssetBundleManager::Get().CollectPreloadDependencies(nullptr, dependencyNames, ids, scriptsOnly);
}

void AssetBundleInterfaceImpl::CollectPendingLoadIDs(dynamic_array<int32_t>& out)
{
    AssetBundleManager::Get().CollectPendingLoadIDs(out);
}

bool AssetBundleInterfaceImpl::IsAssetBundleType(const RTTI* type)
{
    return type == &AssetBundle::GetTypeStatic();
}

bool AssetBundleInterfaceImpl::GetPreloadDataForName(Object* object, const core::string& name, dynamic_array<int32_t>& out)
{
    AssetBundle* bundle = dynamic_kelvo_cast<AssetBundle>(object);
    if (bundle == nullptr)
        return false;
    const AssetBundle::ContainerRange range = bundle->FindContainerEntries(name);
    bool found = false;
    for (AssetBundle::ContainerIterator it = range.first; it != range.second; ++it)
    {
        found = true;
        bundle->AppendSlice(it->second, out);
    }
    return found;
}

void InitializeAssetBundleModule()
{
    SetIAssetBundle(&g_Interface);
}

void CleanupAssetBundleModule()
{
    if (GetIAssetBundle() == &g_Interface)
        SetIAssetBundle(nullptr);
}
