#pragma once
// AssetBundleFileSystem (handler name "ArchiveRedirect"): claims every path under the
// asset-bundle prefix ("archive:/") while bundles are loaded and hands each entry either
// to the target of a redirect or to its own ArchiveFileSystem, on which the archives of
// loaded bundles are mounted. It joins the file system's handlers with the first archive
// and leaves them after the last (with no redirect left).
//
// Add and remove run on the main thread (bundle loading); lookups take the inner
// handler's lock.

#include <unordered_map>
#include "Modules/AssetBundle/AssetBundleStrings.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

constexpr const char* kAssetBundleArchivePrefix = "archive:/";

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(MemLabelId label);
    ~AssetBundleFileSystem() override;

    // The process-wide instance, made on first use; destroyed at engine shutdown.
    static AssetBundleFileSystem& Get();

    // Mounts an opened reader (its mount name set); the reader stays the caller's.
    bool AddArchive(ArchiveStorageReader* reader);
    void RemoveArchive(ArchiveStorageReader* reader);
    // Paths below the prefix that lead elsewhere (nothing in the engine adds any yet).
    void SetRedirect(const core::string& path, const core::string& target);
    void RemoveRedirect(const core::string& path);

    bool IsRegistered() const { return m_Registered; }
    ArchiveFileSystem* GetArchiveFileSystem() const { return m_Archives; }
    const core::string& GetPrefix() const { return m_Prefix; }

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
    bool IsDirectory(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags) override;
    bool Exists(FileEntryData& entry) override;

private:
    // The redirect target of a path below the prefix (null when none).
    const core::string* FindRedirect(const char* path) const;
    void UnregisterIfUnused();

    std::unordered_map<core::string, core::string, AssetBundleStringHash> m_Redirects;
    MemLabelId m_Label;
    ArchiveFileSystem* m_Archives;
    core::string m_Prefix;
    bool m_Registered;
};
