#pragma once
// The file system front end: the one process-wide object through which every path
// reaches its handler. It owns the local handler, keeps the handlers that other parts
// of the engine mount (newest asked first) and falls back to its default handler (the
// local one, or a chain of the local one and the data archives once those are added).
// It also holds the process's current directory and forwards the local folder queries.

#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class ArchiveFileSystem;
class HandlerChain;
class LocalFileSystemHandler;
class MemoryFileSystem;
class Mutex;
class ReadWriteLock;

class FileSystem
{
public:
    explicit FileSystem(MemLabelId label);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Never null: the default handler takes every path no mounted handler claims.
    FileSystemHandler* FindHandler(const char* path);

    // Mounted handlers are not owned: whoever mounts one unmounts and destroys it, and
    // keeps it alive while entries refer to it. False for null or already mounted.
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    bool Enumerate(const char* path, FileSystemEntryList& list, bool recursive, uint32_t flags);
    bool Delete(const char* path, bool recursive);

    // Adds a handler behind the unclaimed paths: the first call replaces the default
    // handler by a chain of (local handler, handler); later calls append to that chain,
    // so the newest is asked first and the disk last. The data-archive install builds
    // on this. Not owned, like mounted handlers.
    bool AddDefaultHandler(FileSystemHandler* handler);
    FileSystemHandler* GetDefaultHandler();

    // The memory file system ("mem:/") is owned here and mounted while at least one
    // caller needs it: every Mount call is paired with one Unmount call.
    MemoryFileSystem* MountMemoryFileSystem();
    void UnmountMemoryFileSystem();
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }

    // Mounts the player data archive at archivePath so that its files appear under
    // mountPoint (the data folder), looked for in the archives before the disk. A
    // missing archive gives false without a message; one that does not mount prints
    // "Failed to install Player data archive: %s!" and gives false. A later call mounts
    // a further archive on the same handler.
    bool InstallPlayerDataArchive(const core::string& mountPoint, const core::string& archivePath);
    ArchiveFileSystem* GetPlayerDataArchive() { return m_PlayerDataArchive; }

    // The stored current directory; Set returns the previous. A path longer than 1039
    // characters is refused with a logged error and the directory stays as it was.
    core::string GetCurrentDirectory();
    core::string SetCurrentDirectory(const core::string& path);

    core::string GetApplicationContentsPath();
    core::string GetApplicationFolder();
    core::string GetLastErrorText();
    bool GetFreeDiskSpace(const char* path, uint64_t& bytes);
    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    // Under the write lock.
    void AddDefaultHandlerLocked(FileSystemHandler* handler);

    MemLabelId m_Label;
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    HandlerChain* m_DefaultChain;
    ArchiveFileSystem* m_PlayerDataArchive;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    ReadWriteLock* m_Lock;
    Mutex* m_MemoryMountMutex;
    int32_t m_MemoryMountCount;
};

// Allocated under label File. Create before the first file access; destroy at shutdown.
void CreateFileSystem();
void DestroyFileSystem();
FileSystem* GetFileSystem();

// The path as the handlers will see it: relative paths and "~" resolved, mount-prefixed
// paths unchanged. Without a front end the text comes back as it is; the empty text
// stays empty (it names nothing, not the current directory).
core::string ResolvePath(FileSystem* fileSystem, const char* path);
core::string ResolvePath(const char* path);

// The current-directory store lives beside the front end, so it works before it exists.
core::string GetFileSystemCurrentDirectory();
core::string SetFileSystemCurrentDirectory(const char* path);
