#pragma once
// CachingManager: the process's list of asset-bundle caches (Cache), the default cache
// ("Shared" under the cache root) and the current cache for writing, the lookup of a
// bundle version by URL, name and hash, and the temporary folders downloads are assembled
// in. The cache root is the platform's Library folder joined with "KelvoCache"; without a
// Library folder every cache path is empty (never a folder relative to the current one).
//
// The manager is created once, under a lock, by the first Get from any thread, and freed
// at engine shutdown. Its own mutex guards the list; each cache guards its index.

#include <cstdint>
#include <vector>
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class Cache;

// The cache root joined with name when name is non-empty or create is set; with create the
// folder is made (with its parents) and empty comes back when it cannot be. Empty without
// a Library folder.
core::string GetCachingFolder(const core::string& name, bool create);
// A new empty folder root/"Temp"/<32 hex digits of a new GUID>, or empty. Logs "Failed to get
// Caching Temp directory!" (error) when the temp folder cannot be made, and the warnings
// "Temporary cache directory '%s' exists" and "Failed to create temporary cache directory '%s'".
core::string CreateCachingTempFolder();
// "<bundle name>/<32 hex digits of hash>"; an empty bundle name is derived from the URL (last
// path component before any '?', without its extension). Empty (nothing may be cached)
// when the name is absolute or has an empty, "." or ".." component.
core::string GetBundleFolderName(const core::string& url, const core::string& bundleName, const Hash128& hash);
// The older layout: the SHA-1 (40 lower-case hex digits) of the URL's last path component
// (cut at its first '?') followed by the hash digits unless the hash is zero.
core::string GetLegacyBundleFolderName(const core::string& url, const Hash128& hash);

class CachingManager
{
public:
    // The manager, created and initialised by the first call (from any thread).
    static CachingManager& Get();
    // Releases every cache and frees the manager (engine shutdown).
    static void Cleanup();

    // Made through Get only; public for the engine's allocation macros.
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Releases all caches, then makes the default cache ("Shared") the current one, starts
    // its index and deletes the temporary folders nobody holds locked.
    void Initialize();

    // ---- the list
    // A new cache at path ('\' becomes '/'), appended and opened; its handle.
    int32_t AddCache(const core::string& path, bool readOnly);
    // The first cache whose path equals path ('\' as '/') ignoring ASCII case; null if none.
    Cache* FindCacheByPath(const core::string& path);
    Cache* FindCacheByHandle(int32_t handle);
    // False, keeping the current cache, for a handle no cache has or a read-only cache.
    bool SetCurrentCacheForWriting(int32_t handle);
    Cache* GetCurrentCacheForWriting();
    Cache* GetDefaultCache();
    size_t GetCacheCount();

    // ---- versions
    bool FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash, Cache** outCache,
        core::string& outPath, std::vector<core::string>& outNames);
    bool IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash);
    // When the version is in a writable cache: rewrites its "__info" with the current time
    // and its file list and moves its entry to that time. Whether it was found.
    bool MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash);
    // Removes the path from the in-use set of the first cache that has it.
    void ReleaseInUse(const core::string& versionPath);

    bool GetCompressionEnabled() const { return m_CompressionEnabled; }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

private:
    // Under m_Mutex.
    void ReleaseAllLocked();
    int32_t AddCacheLocked(const core::string& path, const core::string& name, bool readOnly);
    bool MoveLegacyFolder(const core::string& from, const core::string& folderName, Cache** outCache, core::string& outPath);

    Mutex m_Mutex;
    dynamic_array<Cache*> m_Caches; // one reference held on each
    Cache* m_CurrentCacheForWriting;
    Cache* m_DefaultCache;
    bool m_CompressionEnabled;
};
