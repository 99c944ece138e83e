#include "Runtime/File/FileSystem.h"
#include <atomic>
#include <cstring>
#include <pthread.h>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/ReadWriteLock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Mutex.h"

namespace FileSystemDetail
{
std::atomic<FileSystem*> g_FileSystem{nullptr};

void CloseReadManagerHandles()
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseAllCachedFiles();
}

// Any thread may resolve relative paths while the main thread changes the current
// directory: the buffer is only touched under this lock (constant-initialised, so it
// works at any point of start-up or shutdown).
pthread_mutex_t g_CurrentDirectoryMutex = PTHREAD_MUTEX_INITIALIZER;
char g_CurrentDirectory[kFilePathCapacity] = "";

class CurrentDirectoryLock
{
public:
    CurrentDirectoryLock() { pthread_mutex_lock(&g_CurrentDirectoryMutex); }
    ~CurrentDirectoryLock() { pthread_mutex_unlock(&g_CurrentDirectoryMutex); }
};
}

core::string GetFileSystemCurrentDirectory()
{
    FileSystemDetail::CurrentDirectoryLock lock;
    return core::string(FileSystemDetail::g_CurrentDirectory, kMemString);
}

core::string SetFileSystemCurrentDirectory(const char* path)
{
    if (path == nullptr)
        path = "";
    // A cut directory would make every relative path name something else: refused, and
    // the current directory stays as it was.
    if (!FilePathFits(path))
        return GetFileSystemCurrentDirectory();
    FileSystemDetail::CurrentDirectoryLock lock;
    core::string previous(FileSystemDetail::g_CurrentDirectory, kMemString);
    const size_t length = std::strlen(path);
    std::memmove(FileSystemDetail::g_CurrentDirectory, path, length);
    FileSystemDetail::g_CurrentDirectory[length] = '\0';
    return previous;
}

FileSystem::FileSystem(MemLabelId label)
    : m_Label(label)
    , m_DefaultHandler(nullptr)
    , m_LocalHandler(nullptr)
    , m_DefaultChain(nullptr)
    , m_PlayerDataArchive(nullptr)
    , m_MemoryFileSystem(nullptr)
    , m_MountedHandlers(label)
    , m_Lock(nullptr)
    , m_MemoryMountMutex(nullptr)
    , m_MemoryMountCount(0)
{
    m_Lock = KELVO_NEW(ReadWriteLock, label)();
    m_MemoryMountMutex = KELVO_NEW(Mutex, label)();
    m_LocalHandler = KELVO_NEW(LocalFileSystemiPhone, label)();
    m_DefaultHandler = m_LocalHandler;
    m_MemoryFileSystem = KELVO_NEW(MemoryFileSystem, label)("mem:/");
}

FileSystem::~FileSystem()
{
    KELVO_DELETE(m_MemoryFileSystem, m_Label);
    KELVO_DELETE(m_PlayerDataArchive, m_Label);
    KELVO_DELETE(m_DefaultChain, m_Label);
    KELVO_DELETE(m_LocalHandler, m_Label);
    KELVO_DELETE(m_MemoryMountMutex, m_Label);
    KELVO_DELETE(m_Lock, m_Label);
    m_DefaultHandler = nullptr;
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ScopedReadLock lock(*m_Lock);
    for (size_t i = m_MountedHandlers.size(); i-- > 0;)
    {
        if (m_MountedHandlers[i]->HandlesPath(path))
            return m_MountedHandlers[i];
    }
    return m_DefaultHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ScopedWriteLock lock(*m_Lock);
    for (FileSystemHandler* mounted : m_MountedHandlers)
    {
        if (mounted == handler)
            return false;
    }
    if (!m_MountedHandlers.reserve(m_MountedHandlers.size() + 1, false))
        return false;
    m_MountedHandlers.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    // Handles the read manager keeps may belong to the handler that goes away.
    FileSystemDetail::CloseReadManagerHandles();
    ScopedWriteLock lock(*m_Lock);
    for (FileSystemHandler** it = m_MountedHandlers.begin(); it != m_MountedHandlers.end(); ++it)
    {
        if (*it == handler)
        {
            m_MountedHandlers.erase(it, it + 1);
            return true;
        }
    }
    return false;
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        ScopedReadLock lock(*m_Lock);
        for (size_t i = m_MountedHandlers.size(); i-- > 0;)
        {
            FileSystemHandler* handler = m_MountedHandlers[i];
            if (handler->IsAbsolutePath(path))
                return core::string(path, kMemString);
            if (handler->IsLocalFileSystem(path))
                return handler->ToAbsolutePath(path);
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ScopedReadLock lock(*m_Lock);
        for (size_t i = m_MountedHandlers.size(); i-- > 0;)
        {
            if (m_MountedHandlers[i]->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, FileSystemEntryList& list, bool recursive, uint32_t flags)
{
    if (path == nullptr)
        path = "";
    // Listing a cut path would list some other folder.
    if (!FilePathFits(path))
        return false;
    FileSystemHandler* handler = FindHandler(path);
    FileEntryData entry;
    std::memcpy(entry.path, path, std::strlen(path) + 1);
    handler->AttachEntry(entry);
    if (entry.fileSystem == nullptr)
        return false;
    return entry.fileSystem->Enumerate(entry, list, recursive, nullptr, flags);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntryData entry(path);
    return entry.fileSystem != nullptr && entry.fileSystem->Delete(entry, recursive);
}

bool FileSystem::AddDefaultHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ScopedWriteLock lock(*m_Lock);
    AddDefaultHandlerLocked(handler);
    return true;
}

void FileSystem::AddDefaultHandlerLocked(FileSystemHandler* handler)
{
    if (m_DefaultChain == nullptr)
    {
        m_DefaultChain = KELVO_NEW(HandlerChain, m_Label)(m_Label);
        m_DefaultChain->Append(m_LocalHandler);
    }
    m_DefaultChain->Append(handler);
    m_DefaultHandler = m_DefaultChain;
}

FileSystemHandler* FileSystem::GetDefaultHandler()
{
    ScopedReadLock lock(*m_Lock);
    return m_DefaultHandler;
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    Mutex::AutoLock lock(*m_MemoryMountMutex);
    if (m_MemoryMountCount++ == 0)
        Mount(m_MemoryFileSystem);
    return m_MemoryFileSystem;
}

void FileSystem::UnmountMemoryFileSystem()
{
    Mutex::AutoLock lock(*m_MemoryMountMutex);
    // An unpaired unmount would make the count negative and the next mount a no-op.
    if (m_MemoryMountCount <= 0)
    {
        ErrorString("UnmountMemoryFileSystem called without a matching MountMemoryFileSystem");
        return;
    }
    if (m_MemoryMountCount-- == 1)
        Unmount(m_MemoryFileSystem);
}

bool FileSystem::InstallPlayerDataArchive(const core::string& mountPoint, const core::string& archivePath)
{
    {
        FileEntryData archive(archivePath.c_str());
        if (!archive.Exists())
            return false;
    }
    PrintfConsole("Loading player data from %s\n", archivePath.c_str());
    ArchiveFileSystem* handler = nullptr;
    {
        ScopedWriteLock lock(*m_Lock);
        if (m_PlayerDataArchive == nullptr)
        {
            m_PlayerDataArchive = KELVO_NEW(ArchiveFileSystem, m_Label)(m_Label, mountPoint.c_str());
            AddDefaultHandlerLocked(m_PlayerDataArchive);
        }
        handler = m_PlayerDataArchive;
    }
    // Outside the lock: the archive's header is read through entries that ask the front
    // end for their handler.
    if (!handler->MountArchive(archivePath.c_str(), nullptr))
    {
        PrintfConsole("Failed to install Player data archive: %s!\n", archivePath.c_str());
        return false;
    }
    return true;
}


core::string FileSystem::GetCurrentDirectory()
{
    return GetFileSystemCurrentDirectory();
}

core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    return SetFileSystemCurrentDirectory(path.c_str());
}

core::string FileSystem::GetApplicationContentsPath()
{
    return m_LocalHandler->GetApplicationContentsPath();
}

core::string FileSystem::GetApplicationFolder()
{
    return m_LocalHandler->GetApplicationFolder();
}

core::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

bool FileSystem::GetFreeDiskSpace(const char* path, uint64_t& bytes)
{
    return m_LocalHandler->GetFreeDiskSpace(path, bytes);
}

void CreateFileSystem()
{
    if (FileSystemDetail::g_FileSystem.load(std::memory_order_acquire) != nullptr)
        return;
    FileSystem* fileSystem = KELVO_NEW(FileSystem, kMemFile)(kMemFile);
    FileSystemDetail::g_FileSystem.store(fileSystem, std::memory_order_release);
}

void DestroyFileSystem()
{
    FileSystemDetail::CloseReadManagerHandles();
    FileSystem* fileSystem = FileSystemDetail::g_FileSystem.exchange(nullptr, std::memory_order_acq_rel);
    KELVO_DELETE(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    return FileSystemDetail::g_FileSystem.load(std::memory_order_acquire);
}

core::string ResolvePath(FileSystem* fileSystem, const char* path)
{
    // The empty text names nothing. Resolved like other relative paths it would name the
    // current directory itself, and an unset path handed to a delete would remove it.
    if (fileSystem == nullptr || path == nullptr || path[0] == '\0')
        return core::string(path != nullptr ? path : "", kMemString);
    return fileSystem->ToAbsolutePath(path);
}

core::string ResolvePath(const char* path)
{
    return ResolvePath(GetFileSystem(), path);
}
