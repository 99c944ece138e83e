#include "Runtime/Misc/TimeBase.h"

#include <atomic>
#include <time.h>

namespace TimeBaseDetail
{
uint64_t MonotonicTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

double SecondsPerTick(uint64_t numerator, uint64_t denominator)
{
    return denominator == 0 ? 0.0 : static_cast<double>(numerator) / static_cast<double>(denominator) * 1e-9;
}

// The monotonic clock counts nanoseconds: its ratio is 1/1.
std::atomic<uint64_t> g_Numerator{1};
std::atomic<uint64_t> g_Denominator{1};
std::atomic<PlatformTickSource> g_TickSource{&MonotonicTicks};
}

uint64_t GetPlatformTicks()
{
    return TimeBaseDetail::g_TickSource.load(std::memory_order_acquire)();
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const uint64_t denominator = TimeBaseDetail::g_Denominator.load(std::memory_order_relaxed);
    if (denominator == 0)
        return 0;
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * TimeBaseDetail::g_Numerator.load(std::memory_order_relaxed);
    const unsigned __int128 result = product / denominator;
    return result > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(result);
}

double TicksToSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) * GetPlatformTimeBase().secondsPerTick;
}

PlatformTimeBase GetPlatformTimeBase()
{
    const uint64_t numerator = TimeBaseDetail::g_Numerator.load(std::memory_order_relaxed);
    const uint64_t denominator = TimeBaseDetail::g_Denominator.load(std::memory_order_relaxed);
    return PlatformTimeBase{numerator, denominator, TimeBaseDetail::SecondsPerTick(numerator, denominator)};
}

PlatformTickSource SetPlatformTickSource(PlatformTickSource source)
{
    return TimeBaseDetail::g_TickSource.exchange(source != nullptr ? source : &TimeBaseDetail::MonotonicTicks, std::memory_order_acq_rel);
}

PlatformTimeBase SetPlatformTimeBase(uint64_t numerator, uint64_t denominator)
{
    const PlatformTimeBase previous = GetPlatformTimeBase();
    TimeBaseDetail::g_Numerator.store(numerator, std::memory_order_relaxed);
    TimeBaseDetail::g_Denominator.store(denominator, std::memory_order_relaxed);
    return previous;
}
