#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "Runtime/Math/FloatVector.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

namespace FloatVectorTestsDetail
{
using namespace MathTestSupport;

TEST(MathFloatVector, ReciprocalEstimatesAreRefinedToFullPrecision)
{
    Random random(21);
    int64_t worstRcp = 0, worstRsqrt = 0;
    for (int i = 0; i < 4000; ++i)
    {
        // Magnitudes from 1e-30 to 1e30, both signs for the reciprocal.
        const float exponent = random.Range(-30.0f, 30.0f);
        const float x = powf(10.0f, exponent);
        const float4 in(x, -x, x * 3.0f, 1.0f / x);
        const float4 r = rcpApprox(in);
        const float4 s = rsqrtApprox(abs(in));
        for (int lane = 0; lane < 4; ++lane)
        {
            const int64_t rcpError = UlpDistance((float)(1.0 / (double)in[lane]), r[lane]);
            const int64_t rsqrtError = UlpDistance((float)(1.0 / sqrt((double)fabsf(in[lane]))), s[lane]);
            worstRcp = rcpError > worstRcp ? rcpError : worstRcp;
            worstRsqrt = rsqrtError > worstRsqrt ? rsqrtError : worstRsqrt;
        }
    }
    EXPECT_LE(worstRcp, 2);
    EXPECT_LE(worstRsqrt, 3);
}

TEST(MathFloatVector, ReciprocalEstimatesAtZeroAndInfinity)
{
    const float4 r = rcpApprox(float4(0.0f, -0.0f, INFINITY, -INFINITY));
    EXPECT_EQ(INFINITY, r.x);
    EXPECT_EQ(-INFINITY, r.y);
    EXPECT_EQ(0.0f, r.z);
    EXPECT_EQ(0.0f, r.w);
    EXPECT_TRUE(signbit(r.w));

    const float4 s = rsqrtApprox(float4(0.0f, INFINITY, 4.0f, 0.25f));
    EXPECT_EQ(INFINITY, s.x);
    EXPECT_EQ(0.0f, s.y);
    EXPECT_EQ(0.5f, s.z);
    EXPECT_EQ(2.0f, s.w);

    // Subnormal inputs: huge results of the right sign (the estimate may saturate to
    // infinity), never NaN.
    const float tiny = 5e-39f;
    const float4 rt = rcpApprox(float4(tiny, -tiny, 0.0f, 0.0f));
    EXPECT_GE(rt.x, 1e38f);
    EXPECT_LE(rt.y, -1e38f);
    const float4 st = rsqrtApprox(float4(tiny));
    EXPECT_GE(st.x, 1e19f);
}

TEST(MathFloatVector, Atan2ApproxInEveryQuadrant)
{
    double worst = 0.0;
    for (int i = 0; i < 3600; ++i)
    {
        const double angle = -M_PI + (i + 0.5) * (2.0 * M_PI / 3600.0);
        const float radius = (i % 3 == 0) ? 0.001f : ((i % 3 == 1) ? 1.0f : 5000.0f);
        const float n = (float)(sin(angle) * radius), d = (float)(cos(angle) * radius);
        const float4 a = atan2Approx(float4(n, -n, n, -n), float4(d, d, -d, -d));
        const float4 expected((float)atan2(n, d), (float)atan2(-n, d), (float)atan2(n, -d), (float)atan2(-n, -d));
        for (int lane = 0; lane < 4; ++lane)
            worst = fabs(expected[lane] - a[lane]) > worst ? fabs(expected[lane] - a[lane]) : worst;
    }
    EXPECT_LT(worst, 1e-6);

    // On the axes, including signed zeros.
    struct Case
    {
        float n, d, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.5707964f}, {-1.0f, 0.0f, -1.5707964f}, {0.0f, -1.0f, 3.1415927f},
        {-0.0f, -1.0f, -3.1415927f}, {1.0f, -0.0f, 1.5707964f}, {3.0f, 3.0f, 0.78539816f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.d);
        EXPECT_NEAR(c.expected, atan2Approx(float4(c.n), float4(c.d)).x, 1e-6);
    }
}

TEST(MathFloatVector, AsinApproxUpToTheEndPoints)
{
    double worst = 0.0;
    for (int i = 0; i <= 2000; ++i)
    {
        const float s = -1.0f + (float)i / 1000.0f;
        const float a = asinApprox(float4(s)).x;
        ASSERT_TRUE(isfinite(a)) << s;
        // Away from the end points asin is well conditioned; near them the input's rounding
        // dominates (the slope is infinite), so compare sines there.
        if (fabsf(s) < 0.999f)
            worst = fabs(asin((double)s) - a) > worst ? fabs(asin((double)s) - a) : worst;
        else
            EXPECT_NEAR(s, sin((double)a), 1e-6);
    }
    EXPECT_LT(worst, 2e-6);
    EXPECT_NEAR(1.5707964f, asinApprox(float4(1.0f)).x, 1e-6);
    EXPECT_NEAR(-1.5707964f, asinApprox(float4(-1.0f)).x, 1e-6);
    EXPECT_EQ(0.0f, asinApprox(float4(0.0f)).x);
}
}

TEST(MathFloatVector, OneLaneEstimatesEqualTheFourLaneOnes)
{
    uint32_t state = 3;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Zeros, infinities, the smallest subnormal and normal first.
        const uint32_t kEdges[6] = {0, 0x80000000u, 0x7F800000u, 0xFF800000u, 1, 0x00800000u};
        const uint32_t bits = i < 6 ? kEdges[i] : state;
        float x;
        memcpy(&x, &bits, 4);
        if (isnan(x))
            continue;
        const float one[2] = {rcpApprox(x), rsqrtApprox(x)};
        const float four[2] = {rcpApprox(float4(x)).x, rsqrtApprox(float4(x)).x};
        for (int k = 0; k < 2; ++k)
        {
            const bool same = memcmp(&one[k], &four[k], 4) == 0 || (isnan(one[k]) && isnan(four[k]));
            ASSERT_TRUE(same) << std::hex << bits << " " << k;
        }
    }
}
