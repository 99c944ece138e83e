#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/IFile.h"
#include "Runtime/Memory/MemoryManager.h"

FileAccessor::FileAccessor()
    : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.accessor != nullptr)
        m_Entry.accessor->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntryData& entry, FileOpenMode mode, uint32_t options)
{
    // Reopening without a close would lose the open record of the previous file.
    if (m_IsOpen && m_Entry.fileData != nullptr && m_Entry.accessor != nullptr)
        m_Entry.accessor->Close(m_Entry);
    m_Entry = entry;
    m_Entry.fileData = nullptr;
    m_IsOpen = true;
    if (m_Entry.accessor == nullptr)
    {
        // An entry that no handler took keeps the reason it was refused.
        m_Entry.error = entry.error;
        return false;
    }
    return m_Entry.accessor->Open(m_Entry, mode, options);
}

bool FileAccessor::Open(const char* path, FileOpenMode mode, uint32_t options)
{
    FileEntryData entry(path);
    return Open(entry, mode, options);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    if (m_Entry.accessor == nullptr)
        return false;
    return m_Entry.accessor->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    return m_Entry.accessor != nullptr && m_Entry.accessor->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return m_Entry.accessor != nullptr && m_Entry.accessor->Write(m_Entry, size, data, bytesWritten);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    return m_Entry.accessor != nullptr && m_Entry.accessor->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return m_Entry.accessor != nullptr && m_Entry.accessor->WriteAt(m_Entry, position, size, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    return m_Entry.accessor != nullptr && m_Entry.accessor->Seek(m_Entry, offset, origin);
}

int64_t FileAccessor::GetPosition()
{
    return m_Entry.accessor != nullptr ? m_Entry.accessor->GetPosition(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return m_Entry.accessor != nullptr && m_Entry.accessor->SetLength(m_Entry, length);
}

uint64_t FileAccessor::GetLength()
{
    return m_Entry.accessor != nullptr ? m_Entry.accessor->GetLength(m_Entry) : 0;
}

// --- IFileAdapter ------------------------------------------------------------------------------

bool IFileAdapter::Open(FileEntryData& entry, FileOpenMode mode, uint32_t options)
{
    if (m_File == nullptr || !m_File->Open(entry, mode, options))
        return false;
    entry.fileData = m_File;
    return true;
}

bool IFileAdapter::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->ReadAt(position, size, buffer, bytesRead);
}

bool IFileAdapter::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Read(size, buffer, bytesRead);
}

bool IFileAdapter::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->WriteAt(position, size, data, bytesWritten);
}

bool IFileAdapter::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Write(size, data, bytesWritten);
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    IFile* file = OpenFile(entry);
    if (m_OwnsFile && m_File != nullptr)
    {
        // An owned file goes with the adapter even when its open failed; only an
        // opened file is closed first.
        if (file != nullptr)
            result = m_File->Close();
        m_File->~IFile();
        FreeLabelled(m_File, m_Label);
    }
    entry.fileData = nullptr;
    entry.accessor = nullptr;
    // The adapter lives for exactly one open file.
    MemLabelId label = m_Label;
    this->~IFileAdapter();
    FreeLabelled(this, label);
    return result;
}

bool IFileAdapter::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

int64_t IFileAdapter::GetPosition(FileEntryData& entry)
{
    IFile* file = OpenFile(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool IFileAdapter::SetLength(FileEntryData& entry, uint64_t length)
{
    IFile* file = OpenFile(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t IFileAdapter::GetLength(FileEntryData& entry)
{
    IFile* file = OpenFile(entry);
    return file != nullptr ? file->GetLength() : 0;
}

FileEntryData CreateFileEntryForIFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    entry.accessor = KELVO_NEW(IFileAdapter, label)(file, label, ownsFile);
    return entry;
}
