#pragma once
// A handler standing for an ordered list of handlers, asked from the last added to the
// first. The front end uses one of (local handler, data archive handlers) as its default
// handler, so an unclaimed path is looked for in the archives first and on disk last.
// The chain does not own its handlers.

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_array.h"

class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabelId label = kMemFile) : m_Items(label) {}

    void Append(FileSystemHandler* handler);
    size_t GetHandlerCount() const { return m_Items.size(); }

    // Accessor operations: an entry stays bound to the chain until a handler opens it
    // (and binds it to itself), so I/O through the chain fails.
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
    bool ReservedQueryA(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool Canonicalize(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileReservedValue ReservedQueryB(FileEntryData& entry) override;
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool SetModifiedTime(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool IsLocalFileSystem(const char* path) override;
    core::string ToLocalPath(const char* path) override;

private:
    // The first handler, newest first, that says the entry exists; null when none does.
    FileSystemHandler* FindOwner(FileEntryData& entry);

    dynamic_array<FileSystemHandler*> m_Items;
};
