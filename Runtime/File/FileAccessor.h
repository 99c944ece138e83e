#pragma once
// FileAccessor: the object through which engine code reads and writes one file; it owns
// an entry and forwards every I/O call to the entry's accessor handler.
// IFileAdapter: an accessor handler over an IFile, so that archive and memory files are
// read through a FileAccessor exactly like files on disk.

#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Memory/MemoryLabels.h"

class IFile;

class FileAccessor
{
public:
    FileAccessor();
    // Closes through the handler when an open was attempted, then releases the entry.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // The entry must be bound. The open flag is set before the handler is asked and
    // stays set, so the destructor also frees the record of a failed open.
    bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t options = 0);
    bool Open(const char* path, FileOpenMode mode, uint32_t options = 0);
    // True when nothing was opened; false when the entry has no handler.
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead);
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    int64_t GetPosition();
    bool SetLength(uint64_t length);
    uint64_t GetLength();

    FileEntryData& GetEntry() { return m_Entry; }
    const FileEntryData& GetEntry() const { return m_Entry; }
    bool WasOpened() const { return m_IsOpen; }

private:
    FileEntryData m_Entry;
    bool m_IsOpen;
};

class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // Closes (and, when owned, destroys) the file, then destroys the adapter itself.
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t GetLength(FileEntryData& entry) override;

private:
    static IFile* OpenFile(FileEntryData& entry) { return static_cast<IFile*>(entry.fileData); }

    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An unbound entry (empty path, no file system) whose accessor is a new adapter over
// file. Open it and close it once: the close destroys the adapter.
FileEntryData CreateFileEntryForIFile(MemLabelId label, IFile* file, bool ownsFile);
