#include "Runtime/File/LocalFileSystem.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileOperations.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_block_array.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"

namespace LocalFileSystemDetail
{
// The per-open record kept in entry.fileData from Open (even a failed one) to Close.
struct OpenRecord
{
    int32_t fd;
};

OpenRecord* GetRecord(const FileEntryData& entry)
{
    return static_cast<OpenRecord*>(entry.fileData);
}

int GetDescriptor(const FileEntryData& entry)
{
    OpenRecord* record = GetRecord(entry);
    return record != nullptr ? record->fd : -1;
}

// The last failure of this thread, for the front end's error text.
thread_local int t_LastErrno = 0;

FileError StoreErrno(FileEntryData* entry, int error)
{
    t_LastErrno = error;
    FileError code = FileErrorFromErrno(error);
    if (entry != nullptr)
        entry->error = code;
    return code;
}

int CloseDescriptor(int fd)
{
    // A close interrupted by a signal on Linux has already released the descriptor;
    // retrying could close a descriptor another thread just got, so it is not repeated.
    int result = close(fd);
    if (result != 0 && errno == EINTR)
        return 0;
    return result;
}

int FlockRetrying(int fd, int operation)
{
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Reads and writes larger than this are split by the kernel anyway.
constexpr uint64_t kMaxTransfer = 0x7ffff000;

pthread_mutex_t g_ApplicationPathMutex = PTHREAD_MUTEX_INITIALIZER;
char g_ApplicationContentsPath[kFilePathCapacity] = "";

// The folder of the running executable, as a device bundle holds its executable.
core::string GetExecutableFolder()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return core::string(kMemString);
    buffer[length] = '\0';
    return DeleteLastPathNameComponent(core::string(buffer, static_cast<size_t>(length), kMemString));
}

// Makes to a link with from's link text. An existing file or link at to is replaced;
// an existing folder is not.
bool CopySymbolicLink(FileEntryData& from, FileEntryData& to)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(from.path, text, sizeof(text) - 1);
    if (length < 0)
    {
        StoreErrno(&from, errno);
        return false;
    }
    text[length] = '\0';
    struct stat existing;
    if (lstat(to.path, &existing) == 0)
    {
        if (S_ISDIR(existing.st_mode))
        {
            to.error = kFileErrorAlreadyExists;
            return false;
        }
        if (unlink(to.path) != 0)
        {
            StoreErrno(&to, errno);
            return false;
        }
    }
    if (symlink(text, to.path) != 0)
    {
        StoreErrno(&to, errno);
        return false;
    }
    return true;
}

bool StatPath(const char* path, struct stat& info)
{
    return stat(path, &info) == 0;
}

bool IsExistingDirectory(const char* path)
{
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

// Lists path into list (see Enumerate). Recurses through itself so that a deep tree
// costs a small frame per level.
bool EnumerateDirectory(const char* path, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags)
{
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return false;

    core::string base(path, kMemTempAlloc);
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    const size_t baseLength = base.size();

    bool result = true;
    while (struct dirent* item = readdir(dir))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const size_t nameLength = std::strlen(name);
        // A path that does not fit a record would be cut into the name of some other
        // item (and a recursive delete would act on that): such items are left out.
        if (baseLength + nameLength > kFilePathCapacity - 1)
            continue;
        base.append(name, nameLength);

        // The item itself first: a link is listed with what it points to (a link to a
        // folder counts as a folder) but never descended into, since a link back up the
        // tree would make a recursive walk (listing, copy, delete, lock test) endless.
        // A vanished item or a link to nowhere is described by itself (or by nothing).
        struct stat info;
        bool haveInfo = lstat(base.c_str(), &info) == 0;
        const bool isLink = haveInfo && S_ISLNK(info.st_mode);
        bool danglingLink = false;
        if (isLink)
        {
            struct stat target;
            if (stat(base.c_str(), &target) == 0)
                info = target;
            else
                danglingLink = true;
        }
        const bool isDirectory = haveInfo && S_ISDIR(info.st_mode);
        const bool startsWithDot = name[0] == '.';

        if (!IsFilteredOut(isDirectory, startsWithDot, name, flags))
        {
            const bool descend = isDirectory && recursive && !isLink;
            if (flags & kEnumSizeOnly)
            {
                if (!isDirectory && haveInfo && !danglingLink && sizeTotal != nullptr)
                    *sizeTotal += static_cast<uint64_t>(info.st_size);
            }
            else
            {
                FileSystemEntry* record = list.emplace_back_checked();
                if (record == nullptr)
                {
                    result = false;
                    break;
                }
                std::memcpy(record->path, base.c_str(), base.size() + 1);
                record->isDirectory = isDirectory;
                record->isSymbolicLink = isLink;
                record->isHidden = startsWithDot;
                record->lastModified = haveInfo ? UnixTimeToTicks(info.st_mtime) : 0;
            }
            if (descend && !EnumerateDirectory(base.c_str(), list, true, sizeTotal, flags))
            {
                result = false;
                break;
            }
        }
        base.resize(baseLength);
    }
    closedir(dir);
    return result;
}
}

FileError FileErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileErrorNone;
        case EPERM:
        case EACCES: return kFileErrorAccessDenied;
        case ENOENT: return kFileErrorNotFound;
        case EEXIST: return kFileErrorAlreadyExists;
        case EXDEV: return kFileErrorCrossDevice;
        default: return kFileErrorOther;
    }
}

void SetApplicationContentsPath(const char* path)
{
    if (path == nullptr)
        path = "";
    // Cut, it would name another folder; the stored path stays as it was.
    if (!FilePathFits(path))
        return;
    pthread_mutex_lock(&LocalFileSystemDetail::g_ApplicationPathMutex);
    const size_t length = std::strlen(path);
    std::memmove(LocalFileSystemDetail::g_ApplicationContentsPath, path, length);
    LocalFileSystemDetail::g_ApplicationContentsPath[length] = '\0';
    pthread_mutex_unlock(&LocalFileSystemDetail::g_ApplicationPathMutex);
}

// --- accessor operations -----------------------------------------------------------------------

LocalFileSystemPosix::LocalFileSystemPosix()
    : m_HomeFolder(kMemString)
{
}

LocalFileSystemPosix::~LocalFileSystemPosix() = default;

bool LocalFileSystemPosix::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    using namespace LocalFileSystemDetail;
    // An entry opened again without a close would lose its descriptor.
    if (entry.fileData != nullptr)
        Close(entry);

    int flags;
    switch (mode)
    {
        case kFileModeWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case kFileModeReadWrite: flags = O_RDWR; break;
        case kFileModeAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: flags = O_RDONLY; break;
    }
    int fd;
    do
        fd = open(entry.path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && mode == kFileModeReadWrite)
    {
        do
            fd = open(entry.path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
    }
    int openErrno = fd < 0 ? errno : 0;
    // A directory opens for reading but is no file: reading it would fail later, or look
    // like an empty file where the folder reports a size of 0.
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        CloseDescriptor(fd);
        fd = -1;
        openErrno = EISDIR;
    }
    if (fd >= 0 && mode == kFileModeAppend)
        lseek(fd, 0, SEEK_END);

    OpenRecord* record = static_cast<OpenRecord*>(KELVO_MALLOC_ALIGNED(kMemFile, sizeof(OpenRecord), 16));
    record->fd = fd;
    entry.fileData = record;
    entry.fileSystem = this;
    entry.accessor = this;
    if (fd < 0)
        StoreErrno(&entry, openErrno);
    else
        entry.error = kFileErrorNone;
    return entry.error == kFileErrorNone && fd >= 0;
}

bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return Seek(entry, static_cast<int64_t>(position), kFileSeekBegin) && Read(entry, size, buffer, bytesRead);
}

bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    using namespace LocalFileSystemDetail;
    bytesRead = 0;
    int fd = GetDescriptor(entry);
    if (fd < 0)
        return false;
    const size_t request = static_cast<size_t>(size < kMaxTransfer ? size : kMaxTransfer);
    ssize_t result;
    do
    {
        errno = 0;
        result = read(fd, buffer, request);
    }
    while (result < 0 && errno == EINTR);
    if (result >= 1)
    {
        bytesRead = static_cast<uint64_t>(result);
        return true;
    }
    // End of file leaves errno 0, so it is reported as no error.
    StoreErrno(&entry, result == 0 ? 0 : errno);
    return false;
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return Seek(entry, static_cast<int64_t>(position), kFileSeekBegin) && Write(entry, size, data, bytesWritten);
}

bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    using namespace LocalFileSystemDetail;
    bytesWritten = 0;
    int fd = GetDescriptor(entry);
    if (fd < 0)
        return false;
    const size_t request = static_cast<size_t>(size < kMaxTransfer ? size : kMaxTransfer);
    ssize_t result;
    do
        result = write(fd, data, request);
    while (result < 0 && errno == EINTR);
    if (result >= 0)
    {
        bytesWritten = static_cast<uint64_t>(result);
        return true;
    }
    StoreErrno(&entry, errno);
    return false;
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    using namespace LocalFileSystemDetail;
    OpenRecord* record = GetRecord(entry);
    if (record == nullptr)
        return true;
    int fd = record->fd;
    KELVO_FREE(kMemFile, record);
    entry.fileData = nullptr;
    if (fd < 0)
        return true;
    entry.error = kFileErrorNone;
    if (CloseDescriptor(fd) != 0)
        StoreErrno(&entry, errno);
    return entry.error == kFileErrorNone;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    int fd = LocalFileSystemDetail::GetDescriptor(entry);
    if (fd < 0)
        return false;
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    off_t result;
    do
        result = lseek(fd, static_cast<off_t>(offset), whence);
    while (result < 0 && errno == EINTR);
    return result >= 0;
}

int64_t LocalFileSystemPosix::GetPosition(FileEntryData& entry)
{
    int fd = LocalFileSystemDetail::GetDescriptor(entry);
    if (fd < 0)
        return 0;
    off_t result;
    do
        result = lseek(fd, 0, SEEK_CUR);
    while (result < 0 && errno == EINTR);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    if (length > static_cast<uint64_t>(INT64_MAX))
        return false;
    return truncate(entry.path, static_cast<off_t>(length)) == 0;
}

uint64_t LocalFileSystemPosix::GetLength(FileEntryData& entry)
{
    struct stat info;
    if (!LocalFileSystemDetail::StatPath(entry.path, info) || info.st_size < 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

// --- path operations ---------------------------------------------------------------------------

bool LocalFileSystemPosix::HandlesPath(const char*)
{
    return true;
}

core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        path = "";
    if (IsAbsolutePath(path))
        return core::string(path, kMemString);
    // Only "~" and "~/..." mean the home folder; "~name" is an ordinary relative name
    // (joined to the home text it would name some other folder beside it).
    if (path[0] == '~' && (path[1] == '\0' || path[1] == '/'))
    {
        core::string result = GetHomeFolder();
        // Without a home folder "~/x" would become "/x", a path at the root: it resolves
        // to the empty text, which names nothing.
        if (result.empty())
        {
            ErrorStringMsg("Cannot resolve '%s': the home folder is unknown", path);
            return result;
        }
        result.append(path + 1);
        return result;
    }
    return AppendPathName(GetFileSystemCurrentDirectory(), core::string(path, kMemString));
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::AttachEntry(FileEntryData& entry)
{
    entry.fileSystem = this;
    entry.accessor = this;
}

void LocalFileSystemPosix::DetachEntry(FileEntryData&)
{
}

const char* LocalFileSystemPosix::GetHandlerName()
{
    return "Local";
}

bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& parent)
{
    if (path == nullptr)
        return false;
    core::string text(path, kMemTempAlloc);
    text.replace_all('\\', '/');
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '/')
        --length;
    size_t slash = core::string::npos;
    for (size_t i = length; i-- > 0;)
    {
        if (text[i] == '/')
        {
            slash = i;
            break;
        }
    }
    if (slash == core::string::npos)
        return false;
    parent = core::string(text.c_str(), slash, kMemString);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    return LocalFileSystemDetail::IsExistingDirectory(entry.path);
}

bool LocalFileSystemPosix::HasFlag4(FileEntryData&)
{
    return false;
}

bool LocalFileSystemPosix::IsSymbolicLink(FileEntryData& entry)
{
    struct stat info;
    return lstat(entry.path, &info) == 0 && S_ISLNK(info.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat info;
    return lstat(entry.path, &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

DateTime LocalFileSystemPosix::GetLastModified(FileEntryData& entry)
{
    struct stat info;
    if (!LocalFileSystemDetail::StatPath(entry.path, info))
        return 0;
    return UnixTimeToTicks(info.st_mtime);
}

bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    using namespace LocalFileSystemDetail;
    struct stat info;
    if (!StatPath(entry.path, info))
        return false;
    if (S_ISDIR(info.st_mode))
    {
        FileSystemEntryList list(kMemDynamicArray);
        if (!Enumerate(entry, list, false, nullptr, 0))
            return false;
        FileEntryData* child = KELVO_NEW(FileEntryData, kMemTempAlloc)();
        bool locked = false;
        for (size_t i = 0; i < list.size() && !locked; ++i)
        {
            // A linked folder lies outside (or, linking back up, inside) this one.
            if (list[i].isSymbolicLink && list[i].isDirectory)
                continue;
            child->SetPath(list[i].path);
            locked = child->IsLocked();
        }
        KELVO_DELETE(child, kMemTempAlloc);
        return locked;
    }

    FileEntryData probe(entry);
    if (!Open(probe, kFileModeRead, 0))
    {
        Close(probe);
        return true;
    }
    int fd = GetDescriptor(probe);
    bool locked = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        FlockRetrying(fd, LOCK_UN | LOCK_NB);
    Close(probe);
    return locked;
}

bool LocalFileSystemPosix::SetFlags(FileEntryData&, FileFlags, FileFlags)
{
    return true;
}

bool LocalFileSystemPosix::CreateFile(FileEntryData& entry)
{
    if (Exists(entry))
        return false;
    // Exclusive: a file that appears between the check and the open is not truncated.
    int fd;
    do
        fd = open(entry.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        LocalFileSystemDetail::t_LastErrno = errno;
        return false;
    }
    LocalFileSystemDetail::CloseDescriptor(fd);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileEntryData& entry)
{
    if (mkdir(entry.path, 0755) != 0)
    {
        LocalFileSystemDetail::StoreErrno(&entry, errno);
        return false;
    }
    entry.error = kFileErrorNone;
    return true;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        const bool isLink = IsSymbolicLink(entry);
        // A link to a directory is removed itself; what it points to is never touched.
        if (recursive && !isLink)
        {
            FileSystemEntryList list(kMemDynamicArray);
            Enumerate(entry, list, false, nullptr, 0);
            FileEntryData* child = KELVO_NEW(FileEntryData, kMemTempAlloc)();
            for (size_t i = 0; i < list.size(); ++i)
            {
                child->SetPath(list[i].path);
                if (child->fileSystem != nullptr)
                    child->fileSystem->Delete(*child, true);
            }
            KELVO_DELETE(child, kMemTempAlloc);
        }
        return (isLink ? unlink(entry.path) : rmdir(entry.path)) == 0;
    }
    return unlink(entry.path) == 0;
}

bool LocalFileSystemPosix::Canonicalize(FileEntryData& entry, FileEntryData& out)
{
    char resolved[PATH_MAX];
    if (realpath(entry.path, resolved) == nullptr)
        return false;
    out.SetPath(resolved);
    return true;
}

bool LocalFileSystemPosix::Lock(FileEntryData& entry, FileLockMode mode)
{
    using namespace LocalFileSystemDetail;
    if (mode == kFileLockRelease)
    {
        int fd = GetDescriptor(entry);
        if (fd < 0)
            return false;
        if (FlockRetrying(fd, LOCK_UN) != 0)
            return false;
        return Close(entry);
    }
    if (GetDescriptor(entry) < 0)
    {
        if (!Open(entry, kFileModeReadWrite, 1))
        {
            Close(entry);
            return false;
        }
    }
    int operation = mode == kFileLockShared ? LOCK_SH : LOCK_EX;
    if (FlockRetrying(GetDescriptor(entry), operation | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    struct stat info;
    if (lstat(entry.path, &info) != 0)
        return false;
    mode_t mode = readOnly ? (info.st_mode & 0xff6d) : (info.st_mode | S_IWUSR);
    return chmod(entry.path, mode & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    using namespace LocalFileSystemDetail;
    // A link to a folder is copied as a link: following it could lead back into the tree
    // being copied, without end.
    struct stat linkInfo;
    if (lstat(from.path, &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode) && IsExistingDirectory(from.path))
        return CopySymbolicLink(from, to);

    // Opening the target for writing truncates it: were it the source itself (the same
    // path, another spelling or a hard link), its content would be gone.
    struct stat sourceInfo;
    struct stat targetInfo;
    if (stat(from.path, &sourceInfo) == 0 && stat(to.path, &targetInfo) == 0
        && sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino)
    {
        to.error = kFileErrorAlreadyExists;
        return false;
    }
    {
        FileAccessor source;
        FileAccessor target;
        if (!source.Open(from.path, kFileModeRead, 0) || !target.Open(to.path, kFileModeWrite, 0))
            return false;
        if (!CopyFileBytes(source, target))
            return false;
        // A close that fails may have lost written data.
        if (!target.Close())
            return false;
    }

    // The target gets the source's permission bits.
    struct stat info;
    if (stat(from.path, &info) != 0)
    {
        StoreErrno(&from, errno);
        return false;
    }
    if (chmod(to.path, info.st_mode & 07777) != 0)
    {
        StoreErrno(&to, errno);
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    core::string source = ToAbsolutePath(from.path);
    core::string target = ToAbsolutePath(to.path);
    if (rename(source.c_str(), target.c_str()) != 0)
    {
        LocalFileSystemDetail::StoreErrno(&from, errno);
        return false;
    }
    from.error = kFileErrorNone;
    return true;
}

bool LocalFileSystemPosix::ExistsWithOptions(FileEntryData& entry, uint32_t options)
{
    if (options & 1)
        return false;
    return Exists(entry);
}

bool LocalFileSystemPosix::ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size)
{
    if (!Exists(entry))
        return false;
    localPath = core::string(entry.path, kMemString);
    offset = 0;
    size = entry.fileSystem != nullptr ? entry.fileSystem->GetLength(entry) : 0;
    return true;
}

bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags)
{
    return LocalFileSystemDetail::EnumerateDirectory(entry.path, list, recursive, sizeTotal, flags);
}

bool LocalFileSystemPosix::SetModifiedTime(FileEntryData& entry)
{
    return utime(entry.path, nullptr) == 0;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    return access(entry.path, F_OK) == 0;
}

bool LocalFileSystemPosix::IsLocalFileSystem(const char*)
{
    return true;
}

core::string LocalFileSystemPosix::ToLocalPath(const char* path)
{
    return core::string(path != nullptr ? path : "", kMemString);
}

// --- folders -----------------------------------------------------------------------------------

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    using namespace LocalFileSystemDetail;
    pthread_mutex_lock(&g_ApplicationPathMutex);
    core::string path(g_ApplicationContentsPath, kMemString);
    pthread_mutex_unlock(&g_ApplicationPathMutex);
    if (path.empty())
        path = GetExecutableFolder();
    return path;
}

core::string LocalFileSystemPosix::GetApplicationFolder()
{
    return DeleteLastPathNameComponent(GetApplicationContentsPath());
}

core::string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), "Managed");
}

core::string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathName(GetApplicationFolder(), "Data");
}

core::string LocalFileSystemPosix::GetBundleContentsPath()
{
    return GetApplicationContentsPath();
}

core::string LocalFileSystemPosix::GetCachesFolder()
{
    core::string library = GetLibraryFolder();
    if (library.empty())
        return library;
    core::string caches = AppendPathName(library, "Caches");
    mkdir(caches.c_str(), 0755);
    return caches;
}

core::string LocalFileSystemPosix::GetLibraryFolder()
{
    return GetUserConfigFolder();
}

core::string LocalFileSystemPosix::GetDocumentsFolder()
{
    core::string home = GetHomeFolder();
    return home.empty() ? home : AppendPathName(home, "Documents");
}

core::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string(kMemString);
    core::string path = AppendPathName(core::string(home, kMemString), ".config/kelvo3d");
    if (!LocalFileSystemDetail::IsExistingDirectory(path.c_str()))
    {
        PrintfConsole("Creating user config folder: %s\n", path.c_str());
        mkdir(path.c_str(), 0700);
    }
    return path;
}

core::string LocalFileSystemPosix::GetReservedFolder()
{
    return core::string(kMemString);
}

core::string LocalFileSystemPosix::GetLastErrorText()
{
    int error = LocalFileSystemDetail::t_LastErrno;
    if (error == 0)
        return core::string(kMemString);
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    return core::string(text, kMemString);
}

int64_t LocalFileSystemPosix::GetReservedValue()
{
    return 0;
}

bool LocalFileSystemPosix::GetFreeDiskSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (statvfs(path, &info) != 0)
    {
        PrintfConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

core::string LocalFileSystemPosix::FindHomeFolder()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return core::string(home, kMemString);
    struct passwd record;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return core::string(found->pw_dir, kMemString);
    return core::string(kMemString);
}

core::string LocalFileSystemPosix::GetHomeFolder()
{
    Mutex::AutoLock lock(m_HomeFolderMutex);
    if (m_HomeFolder.empty())
        m_HomeFolder = FindHomeFolder();
    return core::string(m_HomeFolder, kMemString);
}

// --- device answers ----------------------------------------------------------------------------

core::string LocalFileSystemiPhone::GetApplicationContentsPath()
{
    return core::string(GetMainBundlePath().c_str(), kMemString);
}

core::string LocalFileSystemiPhone::GetApplicationFolder()
{
    return GetApplicationContentsPath();
}

core::string LocalFileSystemiPhone::GetCachesFolder()
{
    return core::string(GetUserCachesDirectory().c_str(), kMemString);
}

core::string LocalFileSystemiPhone::GetLibraryFolder()
{
    return core::string(GetUserLibraryDirectory().c_str(), kMemString);
}

core::string LocalFileSystemiPhone::GetDocumentsFolder()
{
    return core::string(GetUserDocumentsDirectory().c_str(), kMemString);
}

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values)
{
    LocalFileSystemPosix::SetFlags(entry, mask, values);
    return ApplyBackupExclusion(entry.path, mask, values);
}
