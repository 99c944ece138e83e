#include "serialize/CachedReader.h"

#include "Runtime/Logging/LogAssert.h"

namespace CachedReaderDetail
{
constexpr size_t kNoBlock = ~size_t(0);
// Where a cursor points when it has no block data: a zero-length range.
uint8_t g_NoData[1];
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
    , m_BlockStart(CachedReaderDetail::g_NoData)
    , m_BlockEnd(CachedReaderDetail::g_NoData)
    , m_BasePosition(0)
    , m_Block(CachedReaderDetail::kNoBlock)
    , m_BlockSize(0)
    , m_Source(nullptr)
    , m_StreamStart(0)
    , m_StreamEnd(0)
    , m_ReadPastEnd(false)
    , m_Parked(true)
{
}

void CachedReader::InitRead(CacheReaderBase& source, size_t start, size_t size)
{
    UnlockBlock();
    m_Source = &source;
    m_BlockSize = source.BlockSize();
    if (m_BlockSize == 0 || (m_BlockSize & 3) != 0)
    {
        ErrorStringMsg("Stream %s has an unusable block size of %u bytes.", source.StreamName(), static_cast<unsigned>(m_BlockSize));
        m_BlockSize = 256;
    }
    const size_t length = source.StreamLength();
    m_StreamStart = start;
    m_StreamEnd = size > length || start > length - size ? length : start + size;
    m_ReadPastEnd = false;
    SetAbsolutePosition(start);
}

void CachedReader::UnlockBlock()
{
    if (m_Block != CachedReaderDetail::kNoBlock && m_Source != nullptr)
        m_Source->ReleaseBlock(m_Block);
    m_Block = CachedReaderDetail::kNoBlock;
}

void CachedReader::PointAtNothing(size_t position)
{
    m_Cursor = m_BlockStart = m_BlockEnd = CachedReaderDetail::g_NoData;
    m_BasePosition = position;
    m_Parked = true;
}

void CachedReader::LockBlock(size_t blockIndex)
{
    UnlockBlock();
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Source->AcquireBlock(blockIndex, &start, &end);
    m_Block = blockIndex;
    if (start == nullptr || end <= start)
        start = end = CachedReaderDetail::g_NoData;
    const size_t base = blockIndex * m_BlockSize;
    if (base >= m_StreamEnd)
        end = start;
    else if (static_cast<size_t>(end - start) > m_StreamEnd - base)
        end = start + (m_StreamEnd - base);
    m_BlockStart = start;
    m_BlockEnd = end;
    m_Cursor = start;
    m_BasePosition = base;
    m_Parked = false;
}

void CachedReader::SetAbsolutePosition(size_t position)
{
    if (m_Source == nullptr)
    {
        PointAtNothing(position);
        return;
    }
    const size_t blockIndex = position / m_BlockSize;
    // Another block, or the cursor was parked outside this one: (re)lock it.
    if (blockIndex != m_Block || m_Parked)
        LockBlock(blockIndex);
    const size_t offset = position - m_BasePosition;
    if (offset <= static_cast<size_t>(m_BlockEnd - m_BlockStart))
        m_Cursor = m_BlockStart + offset;
    else
        PointAtNothing(position);
}

void CachedReader::ReadSlow(void* destination, size_t byteCount)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t position = GetPosition();
    while (byteCount > 0)
    {
        SetAbsolutePosition(position);
        const size_t available = static_cast<size_t>(m_BlockEnd - m_Cursor);
        if (available == 0)
        {
            std::memset(out, 0, byteCount);
            m_ReadPastEnd = true;
            PointAtNothing(position + byteCount);
            return;
        }
        const size_t chunk = available < byteCount ? available : byteCount;
        std::memcpy(out, m_Cursor, chunk);
        m_Cursor += chunk;
        out += chunk;
        byteCount -= chunk;
        position += chunk;
    }
}

void CachedReader::Align()
{
    const size_t position = GetPosition();
    const size_t aligned = (position + 3) & ~size_t(3);
    if (aligned != position)
        SetAbsolutePosition(aligned);
}

size_t CachedReader::End()
{
    const size_t position = GetPosition();
    UnlockBlock();
    PointAtNothing(position);
    return position;
}

void CachedReader::MarkDamaged()
{
    m_ReadPastEnd = true;
    SetAbsolutePosition(m_StreamEnd);
}

// ---------------------------------------------------------------------------------------

CachedWriter::CachedWriter()
    : m_Cursor(CachedReaderDetail::g_NoData)
    , m_BlockStart(CachedReaderDetail::g_NoData)
    , m_BlockEnd(CachedReaderDetail::g_NoData)
    , m_Block(0)
    , m_BlockSize(0)
    , m_Sink(nullptr)
    , m_Locked(false)
{
}

void CachedWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_BlockSize = sink.BlockSize();
    LockBlock(0);
}

void CachedWriter::LockBlock(size_t blockIndex)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Sink->AcquireBlock(blockIndex, &start, &end);
    m_Block = blockIndex;
    m_Locked = true;
    if (start == nullptr || end <= start || static_cast<size_t>(end - start) != m_BlockSize)
    {
        // A sink without room: later writes are dropped and completion fails.
        ErrorStringMsg("Stream %s could not provide block %u for writing.", m_Sink->StreamName(), static_cast<unsigned>(blockIndex));
        start = end = CachedReaderDetail::g_NoData;
        m_BlockSize = 0;
    }
    m_BlockStart = m_Cursor = start;
    m_BlockEnd = end;
}

void CachedWriter::WriteSlow(const void* source, size_t byteCount)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (byteCount > 0)
    {
        if (m_Sink == nullptr || m_BlockSize == 0)
            return;
        size_t available = static_cast<size_t>(m_BlockEnd - m_Cursor);
        if (available == 0)
        {
            m_Sink->ReleaseBlock(m_Block);
            m_Locked = false;
            LockBlock(m_Block + 1);
            continue;
        }
        const size_t chunk = available < byteCount ? available : byteCount;
        std::memcpy(m_Cursor, in, chunk);
        m_Cursor += chunk;
        in += chunk;
        byteCount -= chunk;
    }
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
        m_Sink->ReleaseBlock(m_Block);
    m_Locked = false;
    if (m_BlockSize == 0)
        return false;
    return m_Sink->FinishWriting(position);
}
