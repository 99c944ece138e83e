#include "Runtime/Math/MathUtility.h"

#include <math.h>
#include <string.h>

namespace MathUtilityDetail
{
float FloatFromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}
}

uint32_t ClosestPowerOfTwo(uint32_t v)
{
    uint32_t next = v - 1u;
    next |= next >> 16;
    next |= next >> 8;
    next |= next >> 4;
    next |= next >> 2;
    next |= next >> 1;
    next += 1u;
    const uint32_t previous = next / 2u;
    return v - previous < next - v ? previous : next;
}

float GammaToLinearSpace(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return powf((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return powf(v, 2.2f);
}

float LinearToGammaSpace(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * powf(v, MathUtilityDetail::FloatFromBits(0x3ed55556u)) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return powf(v, MathUtilityDetail::FloatFromBits(0x3ee8ba2fu));
}
