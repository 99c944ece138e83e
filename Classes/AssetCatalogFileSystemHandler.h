#pragma once
// A read-only file-system handler for the files the application keeps as data assets of its
// asset catalog. Mounted for the root "res:" at launch: "res:textures/ball" (and
// "res:/textures/ball") is the data asset "textures/ball". Opening for reading, reading,
// seeking, the length and an accessibility test work; everything that writes or changes the
// file system answers false. Exists answers false even for an asset IsAccessible finds: the
// catalog lists nothing.
//
// Asset names are checked by the data-asset store (Platform/iOS/Foundation/NSDataAsset.h):
// a name with "..", a leading "/" after the root's slashes are gone, or NUL opens nothing,
// and nothing outside the catalog is read.
//
// No lock of its own: an open file's record belongs to whoever holds its entry.

#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"

class AssetCatalogFileSystemHandler final : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* root);
    ~AssetCatalogFileSystemHandler() override;

    // ---- reading (read mode only)
    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Close(FileEntryData& entry) override;
    // Origins 1 (begin), 2 (current), 3 (the length minus the offset); any other origin goes
    // to 0 and answers true. A position beyond the length answers false and keeps the old one.
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    // The open file's length; for a closed entry the named asset's (0 without one).
    uint64_t GetLength(FileEntryData& entry) override;

    // ---- refused
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    // Nothing to lock: true.
    bool Lock(FileEntryData& entry, FileLockMode mode) override;

    // ---- paths
    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void DetachEntry(FileEntryData& entry) override;
    // "AssetCatalog".
    const char* GetHandlerName() override;

    // Whether the asset the path names exists and has data.
    bool IsAccessible(const char* path);
    // The path without the root and the slashes after it.
    const char* AssetName(const char* path) const;

private:
    struct OpenFile;
    static OpenFile* Record(FileEntryData& entry);
    static bool ReadRecord(OpenFile& file, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead);

    core::string m_Root;
};
