#pragma once
// Wall-clock time as 100-nanosecond ticks counted from 1 January of year 1 (the unit
// and epoch of file times and the script API's date values).

#include <cstdint>

constexpr int64_t kTicksPerSecondTimeTicks = 10000000;
// Ticks from year 1 to the Unix epoch.
constexpr int64_t kUnixEpochInTicks = 621355968000000000LL;

// From gettimeofday: microseconds x 10 + seconds x 10,000,000 + the epoch offset.
int64_t GetCurrentTimeTicks();
// seconds x 10,000,000 + the epoch offset; saturates instead of overflowing.
int64_t UnixTimeToTicks(int64_t seconds);
// The same conversion with the sub-second part in microseconds (tests and callers that
// already hold a timeval).
int64_t UnixTimeToTicks(int64_t seconds, int64_t microseconds);
