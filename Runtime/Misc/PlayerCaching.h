#pragma once
// The player's side of the asset-bundle caches: picking a cache by its folder or for writing
// (the native bodies of the script API's calls, which raise the error text they hand back),
// the validity of a cache handle, and the folder and file steps the caching code lays its
// folders out with. Any thread; folder creation is serialised by one process-wide mutex.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// The handle of the cache with that folder (CachingManager::FindCacheByPath), else -1. An
// empty path sets error to "Invalid empty input cache path." and gives -1.
int32_t GetCacheHandleByPath(const core::string& path, core::string& error);
// Makes the cache the one new downloads are written to. A handle of no cache sets "The input
// cache is invalid."; a read-only cache sets "The input cache '%s' is readonly." (its path);
// both keep the current write cache.
void SetCurrentCacheForWriting(int32_t handle, core::string& error);
// Whether a cache has the handle.
bool CacheIsValid(int32_t handle);

// The path when the folder exists; otherwise it is made with its missing parents and the path
// comes back, or the empty text when it cannot be made.
core::string EnsureCacheFolder(const core::string& path);
// Moves a file or folder. An existing destination is refused with the error "Unable to move
// cache file '%s' to '%s': destination exists" and both stay as they were; a failed move logs
// "Unable to move cache file '%s' to '%s': error code - %d" (the file system's error). The
// moved destination's backup-exclusion flag (kFileFlagExcludeFromBackup) is cleared.
bool MoveCacheFile(const core::string& source, const core::string& destination);
// Deletes an existing destination (false when that fails), makes its parent folder, moves.
bool ReplaceCacheFile(const core::string& source, const core::string& destination);
// Seconds since 1970, as the caches record their last-access times.
int64_t CurrentTimeSeconds();
