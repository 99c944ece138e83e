#include "Modules/AssetBundle/AssetBundleFileSystem.h"

#include <cstring>
#include "Runtime/BaseClasses/IAssetBundle.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace AssetBundleFileSystemDetail
{
RuntimeStatic<AssetBundleFileSystem> g_Instance(kMemFile, "File", "AssetBundleFileSystem");
}

AssetBundleFileSystem::AssetBundleFileSystem(MemLabelId label)
    : m_Label(label), m_Archives(nullptr), m_Registered(false)
{
    IAssetBundle* module = GetIAssetBundle();
    m_Prefix = module != nullptr ? module->GetArchiveMountPrefix() : kAssetBundleArchivePrefix;
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    if (m_Registered)
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(this);
    }
    if (m_Archives != nullptr)
        KELVO_DELETE(m_Archives, m_Label);
}

AssetBundleFileSystem& AssetBundleFileSystem::Get()
{
    using AssetBundleFileSystemDetail::g_Instance;
    AssetBundleFileSystem* instance = g_Instance.Get();
    return instance != nullptr ? *instance : *g_Instance.Create();
}

bool AssetBundleFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    if (!m_Registered)
    {
        FileSystem* fileSystem = GetFileSystem();
        m_Registered = fileSystem != nullptr && fileSystem->Mount(this);
    }
    if (m_Archives == nullptr)
        m_Archives = KELVO_NEW(ArchiveFileSystem, m_Label)(m_Label, m_Prefix.c_str());
    if (m_Archives->AddReader(reader))
        return true;
    UnregisterIfUnused();
    return false;
}

void AssetBundleFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    if (m_Archives != nullptr)
        m_Archives->RemoveReader(reader);
    UnregisterIfUnused();
}

void AssetBundleFileSystem::SetRedirect(const core::string& path, const core::string& target)
{
    m_Redirects[path] = target;
}

void AssetBundleFileSystem::RemoveRedirect(const core::string& path)
{
    m_Redirects.erase(path);
    UnregisterIfUnused();
}

void AssetBundleFileSystem::UnregisterIfUnused()
{
    if (!m_Registered || !m_Redirects.empty())
        return;
    if (m_Archives == nullptr || m_Archives->HasReaders())
        return;
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(this);
    m_Registered = false;
}

const core::string* AssetBundleFileSystem::FindRedirect(const char* path) const
{
    if (m_Redirects.empty() || std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) != 0)
        return nullptr;
    const char* rest = path + m_Prefix.size();
    if (*rest == '/')
        ++rest;
    auto found = m_Redirects.find(core::string(rest));
    return found != m_Redirects.end() ? &found->second : nullptr;
}

// Every entry is attached to another handler before it is opened: the I/O operations
// never reach this one.
bool AssetBundleFileSystem::Open(FileEntryData&, FileOpenMode, uint32_t) { return false; }
bool AssetBundleFileSystem::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t& bytesRead) { bytesRead = 0; return false; }
bool AssetBundleFileSystem::Read(FileEntryData&, uint64_t, void*, uint64_t& bytesRead) { bytesRead = 0; return false; }
bool AssetBundleFileSystem::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t& bytesWritten) { bytesWritten = 0; return false; }
bool AssetBundleFileSystem::Write(FileEntryData&, uint64_t, const void*, uint64_t& bytesWritten) { bytesWritten = 0; return false; }
bool AssetBundleFileSystem::Close(FileEntryData&) { return false; }
bool AssetBundleFileSystem::Seek(FileEntryData&, int64_t, FileSeekOrigin) { return false; }
int64_t AssetBundleFileSystem::GetPosition(FileEntryData&) { return 0; }
bool AssetBundleFileSystem::SetLength(FileEntryData&, uint64_t) { return false; }
uint64_t AssetBundleFileSystem::GetLength(FileEntryData&) { return 0; }

bool AssetBundleFileSystem::HandlesPath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return core::string(path);
    return AppendPathName(m_Prefix, core::string(path));
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    return HandlesPath(path);
}

void AssetBundleFileSystem::AttachEntry(FileEntryData& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemHandler* handler = nullptr;
    if (const core::string* target = FindRedirect(entry.path))
    {
        if (target->size() < kFilePathCapacity)
        {
            std::memcpy(entry.path, target->c_str(), target->size() + 1);
            handler = fileSystem != nullptr ? fileSystem->FindHandler(entry.path) : nullptr;
        }
    }
    else if (m_Archives != nullptr)
        handler = m_Archives;
    else if (fileSystem != nullptr)
        handler = fileSystem->GetDefaultHandler();
    if (handler == nullptr || handler == this)
    {
        entry.fileSystem = nullptr;
        entry.accessor = nullptr;
        return;
    }
    handler->AttachEntry(entry);
}

void AssetBundleFileSystem::DetachEntry(FileEntryData&)
{
}

const char* AssetBundleFileSystem::GetHandlerName()
{
    return "ArchiveRedirect";
}

bool AssetBundleFileSystem::IsDirectory(FileEntryData&) { return false; }
bool AssetBundleFileSystem::CreateDirectory(FileEntryData&) { return false; }
bool AssetBundleFileSystem::Delete(FileEntryData&, bool) { return false; }
bool AssetBundleFileSystem::Enumerate(FileEntryData&, FileSystemEntryList&, bool, uint64_t*, uint32_t) { return false; }
bool AssetBundleFileSystem::Exists(FileEntryData&) { return false; }

bool AssetBundleFileSystem::ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size)
{
    if (const core::string* target = FindRedirect(entry.path))
    {
        FileEntryData redirected(target->c_str());
        return redirected.fileSystem != nullptr && redirected.fileSystem->ResolveToLocalFile(redirected, localPath, offset, size);
    }
    return m_Archives != nullptr && m_Archives->ResolveToLocalFile(entry, localPath, offset, size);
}
