#pragma once
// The device's own file system. LocalFileSystemPosix implements every handler operation
// with POSIX calls on real paths; LocalFileSystemiPhone answers the folder queries the
// way the device does (the application bundle holds "Data"). The front end creates one
// LocalFileSystemiPhone; it claims every path, as the last resort for all of them.

#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Threading/Mutex.h"

// errno -> FileError: 0 -> none, EPERM/EACCES -> access denied, ENOENT -> not found,
// EEXIST -> already exists, EXDEV -> cross device, anything else -> other.
FileError FileErrorFromErrno(int error);

// The application's contents path (on the device, the bundle that holds the executable
// and "Data"). Empty means the folder of the running executable. The player sets it from
// its command line; tests set it to a folder of their own. A path longer than 1039
// characters is refused with a logged error.
void SetApplicationContentsPath(const char* path);

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetManagedFolder() = 0;
    virtual core::string GetDataFolder() = 0;
    virtual core::string GetBundleContentsPath() = 0;
    virtual core::string GetCachesFolder() = 0;
    virtual core::string GetLibraryFolder() = 0;
    // The user's documents folder (not created here); empty when there is none.
    virtual core::string GetDocumentsFolder() = 0;
    virtual core::string GetUserConfigFolder() = 0;
    virtual core::string GetReservedFolder() = 0;
    virtual core::string GetLastErrorText() = 0;
    virtual int64_t GetReservedValue() = 0;
    virtual bool GetFreeDiskSpace(const char* path, uint64_t& bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void DetachEntry(FileEntryData& entry) override;
    const char* GetHandlerName() override;
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override;
    bool IsSymbolicLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool Canonicalize(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    // Bytes and permission bits; a link to a folder is copied as a link.
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    // A symbolic link is listed with isSymbolicLink set and the kind of what it points to,
    // and never descended into (a link back up the tree would make the walk endless).
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool SetModifiedTime(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool IsLocalFileSystem(const char* path) override;
    core::string ToLocalPath(const char* path) override;

    core::string GetApplicationContentsPath() override;
    core::string GetApplicationFolder() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetBundleContentsPath() override;
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
    core::string GetDocumentsFolder() override;
    core::string GetUserConfigFolder() override;
    core::string GetReservedFolder() override;
    core::string GetLastErrorText() override;
    int64_t GetReservedValue() override;
    bool GetFreeDiskSpace(const char* path, uint64_t& bytes) override;

    // HOME, else the password database's home of the user; found once and kept. Empty
    // when neither knows one (then "~" paths resolve to nothing).
    core::string GetHomeFolder();

protected:
    // The lookup behind GetHomeFolder (tests replace it).
    virtual core::string FindHomeFolder();

    Mutex m_HomeFolderMutex;
    core::string m_HomeFolder;
};

// The folder answers and the backup mark come from the device's shell
// (Platform/iOS/Foundation/ApplicationFolders.h).
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // The main bundle path itself: "Data" lies directly inside it.
    core::string GetApplicationContentsPath() override;
    core::string GetApplicationFolder() override;
    // The user caches, library and documents directories (not created here).
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
    core::string GetDocumentsFolder() override;
    // Flags 1 and 8 keep the file out of the device backup.
    bool SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values) override;
};
