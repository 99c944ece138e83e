#pragma once
// PackedBitVector: packing and unpacking of the bit-packed records of CompressedMesh.h.
// Value i occupies bits i x bitSize .. (i + 1) x bitSize - 1 of the byte stream, least
// significant bit first (bit k is bit k mod 8 of byte k / 8); unused high bits of the last byte
// are 0. Floats are quantised over [start, start + range] to at most 24 bits; integers keep as
// many bits as their largest value needs (at most 32).
//
// Stored records come from files: IsConsistent says whether a record's bytes hold its items
// (unpacking a record that fails it is refused by the callers). Plain functions, any thread.

#include <cstdint>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

struct PackedBitVector
{
    static constexpr uint32_t kMaxFloatBits = 24;
    static constexpr uint32_t kMaxIntBits = 32;

    // Quantises chunkCount chunks of itemsPerChunk floats (chunk c at data + c x chunkStride
    // bytes). With adjustBitSize the bit size grows by ceil(log2(range)) when that is positive.
    // The bit size is 0 when every value is equal, else at most 24.
    static void PackFloats(PackedFloatVector& vector, const float* data, uint32_t itemsPerChunk, uint32_t chunkStride,
        uint32_t chunkCount, uint32_t bitSize, bool adjustBitSize);
    // Writes itemsPerChunk floats per chunk from item firstItem on; chunkCount -1 takes
    // m_NumItems / itemsPerChunk chunks. Values are (float)(range / (2^bits - 1) x q + start)
    // in double precision. The caller checks the record (IsConsistent) and the item range.
    static void UnpackFloats(const PackedFloatVector& vector, float* output, uint32_t itemsPerChunk,
        uint32_t chunkStride, uint32_t firstItem, int32_t chunkCount);

    static void PackInts(PackedIntVector& vector, const uint32_t* values, uint32_t count);
    static void PackInts(PackedIntVector& vector, const uint16_t* values, uint32_t count);
    // Writes m_NumItems values.
    static void UnpackInts(const PackedIntVector& vector, uint32_t* output);
    static void UnpackInts(const PackedIntVector& vector, uint16_t* output);

    // The raw bit stream: ORs the low bitSize (at most 32) bits of value into zeroed bytes at
    // bit position `bit`, and reads them back.
    static void WriteBits(uint8_t* data, uint64_t bit, uint32_t bitSize, uint32_t value);
    static uint32_t ReadBits(const uint8_t* data, uint64_t bit, uint32_t bitSize);

    // Whether the bit size is at most 24 (floats) or 32 (integers) and m_Data holds
    // m_NumItems x m_BitSize bits.
    static bool IsConsistent(const PackedFloatVector& vector);
    static bool IsConsistent(const PackedIntVector& vector);
};
