#include "Runtime/Threading/AtomicCircularBuffer.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

AtomicCircularBuffer::AtomicCircularBuffer(uint32_t size)
{
    // Offsets wrap with a mask, so the size must be a power of two.
    uint32_t rounded = 16;
    while (rounded < size && rounded < 0x80000000u)
        rounded <<= 1;
    m_Size = rounded;
    m_Buffer = static_cast<char*>(KELVO_MALLOC_ALIGNED(kMemThread, m_Size, 16));
    m_BufferEnd = m_Buffer + m_Size;
    m_ReadOffset = 0;
    m_CommitOffset = 0;
    m_ReserveOffset = 0;
}

AtomicCircularBuffer::~AtomicCircularBuffer()
{
    KELVO_FREE(kMemThread, m_Buffer);
}

uint32_t* AtomicCircularBuffer::Reserve(uint32_t length)
{
    const uint32_t mask = m_Size - 1;
    // A message as large as the ring would make the reserve offset catch up with the
    // read offset, and the ring would then look empty.
    if (length > m_Size - 8)
        return nullptr;
    const uint32_t footprint = MessageFootprint(length);
    uint32_t reserve = __atomic_load_n(&m_ReserveOffset, __ATOMIC_ACQUIRE);
    for (;;)
    {
        uint32_t read = __atomic_load_n(&m_ReadOffset, __ATOMIC_ACQUIRE);
        if (read - reserve == 1 || (read == 0 && reserve == m_Size - 1))
            return nullptr;
        uint32_t end = reserve + footprint;
        if (read > reserve)
        {
            if (end >= read)
                return nullptr;
        }
        else if (end != (end & mask) && (end & mask) >= read)
            return nullptr;
        if (__atomic_compare_exchange_n(&m_ReserveOffset, &reserve, end & mask, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        {
            uint32_t* header = reinterpret_cast<uint32_t*>(m_Buffer + reserve);
            *header = length;
            return header;
        }
    }
}

void AtomicCircularBuffer::CopyWrapped(uint32_t offset, const void* source, uint32_t count)
{
    uint32_t first = m_Size - offset;
    if (count <= first)
    {
        std::memcpy(m_Buffer + offset, source, count);
        return;
    }
    std::memcpy(m_Buffer + offset, source, first);
    std::memcpy(m_Buffer, static_cast<const char*>(source) + first, count - first);
}

void AtomicCircularBuffer::CopyIn(uint32_t* header, const void* source, uint32_t offset, uint32_t count)
{
    if (count == 0)
        return;
    // Writes stay inside the message's own reservation.
    uint32_t length = *header;
    if (offset > length || count > length - offset)
    {
        ErrorString("AtomicCircularBuffer: write past the end of a reserved message");
        return;
    }
    const uint32_t mask = m_Size - 1;
    CopyWrapped((OffsetOf(header) + 4 + offset) & mask, source, count);
}

void AtomicCircularBuffer::Commit(uint32_t* header, const void* source, uint32_t offset, uint32_t count)
{
    if (source != nullptr && count > 0)
        CopyIn(header, source, offset, count);
    const uint32_t mask = m_Size - 1;
    uint32_t start = OffsetOf(header);
    uint32_t next = (start + MessageFootprint(*header)) & mask;
    // Messages become readable in reservation order: wait for the writers before us.
    // Between looks we yield rather than sleep a microsecond: short sleeps last the
    // timer slack (tens of microseconds) here.
    for (;;)
    {
        uint32_t expected = start;
        if (__atomic_compare_exchange_n(&m_CommitOffset, &expected, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
        Thread::YieldProcessor();
    }
}

uint32_t AtomicCircularBuffer::PeekSize() const
{
    uint32_t read = __atomic_load_n(&m_ReadOffset, __ATOMIC_RELAXED);
    if (read == __atomic_load_n(&m_CommitOffset, __ATOMIC_ACQUIRE))
        return 0;
    return *reinterpret_cast<const uint32_t*>(m_Buffer + read);
}

bool AtomicCircularBuffer::Read(void* destination)
{
    uint32_t read = __atomic_load_n(&m_ReadOffset, __ATOMIC_RELAXED);
    if (read == __atomic_load_n(&m_CommitOffset, __ATOMIC_ACQUIRE))
        return false;
    const uint32_t mask = m_Size - 1;
    uint32_t length = *reinterpret_cast<const uint32_t*>(m_Buffer + read);
    uint32_t padded = (length + 3u) & ~3u;
    uint32_t payload = (read + 4) & mask;
    uint32_t first = m_Size - payload;
    char* out = static_cast<char*>(destination);
    if (padded <= first)
        std::memcpy(out, m_Buffer + payload, padded);
    else
    {
        std::memcpy(out, m_Buffer + payload, first);
        std::memcpy(out + first, m_Buffer, padded - first);
    }
    __atomic_store_n(&m_ReadOffset, (read + 4 + padded) & mask, __ATOMIC_RELEASE);
    return true;
}
