#pragma once
// AssetBundleLoadFromStreamAsyncOperation: a bundle load whose archive arrives as bytes
// (a memory block, a download). The bytes go through an ArchiveStorageConverter, which
// writes the archive as "__data" into a storage folder: a temporary folder of the cache
// when the bundle is to be cached (m_CacheDestination set), else a new folder of the
// memory file system ("mem:/", one counted mount held while the folder lives). The
// folder's "__lock" stays open and locked while the converter writes. FinishData checks
// the CRC once, moves a cache folder into place and opens the written archive; the base
// class then integrates it.
//
// AssetBundleLoadFromMemoryAsyncOperation is the same for a whole block, converted on the
// converter's worker thread; AssetBundle::LoadFromMemory runs it to its end.
//
// Threads: FeedData and FinishData come from one producer thread at a time. With
// m_ConvertOnWorkerThread the listener callbacks (which choose and open the storage) run
// on the converter's worker, which FinishData joins before it reads what they set.
// Results go through the base's thread-safe SetResult; progress is atomic.

#include <atomic>
#include "Modules/AssetBundle/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/File/ArchiveStorageConverter.h"
#include "Runtime/File/FileAccessor.h"

class Cache;

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation, private IArchiveStorageConverterListener
{
public:
    // Names inside a storage folder.
    static constexpr const char* kDataFileName = "__data";
    static constexpr const char* kLockFileName = "__lock";
    // The folder name of a memory storage made before the archive's directory is known.
    static constexpr const char* kDefaultStorageName = "KelvoAssetBundle";
    static constexpr uint32_t kStorageBlockSize = 131072;
    static constexpr int kTemporaryFolderAttempts = 100;

    explicit AssetBundleLoadFromStreamAsyncOperation(MemLabelId label);

    // False once a result is set or the archive is open; a rejected piece sets 9.
    bool FeedData(const void* data, uint64_t size);
    // Ends the stream: finishes the conversion, checks the CRC, commits a cache folder
    // and opens the archive. False once a result is set or the archive is open.
    bool FinishData();
    // Records a cancel (unless a result exists) and stops and destroys a running converter.
    void AbortConversion();

    void Cancel() override;
    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // "<bundle name>/<hash>" of the cache folder to write; empty: the bundle is not cached.
    void SetCacheDestination(const core::string& destination) { m_CacheDestination = destination; }
    const core::string& GetCacheDestination() const { return m_CacheDestination; }
    void SetConvertOnWorkerThread(bool worker) { m_ConvertOnWorkerThread = worker; }
    // The archive's total size as its header states it while the converter exists and has
    // read the header, else 0.
    uint64_t GetStatedArchiveSize() const { return m_StatedArchiveSize.load(std::memory_order_acquire); }

protected:
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    // ---- storage choice (converter's thread)
    bool OnConversionDestinationNeeded(ArchiveStorageConverter& converter);
    bool OnArchiveDirectoryRead(ArchiveStorageConverter& converter);
    bool PrepareCacheWrite(ArchiveStorageConverter& converter);
    bool PrepareMemoryWrite(ArchiveStorageConverter& converter);
    bool CommitToCache();
    void ReleaseCache();

    bool m_ConvertOnWorkerThread;

private:
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override { return OnConversionDestinationNeeded(converter); }
    bool OnDirectoryRead(ArchiveStorageConverter& converter) override { return OnArchiveDirectoryRead(converter); }
    bool FinishConversion();
    void DestroyConverter();
    core::string StorageFile(const char* name) const;

    Cache* m_Cache;
    ArchiveStorageConverter* m_Converter;
    std::atomic<float> m_ConversionProgress;
    std::atomic<uint64_t> m_StatedArchiveSize;
    FileAccessor m_LockFile;
    core::string m_CacheDestination;
};

class AssetBundleLoadFromMemoryAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    explicit AssetBundleLoadFromMemoryAsyncOperation(MemLabelId label);

protected:
    ~AssetBundleLoadFromMemoryAsyncOperation() override = default;
};
