#include "Runtime/Utilities/HexUtilities.h"

#include "Runtime/Utilities/Hash128.h"

namespace HexUtilitiesDetail
{
const char kLowerHexDigits[] = "0123456789abcdef";

// The unchecked digit mapping: below ':' the decimal digits, up to 'Z' the uppercase
// letters, everything else as a lowercase letter.
inline uint32_t UncheckedHexDigit(char c)
{
    const uint32_t code = static_cast<unsigned char>(c);
    if (code < ':')
        return code - 48u;
    if (code <= 'Z')
        return code - 55u;
    return code - 87u;
}

// Digit value for hash texts: anything that is not a hex digit counts as 0.
inline uint32_t CheckedHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    return 0;
}
}

size_t HexStringToBytes(const char* text, size_t byteCount, void* out)
{
    if (text == nullptr)
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    size_t i = 0;
    // A short text ends the conversion instead of reading past its terminator.
    for (; i < byteCount && text[2 * i] != 0 && text[2 * i + 1] != 0; ++i)
    {
        const uint32_t high = HexUtilitiesDetail::UncheckedHexDigit(text[2 * i]);
        const uint32_t low = HexUtilitiesDetail::UncheckedHexDigit(text[2 * i + 1]);
        bytes[i] = static_cast<uint8_t>(high * 16u + low);
    }
    return i;
}

void BytesToHexString(const void* bytes, size_t count, char* out)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = HexUtilitiesDetail::kLowerHexDigits[p[i] >> 4];
        out[2 * i + 1] = HexUtilitiesDetail::kLowerHexDigits[p[i] & 0xF];
    }
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string result(kMemString);
    result.resize(count * 2);
    if (result.size() == count * 2)
        BytesToHexString(bytes, count, result.begin());
    return result;
}

uint64_t Hash128Hash(const Hash128& value)
{
    return value.hashData.u64[0] ^ value.hashData.u64[1];
}

void Hash128Clear(Hash128& value)
{
    value.hashData.u64[0] = 0;
    value.hashData.u64[1] = 0;
}

core::string Hash128ToString(const Hash128& value)
{
    return BytesToHexString(value.hashData.bytes, sizeof(value.hashData.bytes));
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 result;
    if (text == nullptr || length < 2)
        return result;
    const size_t byteCount = length / 2 < 16 ? length / 2 : 16;
    for (size_t i = 0; i < byteCount; ++i)
    {
        const uint32_t high = HexUtilitiesDetail::CheckedHexDigit(text[2 * i]);
        const uint32_t low = HexUtilitiesDetail::CheckedHexDigit(text[2 * i + 1]);
        result.hashData.bytes[i] = static_cast<uint8_t>(high * 16u + low);
    }
    return result;
}

Hash128 StringToHash128(const char* text)
{
    return StringToHash128(text, text != nullptr ? std::strlen(text) : 0);
}

Hash128 StringToHash128(const core::string& text)
{
    return StringToHash128(text.c_str(), text.size());
}
