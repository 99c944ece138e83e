#pragma once
// The platform time base: load budgets, load-time reports and unload timings count time in
// platform clock ticks and convert them with this one process-wide ratio. Ticks come from
// the system's monotonic clock, whose ticks are nanoseconds (ratio 1/1).
//
// Whole milliseconds from a tick difference: TicksToNanoseconds(ticks / 1000) / 1000.
// Float milliseconds: TicksToSeconds(ticks) * 1000.
//
// Tests may install another tick source and another ratio; any thread may read both.

#include <cstdint>

struct PlatformTimeBase
{
    uint64_t numerator;
    uint64_t denominator;
    double secondsPerTick; // numerator / denominator x 1e-9
};

// The ticks of the installed source (the monotonic clock unless a test installed one).
uint64_t GetPlatformTicks();
// ticks x numerator / denominator, without intermediate overflow; 0 when the denominator is 0.
uint64_t TicksToNanoseconds(uint64_t ticks);
// ticks x seconds per tick.
double TicksToSeconds(uint64_t ticks);
PlatformTimeBase GetPlatformTimeBase();

// ---- test controls
typedef uint64_t (*PlatformTickSource)();
// Installs a tick source (null restores the monotonic clock); returns the previous one.
PlatformTickSource SetPlatformTickSource(PlatformTickSource source);
// Replaces the ratio (seconds per tick follows); returns the previous time base.
PlatformTimeBase SetPlatformTimeBase(uint64_t numerator, uint64_t denominator);
