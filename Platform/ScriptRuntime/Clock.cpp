#include "Platform/ScriptRuntime/Clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace managed
{
namespace ClockFile
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;

class SystemClockImpl final : public Clock
{
public:
    double SecondsSinceStart() const override
    {
        const double now = SecondsSinceBoot();
        // The first reading is the zero point, so the first call answers exactly 0.
        static const double s_ZeroPoint = now;
        return now - s_ZeroPoint;
    }

    int64_t UtcNanoseconds() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    }

    int64_t LocalOffsetSeconds(int64_t utcSeconds) const override
    {
        const time_t seconds = static_cast<time_t>(utcSeconds);
        tm local{};
        if (localtime_r(&seconds, &local) == nullptr)
            return 0;
        return static_cast<int64_t>(local.tm_gmtoff);
    }

private:
    // CLOCK_BOOTTIME keeps counting while the device sleeps, as the engine's real time must.
    static double SecondsSinceBoot()
    {
        timespec now{};
        if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
};

constinit SystemClockImpl g_SystemClock;
constinit std::atomic<Clock*> g_Installed{nullptr};
}

const Clock& SystemClock() noexcept
{
    return ClockFile::g_SystemClock;
}

const Clock& CurrentClock() noexcept
{
    if (const Clock* installed = ClockFile::g_Installed.load(std::memory_order_acquire))
        return *installed;
    return ClockFile::g_SystemClock;
}

Clock* InstallClock(Clock* clock) noexcept
{
    return ClockFile::g_Installed.exchange(clock, std::memory_order_acq_rel);
}

int64_t VirtualClock::UtcNanoseconds() const
{
    return utcAtStart + std::llround(now * static_cast<double>(ClockFile::kNanosecondsPerSecond));
}
}
