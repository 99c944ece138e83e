#include "Runtime/Math/SharedExponentColor.h"

#include <math.h>

namespace SharedExponentColorDetail
{
constexpr int kMantissaBits = 9;
constexpr int kExponentBias = 15;

float ClampChannel(float value)
{
    // The negated test also catches NaN.
    if (!(value > 0.0f))
        return 0.0f;
    return value < kRGB9E5MaxValue ? value : kRGB9E5MaxValue;
}

// Rounds value / 2^scaleExponent to the nearest integer; exact in double for every
// clamped channel.
uint32_t Mantissa(float value, int scaleExponent)
{
    return static_cast<uint32_t>(floor(ldexp(double(value), -scaleExponent) + 0.5));
}
}

uint32_t EncodeRGB9E5(float red, float green, float blue)
{
    using namespace SharedExponentColorDetail;
    const float r = ClampChannel(red);
    const float g = ClampChannel(green);
    const float b = ClampChannel(blue);
    const float largest = fmaxf(r, fmaxf(g, b));

    // floor(log2(largest)), with -16 for 0 and the values below 2^-16.
    int floorLog2 = -kExponentBias - 1;
    if (largest > 0.0f)
    {
        int e;
        frexpf(largest, &e);
        if (e - 1 > floorLog2)
            floorLog2 = e - 1;
    }
    int exponent = floorLog2 + 1 + kExponentBias;
    if (Mantissa(largest, exponent - kExponentBias - kMantissaBits) == (1u << kMantissaBits))
        ++exponent;
    const int scale = exponent - kExponentBias - kMantissaBits;
    return Mantissa(r, scale) | Mantissa(g, scale) << 9 | Mantissa(b, scale) << 18 | uint32_t(exponent) << 27;
}

void DecodeRGB9E5(uint32_t word, float out[4])
{
    const int scale = int(word >> 27) - SharedExponentColorDetail::kExponentBias - SharedExponentColorDetail::kMantissaBits;
    out[0] = ldexpf(float(word & 0x1FF), scale);
    out[1] = ldexpf(float((word >> 9) & 0x1FF), scale);
    out[2] = ldexpf(float((word >> 18) & 0x1FF), scale);
    out[3] = 1.0f;
}
