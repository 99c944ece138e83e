#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace TimeSinceStartupFile
{
std::atomic<TimeSinceStartupClock> g_Clock{nullptr};
std::atomic<void*> g_ClockUserData{nullptr};

// Seconds since boot: CLOCK_BOOTTIME keeps counting while the device sleeps, as the
// engine's real time must.
double SecondsSinceBoot()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
}

double GetTimeSinceStartup()
{
    using namespace TimeSinceStartupFile;
    if (TimeSinceStartupClock clock = g_Clock.load(std::memory_order_acquire))
        return clock(g_ClockUserData.load(std::memory_order_acquire));
    const double now = SecondsSinceBoot();
    // The first reading is the zero point, so the first call answers exactly 0.
    static const double s_ZeroPoint = now;
    return now - s_ZeroPoint;
}

void SetTimeSinceStartupClock(TimeSinceStartupClock clock, void* userData)
{
    using namespace TimeSinceStartupFile;
    g_ClockUserData.store(userData, std::memory_order_release);
    g_Clock.store(clock, std::memory_order_release);
}
