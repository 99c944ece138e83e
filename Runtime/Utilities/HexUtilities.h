#pragma once
// Bytes as hexadecimal text, and the text helpers of Hash128 values.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct Hash128;

// Byte i = digit(text[2i]) * 16 + digit(text[2i + 1]) for byteCount bytes, where digit
// maps '0'-'9', 'A'-'F' and 'a'-'f' to their values (other characters are not checked
// and give meaningless digits). Stops at the end of the text: only complete digit pairs
// are converted and the bytes after them are left as they were. Returns the number of
// bytes written.
size_t HexStringToBytes(const char* text, size_t byteCount, void* out);

// Two lowercase digits per byte, high nibble first; writes 2 * count characters and no
// terminator.
void BytesToHexString(const void* bytes, size_t count, char* out);
core::string BytesToHexString(const void* bytes, size_t count);

// XOR of the two 64-bit halves.
uint64_t Hash128Hash(const Hash128& value);
// All 16 bytes zero.
void Hash128Clear(Hash128& value);
// 32 lowercase digits, two per byte in memory order.
core::string Hash128ToString(const Hash128& value);
// Pairs of hex digits (either case; any other character counts as 0) into at most 16
// bytes; missing bytes are zero. A text shorter than 2 characters gives zero.
Hash128 StringToHash128(const char* text, size_t length);
Hash128 StringToHash128(const char* text);
Hash128 StringToHash128(const core::string& text);
