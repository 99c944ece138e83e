#pragma once
// AssetBundleLoadFromAsyncOperation: the base of every bundle load. It owns the opened
// archive while the load runs, records the outcome as a result code with a message (the
// first failure wins), checks the archive's CRC-32, and on integration turns the archive
// into a registered AssetBundle: it mounts the archive, loads its serialized files as
// streams, checks that they fit this build, finds (or makes) the bundle object and hands
// it the archive. A failed integration leaves nothing mounted, loaded or registered.
//
// The count is 2 after construction: the creator's reference and the integration one,
// dropped by IntegrateAndRelease or by a cancel before any result. The result and the
// bundle id are written with barriers and read from other threads; the message is
// guarded by its own mutex.

#include <atomic>
#include <cstdint>
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadSuccess = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCRC = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotValidBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadNotCompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
    kAssetBundleLoadInternalError = 10,
    kAssetBundleLoadRecompressDeleteFailed = 11,
};

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    explicit AssetBundleLoadFromAsyncOperation(MemLabelId label);

    // The text of a code with the display name for '%s'.
    core::string GetLoadResultMessage(int32_t code) const;
    // The first non-zero code stays; message null: the code's text.
    void SetResult(int32_t code, const char* message = nullptr);
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    core::string GetErrorMessage() const;
    // Logs the message of a failure other than a cancel.
    void LogFailure();

    // 0: the archive at path is open and checked; -1 it does not open or the CRC differs;
    // 1 its directory is incomplete or a block is compressed as a stream.
    int32_t OpenArchive(const core::string& path, uint64_t offset);
    bool CheckArchiveCRC();
    bool IntegrateArchive();
    void IntegrateAndRelease();
    // A cancel before any result also drops the integration reference.
    virtual void Cancel();

    // Opens a copy of the bundle kept by the cache instead of loading it again (none here).
    virtual bool TryLoadFromCache() { return false; }

    void SetCRC(uint32_t crc) { m_CRC = crc; }
    uint32_t GetCRC() const { return m_CRC; }
    void SetDisplayName(const core::string& name) { m_DisplayName = name; }
    const core::string& GetDisplayName() const { return m_DisplayName; }
    void SetCheckCompatibility(bool check) { m_CheckCompatibility = check; }
    int32_t GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    void SetStoragePath(const core::string& path, bool cached);
    const core::string& GetStoragePath() const { return m_StoragePath; }
    bool IsStorageCached() const { return m_StorageIsCached; }

    // ---- the preload manager's steps
    bool IsDone() const override;
    void Perform() override {}
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override;

protected:
    ~AssetBundleLoadFromAsyncOperation() override;

    void DestroyArchive();
    // Forgets a failure before anything was loaded (a cached copy that failed its check
    // must not stop the download that replaces it).
    void ClearResult();
    // Drops the integration reference once, whichever of cancel and integration comes.
    void ReleaseIntegrationReference();

private:
    bool CreateAssetBundle(const core::string& file);
    bool CheckScriptCompatibility(const core::string& file, core::string& message);
    void UnloadStreams(const dynamic_array<core::string>& files);
    void ReleaseStoragePath();

    core::string m_StoragePath;
    bool m_StorageIsCached;
    ArchiveStorageReader* m_ArchiveStorage;
    std::atomic<int32_t> m_AssetBundleInstanceID;
    uint32_t m_CRC;
    std::atomic<int32_t> m_Result;
    core::string m_ErrorMessage;
    mutable Mutex m_ErrorMutex;
    core::string m_DisplayName;
    bool m_CheckCompatibility;
    std::atomic<bool> m_HoldsIntegrationReference;
};
