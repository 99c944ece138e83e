#pragma once
// The open-file interface of files that do not live on disk (archive entries, memory
// files). IFileAdapter (FileAccessor.h) puts one behind the accessor-handler calls.

#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"

class IFile
{
public:
    virtual ~IFile() = default;
    // Whether the file can be opened this way (a memory file: whether it holds data).
    virtual bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual int64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetLength() = 0;
};
