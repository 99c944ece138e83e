#pragma once
// One open handle on in-memory file data: an access mode and a position over a
// MemoryFileData that it holds one reference to. It is the IFile behind the memory file
// system's entries, behind buffers opened as files, and behind scratch and stream files.

#include <cstdint>
#include "Runtime/File/IFile.h"
#include "Runtime/Memory/MemoryLabels.h"

class FileAccessor;
class MemoryFileData;

class MemoryFile final : public IFile
{
public:
    // With data: adds a reference to it. Without: a fresh multi-block file (8192-byte
    // blocks, the file's label) that only this handle holds.
    MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Whether the file holds data.
    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) override;
    bool IsOpen() const { return m_Data != nullptr; }
    // Releases the data reference; always true.
    bool Close() override;
    // False without data or in a write-only mode. Reading 0 bytes at the end is a success,
    // beyond it a failure.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // Origin 3 counts back from the end. A target beyond the length fails and keeps the
    // position.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    int64_t GetPosition() override { return static_cast<int64_t>(m_Position); }
    bool SetLength(uint64_t length) override;
    uint64_t GetLength() override;

    MemoryFileData* GetData() const { return m_Data; }
    FileOpenMode GetMode() const { return m_Mode; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position;
};

// Opens the caller's buffer as a file without a path: a SingleBlockMemoryFileData over
// the bytes (not copied; freed with the label when takeOwnership is set), a MemoryFile on
// it in the given mode, and the accessor's entry served by an adapter that owns the
// MemoryFile. False when the open fails (the accessor is then closed again).
bool OpenMemoryBufferAsFile(FileAccessor& accessor, MemLabelId label, FileOpenMode mode, void* buffer, uint64_t length, bool takeOwnership);

// Opens a MemoryFile over data (one more reference) through an adapter that owns the
// file; closing the accessor releases it.
bool OpenMemoryDataAsFile(FileAccessor& accessor, MemLabelId label, FileOpenMode mode, MemoryFileData* data);
