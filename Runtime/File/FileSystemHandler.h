#pragma once
// The two abstractions every file operation goes through: FileEntryData (a path bound to
// the handler that owns it, with the per-open data and the last error) and the handler
// interfaces. FileAccessorHandler declares the I/O operations, FileSystemHandler adds the
// path operations. Failures are results (false, zero, null, empty) plus, where an
// operation says so, an error code left in the entry; nothing here throws.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TimeTicks.h"

enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAlreadyExists = 7,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorOther = 14,
    kFileErrorNotSupported = 15,
};

enum FileOpenMode : int32_t
{
    kFileModeRead = 0,
    kFileModeWrite = 1,     // create or truncate
    kFileModeReadWrite = 2, // open existing without truncating, else create
    kFileModeAppend = 3,    // create if missing, position at the end
};

enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// The values of the BSD advisory-lock operations.
enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

// Flags passed to SetFlags as a mask and new values. 1 and 8 keep a file out of the
// device backup; the memory file system stores all four.
typedef uint32_t FileFlags;
enum : uint32_t
{
    kFileFlagExcludeFromBackup = 1,
    kFileFlag2 = 2,
    kFileFlag4 = 4,
    kFileFlagExcludeFromBackupKeep = 8,
};

// 100-nanosecond ticks since 1 January of year 1; zero means no time. File times come
// from outside: ones beyond the representable range saturate.
typedef int64_t DateTime;
inline void DateTimeFromUnixSeconds(int64_t seconds, DateTime& out) { out = UnixTimeToTicks(seconds); }

enum EnumerateFlags : uint32_t
{
    kEnumNoFilter = 0,
    kEnumSkipHiddenFiles = 2,
    kEnumSkipHiddenDirectories = 4,
    kEnumSkipVisibleFiles = 8,
    kEnumSkipVisibleDirectories = 16,
    kEnumSkipIgnoredNames = 0x20,
    kEnumSkipTempFiles = 0x40,
    kEnumSizeOnly = 0x80,
};

// Path buffers hold at most 1039 characters and the terminating NUL.
constexpr size_t kFilePathCapacity = 1040;

// True when the text fits a path buffer. A longer text is refused with a logged error:
// cut to the buffer it would name some other file or folder (a parent, or "dir/./."),
// which a write or a recursive delete would then act on.
bool FilePathFits(const char* path);

// One listed item of a directory.
struct FileSystemEntry
{
    char path[kFilePathCapacity];
    DateTime lastModified;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden;

    FileSystemEntry() : lastModified(0), isDirectory(false), isSymbolicLink(false), isHidden(false) { path[0] = '\0'; }
};

template<typename T, size_t BlockSize> class dynamic_block_array;
// Listings grow by pages of 32 records; records never move once added.
typedef dynamic_block_array<FileSystemEntry, 32> FileSystemEntryList;

// True when the enumeration flags leave this item out.
bool IsFilteredOut(bool isDirectory, bool startsWithDot, const char* name, uint32_t flags);

class FileAccessorHandler;
class FileSystemHandler;
class FileAccessor;

struct FileEntryData
{
    char path[kFilePathCapacity];
    FileSystemHandler* fileSystem;
    FileAccessorHandler* accessor;
    void* fileData;
    FileError error;

    FileEntryData();
    // Bound to the handler the front end chooses for the path.
    explicit FileEntryData(const char* path);
    // Copies the binding but not the open state.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Rebinds: releases the current handler, stores the path ('\' turned into '/') and
    // attaches the handler the front end picks for it. Without a front end the entry
    // stays unbound; so does a path longer than 1039 characters (its first 1039 are kept
    // for messages, the error is kFileErrorOther and the refusal is logged), so that no
    // operation reaches whatever the cut text happens to name.
    void SetPath(const char* text);
    const char* GetPath() const { return path; }
    // Empty and unbound, without telling the handler (for entries kept inside objects).
    void Clear();

    // Forwarders to the entry's file system; false, zero or null when it has none.
    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory();
    bool CreateDirectory();
    bool CreateFile();
    bool Delete(bool recursive);
    bool SetFlags(FileFlags mask, FileFlags values);
    bool IsLocked();
    bool ResolveToLocalFile(core::string& localPath, uint64_t& offset, uint64_t& size);
    // Through the accessor handler (not the file system).
    uint64_t GetLength();
    // Takes (or releases) the advisory lock. With keepOpen, the accessor takes over the
    // locked open file: its entry becomes this one and owns the open record from then on.
    bool Lock(FileLockMode mode, FileAccessor* keepOpen = nullptr);
};
typedef FileEntryData FileEntry;

class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    virtual ~FileAccessorHandler();
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;

    // Leaves the handler's per-open data in entry.fileData (also after a failed open).
    virtual bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) = 0;
    virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) = 0;
    virtual int64_t GetPosition(FileEntryData& entry) = 0;
    virtual bool SetLength(FileEntryData& entry, uint64_t length) = 0;
    virtual uint64_t GetLength(FileEntryData& entry) = 0;
};

struct FileReservedValue
{
    uint64_t words[2];
};

// Path operations. Operations with a body here are the defaults a handler may keep;
// "not supported" stores kFileErrorNotSupported in the entry and answers false or zero.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void AttachEntry(FileEntryData& entry) = 0;
    virtual void DetachEntry(FileEntryData& entry) = 0;
    virtual const char* GetHandlerName() = 0;
    virtual bool GetParentDirectory(const char* path, core::string& parent);
    virtual const char* GetLastPathComponent(const char* path);
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    virtual bool HasFlag4(FileEntryData& entry);
    virtual bool IsSymbolicLink(FileEntryData& entry);
    virtual bool IsReadOnly(FileEntryData& entry);
    virtual DateTime GetLastModified(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool ReservedQueryA(FileEntryData& entry);
    virtual bool SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values);
    virtual bool CreateFile(FileEntryData& entry);
    virtual bool CreateDirectory(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    // Default: Delete(entry, true), whose result it ignores (true).
    virtual bool DeleteRecursive(FileEntryData& entry);
    virtual bool Canonicalize(FileEntryData& entry, FileEntryData& out);
    virtual bool Lock(FileEntryData& entry, FileLockMode mode);
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);
    // Both entries belong to this handler.
    virtual bool Copy(FileEntryData& from, FileEntryData& to);
    virtual bool Move(FileEntryData& from, FileEntryData& to);
    virtual FileReservedValue ReservedQueryB(FileEntryData& entry);
    virtual bool ExistsWithOptions(FileEntryData& entry, uint32_t options);
    virtual bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) = 0;
    // sizeTotal: the running byte count of kEnumSizeOnly; null when sizes are not asked.
    virtual bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) = 0;
    virtual bool SetModifiedTime(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry) = 0;
    virtual bool ReservedOperationC(FileEntryData& entry);
    virtual bool IsLocalFileSystem(const char* path);
    virtual core::string ToLocalPath(const char* path);

protected:
    static bool NotSupported(FileEntryData& entry)
    {
        entry.error = kFileErrorNotSupported;
        return false;
    }
};
