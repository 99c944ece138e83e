#include "Classes/AssetCatalogFileSystemHandler.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include "Platform/iOS/Foundation/NSDataAsset.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"

struct AssetCatalogFileSystemHandler::OpenFile
{
    std::unique_ptr<NSDataAsset> asset; // has data: an open file always has its bytes
    uint64_t length = 0;
    uint64_t position = 0;
};

namespace AssetCatalogDetail
{
// The asset of a name, with data, or null.
std::unique_ptr<NSDataAsset> MakeAsset(const char* name)
{
    if (!NSDataAsset::IsClassAvailable())
    {
        PrintfConsole("Asset catalog file system is available since iOS9 (path: \"%s\")\n", name);
        return nullptr;
    }
    std::unique_ptr<NSDataAsset> asset = NSDataAsset::initWithName(name);
    if (asset == nullptr || asset->data() == nullptr)
        return nullptr;
    return asset;
}
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* root) : m_Root(root != nullptr ? root : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

AssetCatalogFileSystemHandler::OpenFile* AssetCatalogFileSystemHandler::Record(FileEntryData& entry)
{
    return static_cast<OpenFile*>(entry.fileData);
}

const char* AssetCatalogFileSystemHandler::AssetName(const char* path) const
{
    if (path == nullptr)
        return "";
    const char* name = std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0 ? path + m_Root.size() : path;
    while (*name == '/')
        ++name;
    return name;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileModeRead || Record(entry) != nullptr)
        return false;
    std::unique_ptr<NSDataAsset> asset = AssetCatalogDetail::MakeAsset(AssetName(entry.path));
    if (asset == nullptr)
        return false;
    OpenFile* file = KELVO_NEW(OpenFile, kMemFile)();
    file->length = asset->data()->size();
    file->asset = std::move(asset);
    entry.fileData = file;
    entry.fileSystem = this;
    entry.accessor = this;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadRecord(OpenFile& file, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    if (file.asset == nullptr)
        return false;
    const uint64_t count = position > file.length ? 0 : std::min(size, file.length - position);
    if (count != 0)
        std::memcpy(buffer, file.asset->data()->data() + position, static_cast<size_t>(count));
    bytesRead = count;
    file.position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    OpenFile* file = Record(entry);
    return file != nullptr && ReadRecord(*file, position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    OpenFile* file = Record(entry);
    return file != nullptr && ReadRecord(*file, file->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    OpenFile* file = Record(entry);
    if (file == nullptr)
        return false;
    KELVO_DELETE(file, kMemFile);
    entry.fileData = nullptr;
    entry.error = kFileErrorNone;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    OpenFile* file = Record(entry);
    if (file == nullptr || file->asset == nullptr)
        return false;
    // Unsigned arithmetic: a negative result wraps beyond the length and is refused.
    uint64_t position = 0;
    if (origin == kFileSeekBegin)
        position = static_cast<uint64_t>(offset);
    else if (origin == kFileSeekCurrent)
        position = file->position + static_cast<uint64_t>(offset);
    else if (origin == kFileSeekEnd)
        position = file->length - static_cast<uint64_t>(offset);
    else
    {
        file->position = 0;
        return true;
    }
    if (position > file->length)
        return false;
    file->position = position;
    return true;
}

int64_t AssetCatalogFileSystemHandler::GetPosition(FileEntryData& entry)
{
    const OpenFile* file = Record(entry);
    return file != nullptr ? static_cast<int64_t>(file->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::GetLength(FileEntryData& entry)
{
    if (const OpenFile* file = Record(entry))
        return file->length;
    std::unique_ptr<NSDataAsset> asset = AssetCatalogDetail::MakeAsset(AssetName(entry.path));
    return asset != nullptr ? asset->data()->size() : 0;
}

bool AssetCatalogFileSystemHandler::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Write(FileEntryData&, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::SetLength(FileEntryData&, uint64_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::CreateDirectory(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Delete(FileEntryData&, bool)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Enumerate(FileEntryData&, FileSystemEntryList&, bool, uint64_t*, uint32_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::ResolveToLocalFile(FileEntryData& entry, core::string&, uint64_t&, uint64_t&)
{
    return NotSupported(entry);
}

bool AssetCatalogFileSystemHandler::IsDirectory(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Lock(FileEntryData&, FileLockMode)
{
    return true;
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, core::string(path != nullptr ? path : ""));
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    return HandlesPath(path);
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntryData& entry)
{
    entry.fileSystem = this;
    entry.accessor = this;
}

void AssetCatalogFileSystemHandler::DetachEntry(FileEntryData&)
{
}

const char* AssetCatalogFileSystemHandler::GetHandlerName()
{
    return "AssetCatalog";
}

bool AssetCatalogFileSystemHandler::IsAccessible(const char* path)
{
    return AssetCatalogDetail::MakeAsset(AssetName(path)) != nullptr;
}
