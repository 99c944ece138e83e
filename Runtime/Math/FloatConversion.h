#pragma once
// Float to integer conversions that are defined for every input: a plain cast of NaN or of
// a value outside the integer's range is undefined behaviour.

#include <cstdint>

// Truncated toward zero; NaN gives 0, values beyond the int32 range give its nearest end.
inline int32_t FloatToInt32Saturated(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
