#pragma once
// A first-in-first-out byte ring (upload data streamed through a fixed buffer). Each
// record carries an 8-byte header in front of its data; a freed record's space returns
// only once every older record has been freed too. Not thread safe.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class RingAllocator
{
public:
    static constexpr uint16_t kRecordMagic = 0xABCD;
    static constexpr uint32_t kHeaderSize = 8;

    // The capacity is the size raised to a multiple of 4.
    RingAllocator(uint32_t size, MemLabelId label);
    ~RingAllocator();

    RingAllocator(const RingAllocator&) = delete;
    RingAllocator& operator=(const RingAllocator&) = delete;

    // The data address of a new record of at least `size` bytes (4-byte aligned), or
    // null when the ring has no room for it now.
    void* Allocate(uint32_t size);
    // Marks the record as done; null does nothing.
    void Free(void* data);
    bool IsEmpty();

    uint32_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    struct RecordHeader
    {
        uint16_t magic;
        uint8_t freed;
        uint8_t wrap; // the next record lies at the buffer's start
        uint32_t size; // including this header, a multiple of 4
    };
    static_assert(sizeof(RecordHeader) == kHeaderSize, "ring record header is 8 bytes");

    void Reclaim();
    uint32_t OffsetOf(const RecordHeader* record) const { return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(record) - m_Buffer); }
    RecordHeader* RecordAt(uint32_t offset) { return reinterpret_cast<RecordHeader*>(m_Buffer + offset); }

    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    MemLabelId m_Label;
    RecordHeader* m_First; // oldest record not yet reclaimed
    RecordHeader* m_Last; // newest record
};
