#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace PackedBitVectorFile
{
uint64_t ByteCount(uint64_t items, uint32_t bitSize)
{
    return (items * bitSize + 7) / 8;
}

template<class T>
void PackIntValues(PackedIntVector& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, uint32_t(values[i]));
    uint32_t bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    vector.m_Data.clear();
    vector.m_Data.resize_initialized(size_t(ByteCount(count, bits)), 0);
    if (bits == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
        PackedBitVector::WriteBits(vector.m_Data.data(), uint64_t(i) * bits, bits, uint32_t(values[i]));
}

template<class T>
void UnpackIntValues(const PackedIntVector& vector, T* output)
{
    const uint32_t bits = vector.m_BitSize;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        output[i] = bits == 0 ? T(0) : T(PackedBitVector::ReadBits(vector.m_Data.data(), uint64_t(i) * bits, bits));
}
}

void PackedBitVector::PackFloats(PackedFloatVector& vector, const float* data, uint32_t itemsPerChunk,
    uint32_t chunkStride, uint32_t chunkCount, uint32_t bitSize, bool adjustBitSize)
{
    using namespace PackedBitVectorFile;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    for (uint32_t c = 0; c < chunkCount; ++c)
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            float v;
            std::memcpy(&v, bytes + size_t(c) * chunkStride + size_t(i) * 4, 4);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    const float range = highest - lowest;
    if (range > 0.0f && adjustBitSize)
    {
        // Wide ranges keep the precision below 1: one bit more per doubling past it.
        const double grow = std::ceil(std::log2(double(range)));
        if (grow > 0.0)
            bitSize = grow >= double(kMaxFloatBits) ? kMaxFloatBits : bitSize + uint32_t(grow);
    }
    vector.m_Range = range;
    vector.m_Start = lowest;
    vector.m_NumItems = itemsPerChunk * chunkCount;
    vector.m_BitSize = lowest == highest ? 0 : uint8_t(std::min(bitSize, kMaxFloatBits));
    const uint32_t bits = vector.m_BitSize;
    vector.m_Data.clear();
    vector.m_Data.resize_initialized(size_t(ByteCount(vector.m_NumItems, bits)), 0);
    if (bits == 0)
        return;
    const float inverse = range > 0.0f ? 1.0f / range : 0.0f;
    const uint32_t top = (1u << bits) - 1;
    const float topF = float(top);
    uint64_t bit = 0;
    for (uint32_t c = 0; c < chunkCount; ++c)
        for (uint32_t i = 0; i < itemsPerChunk; ++i, bit += bits)
        {
            float v;
            std::memcpy(&v, bytes + size_t(c) * chunkStride + size_t(i) * 4, 4);
            float t = (v - lowest) * inverse;
            // Written so that NaN lands on 0.
            if (!(t >= 0.0f))
                t = 0.0f;
            if (t > 1.0f)
                t = 1.0f;
            const uint32_t q = std::min(uint32_t(t * topF + 0.5f), top);
            WriteBits(vector.m_Data.data(), bit, bits, q);
        }
}

void PackedBitVector::UnpackFloats(const PackedFloatVector& vector, float* output, uint32_t itemsPerChunk,
    uint32_t chunkStride, uint32_t firstItem, int32_t chunkCount)
{
    using namespace PackedBitVectorFile;
    const uint32_t bits = vector.m_BitSize;
    const double scale = bits == 0 ? double(vector.m_Range) : double(vector.m_Range) / double((1u << bits) - 1);
    const uint32_t chunks = chunkCount < 0 ? (itemsPerChunk == 0 ? 0 : vector.m_NumItems / itemsPerChunk) : uint32_t(chunkCount);
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    uint64_t bit = uint64_t(firstItem) * bits;
    for (uint32_t c = 0; c < chunks; ++c)
        for (uint32_t i = 0; i < itemsPerChunk; ++i, bit += bits)
        {
            const uint32_t q = bits == 0 ? 0 : ReadBits(vector.m_Data.data(), bit, bits);
            const float v = float(scale * double(q) + double(vector.m_Start));
            std::memcpy(out + size_t(c) * chunkStride + size_t(i) * 4, &v, 4);
        }
}

void PackedBitVector::PackInts(PackedIntVector& vector, const uint32_t* values, uint32_t count)
{
    PackedBitVectorFile::PackIntValues(vector, values, count);
}

void PackedBitVector::PackInts(PackedIntVector& vector, const uint16_t* values, uint32_t count)
{
    PackedBitVectorFile::PackIntValues(vector, values, count);
}

void PackedBitVector::UnpackInts(const PackedIntVector& vector, uint32_t* output)
{
    PackedBitVectorFile::UnpackIntValues(vector, output);
}

void PackedBitVector::UnpackInts(const PackedIntVector& vector, uint16_t* output)
{
    PackedBitVectorFile::UnpackIntValues(vector, output);
}

void PackedBitVector::WriteBits(uint8_t* data, uint64_t bit, uint32_t bitSize, uint32_t value)
{
    uint64_t v = value;
    uint32_t left = bitSize;
    while (left > 0)
    {
        const uint32_t shift = uint32_t(bit & 7);
        const uint32_t take = std::min(left, 8 - shift);
        data[bit >> 3] |= uint8_t((v & ((1u << take) - 1)) << shift);
        v >>= take;
        bit += take;
        left -= take;
    }
}

uint32_t PackedBitVector::ReadBits(const uint8_t* data, uint64_t bit, uint32_t bitSize)
{
    uint64_t v = 0;
    uint32_t got = 0;
    while (got < bitSize)
    {
        const uint32_t shift = uint32_t(bit & 7);
        const uint32_t take = std::min(bitSize - got, 8 - shift);
        v |= uint64_t((data[bit >> 3] >> shift) & ((1u << take) - 1)) << got;
        bit += take;
        got += take;
    }
    return uint32_t(v);
}

bool PackedBitVector::IsConsistent(const PackedFloatVector& vector)
{
    return vector.m_BitSize <= kMaxFloatBits
        && vector.m_Data.size() >= PackedBitVectorFile::ByteCount(vector.m_NumItems, vector.m_BitSize);
}

bool PackedBitVector::IsConsistent(const PackedIntVector& vector)
{
    return vector.m_BitSize <= kMaxIntBits
        && vector.m_Data.size() >= PackedBitVectorFile::ByteCount(vector.m_NumItems, vector.m_BitSize);
}
