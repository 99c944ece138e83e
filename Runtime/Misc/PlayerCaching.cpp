#include "Runtime/Misc/PlayerCaching.h"

#include "Runtime/File/FileOperations.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace PlayerCachingFile
{
Mutex& FolderCreationMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
}

int32_t GetCacheHandleByPath(const core::string& path, core::string& error)
{
    if (path.empty())
    {
        error = "Invalid empty input cache path.";
        return -1;
    }
    Cache* cache = CachingManager::Get().FindCacheByPath(path);
    return cache != nullptr ? cache->GetHandle() : -1;
}

void SetCurrentCacheForWriting(int32_t handle, core::string& error)
{
    CachingManager& manager = CachingManager::Get();
    Cache* cache = manager.FindCacheByHandle(handle);
    if (cache == nullptr)
    {
        error = "The input cache is invalid.";
        return;
    }
    if (cache->IsReadOnly())
    {
        error = Format("The input cache '%s' is readonly.", cache->GetPath().c_str());
        return;
    }
    manager.SetCurrentCacheForWriting(handle);
}

bool CacheIsValid(int32_t handle)
{
    return CachingManager::Get().FindCacheByHandle(handle) != nullptr;
}

core::string EnsureCacheFolder(const core::string& path)
{
    if (IsDirectoryCreated(path))
        return path;
    Mutex::AutoLock lock(PlayerCachingFile::FolderCreationMutex());
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string(kMemString);
}

bool MoveCacheFile(const core::string& source, const core::string& destination)
{
    if (IsFileCreated(destination) || IsDirectoryCreated(destination))
    {
        ErrorStringMsg("Unable to move cache file '%s' to '%s': destination exists", source.c_str(), destination.c_str());
        return false;
    }
    FileEntryData from(ResolvePath(source.c_str()).c_str());
    FileEntryData to(ResolvePath(destination.c_str()).c_str());
    if (!MoveFileOrDirectory(from, to, 0))
    {
        ErrorStringMsg("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(), destination.c_str(),
            static_cast<int>(from.error != kFileErrorNone ? from.error : to.error));
        return false;
    }
    to.SetFlags(kFileFlagExcludeFromBackup, 0);
    return true;
}

bool ReplaceCacheFile(const core::string& source, const core::string& destination)
{
    if ((IsFileCreated(destination) || IsDirectoryCreated(destination)) && !DeleteFileOrDirectory(destination, true))
        return false;
    const core::string parent = DeleteLastPathNameComponent(destination);
    if (!parent.empty() && EnsureCacheFolder(parent).empty())
        return false;
    return MoveCacheFile(source, destination);
}

int64_t CurrentTimeSeconds()
{
    return GetCacheTimeNow();
}
