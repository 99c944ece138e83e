#include <gtest/gtest.h>
#include <time.h>
#include "Runtime/Misc/TimeBase.h"

namespace TimeBaseTestsDetail
{
// Puts the ratio back when a test ends.
class ScopedTimeBase
{
public:
    ScopedTimeBase(uint64_t numerator, uint64_t denominator) : m_Saved(SetPlatformTimeBase(numerator, denominator)) {}
    ~ScopedTimeBase() { SetPlatformTimeBase(m_Saved.numerator, m_Saved.denominator); }

private:
    PlatformTimeBase m_Saved;
};

uint64_t g_FakeTicks = 0;
uint64_t FakeTicks()
{
    return g_FakeTicks;
}
}
using namespace TimeBaseTestsDetail;

TEST(TimeBase, ConversionsFollowTheRatio)
{
    struct Case
    {
        uint64_t numerator;
        uint64_t denominator;
        uint64_t ticks;
        uint64_t nanoseconds;
        double seconds;
    };
    const Case cases[] = {
        {1, 1, 1000000, 1000000, 0.001},
        {125, 3, 3000, 125000, 0.000125},
        {1, 0, 1000000, 0, 0.0}, // no ratio read yet
        // The product would overflow 64 bits; the quotient does not.
        {1000, 1000, UINT64_MAX, UINT64_MAX, static_cast<double>(UINT64_MAX) * 1e-9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " x " << c.ticks);
        ScopedTimeBase timeBase(c.numerator, c.denominator);
        EXPECT_EQ(c.nanoseconds, TicksToNanoseconds(c.ticks));
        EXPECT_DOUBLE_EQ(c.seconds, TicksToSeconds(c.ticks));
    }
}

TEST(TimeBase, TheHostRatioIsOneToOne)
{
    const PlatformTimeBase timeBase = GetPlatformTimeBase();
    EXPECT_EQ(1u, timeBase.numerator);
    EXPECT_EQ(1u, timeBase.denominator);
    EXPECT_DOUBLE_EQ(1e-9, timeBase.secondsPerTick);
}

TEST(TimeBase, TicksComeFromTheMonotonicClockUnlessASourceIsInstalled)
{
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint64_t ticks = GetPlatformTicks();
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(ticks, static_cast<uint64_t>(before.tv_sec) * 1000000000ull + static_cast<uint64_t>(before.tv_nsec));
    EXPECT_LE(ticks, static_cast<uint64_t>(after.tv_sec) * 1000000000ull + static_cast<uint64_t>(after.tv_nsec));

    g_FakeTicks = 42;
    SetPlatformTickSource(&FakeTicks);
    EXPECT_EQ(42u, GetPlatformTicks());
    EXPECT_EQ(&FakeTicks, SetPlatformTickSource(nullptr));
    EXPECT_NE(42u, GetPlatformTicks());
}
