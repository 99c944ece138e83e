#include "Modules/AssetBundle/AssetBundleLoadFromStreamAsyncOperation.h"

#include <algorithm>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace AssetBundleStreamDetail
{
const char* const kMemoryRoot = "mem:/";
// Storage folder flags: 1 keeps it out of device backups, 2 marks it the engine's own.
constexpr FileFlags kStorageFlags = kFileFlagExcludeFromBackup | kFileFlag2;
constexpr uint32_t kLz4Level = 1;
const char* const kCRCMismatch = "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";
}

using namespace AssetBundleStreamDetail;

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(MemLabelId label)
    : AssetBundleLoadFromAsyncOperation(label)
    , m_ConvertOnWorkerThread(false)
    , m_Cache(nullptr)
    , m_Converter(nullptr)
    , m_ConversionProgress(0.0f)
    , m_StatedArchiveSize(0)
    , m_CacheDestination(kMemString)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    DestroyConverter();
    m_LockFile.Close();
    ReleaseCache();
}

AssetBundleLoadFromMemoryAsyncOperation::AssetBundleLoadFromMemoryAsyncOperation(MemLabelId label)
    : AssetBundleLoadFromStreamAsyncOperation(label)
{
    SetDisplayName(core::string("Memory"));
    m_ConvertOnWorkerThread = true;
}

core::string AssetBundleLoadFromStreamAsyncOperation::StorageFile(const char* name) const
{
    return AppendPathName(GetStoragePath(), core::string(name));
}

void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    if (m_Converter == nullptr)
        return;
    KELVO_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
    m_StatedArchiveSize.store(0, std::memory_order_release);
}

void AssetBundleLoadFromStreamAsyncOperation::ReleaseCache()
{
    if (m_Cache != nullptr)
        m_Cache->Release();
    m_Cache = nullptr;
}

// ---------------------------------------------------------------------------------------
// Feeding

bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* data, uint64_t size)
{
    if (GetResult() != kAssetBundleLoadSuccess || GetArchiveStorage() != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = KELVO_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertOnWorkerThread);
        m_Converter->SetWorkerPriority(static_cast<ThreadPriority>(std::clamp<int32_t>(GetPriority(), kLowPriority, kRealtimePriority)));
    }
    if (size != 0 && m_Converter->Feed(data, size) == ArchiveStorageConverter::kStepFailed)
    {
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_relaxed);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishData()
{
    if (GetResult() != kAssetBundleLoadSuccess || GetArchiveStorage() != nullptr)
        return false;
    if (FinishConversion())
    {
        m_ConversionProgress.store(1.0f, std::memory_order_relaxed);
        return true;
    }
    SetResult(kAssetBundleLoadDecompressFailed);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    if (m_Converter == nullptr)
        return false;
    uint32_t crc = 0;
    const bool finished = m_Converter->Finish(crc);
    DestroyConverter();
    if (!finished || GetResult() != kAssetBundleLoadSuccess)
        return false;
    const core::string data = StorageFile(kDataFileName);
    const uint32_t expected = GetCRC();
    if (expected != 0)
    {
        if (crc == 0)
        {
            // Read back and checked by the open.
            const int32_t opened = OpenArchive(data, 0);
            DestroyArchive();
            if (opened != 0)
                return false;
        }
        else if (crc != expected)
        {
            SetResult(kAssetBundleLoadInvalidCRC, Format(kCRCMismatch, expected, crc, GetDisplayName().c_str()).c_str());
            return false;
        }
        SetCRC(0);
    }
    if (!CommitToCache())
        return false;
    return OpenArchive(StorageFile(kDataFileName), 0) == 0;
}

void AssetBundleLoadFromStreamAsyncOperation::AbortConversion()
{
    SetResult(kAssetBundleLoadCancelled);
    // Destruction stops the worker and drops the unfinished output; finishing first would
    // only report the stream as cut short.
    DestroyConverter();
}

void AssetBundleLoadFromStreamAsyncOperation::Cancel()
{
    const bool noResultYet = GetResult() == kAssetBundleLoadSuccess;
    AbortConversion();
    if (noResultYet)
        ReleaseIntegrationReference();
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    return 0.9f * m_ConversionProgress.load(std::memory_order_relaxed) + 0.1f * PreloadManagerOperation::GetProgress();
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority)
{
    AssetBundleLoadFromAsyncOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetWorkerPriority(static_cast<ThreadPriority>(std::clamp<int32_t>(priority, kLowPriority, kRealtimePriority)));
}

// ---------------------------------------------------------------------------------------
// Storage (the converter's listener)

bool AssetBundleLoadFromStreamAsyncOperation::OnConversionDestinationNeeded(ArchiveStorageConverter& converter)
{
    m_StatedArchiveSize.store(converter.GetArchiveSize(), std::memory_order_release);
    if (!PrepareCacheWrite(converter) && !PrepareMemoryWrite(converter))
    {
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    FileEntryData folder(ResolvePath(GetStoragePath().c_str()).c_str());
    folder.SetFlags(kStorageFlags, kStorageFlags);

    if (!m_LockFile.Open(ResolvePath(StorageFile(kLockFileName).c_str()).c_str(), kFileModeWrite, 1))
    {
        m_LockFile.Close();
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    // Files of the memory file system take no lock; the open file marks the folder alone.
    m_LockFile.GetEntry().Lock(kFileLockExclusive);

    const bool compress = CachingManager::Get().GetCompressionEnabled();
    if (!converter.OpenOutput(StorageFile(kDataFileName).c_str(), compress ? kCompressionLz4 : kCompressionNone, kStorageBlockSize, kLz4Level))
    {
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveDirectoryRead(ArchiveStorageConverter& converter)
{
    if (const ArchiveNodeList* nodes = converter.GetNodes())
    {
        for (const ArchiveNode& node : *nodes)
        {
            if ((node.flags & kArchiveNodeSerializedFile) != 0)
                return true;
        }
    }
    SetResult(kAssetBundleLoadNotValidBundle);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryWrite(ArchiveStorageConverter& converter)
{
    m_CacheDestination.clear();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || fileSystem->MountMemoryFileSystem() == nullptr)
        return false;
    const ArchiveNodeList* nodes = converter.GetNodes();
    const core::string name = nodes != nullptr && !nodes->empty() ? GetLastPathNameComponent((*nodes)[0].path) : core::string(kDefaultStorageName);
    const core::string folder = CreateUniqueTemporaryDirectory(AppendPathName(core::string(kMemoryRoot), name), kTemporaryFolderAttempts);
    if (folder.empty())
    {
        fileSystem->UnmountMemoryFileSystem();
        return false;
    }
    SetStoragePath(folder, false);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheWrite(ArchiveStorageConverter& converter)
{
    if (m_CacheDestination.empty())
        return false;
    CachingManager& caching = CachingManager::Get();
    Cache* cache = caching.GetCurrentCacheForWriting();
    if (cache == nullptr)
        return false;
    cache->Retain();
    ReleaseCache();
    m_Cache = cache;

    // GetPath refuses a destination that leads outside the cache: such a bundle is not
    // cached, and nothing outside the cache is ever deleted for it.
    const core::string target = cache->GetPath(m_CacheDestination, false);
    if (target.empty())
    {
        ReleaseCache();
        return false;
    }
    if ((IsFileCreated(target) || IsDirectoryCreated(target)) && !DeleteFileOrDirectory(target, true))
    {
        WarningStringMsg("Couldn't remove existing cached file '%s'.", target.c_str());
        ReleaseCache();
        return false;
    }

    // The cache's own folder exists before its free space is asked.
    const core::string cacheFolder = cache->GetPath();
    if (!IsDirectoryCreated(cacheFolder))
        CreateDirectoryRecursive(cacheFolder);
    const bool recompress = converter.NeedsRecompression(caching.GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone);
    const uint64_t required = recompress ? converter.GetConvertedSizeEstimate() : converter.GetArchiveSize();
    if (cache->GetAvailableSpace() < required && !cache->FreeSpace(required))
    {
        WarningStringMsg("Not enough space in cache to write file '%s'.", target.c_str());
        ReleaseCache();
        return false;
    }

    const core::string temporary = CreateCachingTempFolder();
    if (temporary.empty())
    {
        WarningStringMsg("Couldn't create temporary cache directory '%s'!", GetCachingFolder(core::string("Temp"), false).c_str());
        ReleaseCache();
        return false;
    }
    SetStoragePath(temporary, true);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::CommitToCache()
{
    if (m_CacheDestination.empty())
        return true;
    m_LockFile.GetEntry().Lock(kFileLockRelease);
    m_LockFile.Close();
    DeleteFileOrDirectory(StorageFile(kLockFileName), false);

    const core::string temporary = GetStoragePath();
    Cache* cache = m_Cache;
    if (cache == nullptr || ResolvePath(cache->GetPath().c_str()).empty())
    {
        SetResult(kAssetBundleLoadCacheFailed,
            Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", temporary.c_str(), GetDisplayName().c_str()).c_str());
        return false;
    }

    core::string final;
    if (cache->IsReadOnly())
    {
        Cache* fallback = CachingManager::Get().GetDefaultCache();
        final = fallback != nullptr ? fallback->GetPath(CacheDetail::LastTwoComponents(m_CacheDestination), false) : core::string();
    }
    else if (CacheDetail::LooksLikeUrl(m_CacheDestination))
        final = cache->GetPath(CacheDetail::LastTwoComponents(m_CacheDestination), false);
    else
        final = cache->GetPath(m_CacheDestination, false);
    if (final.empty())
        return false;

    const core::string parent = DeleteLastPathNameComponent(final);
    if (!IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    if (!RenameFileOrDirectory(temporary, final))
    {
        SetResult(kAssetBundleLoadCacheFailed,
            Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", temporary.c_str(), final.c_str(),
                GetDisplayName().c_str()).c_str());
        return false;
    }
    // The temporary folder is gone: from here on the operation holds the final one.
    SetStoragePath(final, true);

    std::vector<core::string> names;
    names.push_back(core::string(kDataFileName));
    const size_t headerSize = WriteBundleInfo(final, names);
    if (headerSize == 0)
    {
        SetResult(kAssetBundleLoadCacheFailed,
            Format("Couldn't write cache header file when caching AssetBundle '%s'.", GetDisplayName().c_str()).c_str());
        return false;
    }
    const core::string data = AppendPathName(final, core::string(kDataFileName));
    SetFileExcludedFromBackup(ResolvePath(data.c_str()).c_str(), true);

    const int64_t dataLength = GetFileLength(data);
    cache->MarkInUse(final);
    cache->AddFolder(final, static_cast<uint64_t>(std::max<int64_t>(dataLength, 0)) + headerSize);
    ReleaseCache();
    return true;
}
