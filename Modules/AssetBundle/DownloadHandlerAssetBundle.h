#pragma once
// DownloadHandlerAssetBundle: the download handler of a web request that fetches an asset
// bundle. The body is not buffered: it streams into an AssetBundleLoadFromCacheAsyncOperation,
// which converts it, caches it under the bundle's name and hash and opens it. When the
// bundle is cached already, OnStart opens that copy and the request transfers nothing.
// The main thread integrates the bundle on the first GetAssetBundle.
//
// States (m_State): -1 failed or finished, 0 created, 1 downloading, 2 data complete (or
// found in the cache), 3 bundle obtained. The transfer thread writes it (ReceiveData,
// OnCompleteContent, OnAbort) and the main thread reads and writes it (GetAssetBundle,
// IsDone, GetProgress), so it is atomic, and so is the bundle pointer. The handler holds two references on the
// operation: its own and the integration one.

#include <atomic>
#include "Modules/KelvoWebRequest/Public/DownloadHandler.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundle;
class AssetBundleLoadFromCacheAsyncOperation;

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    enum State : int32_t
    {
        kStateFailed = -1,
        kStateCreated = 0,
        kStateDownloading = 1,
        kStateDataComplete = 2,
        kStateBundleObtained = 3,
    };

    DownloadHandlerAssetBundle(const core::string& url, const core::string& bundleName, const Hash128& hash, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;

    uint32_t ReceiveData(const void* data, uint32_t length) override;
    void OnContentLengthKnown(uint64_t) override {}
    void OnCompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetMemorySize() override;
    uint64_t GetDataSize() override;
    float GetProgress() override;
    int32_t OnStart() override;
    void OnAbort() override;
    bool IsDone() override;
    int32_t GetErrorCode() override;

    // Main thread: integrates the bundle once the data is complete; the bundle after
    // that, null before and after a failure.
    AssetBundle* GetAssetBundle();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    AssetBundleLoadFromCacheAsyncOperation* GetOperation() const { return m_Operation; }

private:
    // Drops both references (after recording a cancel and stopping the converter, with
    // abort) and forgets the operation.
    void ReleaseOperation(bool abort = true);

    // Cleared on the transfer thread while the main thread may ask for progress: the
    // pointer changes and the main thread's reads happen under the mutex.
    AssetBundleLoadFromCacheAsyncOperation* m_Operation;
    mutable Mutex m_OperationMutex;
    std::atomic<AssetBundle*> m_AssetBundle;
    std::atomic<int32_t> m_State;
    // Some body bytes arrived, accepted or not.
    std::atomic<bool> m_DataArrived;
};
