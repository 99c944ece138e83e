#pragma once
// Scalar helpers the script maths reaches through internal calls: the nearest power of two
// and the sRGB transfer functions, all in 32-bit arithmetic. Pure functions, any thread.

#include <stdint.h>

// The power of two nearest v, taken as unsigned 32-bit; a tie goes to the larger one. 0 and
// values above 2^31 (negative ints among them) give 0, as the next power wraps there.
uint32_t ClosestPowerOfTwo(uint32_t v);

// sRGB decode: linear up to 0.04045, the 2.4 power curve below 1, exactly 1 at 1, and the
// 2.2 power beyond (NaN included).
float GammaToLinearSpace(float v);
// sRGB encode: 0 at or below 0, linear up to 0.0031308, the 1/2.4 power curve below 1,
// exactly 1 at 1, and the 1/2.2 power beyond (NaN included).
float LinearToGammaSpace(float v);
