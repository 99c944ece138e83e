#pragma once
// Bit sets kept in arrays of 32-bit words: bit i lives in word i / 32, at bit i % 32.
// The operations work on whole words, so callers keep the bits past the end clear.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline size_t BitSetWordCount(size_t bits)
{
    return bits / 32 + (bits % 32 != 0 ? 1 : 0);
}

inline void BitSetClear(uint32_t* words, size_t bits)
{
    std::memset(words, 0, BitSetWordCount(bits) * sizeof(uint32_t));
}

inline void BitSetCopy(const uint32_t* source, size_t bits, uint32_t* destination)
{
    std::memmove(destination, source, BitSetWordCount(bits) * sizeof(uint32_t));
}

// target &= ~mask, word by word.
inline void BitSetAndNot(const uint32_t* mask, size_t bits, uint32_t* target)
{
    const size_t count = BitSetWordCount(bits);
    for (size_t i = 0; i < count; ++i)
        target[i] &= ~mask[i];
}

inline bool BitSetTest(const uint32_t* words, size_t bit)
{
    return (words[bit >> 5] >> (bit & 31)) & 1u;
}

inline void BitSetSet(uint32_t* words, size_t bit)
{
    words[bit >> 5] |= 1u << (bit & 31);
}

inline void BitSetReset(uint32_t* words, size_t bit)
{
    words[bit >> 5] &= ~(1u << (bit & 31));
}
