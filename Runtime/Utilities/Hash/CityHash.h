#pragma once
// CityHash64 (CityHash 1.1): a fast 64-bit hash for small keys such as grid-cell
// coordinates and random identifiers. Unseeded; the empty input hashes to 0x9ae16a3b2f90404f.

#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const char* data, size_t length);
