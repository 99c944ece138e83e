// The process's one clock: the system clock by default, an installed clock while one is
// installed, and a virtual clock whose readings all follow its seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include "Platform/ScriptRuntime/Clock.h"

namespace ClockTestsDetail
{
int64_t SystemUtcNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

using ClockTestsDetail::SystemUtcNanoseconds;

TEST(ClockTests, TheSystemClockAnswersByDefault)
{
    EXPECT_EQ(&managed::SystemClock(), &managed::CurrentClock());
    const managed::Clock& clock = managed::SystemClock();
    const double a = clock.SecondsSinceStart();
    const double b = clock.SecondsSinceStart();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
    // The wall clock agrees with the standard library's to well within a second.
    const int64_t before = SystemUtcNanoseconds();
    const int64_t utc = clock.UtcNanoseconds();
    const int64_t after = SystemUtcNanoseconds();
    EXPECT_LE(before - 1000000000LL, utc);
    EXPECT_GE(after + 1000000000LL, utc);
    // A time zone offset lies within a day.
    const int64_t offset = clock.LocalOffsetSeconds(utc / 1000000000LL);
    EXPECT_LT(offset, 86400);
    EXPECT_GT(offset, -86400);
}

TEST(ClockTests, AVirtualClocksWallClockFollowsItsSeconds)
{
    struct Case
    {
        double now;
        int64_t utcAtStart;
        int64_t expectedUtc;
    };
    const Case cases[] = {
        {0.0, 1000, 1000},
        {2.5, 1000, 2500001000LL},
        {45.001, 0, 45001000000LL}, // the nearest nanosecond, not the double's truncation
        {1.0, -3000000000LL, -2000000000LL}, // before 1970
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        managed::VirtualClock clock(c.now, c.utcAtStart, 3600);
        EXPECT_EQ(c.now, clock.SecondsSinceStart());
        EXPECT_EQ(c.expectedUtc, clock.UtcNanoseconds());
        EXPECT_EQ(3600, clock.LocalOffsetSeconds(c.expectedUtc / 1000000000LL));
    }
}

TEST(ClockTests, InstallingReturnsThePreviousClockAndScopesNest)
{
    managed::VirtualClock outer(1.0);
    managed::VirtualClock inner(2.0);
    {
        managed::ScopedClock installedOuter(outer);
        EXPECT_EQ(&outer, &managed::CurrentClock());
        {
            managed::ScopedClock installedInner(inner);
            EXPECT_EQ(2.0, managed::CurrentClock().SecondsSinceStart());
        }
        EXPECT_EQ(&outer, &managed::CurrentClock());
        outer.now = 7.0;
        EXPECT_EQ(7.0, managed::CurrentClock().SecondsSinceStart()) << "the installed clock is read, not copied";
    }
    EXPECT_EQ(&managed::SystemClock(), &managed::CurrentClock());
    EXPECT_EQ(nullptr, managed::InstallClock(&inner));
    EXPECT_EQ(&inner, managed::InstallClock(nullptr));
    EXPECT_EQ(&managed::SystemClock(), &managed::CurrentClock());
}
