#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Memory/MemoryManager.h"

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    if (m_Data != nullptr)
        m_Data->Retain();
    else
        m_Data = KELVO_NEW(MultiBlocksMemoryFileData, label)(label, 8192);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Open(FileEntryData&, FileOpenMode, uint32_t)
{
    return m_Data != nullptr;
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (m_Data == nullptr || (m_Mode != kFileModeRead && m_Mode != kFileModeReadWrite))
        return false;
    bytesRead = m_Data->Read(position, size, buffer);
    if (bytesRead != 0)
    {
        m_Position = position + bytesRead;
        return true;
    }
    return position <= m_Data->GetLength();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    bytesWritten = m_Data->Write(position, size, data);
    m_Position = position + bytesWritten;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAt(m_Position, size, data, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t length = m_Data->GetLength();
    uint64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = static_cast<uint64_t>(offset); break;
        case kFileSeekCurrent: target = m_Position + static_cast<uint64_t>(offset); break;
        case kFileSeekEnd: target = length - static_cast<uint64_t>(offset); break;
        default: return false;
    }
    // Unsigned: a target before the start wraps around and fails here as well.
    if (target > length)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::GetLength()
{
    return m_Data != nullptr ? m_Data->GetLength() : 0;
}

bool OpenMemoryDataAsFile(FileAccessor& accessor, MemLabelId label, FileOpenMode mode, MemoryFileData* data)
{
    MemoryFile* file = KELVO_NEW(MemoryFile, label)(label, data, mode);
    FileEntryData entry = CreateFileEntryForIFile(label, file, true);
    if (accessor.Open(entry, mode))
        return true;
    accessor.Close();
    return false;
}

bool OpenMemoryBufferAsFile(FileAccessor& accessor, MemLabelId label, FileOpenMode mode, void* buffer, uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = KELVO_NEW(SingleBlockMemoryFileData, label)(label, buffer, length, takeOwnership);
    const bool opened = OpenMemoryDataAsFile(accessor, label, mode, data);
    // The file keeps its own reference.
    data->Release();
    return opened;
}
