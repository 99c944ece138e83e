#pragma once
// 128-bit unique identifiers: the 16 bytes of a random (version 4) UUID held as four
// 32-bit words in the generator's byte order. Printed as 32 lowercase hex digits.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct GUID
{
    uint32_t data[4];

    constexpr GUID() : data{0, 0, 0, 0} {}
    constexpr GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    void Init() { data[0] = data[1] = data[2] = data[3] = 0; }
};

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// Word by word, unsigned.
inline bool operator<(const GUID& a, const GUID& b)
{
    for (int i = 0; i < 4; ++i)
    {
        if (a.data[i] != b.data[i])
            return a.data[i] < b.data[i];
    }
    return false;
}

// A new random GUID. Should the system's random source fail, the error is logged and the
// zero GUID (not valid) is returned rather than a predictable one.
GUID GenerateGUID();

// Each word as 8 digits, least significant nibble first: a first word of 0x12345678 prints
// as "87654321".
core::string GUIDToString(const GUID& guid);
// Writes the 32 digits (no terminator).
void GUIDToString(const GUID& guid, char* out);

// XOR of the four words.
inline uint32_t GUIDHash(const GUID& guid) { return guid.data[0] ^ guid.data[1] ^ guid.data[2] ^ guid.data[3]; }
