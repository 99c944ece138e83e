#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/Hash/SpookyV2.h"

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    SpookyHash::Hash128(data, length, hash1, hash2);
}

void Hash128::Append(const void* data, size_t length)
{
    SpookyHash::Hash128(data, length, &hashData.u64[0], &hashData.u64[1]);
}

Hash128 ComputeHash128(const void* data, size_t length)
{
    Hash128 result;
    result.Append(data, length);
    return result;
}

Hash128 ComputeHash128(const void* data, size_t length, const Hash128& seed)
{
    Hash128 result = seed;
    result.Append(data, length);
    return result;
}

Hash128 CombineHash128(const Hash128& a, const Hash128& b, const Hash128& seed)
{
    Hash128 result = seed;
    result.Append(a);
    result.Append(b);
    return result;
}

int32_t QuantiseFloatForHash(float value)
{
    const float scaled = value * 1000.0f + 0.5f;
    // Checked conversion: a NaN or out-of-range float must not reach the cast.
    if (scaled != scaled)
        return 0;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

Hash128 HashQuantisedFloats(const float* values, size_t count)
{
    Hash128 result;
    // Quantised into a stack buffer: hashing allocates nothing. Up to 64 values (every
    // vector and matrix the engine hashes) are one int32 array; longer inputs chain
    // 64-value chunks through the seeds.
    constexpr size_t kChunk = 64;
    int32_t quantised[kChunk];
    if (count <= kChunk)
    {
        for (size_t i = 0; i < count; ++i)
            quantised[i] = QuantiseFloatForHash(values[i]);
        result.Append(quantised, count * sizeof(int32_t));
        return result;
    }
    for (size_t start = 0; start < count; start += kChunk)
    {
        const size_t n = count - start < kChunk ? count - start : kChunk;
        for (size_t i = 0; i < n; ++i)
            quantised[i] = QuantiseFloatForHash(values[start + i]);
        result.Append(quantised, n * sizeof(int32_t));
    }
    return result;
}
