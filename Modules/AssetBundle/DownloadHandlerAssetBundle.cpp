#include "Modules/AssetBundle/DownloadHandlerAssetBundle.h"

#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleLoadFromCacheAsyncOperation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/CachingManager.h"

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const core::string& url, const core::string& bundleName, const Hash128& hash, uint32_t crc)
    : m_Operation(nullptr)
    , m_AssetBundle(nullptr)
    , m_State(kStateCreated)
    , m_DataArrived(false)
{
    // Made with the creator's and the integration reference: the handler holds both.
    m_Operation = KELVO_NEW(AssetBundleLoadFromCacheAsyncOperation, kMemDefault)(kMemDefault, url);
    m_Operation->SetBundleName(bundleName);
    m_Operation->SetHash(hash);
    m_Operation->SetUrl(url);
    m_Operation->SetCRC(crc);
    m_Operation->SetConvertOnWorkerThread(true);
    m_Operation->SetCacheDestination(GetBundleFolderName(url, bundleName, hash));
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseOperation(GetState() == kStateFailed);
}

void DownloadHandlerAssetBundle::ReleaseOperation(bool abort)
{
    AssetBundleLoadFromCacheAsyncOperation* operation;
    {
        Mutex::AutoLock lock(m_OperationMutex);
        operation = m_Operation;
        m_Operation = nullptr;
    }
    if (operation == nullptr)
        return;
    if (abort)
        operation->AbortConversion();
    operation->Release();
    operation->Release();
}

int32_t DownloadHandlerAssetBundle::OnStart()
{
    DownloadHandler::OnStart();
    const bool cached = m_Operation != nullptr && m_Operation->TryLoadFromCache();
    m_State.store(cached ? kStateDataComplete : kStateDownloading, std::memory_order_release);
    return cached ? 1 : 0;
}

uint32_t DownloadHandlerAssetBundle::ReceiveData(const void* data, uint32_t length)
{
    if (m_Operation == nullptr || m_AssetBundle.load(std::memory_order_acquire) != nullptr)
    {
        ReleaseOperation();
        return 0;
    }
    if (length != 0)
        m_DataArrived.store(true, std::memory_order_release);
    const int32_t state = GetState();
    if (state == kStateDownloading)
    {
        if (m_Operation->FeedData(data, length))
        {
            AddReceivedBytes(length);
            return length;
        }
        ErrorStringMsg("Error while downloading Asset Bundle: %s", m_Operation->GetErrorMessage().c_str());
        m_State.store(kStateFailed, std::memory_order_release);
        return 0;
    }
    if (state == kStateFailed)
    {
        ReleaseOperation();
        return 0;
    }
    return length;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    if (m_Operation == nullptr || m_AssetBundle.load(std::memory_order_acquire) != nullptr)
    {
        ReleaseOperation();
        return;
    }
    const int32_t state = GetState();
    if (state == kStateDownloading && GetReceivedBytes() == 0)
    {
        m_State.store(kStateFailed, std::memory_order_release);
        ErrorString("Asset Bundle download is complete, but no data have been received");
    }
    else if (state == kStateDownloading)
    {
        if (m_Operation->FinishData())
            m_State.store(kStateDataComplete, std::memory_order_release);
        else
        {
            ErrorStringMsg("Error while downloading Asset Bundle: %s", m_Operation->GetErrorMessage().c_str());
            m_State.store(kStateFailed, std::memory_order_release);
        }
    }
    else if (state == kStateFailed)
        ReleaseOperation();
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    AssetBundleLoadFromCacheAsyncOperation* operation = m_Operation;
    if (GetState() != kStateDataComplete || operation == nullptr)
        return m_AssetBundle.load(std::memory_order_acquire);
    // The temporary reference pays for the one integration drops.
    operation->Retain();
    operation->IntegrateAndRelease();
    AssetBundle* bundle = dynamic_kelvo_cast<AssetBundle>(PPtr<Object>::Deref(operation->GetAssetBundleInstanceID()));
    m_AssetBundle.store(bundle, std::memory_order_release);
    if (operation->GetResult() != kAssetBundleLoadSuccess)
    {
        m_State.store(kStateFailed, std::memory_order_release);
        ErrorStringMsg("Error while getting Asset Bundle: %s", operation->GetErrorMessage().c_str());
    }
    else
        m_State.store(kStateBundleObtained, std::memory_order_release);
    return bundle;
}

uint64_t DownloadHandlerAssetBundle::GetMemorySize()
{
    Mutex::AutoLock lock(m_OperationMutex);
    return m_Operation != nullptr ? m_Operation->GetStatedArchiveSize() : 0;
}

uint64_t DownloadHandlerAssetBundle::GetDataSize()
{
    return GetMemorySize();
}

float DownloadHandlerAssetBundle::GetProgress()
{
    if (GetState() == kStateFailed)
        return 1.0f;
    Mutex::AutoLock lock(m_OperationMutex);
    return m_Operation != nullptr ? m_Operation->GetProgress() : 0.0f;
}

bool DownloadHandlerAssetBundle::IsDone()
{
    const int32_t state = GetState();
    if (state == kStateFailed || state == kStateDataComplete || state == kStateBundleObtained)
        return true;
    Mutex::AutoLock lock(m_OperationMutex);
    return m_Operation != nullptr && m_Operation->IsDone();
}

void DownloadHandlerAssetBundle::OnAbort()
{
    DownloadHandler::OnAbort();
    int32_t state = GetState();
    while (state != kStateFailed && state != kStateBundleObtained &&
        !m_State.compare_exchange_weak(state, kStateFailed, std::memory_order_acq_rel))
    {
    }
}

int32_t DownloadHandlerAssetBundle::GetErrorCode()
{
    if (GetState() != kStateFailed)
        return 0;
    // Bytes arrived and were lost (a failed feed, finish or check): the request must not
    // report success with no bundle.
    return m_DataArrived.load(std::memory_order_acquire) ? kErrorUnableToWriteData : kErrorNoData;
}
