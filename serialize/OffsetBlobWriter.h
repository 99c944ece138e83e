#pragma once
// Blobs of offset-pointer data: one contiguous block of bytes in which structures refer to
// each other by OffsetPtr, a field holding the signed distance in bytes from the field to its
// target, so the block can be copied or loaded whole without fixing up addresses.
//
// OffsetBlobWriter is the transfer kind that makes such a block. Running a structure's
// Transfer through it appends the structure and, depth first, every structure and array its
// offset pointers reach, each at an aligned position, and writes the relative offsets:
//
// - a structure starts at the array end rounded up to 8 and is zero-filled when reserved;
//   its fields lie in transfer order, each at the next multiple of its own size (an offset
//   pointer: of its width); its size is the end of its last field;
// - an offset pointer is 8 bytes for the running platform and targets 19, 24 and 25, else 4
//   bytes; it holds target position - field position, 0 for a null pointer;
// - a pointer's target is appended after everything written so far, at the next multiple
//   of the target's alignment; a null pointer appends nothing.
//
// With reduce copies on, a target whose bytes equal bytes written earlier (at a multiple of
// its alignment, wholly before the target) is dropped and the pointer leads to the earlier
// copy. One thread; the output array is the caller's.
//
// Blob structures describe themselves with
//     template<class TransferFunction> void Transfer(TransferFunction& transfer)
// calling transfer.Transfer(field, "name") for plain values and structures,
// transfer.TransferOffsetPtr(pointer, "name") for a pointer to one structure or value, and
// transfer.TransferOffsetArray(pointer, count, "name") for a pointer to count plain values.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/TransferFlags.h"

// An offset pointer in memory: the distance from the pointer itself to its target, 0 for null.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(const_cast<OffsetPtr*>(this)) + m_Offset);
    }
    T* operator->() const { return Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    // Points at target (null: no target); both must stay where they are.
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : reinterpret_cast<char*>(target) - reinterpret_cast<char*>(this);
    }

private:
    int64_t m_Offset = 0;
};

class OffsetBlobWriter
{
public:
    // Where a pointer and its target went: field position, target position, array size
    // before the target was appended; every one kNoPosition for a null pointer.
    static constexpr size_t kNoPosition = 0xFFFFF;
    struct OffsetPtrRecord
    {
        size_t fieldPosition;
        size_t targetPosition;
        size_t sizeBeforeTarget;
    };
    static constexpr size_t kStructureAlignment = 8;

    OffsetBlobWriter(dynamic_array<uint8_t>& output, TransferFlags flags, int32_t targetPlatform);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // ---- settings
    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    // 8 or 4: the width of an offset pointer for the target platform.
    size_t GetOffsetWidth() const { return m_WideOffsets ? 8 : 4; }
    TransferFlags GetFlags() const { return m_Flags; }

    // ---- the transfer of a blob structure or value
    // A structure: reserves its block when a pointer (or the root call) asked for one, then
    // its fields; a plain value: its bytes at the next field position.
    template<class T>
    void Transfer(T& data, const char* name);

    // A pointer to one value or structure; a null pointer writes 0.
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name);
    // A pointer to count plain values; a null pointer or count 0 writes 0.
    template<class T>
    void TransferOffsetArray(OffsetPtr<T>& pointer, uint32_t count, const char* name);

    // ---- the steps (public for tests)
    // Start = array size rounded up to alignment: pushes (start, 0), zero-fills the array to
    // start + byteSize and clears the pending allocation.
    void ReserveBlock(size_t byteSize, size_t alignment);
    void ReleaseBlock();
    // Writes the offset of a pointer whose target comes next (at the array end rounded up
    // to alignment) into the current field, and returns where things went.
    OffsetPtrRecord WriteOffsetPtr(bool nonNull, size_t alignment);
    // With reduce copies on, points the record's pointer at an earlier copy of its target
    // and drops the target (see the header).
    void ReduceCopy(const OffsetPtrRecord& record, size_t alignment);

private:
    struct Block
    {
        uint64_t start;
        uint64_t fieldOffset;
    };

    template<class T>
    void TransferStructure(T& data);
    template<class T>
    size_t MeasureStructure(T& data) const;
    // The position of the next field of the given alignment in the current block, which
    // moves past its size.
    size_t NextField(size_t size, size_t alignment);
    void WriteOffset(size_t fieldPosition, int64_t offset);
    // A pointer written outside any structure gets an 8-byte holder block; true when one
    // was reserved (released by the caller after the target).
    bool BeginRootPointer();

    TransferFlags m_Flags;
    dynamic_array<uint8_t>& m_Output;
    int32_t m_TargetPlatform;
    bool m_AllocationPending;
    bool m_ReduceCopies;
    bool m_WideOffsets;
    std::deque<Block> m_Blocks;
};

// Measures a structure's size for an offset width: the transfer the writer runs first.
class OffsetBlobSizer
{
public:
    explicit OffsetBlobSizer(size_t offsetWidth) : m_OffsetWidth(offsetWidth), m_Size(0) {}
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& data, const char*)
    {
        if constexpr (std::is_arithmetic_v<T>)
            Add(sizeof(T), sizeof(T));
        else
        {
            // A nested structure lies inline at an 8-aligned offset.
            OffsetBlobSizer inner(m_OffsetWidth);
            data.Transfer(inner);
            Add(inner.GetSize(), OffsetBlobWriter::kStructureAlignment);
        }
    }
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>&, const char*)
    {
        Add(m_OffsetWidth, m_OffsetWidth);
    }
    template<class T>
    void TransferOffsetArray(OffsetPtr<T>&, uint32_t, const char*)
    {
        Add(m_OffsetWidth, m_OffsetWidth);
    }

private:
    void Add(size_t size, size_t alignment) { m_Size = (m_Size + alignment - 1) / alignment * alignment + size; }

    size_t m_OffsetWidth;
    size_t m_Size;
};

template<class T>
size_t OffsetBlobWriter::MeasureStructure(T& data) const
{
    OffsetBlobSizer sizer(GetOffsetWidth());
    data.Transfer(sizer);
    return sizer.GetSize();
}

template<class T>
void OffsetBlobWriter::TransferStructure(T& data)
{
    const bool ownBlock = m_AllocationPending;
    if (ownBlock)
        ReserveBlock(MeasureStructure(data), kStructureAlignment);
    else
    {
        // Inline in its holder: its fields continue from an aligned position there.
        const size_t position = NextField(MeasureStructure(data), kStructureAlignment);
        m_Blocks.push_back(Block{position, 0});
    }
    data.Transfer(*this);
    ReleaseBlock();
}

template<class T>
void OffsetBlobWriter::Transfer(T& data, const char*)
{
    if constexpr (std::is_arithmetic_v<T>)
    {
        if (m_AllocationPending)
        {
            // A value a pointer leads to: a block of its own at its natural alignment.
            ReserveBlock(sizeof(T), sizeof(T));
            std::memcpy(m_Output.data() + m_Blocks.back().start, &data, sizeof(T));
            ReleaseBlock();
            return;
        }
        const size_t position = NextField(sizeof(T), sizeof(T));
        std::memcpy(m_Output.data() + position, &data, sizeof(T));
    }
    else if (m_Blocks.empty() && !m_AllocationPending)
    {
        // The root: its own block.
        m_AllocationPending = true;
        TransferStructure(data);
    }
    else
        TransferStructure(data);
}

template<class T>
void OffsetBlobWriter::TransferOffsetPtr(OffsetPtr<T>& pointer, const char*)
{
    const size_t alignment = std::is_arithmetic_v<T> ? sizeof(T) : kStructureAlignment;
    const bool holder = BeginRootPointer();
    const OffsetPtrRecord record = WriteOffsetPtr(!pointer.IsNull(), alignment);
    if (!pointer.IsNull())
    {
        Transfer(*pointer.Get(), "data");
        ReduceCopy(record, alignment);
    }
    if (holder)
        ReleaseBlock();
}

template<class T>
void OffsetBlobWriter::TransferOffsetArray(OffsetPtr<T>& pointer, uint32_t count, const char*)
{
    static_assert(std::is_arithmetic_v<T>, "arrays of plain values");
    const bool nonNull = !pointer.IsNull() && count > 0;
    const bool holder = BeginRootPointer();
    const OffsetPtrRecord record = WriteOffsetPtr(nonNull, sizeof(T));
    if (nonNull)
    {
        ReserveBlock(sizeof(T) * static_cast<size_t>(count), sizeof(T));
        std::memcpy(m_Output.data() + m_Blocks.back().start, pointer.Get(), sizeof(T) * static_cast<size_t>(count));
        ReleaseBlock();
        ReduceCopy(record, sizeof(T));
    }
    if (holder)
        ReleaseBlock();
}
