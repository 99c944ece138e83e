// The engine's real time and the script layer's clocks read one clock: installed once, they
// all move together.

#include <gtest/gtest.h>

#include "Platform/ClassLibrary/DateTime.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

using System::DateTime;
using System::Environment;

TEST(TimeSinceStartupTests, TheSystemClockMovesForward)
{
    const double a = GetTimeSinceStartup();
    const double b = GetTimeSinceStartup();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
}

TEST(TimeSinceStartupTests, OneInstalledClockMovesRealTimeDatesAndTickCountTogether)
{
    managed::VirtualClock clock(42.5);
    clock.localOffsetSeconds = -5 * 3600;
    managed::ScopedClock installed(clock);

    const double realBefore = GetTimeSinceStartup();
    const DateTime utcBefore = DateTime::get_UtcNow();
    const DateTime localBefore = DateTime::get_Now();
    const int32_t ticksBefore = Environment::get_TickCount();
    EXPECT_EQ(42.5, realBefore);
    EXPECT_EQ(42500, ticksBefore);
    EXPECT_EQ(-5 * System::TimeSpan::TicksPerHour, localBefore.get_Ticks() - utcBefore.get_Ticks());

    struct Step
    {
        double seconds;
        int64_t dateTicks; // 100 ns
        int32_t milliseconds;
    };
    const Step steps[] = {
        {2.5, 25000000, 2500},
        {0.001, 10000, 1},
        {3600.0, 36000000000LL, 3600000},
        {0.0, 0, 0},
    };
    double real = realBefore;
    DateTime utc = utcBefore;
    DateTime local = localBefore;
    int32_t ticks = ticksBefore;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.seconds);
        clock.now += step.seconds;
        EXPECT_NEAR(step.seconds, GetTimeSinceStartup() - real, 1e-9); // a difference of doubles
        EXPECT_EQ(step.dateTicks, DateTime::get_UtcNow().get_Ticks() - utc.get_Ticks());
        EXPECT_EQ(step.dateTicks, DateTime::get_Now().get_Ticks() - local.get_Ticks());
        EXPECT_EQ(step.milliseconds, Environment::get_TickCount() - ticks);
        real = GetTimeSinceStartup();
        utc = DateTime::get_UtcNow();
        local = DateTime::get_Now();
        ticks = Environment::get_TickCount();
    }
}

TEST(TimeSinceStartupTests, UninstallingPutsTheSystemClockBack)
{
    const double before = GetTimeSinceStartup();
    {
        managed::VirtualClock clock(1.0e6);
        managed::ScopedClock installed(clock);
        EXPECT_EQ(1.0e6, GetTimeSinceStartup());
    }
    const double after = GetTimeSinceStartup();
    EXPECT_GE(after, before);
    EXPECT_LT(after, 1.0e6);
}
