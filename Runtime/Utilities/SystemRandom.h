#pragma once
// Random bytes from the operating system (for GUIDs, keys and seeds).

#include <cstddef>

// Fills buffer with size bytes from "/dev/urandom", or from "/dev/random" (non-blocking)
// when the first cannot be opened. True only when all size bytes arrived.
bool ReadSystemRandomBytes(void* buffer, size_t size);
