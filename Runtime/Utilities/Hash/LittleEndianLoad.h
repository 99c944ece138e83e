#pragma once
// Unaligned little-endian word loads for the hash functions: the result must not depend
// on the address of the data nor on the byte order of the machine.

#include <cstdint>
#include <cstring>

inline uint64_t LoadLittleEndian64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint32_t LoadLittleEndian32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}
