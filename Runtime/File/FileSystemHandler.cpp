#include "Runtime/File/FileSystemHandler.h"
#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace FileSystemHandlerDetail
{
bool EndsWithBytes(const char* text, size_t length, const char* suffix, size_t suffixLength, bool ignoreCase)
{
    if (length < suffixLength)
        return false;
    const char* tail = text + length - suffixLength;
    return ignoreCase ? StrNICmp(tail, suffix, suffixLength) == 0 : std::memcmp(tail, suffix, suffixLength) == 0;
}
}

bool IsFilteredOut(bool isDirectory, bool startsWithDot, const char* name, uint32_t flags)
{
    if (flags == 0)
        return false;
    if (isDirectory)
    {
        if (startsWithDot ? (flags & kEnumSkipHiddenDirectories) : (flags & kEnumSkipVisibleDirectories))
            return true;
    }
    else if (startsWithDot ? (flags & kEnumSkipHiddenFiles) : (flags & kEnumSkipVisibleFiles))
        return true;

    if ((flags & (kEnumSkipIgnoredNames | kEnumSkipTempFiles)) == 0)
        return false;
    const size_t length = std::strlen(name);
    if (flags & kEnumSkipIgnoredNames)
    {
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || FileSystemHandlerDetail::EndsWithBytes(name, length, "~", 1, false))
            return true;
    }
    if ((flags & kEnumSkipTempFiles) && !isDirectory && FileSystemHandlerDetail::EndsWithBytes(name, length, ".tmp", 4, true))
        return true;
    return false;
}

bool FilePathFits(const char* path)
{
    if (path == nullptr)
        return true;
    const size_t length = strnlen(path, kFilePathCapacity);
    if (length < kFilePathCapacity)
        return true;
    ErrorStringMsg("File path is too long (more than %zu characters): '%.64s...'", kFilePathCapacity - 1, path);
    return false;
}

// --- FileEntryData -----------------------------------------------------------------------------

FileEntryData::FileEntryData()
    : fileSystem(nullptr), accessor(nullptr), fileData(nullptr), error(kFileErrorNone)
{
    path[0] = '\0';
}

FileEntryData::FileEntryData(const char* text)
    : FileEntryData()
{
    SetPath(text);
}

FileEntryData::FileEntryData(const FileEntryData& other)
    : fileSystem(other.fileSystem), accessor(other.accessor), fileData(nullptr), error(kFileErrorNone)
{
    std::memcpy(path, other.path, sizeof(path));
    if (fileSystem != nullptr)
        fileSystem->AttachEntry(*this);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    if (this == &other)
        return *this;
    if (fileSystem != nullptr)
        fileSystem->DetachEntry(*this);
    std::memcpy(path, other.path, sizeof(path));
    fileSystem = other.fileSystem;
    accessor = other.accessor;
    fileData = nullptr;
    error = kFileErrorNone;
    if (fileSystem != nullptr)
        fileSystem->AttachEntry(*this);
    return *this;
}

FileEntryData::~FileEntryData()
{
    if (fileSystem != nullptr)
        fileSystem->DetachEntry(*this);
}

void FileEntryData::SetPath(const char* text)
{
    if (text == nullptr)
        text = "";
    // The text may be this entry's own path, which the reset below empties.
    char own[kFilePathCapacity];
    if (text >= path && text < path + kFilePathCapacity)
    {
        std::memcpy(own, path, sizeof(own));
        text = own;
    }
    *this = FileEntryData();
    const bool fits = FilePathFits(text);
    size_t length = fits ? std::strlen(text) : kFilePathCapacity - 1;
    std::memcpy(path, text, length);
    path[length] = '\0';
    for (char* c = path; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
    if (!fits)
    {
        error = kFileErrorOther;
        return;
    }
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return;
    // The handler is chosen from the text as the caller wrote it (before the separators
    // were turned).
    FileSystemHandler* handler = fs->FindHandler(text);
    if (handler != nullptr)
        handler->AttachEntry(*this);
}

void FileEntryData::Clear()
{
    path[0] = '\0';
    fileSystem = nullptr;
    accessor = nullptr;
    fileData = nullptr;
    error = kFileErrorNone;
}

bool FileEntryData::Exists() { return fileSystem != nullptr && fileSystem->Exists(*this); }
bool FileEntryData::IsDirectory() { return fileSystem != nullptr && fileSystem->IsDirectory(*this); }
bool FileEntryData::IsExistingDirectory() { return fileSystem != nullptr && fileSystem->IsDirectory(*this) && fileSystem->Exists(*this); }
bool FileEntryData::CreateDirectory() { return fileSystem != nullptr && fileSystem->CreateDirectory(*this); }
bool FileEntryData::CreateFile() { return fileSystem != nullptr && fileSystem->CreateFile(*this); }
bool FileEntryData::Delete(bool recursive) { return fileSystem != nullptr && fileSystem->Delete(*this, recursive); }
bool FileEntryData::SetFlags(FileFlags mask, FileFlags values) { return fileSystem != nullptr && fileSystem->SetFlags(*this, mask, values); }
bool FileEntryData::IsLocked() { return fileSystem != nullptr && fileSystem->IsLocked(*this); }

bool FileEntryData::ResolveToLocalFile(core::string& localPath, uint64_t& offset, uint64_t& size)
{
    return fileSystem != nullptr && fileSystem->ResolveToLocalFile(*this, localPath, offset, size);
}

uint64_t FileEntryData::GetLength()
{
    return accessor != nullptr ? accessor->GetLength(*this) : 0;
}

bool FileEntryData::Lock(FileLockMode mode, FileAccessor* keepOpen)
{
    if (fileSystem == nullptr || !fileSystem->Lock(*this, mode))
        return false;
    if (keepOpen != nullptr)
    {
        FileEntryData& target = keepOpen->GetEntry();
        target = *this;
        target.fileData = fileData;
        // One owner for the open record: closing both entries would close it twice.
        fileData = nullptr;
    }
    return true;
}

// --- handler defaults --------------------------------------------------------------------------

FileAccessorHandler::~FileAccessorHandler() = default;

bool FileSystemHandler::GetParentDirectory(const char*, core::string&) { return false; }
const char* FileSystemHandler::GetLastPathComponent(const char*) { return nullptr; }
bool FileSystemHandler::HasFlag4(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsSymbolicLink(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsReadOnly(FileEntryData& entry) { return NotSupported(entry); }

DateTime FileSystemHandler::GetLastModified(FileEntryData& entry)
{
    NotSupported(entry);
    return 0;
}

bool FileSystemHandler::IsLocked(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::ReservedQueryA(FileEntryData&) { return false; }
bool FileSystemHandler::SetFlags(FileEntryData&, FileFlags, FileFlags) { return false; }
bool FileSystemHandler::CreateFile(FileEntryData&) { return false; }

bool FileSystemHandler::DeleteRecursive(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Canonicalize(FileEntryData& entry, FileEntryData&) { return NotSupported(entry); }
bool FileSystemHandler::Lock(FileEntryData& entry, FileLockMode) { return NotSupported(entry); }
bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool) { return NotSupported(entry); }
bool FileSystemHandler::Copy(FileEntryData& from, FileEntryData&) { return NotSupported(from); }
bool FileSystemHandler::Move(FileEntryData& from, FileEntryData&) { return NotSupported(from); }

FileReservedValue FileSystemHandler::ReservedQueryB(FileEntryData&)
{
    return FileReservedValue{{0, 0}};
}

bool FileSystemHandler::ExistsWithOptions(FileEntryData& entry, uint32_t) { return NotSupported(entry); }
bool FileSystemHandler::SetModifiedTime(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::ReservedOperationC(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsLocalFileSystem(const char*) { return false; }
core::string FileSystemHandler::ToLocalPath(const char*) { return core::string(kMemString); }
