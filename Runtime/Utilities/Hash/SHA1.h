#pragma once
// SHA-1 text digest for names that must be stable and unique (cache folder names).

#include <cstddef>

namespace core { class string; }

// The SHA-1 of the bytes as 40 lowercase hexadecimal characters, two per digest byte in
// order, in a string under the String label. Empty when the digest cannot be computed.
core::string ComputeSHA1Hex(const void* data, size_t length);
