#pragma once
// Conversions between UTF-8 (the engine's text) and UTF-16 (script strings, GUI text).

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

typedef uint16_t UTF16Char;

// Converts byteLength bytes of UTF-8 into destination, which must hold byteLength units
// (UTF-16 never needs more units than UTF-8 has bytes). Malformed input (bad lead or
// continuation bytes, truncated, overlong or surrogate encodings, code points above
// U+10FFFF) gives false and outLength 0; an empty source gives true and 0.
bool ConvertUTF8toUTF16(const char* source, size_t byteLength, UTF16Char* destination, int& outLength);

// Converts count UTF-16 units to UTF-8, appending to out. An unpaired surrogate becomes
// U+FFFD. False when an unpaired surrogate was met (the text is converted all the same).
bool ConvertUTF16toUTF8(const UTF16Char* source, size_t count, core::string& out);
// The same into a new string (label String).
core::string UTF16ToUTF8String(const UTF16Char* source, size_t count);

// True when every one of the count units is below 128 (true for count 0).
bool IsAsciiUtf16(const UTF16Char* units, size_t count);
