#pragma once
// SpookyHash V2: Bob Jenkins' public-domain 128-bit non-cryptographic hash.
// The engine's Hash128 values are made with it, and values stored in data files depend
// on it bit for bit, so this must stay the V2 variant exactly.

#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    // 128-bit hash of the message. hash1 and hash2 are the seeds on entry and the two
    // halves of the result on exit, so calls chain (the engine's field-by-field hashing).
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static uint64_t Hash64(const void* message, size_t length, uint64_t seed)
    {
        uint64_t hash1 = seed;
        uint64_t hash2 = seed;
        Hash128(message, length, &hash1, &hash2);
        return hash1;
    }

    static uint32_t Hash32(const void* message, size_t length, uint32_t seed)
    {
        uint64_t hash1 = seed;
        uint64_t hash2 = seed;
        Hash128(message, length, &hash1, &hash2);
        return static_cast<uint32_t>(hash1);
    }

    // The path Hash128 takes for messages shorter than 192 bytes.
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static constexpr size_t kNumVars = 12;               // state words of the long path
    static constexpr size_t kBlockSize = kNumVars * 8;   // 96 bytes per mixed block
    static constexpr size_t kBufSize = 2 * kBlockSize;   // below this the short path is used
    static constexpr uint64_t kConst = 0xdeadbeefdeadbeefULL;
};
