#include "Runtime/File/HandlerChain.h"
#include <cstring>

// Newest first, stopping at the first handler whose answer is true.
#define HANDLER_CHAIN_FIRST_YES(call)                                  \
    for (size_t i = m_Items.size(); i-- > 0;)                          \
    {                                                                  \
        if (m_Items[i]->call)                                          \
            return true;                                               \
    }                                                                  \
    return false

void HandlerChain::Append(FileSystemHandler* handler)
{
    if (handler != nullptr)
        m_Items.push_back(handler);
}

FileSystemHandler* HandlerChain::FindOwner(FileEntryData& entry)
{
    for (size_t i = m_Items.size(); i-- > 0;)
    {
        if (m_Items[i]->Exists(entry))
            return m_Items[i];
    }
    return nullptr;
}

bool HandlerChain::Open(FileEntryData& entry, FileOpenMode mode, uint32_t options)
{
    HANDLER_CHAIN_FIRST_YES(Open(entry, mode, options));
}

bool HandlerChain::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t&) { return false; }
bool HandlerChain::Read(FileEntryData&, uint64_t, void*, uint64_t&) { return false; }
bool HandlerChain::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t&) { return false; }
bool HandlerChain::Write(FileEntryData&, uint64_t, const void*, uint64_t&) { return false; }
bool HandlerChain::Close(FileEntryData&) { return true; }
bool HandlerChain::Seek(FileEntryData&, int64_t, FileSeekOrigin) { return false; }
int64_t HandlerChain::GetPosition(FileEntryData&) { return 0; }
bool HandlerChain::SetLength(FileEntryData&, uint64_t) { return false; }

uint64_t HandlerChain::GetLength(FileEntryData& entry)
{
    FileSystemHandler* owner = FindOwner(entry);
    return owner != nullptr ? owner->GetLength(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path)
{
    HANDLER_CHAIN_FIRST_YES(HandlesPath(path));
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    const char* text = path != nullptr ? path : "";
    for (size_t i = m_Items.size(); i-- > 0;)
    {
        core::string answer = m_Items[i]->ToAbsolutePath(path);
        if (answer != text)
            return answer;
    }
    return core::string(text, kMemString);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    HANDLER_CHAIN_FIRST_YES(IsAbsolutePath(path));
}

void HandlerChain::AttachEntry(FileEntryData& entry)
{
    entry.fileSystem = this;
    entry.accessor = this;
}

void HandlerChain::DetachEntry(FileEntryData&)
{
}

const char* HandlerChain::GetHandlerName()
{
    return "Chain";
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& parent)
{
    HANDLER_CHAIN_FIRST_YES(GetParentDirectory(path, parent));
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Items.size(); i-- > 0;)
    {
        if (const char* component = m_Items[i]->GetLastPathComponent(path))
            return component;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->IsDirectory(entry);
}

bool HandlerChain::HasFlag4(FileEntryData& entry)
{
    FileSystemHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->HasFlag4(entry);
}

bool HandlerChain::IsSymbolicLink(FileEntryData& entry)
{
    FileSystemHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->IsSymbolicLink(entry);
}

DateTime HandlerChain::GetLastModified(FileEntryData& entry)
{
    FileSystemHandler* owner = FindOwner(entry);
    return owner != nullptr ? owner->GetLastModified(entry) : 0;
}

bool HandlerChain::IsLocked(FileEntryData& entry) { HANDLER_CHAIN_FIRST_YES(IsLocked(entry)); }
bool HandlerChain::ReservedQueryA(FileEntryData& entry) { HANDLER_CHAIN_FIRST_YES(ReservedQueryA(entry)); }
bool HandlerChain::SetFlags(FileEntryData& entry, FileFlags mask, FileFlags values) { HANDLER_CHAIN_FIRST_YES(SetFlags(entry, mask, values)); }
bool HandlerChain::CreateFile(FileEntryData& entry) { HANDLER_CHAIN_FIRST_YES(CreateFile(entry)); }
bool HandlerChain::CreateDirectory(FileEntryData& entry) { HANDLER_CHAIN_FIRST_YES(CreateDirectory(entry)); }
bool HandlerChain::Delete(FileEntryData& entry, bool recursive) { HANDLER_CHAIN_FIRST_YES(Delete(entry, recursive)); }

bool HandlerChain::DeleteRecursive(FileEntryData& entry)
{
    return Delete(entry, true);
}

bool HandlerChain::Canonicalize(FileEntryData& entry, FileEntryData& out) { HANDLER_CHAIN_FIRST_YES(Canonicalize(entry, out)); }
bool HandlerChain::Lock(FileEntryData& entry, FileLockMode mode) { HANDLER_CHAIN_FIRST_YES(Lock(entry, mode)); }
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to) { HANDLER_CHAIN_FIRST_YES(Copy(from, to)); }
bool HandlerChain::Move(FileEntryData& from, FileEntryData& to) { HANDLER_CHAIN_FIRST_YES(Move(from, to)); }

FileReservedValue HandlerChain::ReservedQueryB(FileEntryData& entry)
{
    for (size_t i = m_Items.size(); i-- > 0;)
    {
        FileReservedValue value = m_Items[i]->ReservedQueryB(entry);
        if (value.words[0] != 0 || value.words[1] != 0)
            return value;
    }
    return FileReservedValue{{0, 0}};
}

bool HandlerChain::ExistsWithOptions(FileEntryData& entry, uint32_t options) { HANDLER_CHAIN_FIRST_YES(ExistsWithOptions(entry, options)); }

bool HandlerChain::ResolveToLocalFile(FileEntryData& entry, core::string& localPath, uint64_t& offset, uint64_t& size)
{
    HANDLER_CHAIN_FIRST_YES(ResolveToLocalFile(entry, localPath, offset, size));
}

bool HandlerChain::Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool recursive, uint64_t* sizeTotal, uint32_t flags)
{
    bool any = false;
    for (size_t i = m_Items.size(); i-- > 0;)
    {
        if (m_Items[i]->Enumerate(entry, list, recursive, sizeTotal, flags))
            any = true;
    }
    return any;
}

bool HandlerChain::SetModifiedTime(FileEntryData&) { return false; }
bool HandlerChain::Exists(FileEntryData& entry) { HANDLER_CHAIN_FIRST_YES(Exists(entry)); }
bool HandlerChain::IsLocalFileSystem(const char*) { return false; }
core::string HandlerChain::ToLocalPath(const char*) { return core::string(kMemString); }

#undef HANDLER_CHAIN_FIRST_YES
