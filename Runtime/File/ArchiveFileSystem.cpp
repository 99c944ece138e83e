#include "Runtime/File/ArchiveFileSystem.h"
#include <cstring>
#include <set>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/Compression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace ArchiveFileSystemDetail
{
ArchiveReadFile* OpenFile(FileEntryData& entry)
{
    return static_cast<ArchiveReadFile*>(entry.fileData);
}

typedef std::set<core::string, std::less<core::string>, LabelledStlAllocator<core::string, kMemFileId>> KeySet;
}

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* root)
    : m_Label(label), m_Root(root != nullptr ? root : "", label), m_Readers(label)
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.resize(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    for (auto& item : m_ArchivesByPath)
        item.second->Release();
}

bool ArchiveFileSystem::StartsWithFolder(const char* path, const core::string& folder) const
{
    if (folder.empty() || std::strncmp(path, folder.c_str(), folder.size()) != 0)
        return false;
    const char next = path[folder.size()];
    return next == '\0' || next == '/' || folder.back() == '/';
}

core::string ArchiveFileSystem::MakeKey(const char* path, core::string* mountDirectory)
{
    if (path == nullptr)
        path = "";
    const char* rest = path;
    if (mountDirectory != nullptr)
        mountDirectory->clear();
    if (StartsWithFolder(path, m_Root))
        rest = path + m_Root.size();
    else
    {
        for (ArchiveStorageReader* reader : m_Readers)
        {
            if (StartsWithFolder(path, reader->GetMountDirectory()))
            {
                rest = path + reader->GetMountDirectory().size();
                if (mountDirectory != nullptr)
                    *mountDirectory = reader->GetMountDirectory();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest, kMemTempAlloc);
}

const ArchiveFileSystem::NodeRef* ArchiveFileSystem::FindRef(const char* path)
{
    NodeMap::iterator it = m_Nodes.find(MakeKey(path));
    return it != m_Nodes.end() ? &it->second : nullptr;
}

bool ArchiveFileSystem::FindNode(const char* path, ArchiveStorageReader*& reader, const ArchiveNode*& node)
{
    Mutex::AutoLock lock(m_Lock);
    const NodeRef* ref = FindRef(path);
    if (ref == nullptr)
        return false;
    reader = ref->reader;
    node = ref->node;
    return true;
}

void ArchiveFileSystem::AddNodesOf(ArchiveStorageReader* reader)
{
    for (const ArchiveNode& node : reader->GetNodes())
    {
        core::string key(reader->GetMountName(), m_Label);
        key.append(node.path);
        m_Nodes[key] = NodeRef{reader, &node};
    }
}

bool ArchiveFileSystem::MountArchive(const char* path, const char* mountName)
{
    ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileEntryData entry(path);
    const int32_t result = reader->ReadHeader(entry, true, true);
    if (result != kArchiveHeaderOk)
    {
        // The reader reports unsupported archives; a file that ends early is reported here,
        // as nothing will make it complete.
        if (result == kArchiveHeaderIncomplete)
            ErrorStringMsg("Unable to read header from archive file: %s", path);
        reader->Release();
        return false;
    }
    reader->SetMountName(core::string(mountName != nullptr ? mountName : "", m_Label));
    {
        Mutex::AutoLock lock(m_Lock);
        core::string key(path, m_Label);
        if (m_ArchivesByPath.find(key) != m_ArchivesByPath.end())
        {
            reader->Close();
            reader->Release();
            return false;
        }
        m_ArchivesByPath.emplace(key, reader);
        reader->SetMountDirectory(DeleteLastPathNameComponent(key));
        m_Readers.push_back(reader);
        AddNodesOf(reader);
    }
    // The file stays closed until a node is opened.
    reader->Close();
    return true;
}

bool ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    if (reader == nullptr)
        return false;
    Mutex::AutoLock lock(m_Lock);
    for (ArchiveStorageReader* known : m_Readers)
    {
        if (known == reader)
            return true;
    }
    m_Readers.push_back(reader);
    AddNodesOf(reader);
    return true;
}

bool ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    using ArchiveFileSystemDetail::KeySet;
    Mutex::AutoLock lock(m_Lock);
    ArchiveStorageReader** found = nullptr;
    for (ArchiveStorageReader*& item : m_Readers)
    {
        if (item == reader)
            found = &item;
    }
    if (found == nullptr)
        return true;
    m_Readers.erase(found, found + 1);
    // Keys another archive took over since stay with it.
    KeySet released;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        core::string key(reader->GetMountName(), kMemTempAlloc);
        key.append(node.path);
        NodeMap::iterator it = m_Nodes.find(key);
        if (it != m_Nodes.end() && it->second.reader == reader)
        {
            m_Nodes.erase(it);
            released.insert(key);
        }
    }
    // A key this archive had hidden leads to the latest remaining archive with it.
    if (!released.empty())
    {
        for (ArchiveStorageReader* other : m_Readers)
        {
            for (const ArchiveNode& node : other->GetNodes())
            {
                core::string key(other->GetMountName(), m_Label);
                key.append(node.path);
                if (released.find(key) != released.end())
                    m_Nodes[key] = NodeRef{other, &node};
            }
        }
    }
    return true;
}

bool ArchiveFileSystem::HasReaders()
{
    Mutex::AutoLock lock(m_Lock);
    return !m_Readers.empty();
}

// --- opened nodes ------------------------------------------------------------------------------

bool ArchiveFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileModeRead)
        return false;
    if (entry.fileData != nullptr)
        Close(entry);
    ArchiveReadFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        const NodeRef* ref = FindRef(entry.path);
        if (ref == nullptr)
            return false;
        file = KELVO_NEW(ArchiveReadFile, kMemFile)(ref->reader, ref->node);
    }
    if (!file->GetReader()->Open(true))
    {
        KELVO_DELETE(file, kMemFile);
        entry.error = kFileErrorOther;
        return false;
    }
    entry.fileSystem = this;
    entry.accessor = this;
    entry.fileData = file;
    entry.error = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry);
    if (file == nullptr)
        return false;
    KELVO_DELETE(file, kMemFile);
    entry.fileData = nullptr;
    entry.error = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->ReadAt(position, size, buffer, bytesRead);
}

bool ArchiveFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->Read(size, buffer, bytesRead);
}

bool ArchiveFileSystem::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveFileSystem::Write(FileEntryData&, uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveFileSystem::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

int64_t ArchiveFileSystem::GetPosition(FileEntryData& entry)
{
    ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool ArchiveFileSystem::SetLength(FileEntryData&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystem::GetLength(FileEntryData& entry)
{
    if (ArchiveReadFile* file = ArchiveFileSystemDetail::OpenFile(entry))
        return file->GetLength();
    Mutex::AutoLock lock(m_Lock);
    const NodeRef* ref = FindRef(entry.path);
    return ref != nullptr ? ref->node->size : 0;
}

// --- paths -------------------------------------------------------------------------------------

bool ArchiveFileSystem::HandlesPath(const char* path)
{
    if (path == nullptr)
        return false;
    if (StartsWithFolder(path, m_Root))
        return true;
    Mutex::AutoLock lock(m_Lock);
    for (ArchiveStorageReader* reader : m_Readers)
    {
        if (StartsWithFolder(path, reader->GetMountDirectory()))
            return true;
    }
    return false;
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, core::string(path != nullptr ? path : "", kMemTempAlloc));
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return HandlesPath(path);
}

void ArchiveFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.fileSystem = this;
    entry.accessor = this;
}

void ArchiveFileSystem::DetachEntry(FileEntryData&)
{
}

const char* ArchiveFileSystem::GetHandlerName()
{
    return "Archive";
}

bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path != nullptr ? path : "", kMemTempAlloc));
    Mutex::AutoLock lock(m_Lock);
    return FindRef(parent.c_str()) != nullptr;
}

const char* ArchiveFileSystem::GetLastPathComponent(const char* path)
{
    return path;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Lock);
    const NodeRef* ref = FindRef(entry.path);
    return ref != nullptr && (ref->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::HasFlag4(FileEntryData&) { return false; }
bool ArchiveFileSystem::IsSymbolicLink(FileEntryData&) { return false; }
DateTime ArchiveFileSystem::GetLastModified(FileEntryData&) { return 0; }
bool ArchiveFileSystem::IsLocked(FileEntryData&) { return false; }
bool ArchiveFileSystem::SetFlags(FileEntryData&, FileFlags, FileFlags) { return false; }
bool ArchiveFileSystem::CreateFile(FileEntryData&) { return false; }
bool ArchiveFileSystem::CreateDirectory(FileEntryData&) { return false; }
bool ArchiveFileSystem::Delete(FileEntryData&, bool) { return false; }
bool ArchiveFileSystem::DeleteRecursive(FileEntryData&) { return false; }
bool ArchiveFileSystem::Canonicalize(FileEntryData&, FileEntryData&) { return false; }
bool ArchiveFileSystem::Lock(FileEntryData&, FileLockMode) { return false; }
bool ArchiveFileSystem::Copy(FileEntryData&, FileEntryData&) { return false; }
bool ArchiveFileSystem::ExistsWithOptions(FileEntryData&, uint32_t) { return false; }
bool ArchiveFileSystem::SetModifiedTime(FileEntryData&) { return false; }

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Lock);
    return FindRef(entry.path) != nullptr;
}

bool ArchiveFileSystem::ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size)
{
    ArchiveStorageReader* reader;
    const ArchiveNode* node;
    if (!FindNode(entry.path, reader, node))
        return false;
    FileEntryData archive(reader->GetArchiveEntry());
    core::string realPath;
    uint64_t baseOffset = 0, baseSize = 0;
    if (archive.fileSystem == nullptr || !archive.fileSystem->ResolveToLocalFile(archive, realPath, baseOffset, baseSize))
        return false;
    uint32_t first, last;
    if (!reader->FindBlock(node->offset, first))
        return false;
    // An empty node sits in the block of its offset.
    if (!reader->FindBlock(node->size != 0 ? node->offset + node->size - 1 : node->offset, last))
        return false;
    for (uint32_t i = first; i <= last; ++i)
    {
        if (reader->GetBlocks()[i].GetCompressionType() != kCompressionNone)
            return false;
    }
    localPath = realPath;
    offset = baseOffset + reader->GetDataAreaPosition() + node->offset + (reader->GetCompressedStart(first) - reader->GetUncompressedStart(first));
    size = node->size;
    return true;
}

bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t*, uint32_t flags)
{
    const bool absolute = IsAbsolutePath(entry.path);
    Mutex::AutoLock lock(m_Lock);
    core::string directory = MakeKey(entry.path);
    if (!directory.empty() && directory.back() == '/')
        directory.resize(directory.size() - 1);
    NodeMap::iterator it;
    if (directory.empty())
    {
        it = m_Nodes.begin();
        if (it == m_Nodes.end())
            return false;
    }
    else
    {
        it = m_Nodes.find(directory);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    const uint32_t filter = flags & (kEnumSkipVisibleFiles | kEnumSkipVisibleDirectories | kEnumSkipIgnoredNames | kEnumSkipTempFiles);
    core::string listed(kMemTempAlloc);
    for (; it != m_Nodes.end(); ++it)
    {
        const core::string& key = it->first;
        if (key.size() < directory.size() || std::memcmp(key.c_str(), directory.c_str(), directory.size()) != 0)
            break;
        size_t restStart = 0;
        if (!directory.empty())
        {
            if (key.size() == directory.size() || key[directory.size()] != '/')
                continue;
            restStart = directory.size() + 1;
        }
        if (!recursive && std::strchr(key.c_str() + restStart, '/') != nullptr)
            continue;
        listed.clear();
        if (absolute)
        {
            listed.append(it->second.reader->GetMountDirectory());
            listed.push_back('/');
        }
        listed.append(key);
        if (listed.size() >= kFilePathCapacity)
            continue;
        const bool isDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        const char* lastSlash = std::strrchr(listed.c_str(), '/');
        const char* fileName = lastSlash != nullptr ? lastSlash + 1 : listed.c_str();
        if (IsFilteredOut(isDirectory, false, fileName, filter))
            continue;
        FileSystemEntry* record = list.emplace_back_checked();
        if (record == nullptr)
            return false;
        std::memcpy(record->path, listed.c_str(), listed.size() + 1);
        record->lastModified = 0;
        record->isDirectory = isDirectory;
        record->isSymbolicLink = false;
        record->isHidden = false;
    }
    return true;
}
