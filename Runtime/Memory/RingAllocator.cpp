#include "Runtime/Memory/RingAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

RingAllocator::RingAllocator(uint32_t size, MemLabelId label)
    : m_Buffer(nullptr)
    , m_Capacity(0)
    , m_Label(label)
    , m_First(nullptr)
    , m_Last(nullptr)
{
    uint64_t capacity = (static_cast<uint64_t>(size) + 3) & ~uint64_t(3);
    if (capacity > 0xFFFFFFFCu)
        capacity = 0xFFFFFFFCu;
    m_Buffer = static_cast<uint8_t*>(AllocateLabelledWithOptions(static_cast<size_t>(capacity), 16, label, kAllocateOptionNone, "", __LINE__));
    // Without a buffer the ring stays empty and refuses every record.
    m_Capacity = m_Buffer != nullptr ? static_cast<uint32_t>(capacity) : 0;
}

RingAllocator::~RingAllocator()
{
    Reclaim();
    FreeLabelled(m_Buffer, m_Label);
}

void RingAllocator::Reclaim()
{
    while (m_First != nullptr && m_First->freed)
    {
        if (m_First == m_Last)
        {
            m_First = nullptr;
            m_Last = nullptr;
            return;
        }
        m_First = m_First->wrap ? RecordAt(0) : RecordAt(OffsetOf(m_First) + m_First->size);
    }
}

void* RingAllocator::Allocate(uint32_t size)
{
    Reclaim();
    uint64_t recordSize = (static_cast<uint64_t>(size) + kHeaderSize + 3) & ~uint64_t(3);
    if (recordSize > m_Capacity)
        return nullptr;

    uint64_t offset;
    bool wrapped = false;
    if (m_Last == nullptr)
        offset = 0;
    else
    {
        uint64_t end = OffsetOf(m_Last) + uint64_t(m_Last->size);
        uint64_t first = OffsetOf(m_First);
        if (m_Last < m_First)
        {
            // The live records wrap around: only the gap up to the oldest one is free.
            if (end + recordSize > first)
                return nullptr;
            offset = end;
        }
        else if (end + recordSize <= m_Capacity)
            offset = end;
        else if (recordSize <= first)
        {
            offset = 0;
            wrapped = true;
        }
        else
            return nullptr;
    }

    RecordHeader* record = RecordAt(static_cast<uint32_t>(offset));
    record->magic = kRecordMagic;
    record->freed = 0;
    record->wrap = 0;
    record->size = static_cast<uint32_t>(recordSize);
    if (wrapped)
        m_Last->wrap = 1;
    if (m_First == nullptr)
        m_First = record;
    m_Last = record;
    return reinterpret_cast<uint8_t*>(record) + kHeaderSize;
}

void RingAllocator::Free(void* data)
{
    if (data == nullptr)
        return;
    // A foreign pointer would corrupt the ring's bookkeeping: refuse it.
    uintptr_t address = reinterpret_cast<uintptr_t>(data);
    uintptr_t start = reinterpret_cast<uintptr_t>(m_Buffer);
    bool inside = address >= start + kHeaderSize && address <= start + m_Capacity && (address - start) % 4 == 0;
    RecordHeader* record = inside ? reinterpret_cast<RecordHeader*>(static_cast<uint8_t*>(data) - kHeaderSize) : nullptr;
    if (record == nullptr || record->magic != kRecordMagic)
    {
        ErrorString("RingAllocator::Free: the pointer is not a record of this ring");
        return;
    }
    record->freed = 1;
}

bool RingAllocator::IsEmpty()
{
    Reclaim();
    return m_First == nullptr;
}
