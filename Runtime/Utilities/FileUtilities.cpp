#include "Runtime/Utilities/FileUtilities.h"
#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileOperations.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace FileUtilitiesDetail
{
// The entry of a path as the handlers see it.
struct ResolvedEntry
{
    explicit ResolvedEntry(const core::string& path)
        : resolved(ResolvePath(path.c_str()))
        , entry(resolved.c_str())
    {
    }
    core::string resolved;
    FileEntryData entry;
};

void DefaultRetrySleep(double seconds)
{
    Thread::Sleep(seconds);
}

File::RetrySleepFunc g_RetrySleep = DefaultRetrySleep;

// name relative to prefix when it lies inside it: the prefix and the separators after
// it removed. "/a/bc" is not inside "/a/b".
core::string RelativeTo(const char* name, const core::string& prefix)
{
    if (prefix.empty())
        return core::string(name, kMemString);
    size_t prefixLength = prefix.size();
    while (prefixLength > 1 && prefix[prefixLength - 1] == '/')
        --prefixLength;
    if (std::strncmp(name, prefix.c_str(), prefixLength) != 0)
        return core::string(name, kMemString);
    const char next = name[prefixLength];
    if (next != '/' && next != '\0' && prefix[prefixLength - 1] != '/')
        return core::string(name, kMemString);
    return core::string(SkipPathPrefix(name, prefix.c_str(), prefixLength, true), kMemString);
}
}

bool IsFileCreated(const core::string& path)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    return e.entry.fileSystem != nullptr && !e.entry.IsDirectory() && e.entry.Exists();
}

bool IsDirectoryCreated(const core::string& path)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    return e.entry.IsExistingDirectory();
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return !path.empty() && path[0] == '/';
    return fs->IsAbsolutePath(path.c_str());
}

bool CreateDirectory(const core::string& path)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    FileEntryData& entry = e.entry;
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Someone else may have made it meanwhile.
    if (entry.error == kFileErrorAlreadyExists && entry.IsExistingDirectory())
        return true;
    FileSystem* fs = GetFileSystem();
    core::string errorText = fs != nullptr ? fs->GetLastErrorText() : core::string();
    core::string currentDirectory = GetFileSystemCurrentDirectory();
    PrintfConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", path.c_str(), errorText.c_str(), currentDirectory.c_str());
    return false;
}

bool CreateDirectoryRecursive(const core::string& path, bool recursive)
{
    core::string resolved = ResolvePath(path.c_str());
    FileEntryData entry(resolved.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (recursive)
    {
        core::string parent = DeleteLastPathNameComponent(resolved);
        // The parent text is always shorter, so the recursion ends at the root or at a
        // relative path's first component.
        if (!parent.empty() && parent.size() < resolved.size() && !IsDirectoryCreated(parent))
        {
            if (!CreateDirectoryRecursive(parent, true))
                return false;
        }
    }
    return CreateDirectory(resolved);
}

bool CreateFile(const core::string& path)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    if (e.entry.Exists())
        return !e.entry.IsDirectory();
    return e.entry.CreateFile();
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    if (!e.entry.Exists())
        return false;
    return e.entry.Delete(recursive);
}

int64_t GetFileLength(const core::string& path)
{
    FileUtilitiesDetail::ResolvedEntry e(path);
    if (!e.entry.Exists())
        return -1;
    uint64_t length = e.entry.GetLength();
    return length > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(length);
}

bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderContentsNaming naming, const core::string& prefix)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    core::string resolved = ResolvePath(fs, path.c_str());
    FileSystemEntryList list(kMemDynamicArray);
    if (!fs->Enumerate(resolved.c_str(), list, false, 0))
        return false;
    core::string strip;
    if (naming == kFolderContentsRelativeToCurrentDirectory)
        strip = GetFileSystemCurrentDirectory();
    else if (naming == kFolderContentsRelativeToPrefix)
        strip = prefix;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (naming == kFolderContentsFullPaths)
            out.insert(core::string(list[i].path, kMemString));
        else
            out.insert(FileUtilitiesDetail::RelativeTo(list[i].path, strip));
    }
    return true;
}

bool GetDirectoryListing(const core::string& path, std::set<core::string>& out)
{
    return GetFolderContentsAtPath(path, out, kFolderContentsRelativeToCurrentDirectory);
}

bool ReadFileToArray(dynamic_array<uint8_t, alignof(uint8_t)>& out, const core::string& path)
{
    File file;
    if (!file.Open(path, kFileModeRead))
    {
        out.clear();
        return false;
    }
    const int64_t length = file.GetFileLength();
    if (length < 0 || static_cast<uint64_t>(length) > SIZE_MAX / 2 || !out.reserve(static_cast<size_t>(length)))
    {
        out.clear();
        return false;
    }
    out.resize_uninitialized(static_cast<size_t>(length));
    if ((length != 0 && file.Read(out.data(), length) != length) || !file.Close())
    {
        out.clear();
        return false;
    }
    return true;
}

bool ReadTextFile(core::string& out, const core::string& path)
{
    File file;
    if (!file.Open(path, kFileModeRead))
    {
        out.clear();
        return false;
    }
    const int64_t length = file.GetFileLength();
    if (length < 0 || static_cast<uint64_t>(length) > SIZE_MAX / 2)
    {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(length));
    if (out.size() != static_cast<size_t>(length) || (length != 0 && file.Read(out.begin(), length) != length) || !file.Close())
    {
        out.clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, size_t size, const core::string& path)
{
    File file;
    if (!file.Open(path, kFileModeWrite))
        return false;
    bool written = size == 0 || file.Write(data, static_cast<int64_t>(size));
    bool closed = file.Close();
    return written && closed;
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    if (position > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    File file;
    if (!file.Open(path, kFileModeRead))
        return false;
    return file.ReadAt(static_cast<int64_t>(position), buffer, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
}

core::string GetCurrentDirectory()
{
    return GetFileSystemCurrentDirectory();
}

core::string SetCurrentDirectory(const core::string& path)
{
    return SetFileSystemCurrentDirectory(path.c_str());
}

core::string GetApplicationPath()
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->GetApplicationContentsPath() : core::string();
}

core::string GetApplicationFolder()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string CreateUniqueTemporaryDirectory(const core::string& base, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        GUID guid = GenerateGUID();
        // Without randomness the name would be predictable; the failure is already logged.
        if (!guid.IsValid())
            continue;
        core::string path = base;
        path.append(GUIDToString(guid));
        FileUtilitiesDetail::ResolvedEntry e(path);
        if (e.entry.Exists())
        {
            WarningStringMsg("Temporary cache directory '%s' exists", path.c_str());
            continue;
        }
        if (!e.entry.CreateDirectory())
        {
            WarningStringMsg("Failed to create temporary cache directory '%s'", path.c_str());
            continue;
        }
        return path;
    }
    return core::string();
}

bool RenameFileOrDirectory(const core::string& from, const core::string& to)
{
    FileUtilitiesDetail::ResolvedEntry source(from);
    FileUtilitiesDetail::ResolvedEntry destination(to);
    if (destination.entry.Exists())
    {
        ErrorStringMsg("Unable to move cache file '%s' to '%s': destination exists", from.c_str(), to.c_str());
        return false;
    }
    return MoveFileOrDirectory(source.entry, destination.entry, 0);
}

// --- File --------------------------------------------------------------------------------------

void File::SetRetrySleepFunc(RetrySleepFunc func)
{
    FileUtilitiesDetail::g_RetrySleep = func != nullptr ? func : FileUtilitiesDetail::DefaultRetrySleep;
}

File::File()
    : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Path(kMemString)
{
}

File::~File()
{
    Close();
}

void File::Release()
{
    KELVO_DELETE(m_Accessor, kMemResource);
    KELVO_DELETE(m_Entry, kMemResource);
    m_Position = 0;
}

bool File::OpenOnce(const FileEntryData& entry, FileOpenMode mode)
{
    m_Entry = KELVO_NEW(FileEntryData, kMemResource)(entry);
    m_Accessor = KELVO_NEW(FileAccessor, kMemResource)();
    m_Position = 0;
    if (m_Accessor->Open(*m_Entry, mode, 0))
        return true;
    // The accessor's destructor frees whatever the failed open left.
    Release();
    return false;
}

bool File::Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    Close();
    m_Path.assign(entry.path);
    // An entry no handler took (a path too long to store) never opens: no retries.
    const int attempts = entry.accessor == nullptr ? 1 : (flags & kOpenFlagRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            FileUtilitiesDetail::g_RetrySleep(kOpenRetryDelay);
        if (OpenOnce(entry, mode))
            return true;
    }
    return false;
}

bool File::Open(const core::string& path, FileOpenMode mode, uint32_t flags)
{
    core::string resolved = ResolvePath(path.c_str());
    FileEntryData entry(resolved.c_str());
    bool result = Open(entry, mode, flags);
    m_Path = path;
    return result;
}

bool File::Close()
{
    if (!IsOpen())
        return true;
    bool closed = m_Accessor->Close();
    if (!closed)
    {
        core::string message("Closing file ", kMemTempAlloc);
        message.append(m_Path);
        ErrorString(message.c_str());
    }
    Release();
    return closed;
}

int64_t File::Read(void* buffer, int64_t size)
{
    if (!IsOpen() || size <= 0)
        return 0;
    // A single read may stop short of the request (signals, large sizes): keep going
    // until the request is met or the file ends.
    int64_t total = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (total < size)
    {
        uint64_t got = 0;
        if (!m_Accessor->Read(static_cast<uint64_t>(size - total), out + total, got) || got == 0)
            break;
        total += static_cast<int64_t>(got);
    }
    m_Position += total;
    return total;
}

int64_t File::ReadAt(int64_t position, void* buffer, int64_t size)
{
    if (!IsOpen() || position < 0 || size < 0)
        return 0;
    if (!m_Accessor->Seek(position, kFileSeekBegin))
        return 0;
    m_Position = position;
    return Read(buffer, size);
}

bool File::Write(const void* buffer, int64_t size)
{
    if (!IsOpen() || size < 0)
        return false;
    int64_t total = 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    while (total < size)
    {
        uint64_t put = 0;
        if (!m_Accessor->Write(static_cast<uint64_t>(size - total), in + total, put) || put == 0)
            break;
        total += static_cast<int64_t>(put);
    }
    m_Position += total;
    return total == size;
}

int64_t File::GetFileLength()
{
    if (!IsOpen())
        return 0;
    uint64_t length = m_Accessor->GetLength();
    return length > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(length);
}

bool File::Lock(FileLockMode mode)
{
    if (!IsOpen())
        return false;
    FileEntryData& entry = m_Accessor->GetEntry();
    if (entry.fileSystem == nullptr)
        return false;
    if (!entry.fileSystem->Lock(entry, mode))
    {
        // A lock that could not be taken closes the file: this object is closed too.
        if (entry.fileData == nullptr)
            Release();
        return false;
    }
    // Releasing the lock also closed the file.
    if (mode == kFileLockRelease)
        Release();
    return true;
}
