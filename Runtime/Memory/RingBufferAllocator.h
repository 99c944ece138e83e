#pragma once
// RingBufferAllocator: first-in first-out blocks in one region. Blocks are taken behind the
// newest one, or at the start of the region when the end lacks room; they are reclaimed from
// the oldest onwards, so one long-lived block holds back the room behind it.
//
// Each block carries an 8-byte header in front of the caller's bytes:
//
// | offset | size | meaning                                              |
// |--------|------|------------------------------------------------------|
// | 0      | 2    | magic 0xABCD                                         |
// | 2      | 1    | free flag (set by Free, read by the reclaim)         |
// | 3      | 1    | 1 when the block wrapped to the start of the region  |
// | 4      | 4    | block size: caller's size + 8, rounded up to 4       |
//
// Threads: one thread allocates and asks IsEmpty (both reclaim); Free may run on any
// thread, as it only sets the block's free flag.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class RingBufferAllocator
{
public:
    static constexpr uint16_t kBlockMagic = 0xABCD;
    static constexpr uint32_t kHeaderSize = 8;

    // The capacity is rounded up to a multiple of 4; the region is 16-byte aligned.
    RingBufferAllocator(uint32_t capacity, MemLabelId label);
    // Frees the region; blocks still live are lost with it.
    ~RingBufferAllocator();
    RingBufferAllocator(const RingBufferAllocator&) = delete;
    RingBufferAllocator& operator=(const RingBufferAllocator&) = delete;

    // size bytes behind a header, or null when no contiguous room is left (after reclaiming).
    void* Allocate(uint32_t size);
    // Marks the block free; it is reclaimed once every older block is.
    static void Free(void* pointer);
    // Reclaims freed blocks from the oldest onwards, then reports whether none is live.
    bool IsEmpty();
    uint32_t GetCapacity() const { return m_Capacity; }
    // Bytes a block of size takes, header included; 0 when it would not fit in 32 bits.
    static uint32_t BlockSizeFor(uint32_t size);

private:
    void Reclaim();

    MemLabelId m_Label;
    uint8_t* m_Region; // owned, label m_Label
    uint32_t m_Capacity;
    uint32_t m_Oldest = 0; // offset of the oldest unreclaimed block
    uint32_t m_Next = 0; // where the next block goes when it fits
    uint32_t m_WrapEnd = 0; // end of the blocks behind the oldest while m_Wrapped
    uint32_t m_BlockCount = 0; // unreclaimed blocks
    bool m_Wrapped = false; // the newest blocks sit at the start, before m_Oldest
};
