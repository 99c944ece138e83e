#include "Runtime/Utilities/TimeTicks.h"
#include <sys/time.h>

int64_t UnixTimeToTicks(int64_t seconds, int64_t microseconds)
{
    int64_t ticks;
    int64_t fraction;
    int64_t result;
    if (__builtin_mul_overflow(seconds, kTicksPerSecondTimeTicks, &ticks)
        || __builtin_mul_overflow(microseconds, int64_t(10), &fraction)
        || __builtin_add_overflow(ticks, fraction, &ticks)
        || __builtin_add_overflow(ticks, kUnixEpochInTicks, &result))
        return seconds < 0 ? INT64_MIN : INT64_MAX;
    return result;
}

int64_t UnixTimeToTicks(int64_t seconds)
{
    return UnixTimeToTicks(seconds, 0);
}

int64_t GetCurrentTimeTicks()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return UnixTimeToTicks(static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_usec));
}
