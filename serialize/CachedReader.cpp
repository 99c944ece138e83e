#include "serialize/CachedReader.h"

#include "Runtime/Logging/LogAssert.h"

namespace CachedReaderDetail
{
// Where a cursor points when it has no block data: a zero-length window.
uint8_t g_NoData[1];

size_t AddClamped(size_t a, size_t b)
{
    return b > ~size_t(0) - a ? ~size_t(0) : a + b;
}
}

CacheReaderBase::~CacheReaderBase() = default;

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

CacheWriterBase::~CacheWriterBase() = default;

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

// ---------------------------------------------------------------------------------------

CachedReader::CachedReader()
    : m_Cursor(CachedReaderDetail::g_NoData)
    , m_BlockBegin(CachedReaderDetail::g_NoData)
    , m_BlockEnd(CachedReaderDetail::g_NoData)
    , m_Source(nullptr)
    , m_Block(-1)
    , m_BlockPosition(0)
    , m_CacheSize(0)
    , m_RangeStart(0)
    , m_RangeEnd(0)
    , m_RefusedEnd(0)
    , m_ResourceImages(nullptr)
    , m_OutOfBounds(false)
{
}

CachedReader::~CachedReader()
{
    UnlockBlock();
}

void CachedReader::InitRead(CacheReaderBase& source, size_t position, size_t size)
{
    UnlockBlock();
    m_Source = &source;
    m_CacheSize = source.GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = CachedReaderDetail::AddClamped(position, size);
    m_RefusedEnd = 0;
    m_OutOfBounds = false;
    m_Cursor = m_BlockBegin = m_BlockEnd = CachedReaderDetail::g_NoData;
    m_BlockPosition = position;
    if (m_CacheSize == 0 || (m_CacheSize & 3) != 0)
    {
        // Alignment and block arithmetic need whole 4-byte blocks: read nothing.
        ErrorStringMsg("The stream '%s' has an unusable block size of %u bytes.", source.GetPathName().c_str(), static_cast<unsigned>(m_CacheSize));
        m_CacheSize = 4;
        m_OutOfBounds = true;
        return;
    }
    SetPosition(position);
}

void CachedReader::UnlockBlock()
{
    if (m_Block >= 0 && m_Source != nullptr)
        m_Source->UnlockCacheBlock(static_cast<size_t>(m_Block));
    m_Block = -1;
}

void CachedReader::LockBlock(size_t blockIndex)
{
    UnlockBlock();
    const size_t blockPosition = blockIndex * m_CacheSize;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // A block at or past the end of the data has nothing to lock.
    if (blockPosition < m_Source->GetFileLength())
    {
        m_Source->LockCacheBlock(blockIndex, &begin, &end);
        m_Block = static_cast<int32_t>(blockIndex);
    }
    if (begin == nullptr || end == nullptr || end <= begin)
        begin = end = CachedReaderDetail::g_NoData;
    if (static_cast<size_t>(end - begin) > m_CacheSize)
        end = begin + m_CacheSize;
    // The window ends at the range end.
    if (blockPosition >= m_RangeEnd)
        end = begin;
    else if (static_cast<size_t>(end - begin) > m_RangeEnd - blockPosition)
        end = begin + (m_RangeEnd - blockPosition);
    m_BlockBegin = begin;
    m_BlockEnd = end;
    m_Cursor = begin;
    m_BlockPosition = blockPosition;
}

void CachedReader::Freeze()
{
    m_BlockEnd = m_Cursor;
}

bool CachedReader::CheckBounds(size_t position, size_t length)
{
    const size_t end = CachedReaderDetail::AddClamped(position, length);
    if (m_OutOfBounds)
    {
        NoteRefusedRead(end);
        return false;
    }
    const size_t fileLength = m_Source != nullptr ? m_Source->GetFileLength() : 0;
    if (fileLength < end || m_RangeEnd < end || position < m_RangeStart)
    {
        NoteRefusedRead(end);
        ReportOutOfBounds();
        return false;
    }
    return true;
}

void CachedReader::ReportOutOfBounds()
{
    const core::string path = m_Source != nullptr ? m_Source->GetPathName() : core::string("");
    core::string message("The file '");
    message.append(path.c_str());
    message.append("' is corrupted! Remove it and launch kelvo again!\n[Position out of bounds!]");
    ErrorString(message.c_str());
    m_OutOfBounds = true;
    Freeze();
}

void CachedReader::SetPosition(size_t position)
{
    if (!CheckBounds(position, 0))
        return;
    const size_t blockIndex = position / m_CacheSize;
    if (m_Block < 0 || static_cast<size_t>(m_Block) != blockIndex || position < m_BlockPosition)
        LockBlock(blockIndex);
    const size_t offset = position - m_BlockPosition;
    if (offset > static_cast<size_t>(m_BlockEnd - m_BlockBegin))
    {
        // The source delivered less than its length promises.
        m_Cursor = m_BlockEnd;
        ReportOutOfBounds();
        return;
    }
    m_Cursor = m_BlockBegin + offset;
}

void CachedReader::ReadSlowPath(void* destination, size_t length)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t position = GetPosition();
    if (!CheckBounds(position, length))
    {
        std::memset(out, 0, length);
        return;
    }
    SetPosition(position);
    // The rest of the current block.
    if (position % m_CacheSize != 0)
    {
        size_t chunk = static_cast<size_t>(m_BlockEnd - m_Cursor);
        if (chunk > length)
            chunk = length;
        std::memcpy(out, m_Cursor, chunk);
        m_Cursor += chunk;
        out += chunk;
        length -= chunk;
        position += chunk;
        if (length == 0)
            return;
    }
    // Whole blocks straight from the source.
    const size_t fileLength = m_Source->GetFileLength();
    const size_t last = position + length < fileLength ? position + length : fileLength;
    const size_t wholeBlocks = last > position ? (last - position) / m_CacheSize : 0;
    if (wholeBlocks > 0 && position % m_CacheSize == 0)
    {
        const size_t bytes = wholeBlocks * m_CacheSize;
        m_Source->DirectRead(out, position, bytes);
        out += bytes;
        length -= bytes;
        position += bytes;
        SetPosition(position);
    }
    while (length > 0 && !m_OutOfBounds)
    {
        const size_t piece = length < m_CacheSize ? length : m_CacheSize;
        ReadSlow(out, piece);
        out += piece;
        length -= piece;
    }
    if (length > 0)
        std::memset(out, 0, length);
}

void CachedReader::ReadSlow(void* destination, size_t length)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t position = GetPosition();
    if (!CheckBounds(position, length))
    {
        std::memset(out, 0, length);
        return;
    }
    SetPosition(position);
    size_t first = static_cast<size_t>(m_BlockEnd - m_Cursor);
    if (first > length)
        first = length;
    std::memcpy(out, m_Cursor, first);
    m_Cursor += first;
    if (first == length)
        return;
    // The piece runs into the next block: pin it and copy the remainder from its start.
    SetPosition(position + length);
    const size_t rest = length - first;
    if (m_OutOfBounds || static_cast<size_t>(m_Cursor - m_BlockBegin) != rest)
    {
        std::memset(out + first, 0, rest);
        return;
    }
    std::memcpy(out + first, m_BlockBegin, rest);
}

void CachedReader::Align()
{
    const size_t position = GetPosition();
    const size_t aligned = (position + 3) & ~size_t(3);
    if (aligned == position)
        return;
    if (aligned - position <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        m_Cursor += aligned - position;
    else
        SetPosition(aligned);
}

size_t CachedReader::End()
{
    const size_t position = GetPosition();
    CheckBounds(position, 0);
    UnlockBlock();
    m_Cursor = m_BlockBegin = m_BlockEnd = CachedReaderDetail::g_NoData;
    m_BlockPosition = position;
    return position;
}

void CachedReader::MarkDamaged()
{
    m_OutOfBounds = true;
    Freeze();
}

// ---------------------------------------------------------------------------------------

CachedWriter::CachedWriter()
    : m_Cursor(CachedReaderDetail::g_NoData)
    , m_BlockBegin(CachedReaderDetail::g_NoData)
    , m_BlockEnd(CachedReaderDetail::g_NoData)
    , m_Block(0)
    , m_CacheSize(0)
    , m_Sink(nullptr)
    , m_Locked(false)
    , m_Failed(false)
{
}

void CachedWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_CacheSize = sink.GetCacheSize();
    m_Failed = false;
    LockBlock(0);
}

void CachedWriter::LockBlock(int32_t blockIndex)
{
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    m_Block = blockIndex;
    if (!m_Failed && m_CacheSize != 0)
        m_Sink->LockCacheBlock(static_cast<size_t>(blockIndex), &begin, &end);
    if (begin == nullptr || end <= begin || static_cast<size_t>(end - begin) != m_CacheSize)
    {
        // A sink without room: later writes are dropped and completion fails.
        if (!m_Failed)
            ErrorStringMsg("Stream %s could not provide block %d for writing.", m_Sink->GetPathName().c_str(), blockIndex);
        m_Failed = true;
        m_Locked = false;
        m_BlockBegin = m_Cursor = m_BlockEnd = CachedReaderDetail::g_NoData;
        return;
    }
    m_Locked = true;
    m_BlockBegin = m_Cursor = begin;
    m_BlockEnd = end;
}

void CachedWriter::WriteSlowPath(const void* source, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (length > 0 && !m_Failed)
    {
        const size_t piece = length < m_CacheSize ? length : m_CacheSize;
        WriteSlow(in, piece);
        in += piece;
        length -= piece;
    }
}

void CachedWriter::WriteSlow(const uint8_t* source, size_t length)
{
    size_t first = static_cast<size_t>(m_BlockEnd - m_Cursor);
    if (first > length)
        first = length;
    std::memcpy(m_Cursor, source, first);
    m_Cursor += first;
    if (m_Cursor != m_BlockEnd)
        return;
    // The block is full: move on to the next one and write the remainder there.
    if (m_Locked)
        m_Sink->UnlockCacheBlock(static_cast<size_t>(m_Block));
    m_Locked = false;
    LockBlock(m_Block + 1);
    if (m_Failed)
        return;
    const size_t rest = length - first;
    std::memcpy(m_Cursor, source + first, rest);
    m_Cursor += rest;
}

void CachedWriter::Align()
{
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    const size_t padding = (4 - (GetPosition() & 3)) & 3;
    if (padding != 0)
        Write(zeros, padding);
}

bool CachedWriter::CompleteWriting()
{
    if (m_Sink == nullptr)
        return false;
    const size_t position = GetPosition();
    if (m_Locked)
        m_Sink->UnlockCacheBlock(static_cast<size_t>(m_Block));
    m_Locked = false;
    if (m_Failed)
        return false;
    return m_Sink->CompleteWriting(position);
}

// ---------------------------------------------------------------------------------------

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t totalLength, size_t blockSize)
    : m_Blocks(blocks)
    , m_TotalLength(totalLength)
    , m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end)
{
    const size_t offset = blockIndex * m_BlockSize;
    if (m_Blocks == nullptr || m_BlockSize == 0 || offset >= m_TotalLength)
    {
        *begin = *end = nullptr;
        return;
    }
    const size_t left = m_TotalLength - offset;
    *begin = m_Blocks[blockIndex];
    *end = *begin + (left < m_BlockSize ? left : m_BlockSize);
}

void MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (size > 0)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        const size_t blockIndex = m_BlockSize != 0 ? position / m_BlockSize : 0;
        LockCacheBlock(blockIndex, &begin, &end);
        const size_t inBlock = position - blockIndex * m_BlockSize;
        if (begin == nullptr || inBlock >= static_cast<size_t>(end - begin))
        {
            // Past the data: nothing more to copy.
            std::memset(out, 0, size);
            return;
        }
        size_t chunk = static_cast<size_t>(end - begin) - inBlock;
        if (chunk > size)
            chunk = size;
        std::memcpy(out, begin + inBlock, chunk);
        UnlockCacheBlock(blockIndex);
        out += chunk;
        position += chunk;
        size -= chunk;
    }
}
