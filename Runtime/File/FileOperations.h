#pragma once
// Copying and moving files and directory trees between any two handlers (disk to disk,
// memory to disk, archive to disk). Moves rename when both ends share a handler that can,
// and otherwise copy and then delete the source, undoing what they can on failure.

#include <cstdint>

struct FileEntryData;

enum : uint32_t
{
    // Copy: delete the target (recursively) first.
    kFileCopyDeleteTarget = 1,
    // Copy: files whose target already exists are kept (the rollback of a failed move
    // copies back only what the source lost).
    kFileCopyKeepExistingFiles = 4,
    // Move (low two bits equal to this): set an existing target aside as "<target>.bak"
    // and put it back if the move fails.
    kFileMoveWithBackup = 2,
};

// True when both entries have the same file system and accessor handler.
bool EntriesShareHandler(const FileEntryData& a, const FileEntryData& b);

bool CopyFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
bool MoveFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
// The copy-then-delete half of a move.
bool MoveByCopy(FileEntryData& from, FileEntryData& to, uint32_t flags);
