#pragma once
// CRC-32 as used by archives, asset bundles and string keys: the reflected IEEE 802.3
// polynomial (0xEDB88320), initial value 0xFFFFFFFF, final complement. Same values as
// zlib's crc32.
//
// Two interchangeable forms: CRC32Begin/Update/End over a table kept as constant data, and
// UpdateCRC32 over a table built at start-up (BuildCRC32Table).

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/UTF8.h"

inline uint32_t CRC32Begin() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length);
inline uint32_t CRC32End(uint32_t crc) { return ~crc; }

// Begin, update, end over one buffer.
inline uint32_t ComputeCRC32(const void* bytes, size_t length) { return CRC32End(CRC32Update(CRC32Begin(), bytes, length)); }

// Fills the run-time table; runs from the start-up list (order -1). Until it has run the
// Update functions below use the constant table, so early callers get the same values.
void BuildCRC32Table();

// Updates crc over the bytes [begin, end).
void UpdateCRC32(uint32_t& crc, const void* begin, const void* end);
// Updates crc over the UTF-16 units [begin, end), taking only the low byte of each.
void UpdateCRC32Wide(uint32_t& crc, const UTF16Char* begin, const UTF16Char* end);

// CRC-32 of a script string's text (0 for a null string): over the low bytes of the units
// when they are all ASCII, otherwise over the text converted to UTF-8.
uint32_t ComputeScriptStringCRC32(const UTF16Char* characters, size_t length);
