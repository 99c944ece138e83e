#include "Modules/AssetBundle/AssetBundleLoadFromAsyncOperation.h"

#include <algorithm>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleFileSystem.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/SerializedFile.h"

namespace AssetBundleLoadDetail
{
const char* MessageOfCode(int32_t code)
{
    switch (code)
    {
        case kAssetBundleLoadSuccess: return "";
        case kAssetBundleLoadCancelled: return "Cancelled loading AssetBundle '%s'.";
        case kAssetBundleLoadInvalidCRC: return "AssetBundle '%s' has invalid crc!";
        case kAssetBundleLoadCacheFailed: return "Failed to initialize cache for the AssetBundle '%s'.";
        case kAssetBundleLoadNotValidBundle: return "The '%s' file is not a valid AssetBundle.";
        case kAssetBundleLoadNoSerializedData: return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        case kAssetBundleLoadNotCompatible: return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
        case kAssetBundleLoadAlreadyLoaded: return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.";
        case kAssetBundleLoadReadFailed: return "Failed to read data for the AssetBundle '%s'.";
        case kAssetBundleLoadDecompressFailed: return "Failed to decompress data for the AssetBundle '%s'.";
        case kAssetBundleLoadRecompressDeleteFailed:
            return "Failed to delete the target of a Recompression operation '%s' ahead of swapping temp file (it may be locked or in use).";
        default: return "The AssetBundle '%s' can't be loaded because of internal error.";
    }
}

const char* const kRuntimeIncompatible =
    "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Kelvo runtime. Rebuild the AssetBundle to fix this error.";
const char* const kScriptsIncompatible =
    "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.";
const char* const kClassesIncompatible =
    "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.";
const char* const kCRCMismatch = "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";

constexpr uint64_t kCRCChunkSize = 32768;

}

using namespace AssetBundleLoadDetail;

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(MemLabelId label)
    : PreloadManagerOperation(label)
    , m_StoragePath(kMemString)
    , m_StorageIsCached(false)
    , m_ArchiveStorage(nullptr)
    , m_AssetBundleInstanceID(0)
    , m_CRC(0)
    , m_Result(kAssetBundleLoadSuccess)
    , m_ErrorMessage(kMemString)
    , m_DisplayName("<no name>", kMemString)
    , m_CheckCompatibility(true)
    , m_HoldsIntegrationReference(true)
{
    Retain();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    DestroyArchive();
    ReleaseStoragePath();
}

void AssetBundleLoadFromAsyncOperation::DestroyArchive()
{
    if (m_ArchiveStorage != nullptr)
        m_ArchiveStorage->Release();
    m_ArchiveStorage = nullptr;
}

void AssetBundleLoadFromAsyncOperation::ReleaseStoragePath()
{
    ReleaseAssetBundleStorage(m_StoragePath, m_StorageIsCached);
    m_StoragePath.clear();
}

void AssetBundleLoadFromAsyncOperation::SetStoragePath(const core::string& path, bool cached)
{
    m_StoragePath = path;
    m_StorageIsCached = cached;
}

void AssetBundleLoadFromAsyncOperation::ReleaseIntegrationReference()
{
    if (m_HoldsIntegrationReference.exchange(false, std::memory_order_acq_rel))
        Release();
}

// ---------------------------------------------------------------------------------------
// Results

core::string AssetBundleLoadFromAsyncOperation::GetLoadResultMessage(int32_t code) const
{
    if (code == kAssetBundleLoadSuccess)
        return core::string();
    return Format(MessageOfCode(code), m_DisplayName.c_str());
}

void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* message)
{
    int32_t expected = kAssetBundleLoadSuccess;
    if (code == kAssetBundleLoadSuccess || !m_Result.compare_exchange_strong(expected, code, std::memory_order_acq_rel))
        return;
    Mutex::AutoLock lock(m_ErrorMutex);
    m_ErrorMessage = message != nullptr ? core::string(message) : GetLoadResultMessage(code);
}

void AssetBundleLoadFromAsyncOperation::ClearResult()
{
    Mutex::AutoLock lock(m_ErrorMutex);
    m_Result.store(kAssetBundleLoadSuccess, std::memory_order_release);
    m_ErrorMessage.clear();
}

core::string AssetBundleLoadFromAsyncOperation::GetErrorMessage() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

void AssetBundleLoadFromAsyncOperation::LogFailure()
{
    const int32_t result = GetResult();
    if (result == kAssetBundleLoadSuccess || result == kAssetBundleLoadCancelled)
        return;
    Mutex::AutoLock lock(m_ErrorMutex);
    ErrorString(m_ErrorMessage.c_str());
}

void AssetBundleLoadFromAsyncOperation::Cancel()
{
    const bool first = GetResult() == kAssetBundleLoadSuccess;
    SetResult(kAssetBundleLoadCancelled);
    if (first && GetResult() == kAssetBundleLoadCancelled)
        ReleaseIntegrationReference();
}

bool AssetBundleLoadFromAsyncOperation::IsDone() const
{
    return GetResult() != kAssetBundleLoadSuccess || GetState() == kDone;
}

// ---------------------------------------------------------------------------------------
// Opening the archive

int32_t AssetBundleLoadFromAsyncOperation::OpenArchive(const core::string& path, uint64_t offset)
{
    DestroyArchive();
    // Archives inside a larger file are opened by the loaders that need them.
    if (offset != 0)
        return -1;
    m_ArchiveStorage = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileEntryData entry(path.c_str());
    const int32_t header = m_ArchiveStorage->ReadHeader(entry, true, true);
    if (header == kArchiveHeaderUnsupported)
    {
        DestroyArchive();
        return -1;
    }
    if (header != kArchiveHeaderOk || !m_ArchiveStorage->IsDirectoryComplete() || m_ArchiveStorage->HasStreamedCompressedBlocks())
    {
        if (header == kArchiveHeaderOk)
            m_ArchiveStorage->Close();
        DestroyArchive();
        return 1;
    }
    if (!CheckArchiveCRC())
    {
        m_ArchiveStorage->Close();
        DestroyArchive();
        return -1;
    }
    // Closed until a node is read.
    m_ArchiveStorage->Close();
    return 0;
}

bool AssetBundleLoadFromAsyncOperation::CheckArchiveCRC()
{
    if (m_ArchiveStorage == nullptr)
        return false;
    if (m_CRC == 0)
        return true;
    const uint64_t total = m_ArchiveStorage->GetTotalUncompressedSize();
    dynamic_array<uint8_t> chunk(kMemTempAlloc);
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(kCRCChunkSize, total)));
    uint32_t crc = CRC32Begin();
    for (uint64_t position = 0; position < total;)
    {
        const uint64_t wanted = std::min<uint64_t>(kCRCChunkSize, total - position);
        uint64_t read = 0;
        if (!m_ArchiveStorage->Read(position, wanted, chunk.data(), read) || read == 0)
            break;
        crc = CRC32Update(crc, chunk.data(), static_cast<size_t>(read));
        position += read;
    }
    crc = CRC32End(crc);
    if (crc == m_CRC)
        return true;
    SetResult(kAssetBundleLoadInvalidCRC, Format(kCRCMismatch, m_CRC, crc, m_DisplayName.c_str()).c_str());
    return false;
}

// ---------------------------------------------------------------------------------------
// Integration

void AssetBundleLoadFromAsyncOperation::UnloadStreams(const dynamic_array<core::string>& files)
{
    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    for (const core::string& file : files)
    {
        if (manager != nullptr && manager->IsStreamLoaded(file))
            manager->UnloadStream(file, false);
        if (AsyncReadManager* reads = GetAsyncReadManager())
            reads->CloseCachedFile(file);
    }
}

bool AssetBundleLoadFromAsyncOperation::CheckScriptCompatibility(const core::string& path, core::string& message)
{
    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    SerializedFile* file = manager != nullptr ? manager->GetFileByPath(path, kPersistentNoLockHeld) : nullptr;
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    const RTTI& scriptBacked = GetEngineClassType(kClassIDMonoBehaviour);
    for (const SerializedType& type : file->GetTypes())
    {
        const bool script = type.m_Type != nullptr && type.m_Type->IsDerivedFrom(scriptBacked);
        Hash128 expected;
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(type.m_ScriptID) : settings->GetRuntimeClassHash(type.m_Type);
        if (expected == type.m_TypeHash)
            continue;
        message = Format(script ? kScriptsIncompatible : kClassesIncompatible, m_DisplayName.c_str());
        return false;
    }
    return true;
}

bool AssetBundleLoadFromAsyncOperation::IntegrateArchive()
{
    if (GetResult() != kAssetBundleLoadSuccess)
    {
        DestroyArchive();
        return false;
    }
    if (m_ArchiveStorage == nullptr)
        return false;

    const ArchiveNodeList& nodes = m_ArchiveStorage->GetNodes();
    const char* firstNode = nodes.empty() ? "" : nodes[0].path.c_str();
    m_ArchiveStorage->SetMountName(GetArchiveMountName(firstNode));
    const core::string root = GetArchiveMountPath(firstNode);

    dynamic_array<core::string> files(kMemTempAlloc);
    for (const ArchiveNode& node : nodes)
    {
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            files.push_back(AppendPathName(root, node.path));
    }
    if (files.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }

    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    if (manager == nullptr)
    {
        SetResult(kAssetBundleLoadInternalError);
        return false;
    }
    for (const core::string& file : files)
    {
        if (manager->IsFileLoaded(file))
        {
            SetResult(kAssetBundleLoadAlreadyLoaded);
            return false;
        }
    }
    AssetBundleFileSystem::Get().AddArchive(m_ArchiveStorage);
    for (const core::string& file : files)
    {
        if (!manager->LoadStream(file, file, 0, 0, -1))
        {
            SetResult(kAssetBundleLoadNotCompatible);
            UnloadStreams(files);
            AssetBundleFileSystem::Get().RemoveArchive(m_ArchiveStorage);
            return false;
        }
    }
    if (m_CheckCompatibility)
    {
        for (const core::string& file : files)
        {
            core::string message;
            if (!CheckScriptCompatibility(file, message))
            {
                SetResult(kAssetBundleLoadNotCompatible, message.c_str());
                UnloadStreams(files);
                AssetBundleFileSystem::Get().RemoveArchive(m_ArchiveStorage);
                return false;
            }
        }
    }
    return CreateAssetBundle(files[0]);
}

bool AssetBundleLoadFromAsyncOperation::CreateAssetBundle(const core::string& file)
{
    PathNamePersistentManager* manager = GetAssetBundlePersistentManager();
    const RTTI& bundleType = AssetBundle::GetTypeStatic();
    AssetBundle* bundle = nullptr;
    for (int64_t pathID : {int64_t(1), int64_t(2)})
    {
        if (manager->GetSerializedTypeInFile(file, pathID) != &bundleType)
            continue;
        const int32_t id = manager->PathAndPathIDToInstanceID(file, pathID);
        bundle = dynamic_kelvo_cast<AssetBundle>(PPtr<Object>::Deref(id));
        break;
    }
    if (bundle == nullptr)
    {
        Object* made = Object::CreateFromType(&Object::GetTypeStatic(), &bundleType, 0, kMemBaseObject, kCreationModeDefault);
        bundle = static_cast<AssetBundle*>(made);
        bundle->ResetToDefaults();
        bundle->OnAfterLoad(kAfterLoadCreatedByCode);
        bundle->SetRuntimeCompatibility(0);
    }

    bundle->AttachStorage(m_ArchiveStorage, m_StoragePath, m_StorageIsCached);
    m_ArchiveStorage = nullptr;
    m_StoragePath.clear();

    if (m_CheckCompatibility && bundle->GetRuntimeCompatibility() == 0)
    {
        SetResult(kAssetBundleLoadNotCompatible, Format(kRuntimeIncompatible, m_DisplayName.c_str()).c_str());
        bundle->Unload(true);
        return false;
    }
    AssetBundleManager::Get().Register(*bundle);
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_release);
    return true;
}

void AssetBundleLoadFromAsyncOperation::IntegrateMainThread()
{
    if (!IntegrateArchive())
        LogFailure();
}

void AssetBundleLoadFromAsyncOperation::IntegrateAndRelease()
{
    if (!IntegrateArchive())
        LogFailure();
    ReleaseIntegrationReference();
}
