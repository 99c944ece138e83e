#include "Modules/AssetBundle/AssetBundleLoadFromCacheAsyncOperation.h"

#include <vector>
#include "Runtime/Misc/Cache.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

AssetBundleLoadFromCacheAsyncOperation::AssetBundleLoadFromCacheAsyncOperation(MemLabelId label, const core::string& url)
    : AssetBundleLoadFromStreamAsyncOperation(label)
    , m_BundleName(kMemString)
    , m_Url(url)
{
    SetDisplayName(url);
    m_ConvertOnWorkerThread = true;
}

bool AssetBundleLoadFromCacheAsyncOperation::TryLoadFromCache()
{
    if (GetCacheDestination().empty() || GetResult() != kAssetBundleLoadSuccess)
        return false;
    CachingManager& caching = CachingManager::Get();
    Cache* cache = nullptr;
    core::string folder;
    std::vector<core::string> names;
    if (!caching.FindCachedVersion(m_Url, m_BundleName, m_Hash, &cache, folder, names) || cache == nullptr)
        return false;

    const int64_t now = GetCacheTimeNow();
    cache->Touch(folder, now);
    const bool writable = !cache->IsReadOnly();
    core::string path = folder;
    if (writable)
    {
        WriteBundleInfo(folder, names, now);
        path = AppendPathName(folder, core::string(kDataFileName));
    }
    if (OpenArchive(path, 0) == 0)
    {
        cache->MarkInUse(folder);
        if (writable)
            SetStoragePath(folder, true);
        return true;
    }
    // A damaged copy (or one of another CRC) is removed so the download replaces it; its
    // failure is not the download's.
    ClearResult();
    if (writable && IsPathInsideFolder(folder, cache->GetPath()))
        DeleteFileOrDirectory(folder, true);
    return false;
}
