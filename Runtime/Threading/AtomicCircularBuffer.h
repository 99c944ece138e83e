#pragma once
// Multi-writer, single-reader ring of length-prefixed messages. A message is a 32-bit
// length and its payload padded to 4 bytes, and may wrap around the end of the ring.
// Writers reserve space with a compare-and-swap and publish in reservation order;
// nobody ever takes a lock.

#include <cstdint>

class AtomicCircularBuffer
{
public:
    // The size is rounded up to a power of two (at least 16 bytes).
    explicit AtomicCircularBuffer(uint32_t size);
    ~AtomicCircularBuffer();
    AtomicCircularBuffer(const AtomicCircularBuffer&) = delete;
    AtomicCircularBuffer& operator=(const AtomicCircularBuffer&) = delete;

    // Pointer to the new message's length word, or null when it does not fit now (or
    // can never fit: a message must leave one word of the ring free).
    uint32_t* Reserve(uint32_t length);
    // Copies count bytes to payload position offset of a reserved message, wrapping.
    void CopyIn(uint32_t* header, const void* source, uint32_t offset, uint32_t count);
    // Optionally copies, then publishes the message once every earlier reservation has.
    void Commit(uint32_t* header, const void* source = nullptr, uint32_t offset = 0, uint32_t count = 0);

    // Length of the next committed message; 0 when there is none.
    uint32_t PeekSize() const;
    // Copies the next message's payload (rounded up to 4 bytes) and consumes it; false
    // when there is none. One reader thread only.
    bool Read(void* destination);

    uint32_t GetSize() const { return m_Size; }
    // Bytes a message of this length occupies: the length word and the padded payload.
    static uint32_t MessageFootprint(uint32_t length) { return 4 + ((length + 3u) & ~3u); }

private:
    uint32_t OffsetOf(const uint32_t* header) const { return static_cast<uint32_t>(reinterpret_cast<const char*>(header) - m_Buffer); }
    void CopyWrapped(uint32_t offset, const void* source, uint32_t count);

    char* m_Buffer;
    char* m_BufferEnd;
    uint32_t m_Size;
    uint32_t m_ReadOffset;
    uint32_t m_CommitOffset;
    uint32_t m_ReserveOffset;
};
