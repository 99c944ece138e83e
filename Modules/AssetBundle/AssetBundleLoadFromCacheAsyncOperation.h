#pragma once
// AssetBundleLoadFromCacheAsyncOperation: a stream load of a downloaded bundle that is
// kept in the asset-bundle cache under its name and version hash. Before the download the
// owner asks TryLoadFromCache: a cached copy is opened in place and nothing is fed. Else
// the stream is converted into a temporary cache folder that FinishData moves into place
// and records; when the cache can't take it the bundle loads from memory storage.
//
// The creator fills name, hash, URL, CRC and the cache destination before the first feed.

#include "Modules/AssetBundle/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundleLoadFromCacheAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    // The URL is also the name in messages. Converts on the converter's worker thread.
    AssetBundleLoadFromCacheAsyncOperation(MemLabelId label, const core::string& url);

    // Opens the cached copy of (URL, name, hash) and marks its folder in use. A copy that
    // does not open (damaged, or of another CRC) is deleted from a writable cache.
    bool TryLoadFromCache() override;

    void SetBundleName(const core::string& name) { m_BundleName = name; }
    const core::string& GetBundleName() const { return m_BundleName; }
    void SetHash(const Hash128& hash) { m_Hash = hash; }
    const Hash128& GetHash() const { return m_Hash; }
    void SetUrl(const core::string& url) { m_Url = url; }
    const core::string& GetUrl() const { return m_Url; }

protected:
    ~AssetBundleLoadFromCacheAsyncOperation() override = default;

private:
    core::string m_BundleName;
    Hash128 m_Hash;
    core::string m_Url;
};
