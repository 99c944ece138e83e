#include "Runtime/Math/PowerOfTwo.h"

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
