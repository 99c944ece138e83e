#include "Runtime/Utilities/GUID.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemRandom.h"

GUID GenerateGUID()
{
    uint8_t bytes[16];
    if (!ReadSystemRandomBytes(bytes, sizeof(bytes)))
    {
        ErrorString("Failed to generate a GUID: no system random source");
        return GUID();
    }
    // Random UUID: version 4 in the high nibble of byte 6, variant 10 in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

void GUIDToString(const GUID& guid, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word)
    {
        const uint32_t value = guid.data[word];
        for (int nibble = 0; nibble < 8; ++nibble)
            out[word * 8 + nibble] = kDigits[(value >> (nibble * 4)) & 0xF];
    }
}

core::string GUIDToString(const GUID& guid)
{
    char text[32];
    GUIDToString(guid, text);
    return core::string(text, sizeof(text), kMemString);
}
