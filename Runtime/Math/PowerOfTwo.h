#pragma once
// The nearest power of two, in unsigned 32-bit arithmetic. Pure function, any thread.

#include <stdint.h>

// The power of two nearest v; a tie goes to the larger one. 0 and values above 2^31
// (negative ints among them) give 0, as the next power wraps there.
uint32_t ClosestPowerOfTwo(uint32_t v);
