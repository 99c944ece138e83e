#include "Runtime/Misc/Cache.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace CacheDetail
{
std::atomic<int32_t> g_NextHandle{0};

int64_t SystemClock()
{
    return static_cast<int64_t>(std::time(nullptr));
}
std::atomic<CacheClockFunc> g_Clock{&SystemClock};

const char* const kInfoName = "__info";
// Flags 2 and 8: the second keeps the file out of device backups.
constexpr FileFlags kInfoFileFlags = kFileFlag2 | kFileFlagExcludeFromBackupKeep;
// Listing flags of the scan: directories only (files and hidden files dropped).
constexpr uint32_t kListFolders = kEnumSkipHiddenFiles | kEnumSkipVisibleFiles;
// Listing flags of the manifest scan: plain visible files only.
constexpr uint32_t kListFiles = kEnumSkipHiddenFiles | kEnumSkipHiddenDirectories | kEnumSkipVisibleDirectories;

// The non-empty lines of a text file; false when it cannot be read.
bool ReadLines(const core::string& path, std::vector<core::string>& lines)
{
    core::string text;
    if (!ReadTextFile(text, path))
        return false;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == core::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Leading blanks skipped, an optional sign, then digits to the first non-digit; no digits
// give 0. Values beyond 64 bits saturate.
int64_t ParseNumber(const core::string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const uint64_t next = value * 10 + static_cast<uint64_t>(*p - '0');
        value = next / 10 == value ? next : UINT64_MAX;
    }
    if (value > static_cast<uint64_t>(INT64_MAX))
        value = static_cast<uint64_t>(INT64_MAX);
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// Opens for writing, marks the file (flags 2 and 8), writes the text; the bytes written
// when all of them were.
size_t WriteInfoFile(const core::string& path, const core::string& text)
{
    FileAccessor file;
    if (!file.Open(ResolvePath(path.c_str()).c_str(), kFileModeWrite))
        return 0;
    file.GetEntry().SetFlags(kInfoFileFlags, kInfoFileFlags);
    uint64_t written = 0;
    const bool ok = file.Write(text.size(), text.c_str(), written) && written == text.size();
    return file.Close() && ok ? text.size() : 0;
}

void AppendNumberLine(core::string& text, int64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%" PRId64 "\n", value);
    text.append(buffer);
}

// The number after the last '@' of the last component; 0 without one.
int32_t FolderNumber(const core::string& folder)
{
    const core::string last = GetLastPathNameComponent(folder);
    const size_t at = last.rfind('@');
    if (at == core::string::npos)
        return 0;
    return static_cast<int32_t>(ParseNumber(last.substr(at + 1)));
}

// Adds every folder below folder whose own plain files hold more than 0 bytes.
void CollectVersionFolders(const core::string& folder, std::map<core::string, uint64_t>& candidates)
{
    FileSystemEntryList list(kMemDynamicArray);
    if (!GetFileSystem()->Enumerate(folder.c_str(), list, false, kEnumNoFilter))
        return;
    uint64_t total = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const FileSystemEntry& item = list[i];
        // A link is never followed: it could lead outside the cache or back up into it.
        if (item.isSymbolicLink)
            continue;
        if (item.isDirectory)
            CollectVersionFolders(core::string(item.path), candidates);
        else
        {
            const int64_t length = GetFileLength(core::string(item.path));
            total += length > 0 ? static_cast<uint64_t>(length) : 0;
        }
    }
    if (total > 0)
        candidates[folder] = total;
}

bool LooksLikeUrl(const core::string& text)
{
    size_t i = 0;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
        ++i;
    return i > 0 && text.size() >= i + 3 && text[i] == ':' && text[i + 1] == '/' && text[i + 2] == '/';
}

// The last two components of a URL ("name/hash" of a bundle served from a cache layout).
core::string LastTwoComponents(const core::string& text)
{
    const size_t last = text.rfind('/');
    if (last == core::string::npos || last == 0)
        return text;
    const size_t previous = text.rfind('/', last - 1);
    return previous == core::string::npos ? text : text.substr(previous + 1);
}

bool IsHexDigits(const core::string& text, size_t count)
{
    if (text.size() != count)
        return false;
    for (char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The hash of a ".manifest" text: "ManifestFileVersion" somewhere, then the keys "Hashes",
// "AssetFileHash", "Hash", the k-th indented by 2k spaces; empty when absent.
core::string ManifestHash(const core::string& text)
{
    if (text.find("ManifestFileVersion") == core::string::npos)
        return core::string();
    static const char* const kKeys[] = {"Hashes", "AssetFileHash", "Hash"};
    core::string rest = text;
    for (int k = 0; k < 3; ++k)
    {
        core::string needle(kMemTempAlloc);
        needle.append(static_cast<size_t>(2 * k), ' ');
        needle.append(kKeys[k]);
        const size_t at = rest.find(needle);
        if (at == core::string::npos)
            return core::string();
        rest = rest.substr(at);
    }
    const size_t colon = rest.find(": ");
    if (colon == core::string::npos)
        return core::string();
    rest = rest.substr(colon + 2);
    const size_t end = rest.find('\n');
    core::string hash = end == core::string::npos ? rest : rest.substr(0, end);
    if (!hash.empty() && hash[hash.size() - 1] == '\r')
        hash.resize(hash.size() - 1);
    return hash;
}
}

int64_t GetCacheTimeNow()
{
    return CacheDetail::g_Clock.load()();
}

void SetCacheClock(CacheClockFunc clock)
{
    CacheDetail::g_Clock.store(clock != nullptr ? clock : &CacheDetail::SystemClock);
}

bool IsPathInsideFolder(const core::string& path, const core::string& folder)
{
    if (folder.empty() || path.size() <= folder.size() || std::strncmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return false;
    const bool folderEndsWithSlash = folder[folder.size() - 1] == '/';
    if (!folderEndsWithSlash && path[folder.size()] != '/')
        return false;
    const core::string rest = path.substr(folder.size());
    const std::vector<core::string> parts = FindSeparatedPathComponents(rest.c_str(), rest.size(), '/');
    if (parts.empty())
        return false;
    for (const core::string& part : parts)
    {
        if (part == "." || part == "..")
            return false;
    }
    return true;
}

size_t WriteBundleInfo(const core::string& folder, const std::vector<core::string>& names, int64_t time)
{
    core::string text(kMemTempAlloc);
    text.append("-1\n");
    CacheDetail::AppendNumberLine(text, time);
    CacheDetail::AppendNumberLine(text, static_cast<int64_t>(names.size()));
    for (const core::string& name : names)
    {
        text.append(name);
        text.push_back('\n');
    }
    return CacheDetail::WriteInfoFile(AppendPathName(folder, CacheDetail::kInfoName), text);
}

size_t WriteBundleInfo(const core::string& folder, const std::vector<core::string>& names)
{
    return WriteBundleInfo(folder, names, GetCacheTimeNow());
}

bool ReadBundleInfo(const core::string& folder, int64_t& lastUsed, std::vector<core::string>& names)
{
    using namespace CacheDetail;
    std::vector<core::string> lines;
    if (!ReadLines(AppendPathName(folder, kInfoName), lines) || lines.size() < 3 || ParseNumber(lines[0]) >= 0)
        return false;
    const int64_t count = ParseNumber(lines[2]);
    if (count < 0 || static_cast<uint64_t>(count) > lines.size() - 3)
        return false;
    lastUsed = ParseNumber(lines[1]);
    names.assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

// ---- Cache -----------------------------------------------------------------------------

Cache::Cache(MemLabelId label)
    : ThreadSharedObject<Cache>(label)
    , m_Handle(CacheDetail::g_NextHandle.fetch_add(1))
    , m_ReadOnly(false)
    , m_Name(kMemString)
    , m_Path(kMemString)
    , m_Expiration(kInitialExpiration)
    , m_BytesUsed(0)
    , m_MaximumAvailableSpace(kUnlimitedSpace)
    , m_SecondSpaceLimit(kUnlimitedSpace)
    , m_ExpirationDelay(kDefaultExpirationDelay)
    , m_Ready(false)
{
}

Cache::~Cache()
{
    m_Ready.store(true, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
    Mutex::AutoLock lock(m_Mutex);
    for (auto& item : m_InUse)
    {
        if (item.second != nullptr)
            ReleaseLockFile(item.second, true);
    }
    m_InUse.clear();
    m_Entries.clear();
}

void Cache::ReleaseLockFile(FileEntry* lockFile, bool deleteFile)
{
    lockFile->Lock(kFileLockRelease);
    if (deleteFile)
        lockFile->Delete(false);
    KELVO_DELETE(lockFile, kMemFile);
}

uint64_t Cache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<CacheEntry> Cache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<CacheEntry>(m_Entries.begin(), m_Entries.end());
}

void Cache::StartIndexRead(bool restart)
{
    using namespace CacheDetail;
    m_Expiration = GetCacheTimeNow() + m_ExpirationDelay;
    std::vector<core::string> lines;
    if (!m_Path.empty() && ReadLines(AppendPathName(m_Path, kInfoName), lines) && lines.size() >= 2 && ParseNumber(lines[1]) > 0)
        m_Expiration = ParseNumber(lines[0]);
    // Without a folder there is nothing to scan: an empty path would list the current directory.
    if (!restart || m_Path.empty())
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // A scan still running is stopped first; the thread object is then free to run again.
    m_Ready.store(true, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
    m_Ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    m_IndexThread.SetName("ReadCacheIndex");
    if (!m_IndexThread.Run(&Cache::IndexThreadEntry, this))
        m_Ready.store(true, std::memory_order_release);
}

void* Cache::IndexThreadEntry(void* cache)
{
    static_cast<Cache*>(cache)->ScanIndex();
    return nullptr;
}

void Cache::ScanIndex()
{
    using namespace CacheDetail;
    std::map<core::string, uint64_t> candidates;
    FileSystemEntryList list(kMemDynamicArray);
    if (GetFileSystem() != nullptr && GetFileSystem()->Enumerate(m_Path.c_str(), list, false, kListFolders))
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].isDirectory && !list[i].isSymbolicLink)
                CollectVersionFolders(core::string(list[i].path), candidates);
        }
    }
    for (const auto& candidate : candidates)
    {
        if (IsReady() || m_IndexThread.IsQuitSignaled())
            return;
        AddFolder(candidate.first, candidate.second);
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        WriteRootInfo();
    }
    m_Ready.store(true, std::memory_order_release);
}

void Cache::AddFolder(const core::string& folder, uint64_t size)
{
    int64_t lastUsed = 0;
    std::vector<core::string> names;
    if (!ReadBundleInfo(folder, lastUsed, names))
        lastUsed = 0;
    Mutex::AutoLock lock(m_Mutex);
    // Expired versions go when the index is read, unless a download or load uses them.
    if (lastUsed > 0 && lastUsed < GetCacheTimeNow() - m_ExpirationDelay && !IsInUseLocked(folder)
        && IsPathInsideFolder(folder, m_Path))
    {
        DeleteFileOrDirectory(folder, true);
        return;
    }
    m_BytesUsed += size;
    m_Entries.insert(CacheEntry{folder, size, CacheDetail::FolderNumber(folder), lastUsed});
}

bool Cache::WriteRootInfo()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_ReadOnly || m_Path.empty() || !IsDirectoryCreated(m_Path))
        return false;
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->lastUsed;
    char text[96];
    std::snprintf(text, sizeof(text), "%" PRIu64 "\n%d\n%" PRIu64 "\n", static_cast<uint64_t>(m_Expiration), 1,
        static_cast<uint64_t>(oldest));
    return CacheDetail::WriteInfoFile(AppendPathName(m_Path, CacheDetail::kInfoName), core::string(text)) > 0;
}

void Cache::ScanManifests()
{
    using namespace CacheDetail;
    FileSystemEntryList list(kMemDynamicArray);
    if (m_Path.empty() || GetFileSystem() == nullptr || !GetFileSystem()->Enumerate(m_Path.c_str(), list, false, kListFiles))
        return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string manifest(list[i].path);
        if (list[i].isDirectory || !(GetPathNameExtension(manifest) == "manifest"))
            continue;
        core::string text;
        if (!ReadTextFile(text, manifest))
            continue;
        const core::string hash = ManifestHash(text);
        if (!IsHexDigits(hash, 32))
            continue;
        const core::string bundle = DeletePathNameExtension(manifest);
        core::string folder = DeletePathNameExtension(GetLastPathNameComponent(bundle));
        folder.push_back('/');
        folder.append(hash);
        const int64_t length = GetFileLength(bundle);
        if (length >= 0)
            AddFolder(AppendPathName(m_Path, folder), static_cast<uint64_t>(length));
    }
}

bool Cache::Contains(const core::string& folder, core::string& outPath, std::vector<core::string>& outNames)
{
    using namespace CacheDetail;
    const core::string relative = LooksLikeUrl(folder) ? LastTwoComponents(folder) : folder;
    const core::string full = AppendPathName(m_Path, relative);
    if (m_ReadOnly)
    {
        outPath.clear();
        Mutex::AutoLock lock(m_Mutex);
        for (const CacheEntry& entry : m_Entries)
        {
            if (entry.path == full)
                return true;
        }
        return false;
    }
    outNames.clear();
    outPath = full;
    int64_t lastUsed = 0;
    return ReadBundleInfo(full, lastUsed, outNames);
}

void Cache::Touch(const core::string& path, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->path == path)
        {
            CacheEntry moved = *it;
            moved.lastUsed = time;
            m_Entries.erase(it);
            m_Entries.insert(moved);
            return;
        }
    }
}

uint64_t Cache::GetAvailableSpace()
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = m_BytesUsed < m_MaximumAvailableSpace ? m_MaximumAvailableSpace - m_BytesUsed : 0;
    uint64_t free = 0;
    if (GetFileSystem() != nullptr && !m_Path.empty() && GetFileSystem()->GetFreeDiskSpace(m_Path.c_str(), free) && free < available)
        available = free;
    return available;
}

bool Cache::FreeSpace(uint64_t needed)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = GetAvailableSpace();
    for (auto it = m_Entries.begin(); it != m_Entries.end() && available < needed;)
    {
        FileEntryData entry(it->path.c_str());
        const bool evicted = IsPathInsideFolder(it->path, m_Path) && IsDirectoryCreated(it->path) && !IsInUseLocked(it->path)
            && !entry.IsLocked() && DeleteFileOrDirectory(it->path, true);
        if (!evicted)
        {
            ++it;
            continue;
        }
        m_BytesUsed -= it->size < m_BytesUsed ? it->size : m_BytesUsed;
        available += it->size;
        it = m_Entries.erase(it);
    }
    return available >= needed;
}

void Cache::MarkInUse(const core::string& path, FileEntry* lockFile)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_InUse.find(path);
    if (found == m_InUse.end())
    {
        m_InUse.emplace(path, lockFile);
        return;
    }
    // Marked again with a new lock file: the older one is let go.
    if (lockFile != nullptr && found->second != lockFile)
    {
        if (found->second != nullptr)
            ReleaseLockFile(found->second, false);
        found->second = lockFile;
    }
}

bool Cache::UnmarkInUse(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_InUse.find(path);
    if (found == m_InUse.end())
        return false;
    if (found->second != nullptr)
        ReleaseLockFile(found->second, false);
    m_InUse.erase(found);
    return true;
}

bool Cache::IsInUse(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return IsInUseLocked(path);
}

core::string Cache::GetPath(const core::string& relative, bool create)
{
    if (m_Path.empty())
        return core::string(kMemString);
    if (relative.empty())
        return m_Path;
    const core::string path = AppendPathName(m_Path, relative);
    if (!IsPathInsideFolder(path, m_Path))
        return core::string(kMemString);
    if (create && !IsDirectoryCreated(path) && !CreateDirectoryRecursive(path))
        return core::string(kMemString);
    return path;
}
