#include "Runtime/File/FileOperations.h"
#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace FileOperationsDetail
{
constexpr uint64_t kCopyChunkSize = 65536;

// The text after the last '/' or '\', or the whole text.
const char* GetLastPathComponentOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

bool DeleteThroughOwnHandler(FileEntryData& entry, bool recursive)
{
    return entry.fileSystem != nullptr && entry.fileSystem->Delete(entry, recursive);
}

bool ExistsThroughOwnHandler(FileEntryData& entry)
{
    return entry.fileSystem != nullptr && entry.fileSystem->Exists(entry);
}

bool CopyFileContents(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor target;
    if (!source.Open(from, kFileModeRead, 0) || !target.Open(to, kFileModeWrite, 0))
        return false;
    if (!CopyFileBytes(source, target))
        return false;
    // A close that fails may have lost buffered data: the copy failed.
    FileEntryData& targetEntry = target.GetEntry();
    return targetEntry.accessor != nullptr && targetEntry.accessor->Close(targetEntry);
}

// The handler's answer without the not-supported code a default would leave behind.
bool IsSymbolicLinkThroughOwnHandler(FileEntryData& entry)
{
    if (entry.fileSystem == nullptr)
        return false;
    const FileError saved = entry.error;
    const bool link = entry.fileSystem->IsSymbolicLink(entry);
    entry.error = saved;
    return link;
}

void LogCleanupFailure(const FileEntryData& from, const FileEntryData& to)
{
    DebugStringToFileFormat(__LINE__, kLogModeErrorPlain, 0,
        "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", from.path, to.path);
}

void LogRollbackFailure(const FileEntryData& from, const FileEntryData& to, const char* backup)
{
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
        "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'", from.path, to.path, backup);
}

// Removes a partial copy. Nothing there is nothing to clean up.
void RemovePartialCopy(FileEntryData& from, FileEntryData& to, bool recursive)
{
    if (!ExistsThroughOwnHandler(to))
        return;
    if (!DeleteThroughOwnHandler(to, recursive))
        LogCleanupFailure(from, to);
}
}

bool CopyFileBytes(FileAccessor& source, FileAccessor& target)
{
    const uint64_t size = source.GetLength();
    if (size == 0)
        return true;
    const uint64_t chunk = size < FileOperationsDetail::kCopyChunkSize ? size : FileOperationsDetail::kCopyChunkSize;
    void* buffer = KELVO_MALLOC_NULL(kMemTempAlloc, static_cast<size_t>(chunk), 16);
    if (buffer == nullptr)
        return false;

    bool result = true;
    uint64_t written = 0;
    while (result && written < size)
    {
        uint64_t got = 0;
        if (!source.Read(chunk, buffer, got) || got == 0)
        {
            result = false;
            break;
        }
        uint64_t put = 0;
        while (put < got)
        {
            uint64_t n = 0;
            if (!target.Write(got - put, static_cast<const uint8_t*>(buffer) + put, n) || n == 0)
            {
                result = false;
                break;
            }
            put += n;
        }
        written += put;
    }
    KELVO_FREE(kMemTempAlloc, buffer);
    return result;
}

bool EntriesShareHandler(const FileEntryData& a, const FileEntryData& b)
{
    return a.fileSystem == b.fileSystem && a.accessor == b.accessor;
}

bool CopyFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    using namespace FileOperationsDetail;
    if (from.fileSystem == nullptr || to.fileSystem == nullptr)
        return false;
    if (flags & kFileCopyDeleteTarget)
        to.fileSystem->Delete(to, true);

    if (from.fileSystem->IsDirectory(from))
    {
        if (IsSymbolicLinkThroughOwnHandler(from))
        {
            if (EntriesShareHandler(from, to))
                return from.fileSystem->Copy(from, to);
            ErrorStringMsg("Cannot copy the symbolic link '%s' to '%s': the link is not followed and the target's file system can not hold one.", from.path, to.path);
            return false;
        }
        FileSystemEntryList list(kMemDynamicArray);
        from.fileSystem->Enumerate(from, list, false, nullptr, 0);
        to.fileSystem->CreateDirectory(to);
        const size_t targetLength = std::strlen(to.path);
        FileEntryData* child = KELVO_NEW(FileEntryData, kMemTempAlloc)();
        FileEntryData* target = KELVO_NEW(FileEntryData, kMemTempAlloc)();
        char* targetPath = static_cast<char*>(KELVO_MALLOC(kMemTempAlloc, kFilePathCapacity));
        bool result = true;
        for (size_t i = 0; i < list.size() && result; ++i)
        {
            const char* name = GetLastPathComponentOf(list[i].path);
            const size_t nameLength = std::strlen(name);
            // A target path that does not fit an entry would be cut into another path.
            if (targetLength + 1 + nameLength > kFilePathCapacity - 1)
            {
                result = false;
                break;
            }
            std::memcpy(targetPath, to.path, targetLength);
            targetPath[targetLength] = '/';
            std::memcpy(targetPath + targetLength + 1, name, nameLength + 1);
            child->SetPath(list[i].path);
            target->SetPath(targetPath);
            result = CopyFileOrDirectory(*child, *target, flags);
        }
        KELVO_FREE(kMemTempAlloc, targetPath);
        KELVO_DELETE(target, kMemTempAlloc);
        KELVO_DELETE(child, kMemTempAlloc);
        return result;
    }

    if ((flags & kFileCopyKeepExistingFiles) && to.fileSystem->Exists(to))
        return true;
    if (EntriesShareHandler(from, to))
        return from.fileSystem->Copy(from, to);
    return CopyFileContents(from, to);
}

bool MoveByCopy(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    using namespace FileOperationsDetail;
    if (!CopyFileOrDirectory(from, to, flags))
    {
        RemovePartialCopy(from, to, true);
        return false;
    }
    if (from.fileSystem != nullptr)
    {
        if (from.fileSystem->IsDirectory(from))
        {
            core::string tempPath = AppendPathNameExtension(core::string(from.path, kMemTempAlloc), core::string("tmp", kMemTempAlloc));
            FileEntryData temp(tempPath.c_str());
            if (!EntriesShareHandler(temp, from))
            {
                from.error = kFileErrorCrossDevice;
                temp = from;
            }
            else if (!from.fileSystem->Move(from, temp))
            {
                if (from.error == kFileErrorCrossDevice || from.error == kFileErrorNotSupported)
                    temp = from;
                else
                {
                    RemovePartialCopy(from, to, true);
                    return false;
                }
            }
            if (DeleteThroughOwnHandler(temp, true))
                return true;
            // The source could not be removed whole. Its remains are originals: put back
            // from the copy what the removal took, bring the folder back to its own name,
            // and drop the copy so the target is as it was.
            from.error = temp.error;
            const bool renamed = std::strcmp(temp.path, from.path) != 0;
            bool restored = CopyFileOrDirectory(to, temp, kFileCopyKeepExistingFiles);
            if (restored && renamed)
                restored = temp.fileSystem != nullptr && temp.fileSystem->Move(temp, from);
            if (!restored)
            {
                LogRollbackFailure(from, to, to.path);
                return false;
            }
            RemovePartialCopy(from, to, true);
            return false;
        }
        if (from.fileSystem->Delete(from, false))
            return true;
    }
    if (!DeleteThroughOwnHandler(to, false))
        LogCleanupFailure(from, to);
    return false;
}

bool MoveFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    using namespace FileOperationsDetail;
    if (from.fileSystem != nullptr && EntriesShareHandler(from, to))
    {
        if (from.fileSystem->Move(from, to))
            return true;
        if (from.error != kFileErrorNotSupported && from.error != kFileErrorCrossDevice)
            return false;
    }
    else
        from.error = kFileErrorCrossDevice;

    const bool backup = (flags & 3) == kFileMoveWithBackup && to.fileSystem != nullptr && to.fileSystem->Exists(to);
    FileEntryData backupEntry;
    if (backup)
    {
        core::string backupPath = AppendPathNameExtension(core::string(to.path, kMemTempAlloc), core::string("bak", kMemTempAlloc));
        backupEntry.SetPath(backupPath.c_str());
        if (!EntriesShareHandler(backupEntry, to))
        {
            to.error = kFileErrorCrossDevice;
            return false;
        }
        if (!to.fileSystem->Move(to, backupEntry))
            return false;
        backupEntry.SetFlags(kFileFlagExcludeFromBackup | kFileFlag2 | kFileFlagExcludeFromBackupKeep, kFileFlagExcludeFromBackup | kFileFlag2);
    }

    if (MoveByCopy(from, to, flags))
    {
        if (backup && !DeleteThroughOwnHandler(backupEntry, true))
            DebugStringToFileFormat(__LINE__, kLogModeErrorPlain, 0,
                "Unable to delete backup after file move operation from '%s' to '%s'.", from.path, to.path);
        return true;
    }
    if (backup)
    {
        bool restored = false;
        if (!EntriesShareHandler(backupEntry, to))
            backupEntry.error = kFileErrorCrossDevice;
        else
            restored = backupEntry.fileSystem->Move(backupEntry, to);
        if (!restored)
            LogRollbackFailure(from, to, backupEntry.path);
    }
    return false;
}
