#pragma once
// Copying and moving files and directory trees between any two handlers (disk to disk,
// memory to disk, archive to disk). Moves rename when both ends share a handler that can,
// and otherwise copy and then delete the source, undoing what they can on failure.

#include <cstdint>

struct FileEntryData;
class FileAccessor;

enum : uint32_t
{
    // Copy: delete the target (recursively) first.
    kFileCopyDeleteTarget = 1,
    // Copy: files whose target already exists are kept (the rollback of a failed move
    // copies back what the source lost and leaves what it still has).
    kFileCopyKeepExistingFiles = 4,
    // Move (low two bits equal to this): set an existing target aside as "<target>.bak"
    // and put it back if the move fails.
    kFileMoveWithBackup = 2,
};

// True when both entries have the same file system and accessor handler.
bool EntriesShareHandler(const FileEntryData& a, const FileEntryData& b);

// Copies the source's whole length from its current position in chunks of at most
// 64 KiB. Every byte read is written: a short write continues with the rest, and a write
// or read that makes no progress before the end fails the copy.
bool CopyFileBytes(FileAccessor& source, FileAccessor& target);

// A file, or a whole tree. A symbolic link to a folder is not followed: the handler both
// ends share copies it as a link, and between handlers it is refused (logged, false).
bool CopyFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
bool MoveFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
// The copy-then-delete half of a move. When a folder's source can not be removed after
// the copy, what its removal took is copied back from the target and the target copy is
// removed, so the data is whole at the source again (or, when that fails, the log names
// the target as the place that holds it).
bool MoveByCopy(FileEntryData& from, FileEntryData& to, uint32_t flags);
