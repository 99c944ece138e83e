#pragma once
// Convenience operations on files and directories. Every path is first resolved by the
// file system front end (relative paths against the current directory, "~" against the
// home folder, mounted prefixes kept), then handed to the handler that owns it.

#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/CoreString.h"

template<typename T, size_t Align> class dynamic_array;

bool IsFileCreated(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
// Asked of the mounted handlers, newest first, then of the local one (starts with '/').
bool IsAbsoluteFilePath(const core::string& path);

// An existing path answers whether it is a directory. Otherwise the directory is made;
// a failure prints "CreateDirectory '%s' failed: %s (current dir: %s)\n" to the console.
bool CreateDirectory(const core::string& path);
inline bool CreateDirectoryAtPath(const core::string& path) { return CreateDirectory(path); }
// With recursive, missing parents are made first.
bool CreateDirectoryRecursive(const core::string& path, bool recursive = true);
// An existing path answers whether it is not a directory; otherwise an empty file is made.
bool CreateFile(const core::string& path);
// False when nothing exists at the path; directories lose their contents when recursive.
bool DeleteFileOrDirectory(const core::string& path, bool recursive = true);
// -1 when the file does not exist.
int64_t GetFileLength(const core::string& path);

enum FolderContentsNaming : int32_t
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToPrefix = 1,
    kFolderContentsFullPaths = 2,
};
// Adds the directory's entries to out. Relative forms drop the prefix (the current
// directory or the given one) and the separators after it when a name lies inside it.
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderContentsNaming naming = kFolderContentsFullPaths, const core::string& prefix = core::string());
// The entries relative to the current directory.
bool GetDirectoryListing(const core::string& path, std::set<core::string>& out);

// Whole-file reads: true only when the whole length was read; otherwise out is emptied.
bool ReadFileToArray(dynamic_array<uint8_t, alignof(uint8_t)>& out, const core::string& path);
bool ReadTextFile(core::string& out, const core::string& path);
// Creates or truncates; true when every byte was written.
bool WriteBytesToFile(const void* data, size_t size, const core::string& path);
// size bytes at position; true when all of them were read.
bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size);

core::string GetCurrentDirectory();
// Stores the path as the current directory (at most 1039 characters); returns the previous.
core::string SetCurrentDirectory(const core::string& path);
// The application's path as the file system reports it (on the device the bundle), and
// that path without its last component.
core::string GetApplicationPath();
core::string GetApplicationFolder();

// Up to attempts times: base + 32 hex digits of a new GUID (no separator in between).
// An existing or uncreatable path is reported as a warning and another is tried. The
// path made, or empty after the attempts.
core::string CreateUniqueTemporaryDirectory(const core::string& base, int attempts);
// Moves a file or folder to a path where nothing is yet. An existing destination is left
// alone: "Unable to move cache file '%s' to '%s': destination exists" (error) and false.
bool RenameFileOrDirectory(const core::string& from, const core::string& to);

class FileAccessor;

// A file opened through the file system, with its own read/write position.
class File
{
public:
    // Open flags: retry the open (5 attempts, 0.2 s apart) before giving up.
    enum : uint32_t
    {
        kOpenFlagNone = 0,
        kOpenFlagRetry = 1u << 1,
    };
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryDelay = 0.2;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes what was open first. False (and closed) when the open failed.
    bool Open(const core::string& path, FileOpenMode mode, uint32_t flags = kOpenFlagNone);
    bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags = kOpenFlagNone);
    // Logs "Closing file <path>" as an error when the close fails; true otherwise.
    bool Close();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }

    // Bytes read (fewer only at the end of the file or on an error); advances the position.
    int64_t Read(void* buffer, int64_t size);
    // Reads at position; the position becomes position + the bytes read.
    int64_t ReadAt(int64_t position, void* buffer, int64_t size);
    // True only when all bytes were written; advances by what was written.
    bool Write(const void* buffer, int64_t size);
    int64_t GetFileLength();
    int64_t GetPosition() const { return m_Position; }
    const core::string& GetPath() const { return m_Path; }
    // Advisory lock on the open file (kFileLockShared, kFileLockExclusive); releasing
    // (kFileLockRelease) also closes it.
    bool Lock(FileLockMode mode);

    // How retries wait (Thread::Sleep unless replaced; tests count the attempts).
    typedef void (*RetrySleepFunc)(double seconds);
    static void SetRetrySleepFunc(RetrySleepFunc func);

private:
    bool OpenOnce(const FileEntryData& entry, FileOpenMode mode);
    void Release();

    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    int64_t m_Position;
    core::string m_Path;
};
