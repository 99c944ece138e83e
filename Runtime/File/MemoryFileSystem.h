#pragma once
// Files and directories kept in memory under "mem:/dir/file" paths: one handler of the
// file-system chain. Entries are keyed by a normalised, lower-case path (so "mem:/A/B.txt",
// "/a/b.txt" and "a/b.txt/" name one file); a directory is an entry without data, and
// directories are implicit in keys (creating a/b/c makes no entries for a or a/b).
// Copies share their data until either side is opened for writing.

#include <cstdint>
#include <map>
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Threading/Mutex.h"

class MemoryFileData;

enum MemoryFileState : int32_t
{
    kMemoryFileOpenedForReading = 1,
    kMemoryFileOpenedForWriting = 2,
    kMemoryFileClosed = 8,
};

struct MemoryFileEntry
{
    MemoryFileData* data; // null: a directory
    DateTime modificationTime;
    int32_t state;
    FileFlags flags;
    bool shared; // the data is also another entry's: clone it before writing
    core::string displayName; // the path as its creator spelt it, when that differs from the key

    MemoryFileEntry() : data(nullptr), modificationTime(0), state(kMemoryFileClosed), flags(0), shared(false) {}
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    // root: the prefix that marks memory paths ("mem:/"); one trailing '/' is dropped.
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // The key of a path: everything up to and including the first occurrence of the root
    // prefix dropped, then all leading '/', one trailing '/', and A-Z lower-cased.
    core::string MakeKey(const char* path) const;
    // The same steps without the lower-casing.
    core::string NormalizePath(const char* path) const;
    // key lies at or below directory (both lose one trailing '/'; letter case ignored; an
    // empty directory holds everything).
    static bool IsPathUnder(const core::string& key, const core::string& directory);
    const core::string& GetRoot() const { return m_Root; }
    size_t GetEntryCount();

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
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool Canonicalize(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    // Refuses to move a directory to a path at or below itself: the entries would be
    // re-keyed into the tree being moved and overwrite one another.
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool SetModifiedTime(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    // The state of the entry at path (kMemoryFileClosed when missing); for tests and tools.
    int32_t GetEntryState(const char* path);

private:
    typedef std::map<core::string, MemoryFileEntry*, std::less<core::string>,
        LabelledStlAllocator<std::pair<const core::string, MemoryFileEntry*>, kMemFileId>> EntryMap;

    MemoryFileEntry* FindEntry(const char* path);
    // Inserts the key when absent; an existing entry is returned whatever its kind.
    MemoryFileEntry* FindOrCreateEntry(const char* path, bool asDirectory);
    void DestroyEntry(MemoryFileEntry* entry);
    // Appends the records of the walk (Enumerate without the entry wrapper).
    bool EnumerateKey(const char* path, FileSystemEntryList& list, bool recursive, uint32_t flags);

    EntryMap m_Entries;
    Mutex m_Mutex;
    core::string m_Root;
};
