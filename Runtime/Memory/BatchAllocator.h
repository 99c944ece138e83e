#pragma once
// One allocation for an object and the arrays inside it. Reserve the root first, then
// the arrays it points at (children name their pointer by its byte offset inside the
// parent); Commit takes a single block and points every slot into it. The whole batch
// is freed later with one FreeLabelled of the root pointer.
//
//     Mesh* mesh = nullptr;
//     BatchAllocator batch;
//     int32_t root = batch.ReserveRoot(mesh);
//     batch.ReserveChild<float>(root, offsetof(Mesh, vertices), vertexCount, 16);
//     batch.Commit(kMemGeometry);
//
// A child's copy length (SetCopyLength) copies what its pointer points at before the
// commit into the new block; with the root's copy length set too this clones an
// object together with its arrays. Not thread safe.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BatchAllocator
{
public:
    static constexpr size_t kMaxEntries = 32;
    static constexpr int32_t kNoParent = -1;
    static constexpr size_t kCacheLineSize = 64;

    BatchAllocator();

    // Adds an entry; returns its index, or -1 (logged) when the table is full, the parent
    // is not an earlier entry, the alignment is not a power of two or the size overflows.
    // A root's slot is the address of the pointer to set; a child's slot is the byte
    // offset of that pointer inside the parent entry's memory.
    int32_t Reserve(uintptr_t slot, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment);
    // Copies `length` bytes (at most the entry's size) from the pointer's current target
    // into the new memory at Commit.
    bool SetCopyLength(int32_t entryIndex, size_t length);
    // Raises the total to a multiple of 64 and the alignment to at least 64.
    void PadToCacheLine();
    // Makes the one allocation and sets every pointer. Returns the block, or null when
    // the batch was refused or the allocation failed (both reported); then no pointer is
    // touched.
    void* Commit(MemLabelId label);

    template<typename T>
    int32_t ReserveRoot(T*& root, size_t count = 1, size_t alignment = alignof(T))
    {
        return Reserve(reinterpret_cast<uintptr_t>(&root), kNoParent, sizeof(T), count, alignment);
    }
    template<typename T>
    int32_t ReserveChild(int32_t parentIndex, size_t pointerOffsetInParent, size_t count, size_t alignment = alignof(T))
    {
        return Reserve(pointerOffsetInParent, parentIndex, sizeof(T), count, alignment);
    }

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetEntryCount() const { return m_EntryCount; }
    size_t GetLargestAlignment() const { return m_LargestAlignment; }
    // Offset of an entry inside the block (0 for an index out of range).
    size_t GetEntryOffset(int32_t entryIndex) const;

private:
    struct Entry
    {
        uintptr_t slot;
        int32_t parentIndex;
        size_t offset;
        size_t size;
        size_t copyLength;
    };

    size_t m_TotalSize;
    size_t m_EntryCount;
    size_t m_LargestAlignment;
    bool m_Refused; // an entry could not be reserved: the batch would be incomplete
    Entry m_Entries[kMaxEntries];
};
