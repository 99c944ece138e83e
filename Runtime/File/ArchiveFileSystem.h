#pragma once
// The handler (name "Archive") that puts the nodes of mounted archives into the file
// system: a node's path is the reader's mount name followed by the node's path inside
// the archive, reached under the handler's root or under the folder that holds the
// archive file. Nodes open read-only as ArchiveReadFile objects.

#include <cstdint>
#include <map>
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystem : public FileSystemHandler
{
public:
    // root: the handler's own path prefix; one trailing '/' is dropped.
    ArchiveFileSystem(MemLabelId label, const char* root);
    ~ArchiveFileSystem() override;

    // Opens and parses the archive at path, and registers its nodes under mountName
    // (a later archive's node wins over an earlier one with the same key). False when the
    // header can't be read or the path is already mounted (the first mount stays).
    bool MountArchive(const char* path, const char* mountName);
    // Registers an opened reader (not owned: the caller keeps its reference).
    bool AddReader(ArchiveStorageReader* reader);
    // Takes the reader's nodes out: only keys that still lead to this reader are erased,
    // and a key that an earlier archive also has leads to that archive again.
    bool RemoveReader(ArchiveStorageReader* reader);
    bool HasReaders();
    // The reader and node a path leads to (false when none).
    bool FindNode(const char* path, ArchiveStorageReader*& reader, const ArchiveNode*& node);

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

    // Paths under the root or under the folder of a mounted archive (a whole folder name:
    // "/data" does not claim "/database").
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
    bool ExistsWithOptions(FileEntryData& entry, uint32_t options) override;
    // Stored nodes only: the archive file's path and where the node's bytes start in it.
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool SetModifiedTime(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    typedef std::map<core::string, NodeRef, std::less<core::string>,
        LabelledStlAllocator<std::pair<const core::string, NodeRef>, kMemFileId>> NodeMap;
    typedef std::map<core::string, ArchiveStorageReader*, std::less<core::string>,
        LabelledStlAllocator<std::pair<const core::string, ArchiveStorageReader*>, kMemFileId>> ReaderMap;

    // The node map's key of a path (the root or a mount folder and one '/' dropped);
    // mountDirectory receives the folder dropped (empty for the root).
    core::string MakeKey(const char* path, core::string* mountDirectory = nullptr);
    bool StartsWithFolder(const char* path, const core::string& folder) const;
    void AddNodesOf(ArchiveStorageReader* reader);
    const NodeRef* FindRef(const char* path);

    MemLabelId m_Label;
    core::string m_Root;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    ReaderMap m_ArchivesByPath;
    NodeMap m_Nodes;
    Mutex m_Lock;
};
