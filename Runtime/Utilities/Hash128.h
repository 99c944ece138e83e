#pragma once
// Hash128: the engine's 128-bit content hash (SpookyHash V2). Two values are equal when
// both 64-bit words are; data that hashes differently from last time is rebuilt or re-sent.
// In memory and in serialized data the value is the 16 bytes of the two words, each in
// little-endian order.
//
// Stream form, the same for every class with a Hash128 field: "Hash128" holding sixteen
// "UInt8" bytes "bytes[0]" to "bytes[15]" in memory order; no alignment, and, being single
// bytes, never swapped.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    constexpr Hash128() : hashData{} {}
    constexpr Hash128(uint64_t first, uint64_t second) : hashData{}
    {
        hashData.u64[0] = first;
        hashData.u64[1] = second;
    }

    // False for the all-zero value (nothing hashed yet).
    bool IsValid() const { return (hashData.u64[0] | hashData.u64[1]) != 0; }
    void Reset() { hashData.u64[0] = hashData.u64[1] = 0; }

    // Appends more data: the running value seeds SpookyHash::Hash128 over the bytes and
    // the result replaces it. Hashing A then B therefore differs from hashing the bytes
    // of A and B in one call; records are hashed field by field this way.
    void Append(const void* data, size_t length);

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
            "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]",
            "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(hashData.bytes[i], kNames[i]);
    }

    // Appends the raw in-memory bytes of one value (4 for int32/float, 1 for bool,
    // 8 for 64-bit values, 16 for a Hash128). Feed fields one by one, never a struct with
    // padding.
    template<typename T>
    void Append(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "only plain values have meaningful raw bytes");
        static_assert(!std::is_pointer<T>::value, "hash the pointed-to bytes with Append(data, length)");
        Append(&value, sizeof(T));
    }
};

inline bool operator==(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] == b.hashData.u64[0] && a.hashData.u64[1] == b.hashData.u64[1];
}
inline bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
// Ordering by the first word, then the second, both unsigned.
inline bool operator<(const Hash128& a, const Hash128& b)
{
    if (a.hashData.u64[0] != b.hashData.u64[0])
        return a.hashData.u64[0] < b.hashData.u64[0];
    return a.hashData.u64[1] < b.hashData.u64[1];
}

// SpookyHash V2 of a byte range; hash1/hash2 are the seeds in and the result out.
void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

// The hash of one byte range: seeds 0, 0 (or the given running value).
Hash128 ComputeHash128(const void* data, size_t length);
Hash128 ComputeHash128(const void* data, size_t length, const Hash128& seed);

// Starts from seed, appends the 16 bytes of a, then the 16 bytes of b.
Hash128 CombineHash128(const Hash128& a, const Hash128& b, const Hash128& seed = Hash128());

// Floats that must hash equally when nearly equal: value * 1000 + 0.5, converted to a
// signed 32-bit integer toward zero (so 1.0004 and 1.0001 give 1000, 1.0006 gives 1001).
// NaN gives 0 and values beyond the int32 range are clamped to it.
int32_t QuantiseFloatForHash(float value);
// The hash (seeds 0, 0) of the quantised values, 4 bytes each in the order given: 3 floats
// hash 12 bytes, a 4x4 matrix 64 bytes. Beyond 64 values, chunks of 64 are chained.
Hash128 HashQuantisedFloats(const float* values, size_t count);
