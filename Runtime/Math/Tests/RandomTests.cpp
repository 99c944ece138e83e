#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <vector>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Tests/MathFixtureFile.h"

TEST(PerlinNoise, ZeroAtIntegerPointsAndMirroredAboutTheAxes)
{
    for (int x = -300; x <= 300; x += 37)
    {
        for (int y = -5; y <= 5; ++y)
            EXPECT_EQ(0.0f, PerlinNoise(float(x), float(y))) << x << " " << y;
    }
    for (float x : {0.3f, 1.7f, 12.25f, 255.5f})
    {
        for (float y : {0.1f, 3.9f, -7.5f})
        {
            SCOPED_TRACE(testing::Message() << x << " " << y);
            EXPECT_EQ(PerlinNoise(x, y), PerlinNoise(-x, y));
            EXPECT_EQ(PerlinNoise(x, y), PerlinNoise(x, -y));
        }
    }
}

TEST(PerlinNoise, MatchesTheImprovedNoiseReference)
{
    int compared = 0;
    for (const MathTestSupport::FixtureRecord& record : MathTestSupport::ReadFixtureRecords("CurveNoiseSvdVectors.txt"))
    {
        if (record.kind != "noise")
            continue;
        const float x = float(record.numbers[0]), y = float(record.numbers[1]);
        EXPECT_NEAR(record.numbers[2], PerlinNoise(x, y), 2e-6) << x << " " << y;
        ++compared;
    }
    EXPECT_EQ(180, compared);
}

// Before the fix the coordinates were cast to int directly: undefined for these inputs.
TEST(PerlinNoise, NonFiniteAndHugeInputsStayDefined)
{
    for (float v : {NAN, INFINITY, -INFINITY, 3e9f, -1e30f, 2147483520.0f})
    {
        SCOPED_TRACE(v);
        const float a = PerlinNoise(v, 0.5f);
        const float b = PerlinNoise(0.5f, v);
        EXPECT_TRUE(isfinite(a) || isnan(v));
        EXPECT_TRUE(isfinite(b) || isnan(v));
        EXPECT_LE(fabsf(a), 2.0f);
    }
}

TEST(RandomSeed, FourLaneStateFromOneSeed)
{
    RandomState4 state;
    SeedRandomState4(state, 0);
    EXPECT_EQ(0u, state.x[0]);
    EXPECT_EQ(1u, state.y[0]);
    EXPECT_EQ(1812433254u, state.z[0]);
    EXPECT_EQ(1900727103u, state.w[0]);
    EXPECT_EQ(367u, state.x[1]);
    EXPECT_EQ(367u * 1812433253u + 1u, state.y[1]);
    EXPECT_EQ(1101u, state.x[3]);

    SeedRandomState4(state, 0xFFFFFFFFu);
    EXPECT_EQ(366u, state.x[1]) << "wraps modulo 2^32";
}

namespace
{
size_t s_RequestedSize = 0;

bool FakeDevice(void* buffer, size_t size)
{
    s_RequestedSize = size;
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(buffer)[i] = uint8_t(i * 3 + 1);
    return true;
}

bool MissingDevice(void*, size_t)
{
    return false;
}
}

TEST(RandomSeed, SeedsComeFromTheDeviceAsSixteenBytes)
{
    uint8_t seed[16] = {};
    EXPECT_EQ(kRandomSeedFromSystem, RandomDetail::GenerateRandomSeed128(seed, &FakeDevice));
    EXPECT_EQ(16u, s_RequestedSize);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(uint8_t(i * 3 + 1), seed[i]) << i;

    uint8_t a[16], b[16];
    EXPECT_EQ(kRandomSeedFromSystem, GenerateRandomSeed128(a));
    EXPECT_EQ(kRandomSeedFromSystem, GenerateRandomSeed128(b));
    EXPECT_NE(0, memcmp(a, b, 16));
}

TEST(RandomSeed, WithoutTheDeviceTheFallbackSaysSoAndStillDiffers)
{
    uint8_t a[16], b[16];
    EXPECT_EQ(kRandomSeedFromFallback, RandomDetail::GenerateRandomSeed128(a, &MissingDevice));
    EXPECT_EQ(kRandomSeedFromFallback, RandomDetail::GenerateRandomSeed128(b, &MissingDevice));
    EXPECT_NE(0, memcmp(a, b, 16)) << "the counter differs between calls";

    SetDeviceUniqueIdentifierOverride("test-device");
    EXPECT_EQ("test-device", GetDeviceUniqueIdentifier());
    EXPECT_EQ(kRandomSeedFromFallback, RandomDetail::GenerateRandomSeed128(a, &MissingDevice));
    SetDeviceUniqueIdentifierOverride(nullptr);
    EXPECT_NE("test-device", GetDeviceUniqueIdentifier());
}

TEST(RandomSeed, GlobalStateExistsBetweenStartUpAndShutdown)
{
    // The test executables run the start-up list before the tests and the clean-ups after.
    GlobalRandomState* state = GetGlobalRandom();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(state) % 4);
    EXPECT_FALSE(state->x == 0 && state->y == 0 && state->z == 0 && state->w == 0);
}

// The process-wide state used to be stepped without a lock: concurrent draws tore the four
// words and handed out repeated or foreign values.
TEST(GlobalRandom, ConcurrentDrawsShareOutExactlyTheSingleThreadedSequence)
{
    GlobalRandomState* state = GetGlobalRandom();
    ASSERT_NE(nullptr, state);
    const GlobalRandomState saved = *state;
    GlobalRandomState reference = saved;
    reference.x = 123456789u;
    reference.y = 362436069u;
    reference.z = 521288629u;
    reference.w = 88675123u;

    constexpr int kThreads = 4;
    constexpr int kDraws = 5000;
    std::vector<uint32_t> expected;
    GlobalRandomState walker = reference;
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(RandomStep(walker));

    *state = reference;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(GlobalRandomDraw());
        });
    for (std::thread& thread : threads)
        thread.join();
    *state = saved;

    // Each thread's own draws come in the generator's order.
    std::unordered_map<uint32_t, size_t> position;
    for (size_t i = 0; i < expected.size(); ++i)
        position.emplace(expected[i], i);
    ASSERT_EQ(expected.size(), position.size()) << "the seed gives distinct draws";
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& own : drawn)
    {
        for (size_t i = 1; i < own.size(); ++i)
            EXPECT_LT(position[own[i - 1]], position[own[i]]);
        all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, all);
}

TEST(GlobalRandom, RangesFollowTheirUnsignedArithmetic)
{
    GlobalRandomState* state = GetGlobalRandom();
    ASSERT_NE(nullptr, state);
    const GlobalRandomState saved = *state;
    GlobalRandomState walker = saved;
    EXPECT_EQ(static_cast<int32_t>(0x80000000u + RandomStep(walker) % 0xFFFFFFFFu), GlobalRandomRangeInt(INT32_MIN, INT32_MAX));
    EXPECT_EQ(7, GlobalRandomRangeInt(7, 7));
    EXPECT_EQ(walker.w, state->w) << "equal ends draw nothing";
    EXPECT_EQ(static_cast<int32_t>(10u - RandomStep(walker) % 3u), GlobalRandomRangeInt(10, 7));
    *state = saved;
}
