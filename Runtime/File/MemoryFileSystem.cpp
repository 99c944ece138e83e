#include "Runtime/File/MemoryFileSystem.h"
#include <cstring>
#include <utility>
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace MemoryFileSystemDetail
{
MemoryFile* OpenFile(FileEntryData& entry)
{
    return static_cast<MemoryFile*>(entry.fileData);
}

bool StartsWith(const core::string& text, const core::string& prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

struct MovedEntry
{
    MemoryFileEntry* entry;
    core::string keySuffix;
    core::string displaySuffix;
};
}

MemoryFileSystem::MemoryFileSystem(const char* root)
    : m_Root(root != nullptr ? root : "", kMemFile)
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.resize(m_Root.size() - 1);
    // The root always exists.
    m_Entries.emplace(core::string(kMemString), KELVO_NEW(MemoryFileEntry, kMemFile)());
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Entries)
        DestroyEntry(item.second);
    m_Entries.clear();
}

void MemoryFileSystem::DestroyEntry(MemoryFileEntry* entry)
{
    if (entry == nullptr)
        return;
    if (entry->data != nullptr)
        entry->data->Release();
    KELVO_DELETE(entry, kMemFile);
}

size_t MemoryFileSystem::GetEntryCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size();
}

core::string MemoryFileSystem::NormalizePath(const char* path) const
{
    if (path == nullptr)
        path = "";
    const char* start = path;
    if (!m_Root.empty())
    {
        if (const char* found = std::strstr(path, m_Root.c_str()))
            start = found + m_Root.size();
    }
    while (*start == '/')
        ++start;
    size_t length = std::strlen(start);
    if (length > 0 && start[length - 1] == '/')
        --length;
    return core::string(start, length, kMemString);
}

core::string MemoryFileSystem::MakeKey(const char* path) const
{
    core::string key = NormalizePath(path);
    for (char* c = key.begin(); c != key.end(); ++c)
        *c = ToLower(*c);
    return key;
}

bool MemoryFileSystem::IsPathUnder(const core::string& key, const core::string& directory)
{
    size_t keyLength = key.size();
    size_t directoryLength = directory.size();
    if (keyLength > 0 && key[keyLength - 1] == '/')
        --keyLength;
    if (directoryLength > 0 && directory[directoryLength - 1] == '/')
        --directoryLength;
    if (directoryLength > keyLength)
        return false;
    if (directoryLength == 0)
        return true;
    if (StrNICmp(key.c_str(), directory.c_str(), directoryLength) != 0)
        return false;
    return directoryLength == keyLength || key[directoryLength] == '/';
}

MemoryFileEntry* MemoryFileSystem::FindEntry(const char* path)
{
    EntryMap::iterator it = m_Entries.find(MakeKey(path));
    return it != m_Entries.end() ? it->second : nullptr;
}

MemoryFileEntry* MemoryFileSystem::FindOrCreateEntry(const char* path, bool asDirectory)
{
    core::string key = MakeKey(path);
    EntryMap::iterator it = m_Entries.find(key);
    if (it != m_Entries.end())
        return it->second;
    MemoryFileEntry* entry = KELVO_NEW(MemoryFileEntry, kMemFile)();
    if (!asDirectory)
        entry->data = KELVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    core::string display = NormalizePath(path);
    if (display != key)
        entry->displayName = display;
    m_Entries.emplace(std::move(key), entry);
    return entry;
}

int32_t MemoryFileSystem::GetEntryState(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* entry = FindEntry(path);
    return entry != nullptr ? entry->state : kMemoryFileClosed;
}

// --- opened files ------------------------------------------------------------------------------

bool MemoryFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    // An entry opened again without a close would lose its file.
    if (entry.fileData != nullptr)
        Close(entry);
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileModeRead)
        {
            MemoryFileEntry* item = FindEntry(entry.path);
            // A directory has no bytes to read: it does not open as an empty file.
            if (item != nullptr && item->data != nullptr && item->state != kMemoryFileOpenedForWriting)
            {
                item->state = kMemoryFileOpenedForReading;
                file = KELVO_NEW(MemoryFile, kMemFile)(kMemFile, item->data, kFileModeRead);
            }
        }
        else
        {
            MemoryFileEntry* item = FindOrCreateEntry(entry.path, false);
            if (item->data != nullptr && item->state != kMemoryFileOpenedForWriting)
            {
                bool ready = true;
                if (item->shared)
                {
                    // Copy on write: the other holder keeps the old bytes.
                    MemoryFileData* copy = item->data->Clone();
                    if (copy != nullptr)
                    {
                        item->data->Release();
                        item->data = copy;
                        item->shared = false;
                    }
                    else
                        ready = false;
                }
                if (ready)
                {
                    item->state = kMemoryFileOpenedForWriting;
                    file = KELVO_NEW(MemoryFile, kMemFile)(kMemFile, item->data, mode);
                    bool ok = true;
                    if (mode == kFileModeWrite)
                        ok = file->SetLength(0);
                    else if (mode == kFileModeAppend)
                        ok = file->Seek(0, kFileSeekEnd);
                    if (!ok)
                        file->Close();
                }
            }
        }
    }
    if (file == nullptr)
        return false;
    if (!file->IsOpen())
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

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    if (file == nullptr)
        return true;
    KELVO_DELETE(file, kMemFile);
    entry.fileData = nullptr;
    entry.error = kFileErrorNone;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    if (item != nullptr && (item->data == nullptr || item->data->GetRefCount() == 1))
        item->state = kMemoryFileClosed;
    return true;
}

bool MemoryFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->ReadAt(position, size, buffer, bytesRead);
}

bool MemoryFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->Read(size, buffer, bytesRead);
}

bool MemoryFileSystem::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->WriteAt(position, size, data, bytesWritten);
}

bool MemoryFileSystem::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->Write(size, data, bytesWritten);
}

bool MemoryFileSystem::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

int64_t MemoryFileSystem::GetPosition(FileEntryData& entry)
{
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool MemoryFileSystem::SetLength(FileEntryData& entry, uint64_t length)
{
    MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t MemoryFileSystem::GetLength(FileEntryData& entry)
{
    if (MemoryFile* file = MemoryFileSystemDetail::OpenFile(entry))
        return file->GetLength();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    return item != nullptr && item->data != nullptr ? item->data->GetLength() : 0;
}

// --- paths -------------------------------------------------------------------------------------

bool MemoryFileSystem::HandlesPath(const char* path)
{
    return path != nullptr && !m_Root.empty() && std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root, core::string(path != nullptr ? path : "", kMemTempAlloc));
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && !m_Root.empty() && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

void MemoryFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.fileSystem = this;
    entry.accessor = this;
}

void MemoryFileSystem::DetachEntry(FileEntryData&)
{
}

const char* MemoryFileSystem::GetHandlerName()
{
    return "Memory";
}

bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path != nullptr ? path : "", kMemTempAlloc));
    Mutex::AutoLock lock(m_Mutex);
    return FindEntry(parent.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    return item != nullptr && item->data == nullptr;
}

bool MemoryFileSystem::HasFlag4(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    return item != nullptr && (item->flags & kFileFlag4) != 0;
}

bool MemoryFileSystem::IsSymbolicLink(FileEntryData&)
{
    return false;
}

DateTime MemoryFileSystem::GetLastModified(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    return item != nullptr ? item->modificationTime : 0;
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    return item != nullptr && item->data != nullptr && item->state == kMemoryFileOpenedForWriting;
}

bool MemoryFileSystem::SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* item = FindEntry(entry.path);
    if (item == nullptr)
        return false;
    // Only the bits the mask names change.
    item->flags = (values & mask) | (item->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindEntry(entry.path) != nullptr)
        return false;
    FindOrCreateEntry(entry.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindEntry(entry.path) != nullptr)
    {
        entry.error = kFileErrorAlreadyExists;
        return false;
    }
    FindOrCreateEntry(entry.path, true);
    entry.error = kFileErrorNone;
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const core::string key = MakeKey(entry.path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    EntryMap::iterator it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Keys below the directory follow it in map order among keys that merely begin
        // with the same characters (a sibling "ab" or "a.txt" of "a").
        EntryMap::iterator next = std::next(it);
        while (next != m_Entries.end() && MemoryFileSystemDetail::StartsWith(next->first, key))
        {
            if (next->first.size() > key.size() && next->first[key.size()] == '/')
            {
                if (!recursive)
                    return false;
                DestroyEntry(next->second);
                next = m_Entries.erase(next);
            }
            else
                ++next;
        }
    }
    DestroyEntry(it->second);
    m_Entries.erase(it);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::Canonicalize(FileEntryData&, FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntryData&, FileLockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* source = FindEntry(from.path);
    if (source == nullptr || source->data == nullptr || source->state == kMemoryFileOpenedForWriting)
        return false;
    // Onto itself: releasing the target's data first would free the source's. Onto a file
    // being written: the writer's close could never mark it closed again.
    MemoryFileEntry* existing = FindEntry(to.path);
    if (existing == source || (existing != nullptr && existing->data != nullptr && existing->state == kMemoryFileOpenedForWriting))
        return false;
    MemoryFileEntry* target = FindOrCreateEntry(to.path, true);
    if (target->data != nullptr)
        target->data->Release();
    target->data = source->data;
    target->data->Retain();
    target->shared = true;
    source->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    using MemoryFileSystemDetail::MovedEntry;
    const core::string fromKey = MakeKey(from.path);
    if (fromKey.empty())
        return false;
    const core::string toKey = MakeKey(to.path);
    Mutex::AutoLock lock(m_Mutex);
    if (IsDirectory(to))
        return false;
    EntryMap::iterator sourceIt = m_Entries.find(fromKey);
    if (sourceIt == m_Entries.end())
        return false;
    MemoryFileEntry* source = sourceIt->second;
    MemoryFileEntry* existing = FindEntry(to.path);
    if (existing == source || (existing != nullptr && existing->data != nullptr && existing->state == kMemoryFileOpenedForWriting))
        return false;
    if (IsPathUnder(toKey, fromKey))
        return false;

    // Everything that moves, found before anything changes.
    dynamic_array<EntryMap::iterator> moving(kMemTempAlloc);
    moving.push_back(sourceIt);
    if (source->data == nullptr)
    {
        bool inside = false;
        for (EntryMap::iterator it = std::next(sourceIt); it != m_Entries.end(); ++it)
        {
            if (!IsPathUnder(it->first, fromKey))
            {
                if (inside)
                    break;
                continue;
            }
            inside = true;
            if (it->second->data != nullptr && it->second->state == kMemoryFileOpenedForWriting)
                return false;
            moving.push_back(it);
        }
    }

    // Taken out of the map first and put back under their new keys afterwards, so that
    // no moved entry can land on one that has yet to move.
    dynamic_array<MovedEntry> moved(kMemTempAlloc);
    moved.reserve(moving.size());
    for (EntryMap::iterator it : moving)
    {
        MovedEntry& item = moved.emplace_back();
        item.entry = it->second;
        item.keySuffix = it->first.substr(fromKey.size());
        const core::string& display = it->second->displayName.empty() ? it->first : it->second->displayName;
        item.displaySuffix = display.substr(fromKey.size() <= display.size() ? fromKey.size() : display.size());
        m_Entries.erase(it);
    }
    const core::string toDisplay = NormalizePath(to.path);
    for (MovedEntry& item : moved)
    {
        core::string newKey = toKey + item.keySuffix;
        core::string newDisplay = toDisplay + item.displaySuffix;
        EntryMap::iterator target = m_Entries.find(newKey);
        MemoryFileEntry* entry;
        if (target != m_Entries.end())
        {
            entry = target->second;
            if (entry->data != nullptr)
                entry->data->Release();
        }
        else
        {
            entry = KELVO_NEW(MemoryFileEntry, kMemFile)();
            if (newDisplay != newKey)
                entry->displayName = newDisplay;
            m_Entries.emplace(std::move(newKey), entry);
        }
        entry->data = item.entry->data;
        entry->modificationTime = item.entry->modificationTime;
        entry->flags = item.entry->flags;
        entry->shared = item.entry->shared;
        item.entry->data = nullptr;
        DestroyEntry(item.entry);
    }
    return true;
}

bool MemoryFileSystem::ExistsWithOptions(FileEntryData&, uint32_t)
{
    return false;
}

bool MemoryFileSystem::ResolveToLocalFile(FileEntryData&, core::string&, uint64_t&, uint64_t&)
{
    // Memory files never stand for a range of another file.
    return false;
}

bool MemoryFileSystem::EnumerateKey(const char* path, FileSystemEntryList& list, bool recursive, uint32_t flags)
{
    const bool absolute = IsAbsolutePath(path);
    const core::string key = MakeKey(path);
    Mutex::AutoLock lock(m_Mutex);
    EntryMap::iterator it = key.empty() ? m_Entries.begin() : m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    // Bits for hidden items and sizes mean nothing here.
    const uint32_t filter = flags & (kEnumSkipVisibleFiles | kEnumSkipVisibleDirectories | kEnumSkipIgnoredNames | kEnumSkipTempFiles);
    bool inside = false;
    core::string listed(kMemTempAlloc);
    for (++it; it != m_Entries.end(); ++it)
    {
        const core::string& itemKey = it->first;
        if (!key.empty())
        {
            if (!IsPathUnder(itemKey, key))
            {
                if (inside)
                    break;
                continue;
            }
            inside = true;
        }
        const size_t restStart = key.empty() ? 0 : key.size() + 1;
        if (!recursive && std::strchr(itemKey.c_str() + restStart, '/') != nullptr)
            continue;
        const MemoryFileEntry* item = it->second;
        const core::string& name = item->displayName.empty() ? itemKey : item->displayName;
        listed.clear();
        if (absolute)
        {
            listed.append(m_Root);
            listed.push_back('/');
        }
        listed.append(name);
        // A path cut to the record would name some other item.
        if (listed.size() >= kFilePathCapacity)
            continue;
        const bool isDirectory = item->data == nullptr;
        const char* lastSlash = std::strrchr(listed.c_str(), '/');
        const char* fileName = lastSlash != nullptr ? lastSlash + 1 : listed.c_str();
        if (IsFilteredOut(isDirectory, false, fileName, filter))
            continue;
        FileSystemEntry* record = list.emplace_back_checked();
        if (record == nullptr)
            return false;
        std::memcpy(record->path, listed.c_str(), listed.size() + 1);
        record->lastModified = item->modificationTime;
        record->isDirectory = isDirectory;
        record->isSymbolicLink = false;
        record->isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t*, uint32_t flags)
{
    return EnumerateKey(entry.path, list, recursive, flags);
}

bool MemoryFileSystem::SetModifiedTime(FileEntryData&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindEntry(entry.path) != nullptr;
}
