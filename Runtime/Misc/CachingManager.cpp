#include "Runtime/Misc/CachingManager.h"

#include <atomic>
#include "Runtime/File/FileOperations.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/Cache.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Hash/SHA1.h"
#include "Runtime/Utilities/HexUtilities.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace CachingManagerDetail
{
const char* const kCacheRootName = "KelvoCache";
const char* const kTempFolderName = "Temp";
const char* const kLockFileName = "__lock";
constexpr int kTempFolderAttempts = 100;

// The first Get may come from a converter worker as well as the main thread.
Mutex g_CreateMutex;
std::atomic<CachingManager*> g_Manager{nullptr};

void Cleanup(void*)
{
    CachingManager::Cleanup();
}
void Nothing(void*) {}
KELVO_REGISTER_INITIALIZE_AND_CLEANUP(CachingManager, &Nothing, &Cleanup, 0);

core::string WithForwardSlashes(const core::string& path)
{
    core::string converted = path;
    ConvertSeparatorsToForwardSlashes(converted);
    return converted;
}

bool EqualIgnoringAsciiCase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A name whose folder would lie outside the cache: absolute, or with an empty, "." or ".."
// component.
bool IsSafeRelativeName(const core::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == core::string::npos)
            end = name.size();
        const core::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Deletes what root/"Temp" holds, except folders whose "__lock" another holder keeps locked.
void CleanTemporaryFolders()
{
    const core::string temp = GetCachingFolder(kTempFolderName, false);
    if (temp.empty() || !IsDirectoryCreated(temp))
        return;
    FileSystemEntryList list(kMemDynamicArray);
    if (!GetFileSystem()->Enumerate(temp.c_str(), list, false, kEnumNoFilter))
        return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string path(list[i].path);
        const core::string lockPath = AppendPathName(path, kLockFileName);
        if (IsFileCreated(lockPath))
        {
            FileEntryData lockFile(lockPath.c_str());
            if (lockFile.IsLocked())
                continue;
        }
        if (IsPathInsideFolder(path, temp))
            DeleteFileOrDirectory(path, true);
    }
}
}

core::string GetCachingFolder(const core::string& name, bool create)
{
    using namespace CachingManagerDetail;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string(kMemString);
    const core::string library = fileSystem->GetLocalHandler()->GetLibraryFolder();
    if (library.empty())
        return library;
    core::string folder = AppendPathName(library, kCacheRootName);
    if (!name.empty())
        folder = AppendPathName(folder, name);
    if (create && !IsDirectoryCreated(folder) && !CreateDirectoryRecursive(folder))
        return core::string(kMemString);
    return folder;
}

core::string CreateCachingTempFolder()
{
    using namespace CachingManagerDetail;
    const core::string temp = GetCachingFolder(kTempFolderName, true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return temp;
    }
    core::string base = temp;
    base.push_back('/');
    return CreateUniqueTemporaryDirectory(base, kTempFolderAttempts);
}

core::string GetBundleFolderName(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    core::string name = bundleName;
    if (name.empty())
    {
        core::string text = CachingManagerDetail::WithForwardSlashes(url);
        const size_t query = text.find('?');
        if (query != core::string::npos)
            text.resize(query);
        name = DeletePathNameExtension(GetLastPathNameComponent(text));
    }
    if (!CachingManagerDetail::IsSafeRelativeName(name))
        return core::string(kMemString);
    name.push_back('/');
    name.append(Hash128ToString(hash));
    return name;
}

core::string GetLegacyBundleFolderName(const core::string& url, const Hash128& hash)
{
    core::string text = GetLastPathNameComponent(url);
    const size_t query = text.find('?');
    if (query != core::string::npos)
        text.resize(query);
    if (hash.IsValid())
        text.append(Hash128ToString(hash));
    return ComputeSHA1Hex(text.c_str(), text.size());
}

// ---- CachingManager --------------------------------------------------------------------

CachingManager& CachingManager::Get()
{
    using namespace CachingManagerDetail;
    CachingManager* manager = g_Manager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    Mutex::AutoLock lock(g_CreateMutex);
    manager = g_Manager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = KELVO_NEW(CachingManager, kMemCachingManager)();
        manager->Initialize();
        g_Manager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void CachingManager::Cleanup()
{
    using namespace CachingManagerDetail;
    Mutex::AutoLock lock(g_CreateMutex);
    CachingManager* manager = g_Manager.exchange(nullptr);
    if (manager != nullptr)
        KELVO_DELETE(manager, kMemCachingManager);
}

CachingManager::CachingManager()
    : m_Caches(kMemDynamicArray)
    , m_CurrentCacheForWriting(nullptr)
    , m_DefaultCache(nullptr)
    , m_CompressionEnabled(true)
{
}

CachingManager::~CachingManager()
{
    Mutex::AutoLock lock(m_Mutex);
    ReleaseAllLocked();
}

void CachingManager::ReleaseAllLocked()
{
    for (Cache* cache : m_Caches)
        cache->Release();
    m_Caches.clear();
    m_CurrentCacheForWriting = nullptr;
    m_DefaultCache = nullptr;
}

void CachingManager::Initialize()
{
    Mutex::AutoLock lock(m_Mutex);
    ReleaseAllLocked();
    const core::string name("Shared", kMemString);
    AddCacheLocked(GetCachingFolder(name, false), name, false);
    m_DefaultCache = m_Caches.back();
    m_CurrentCacheForWriting = m_DefaultCache;
    CachingManagerDetail::CleanTemporaryFolders();
}

int32_t CachingManager::AddCacheLocked(const core::string& path, const core::string& name, bool readOnly)
{
    Cache* cache = KELVO_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetName(name);
    cache->SetPath(path);
    cache->SetReadOnly(readOnly);
    cache->SetSpaceLimits(Cache::kUnlimitedSpace, Cache::kUnlimitedSpace);
    m_Caches.push_back(cache);
    cache->StartIndexRead(true);
    if (readOnly)
        cache->ScanManifests();
    return cache->GetHandle();
}

int32_t CachingManager::AddCache(const core::string& path, bool readOnly)
{
    const core::string converted = CachingManagerDetail::WithForwardSlashes(path);
    Mutex::AutoLock lock(m_Mutex);
    return AddCacheLocked(converted, GetLastPathNameComponent(converted), readOnly);
}

Cache* CachingManager::FindCacheByPath(const core::string& path)
{
    const core::string converted = CachingManagerDetail::WithForwardSlashes(path);
    Mutex::AutoLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
    {
        if (CachingManagerDetail::EqualIgnoringAsciiCase(cache->GetPath(), converted))
            return cache;
    }
    return nullptr;
}

Cache* CachingManager::FindCacheByHandle(int32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
    {
        if (cache->GetHandle() == handle)
            return cache;
    }
    return nullptr;
}

bool CachingManager::SetCurrentCacheForWriting(int32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    Cache* cache = FindCacheByHandle(handle);
    if (cache == nullptr || cache->IsReadOnly())
        return false;
    m_CurrentCacheForWriting = cache;
    return true;
}

Cache* CachingManager::GetCurrentCacheForWriting()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_CurrentCacheForWriting;
}

Cache* CachingManager::GetDefaultCache()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_DefaultCache;
}

size_t CachingManager::GetCacheCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Caches.size();
}

bool CachingManager::FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash,
    Cache** outCache, core::string& outPath, std::vector<core::string>& outNames)
{
    const core::string folder = GetBundleFolderName(url, bundleName, hash);
    if (folder.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
    {
        if (cache->Contains(folder, outPath, outNames))
        {
            *outCache = cache;
            return true;
        }
    }
    if (url.empty() || m_DefaultCache == nullptr || m_CurrentCacheForWriting == nullptr)
        return false;
    core::string legacyPath;
    std::vector<core::string> legacyNames;
    if (!m_DefaultCache->Contains(GetLegacyBundleFolderName(url, hash), legacyPath, legacyNames) || legacyPath.empty())
        return false;
    if (!MoveLegacyFolder(legacyPath, folder, outCache, outPath))
        return false;
    outNames = legacyNames;
    return true;
}

bool CachingManager::MoveLegacyFolder(const core::string& from, const core::string& folderName, Cache** outCache, core::string& outPath)
{
    const core::string target = m_CurrentCacheForWriting->GetPath(folderName, false);
    if (target.empty() || !IsPathInsideFolder(from, m_DefaultCache->GetPath()))
        return false;
    if (IsFileCreated(target) || IsDirectoryCreated(target))
    {
        if (!DeleteFileOrDirectory(target, true))
            return false;
    }
    const core::string parent = DeleteLastPathNameComponent(target);
    if (!IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    outPath = target;
    FileEntryData source(ResolvePath(from.c_str()).c_str());
    FileEntryData destination(ResolvePath(target.c_str()).c_str());
    if (!MoveFileOrDirectory(source, destination, 0))
        return false;
    *outCache = m_CurrentCacheForWriting;
    return true;
}

bool CachingManager::IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    core::string path;
    std::vector<core::string> names;
    return FindCachedVersion(url, bundleName, hash, &cache, path, names);
}

bool CachingManager::MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    core::string path;
    std::vector<core::string> names;
    Mutex::AutoLock lock(m_Mutex);
    if (!FindCachedVersion(url, bundleName, hash, &cache, path, names))
        return false;
    if (!cache->IsReadOnly())
    {
        const int64_t now = GetCacheTimeNow();
        WriteBundleInfo(path, names, now);
        cache->Touch(path, now);
    }
    return true;
}

void CachingManager::ReleaseInUse(const core::string& versionPath)
{
    Mutex::AutoLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
    {
        if (cache->UnmarkInUse(versionPath))
            return;
    }
}
