#include "Runtime/Math/FloatVector.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace FloatVectorDetail
{
float4 RawReciprocalEstimate(const float4& x)
{
    float4 r;
#if defined(__SSE__)
    _mm_store_ps(&r.x, _mm_rcp_ps(_mm_load_ps(&x.x)));
#elif defined(__ARM_NEON)
    vst1q_f32(&r.x, vrecpeq_f32(vld1q_f32(&x.x)));
#else
    // No estimate instruction: a 12-bit estimate made from the exact reciprocal.
    for (int i = 0; i < 4; ++i)
        r[i] = TwelveBitEstimate(1.0f / x[i]);
#endif
    return r;
}

float4 RawReciprocalSqrtEstimate(const float4& x)
{
    float4 r;
#if defined(__SSE__)
    _mm_store_ps(&r.x, _mm_rsqrt_ps(_mm_load_ps(&x.x)));
#elif defined(__ARM_NEON)
    vst1q_f32(&r.x, vrsqrteq_f32(vld1q_f32(&x.x)));
#else
    for (int i = 0; i < 4; ++i)
        r[i] = TwelveBitEstimate(1.0f / sqrtf(x[i]));
#endif
    return r;
}

// Lanes whose raw estimate is zero or infinite keep it: for inputs of zero or infinity it
// is the exact answer, and a Newton-Raphson step would compute 0 * inf (NaN) or, for the
// subnormal inputs that the estimate instructions treat as zero, flip infinity's sign.
bool KeepsRawEstimate(float raw)
{
    return raw == 0.0f || isinf(raw);
}
}

float4 rcpApprox(const float4& x)
{
    const float4 raw = FloatVectorDetail::RawReciprocalEstimate(x);
    float4 result;
    for (int i = 0; i < 4; ++i)
    {
        float r = raw[i];
        r = r * (2.0f - x[i] * r);
        r = r * (2.0f - x[i] * r);
        result[i] = FloatVectorDetail::KeepsRawEstimate(raw[i]) ? raw[i] : r;
    }
    return result;
}

float4 rsqrtApprox(const float4& x)
{
    const float4 raw = FloatVectorDetail::RawReciprocalSqrtEstimate(x);
    float4 result;
    for (int i = 0; i < 4; ++i)
    {
        float r = raw[i];
        r = r * (3.0f - x[i] * r * r) * 0.5f;
        r = r * (3.0f - x[i] * r * r) * 0.5f;
        result[i] = FloatVectorDetail::KeepsRawEstimate(raw[i]) ? raw[i] : r;
    }
    return result;
}

float4 atanApprox(const float4& r)
{
    const float c1 = 0.99999946f, c3 = -0.33326459f, c5 = 0.19881524f, c7 = -0.13487266f;
    const float c9 = 0.083871357f, c11 = -0.037013143f, c13 = 0.0078625083f;
    const float halfPi = 1.5707964f;

    const float4 u = abs(r);
    const float4 inverse = rcpApprox(u);
    float4 result;
    for (int i = 0; i < 4; ++i)
    {
        const bool above = u[i] > 1.0f;
        const float v = above ? inverse[i] : u[i];
        const float p2 = v * v;
        const float p4 = p2 * p2;
        const float p6 = p2 * p4;
        const float p8 = p2 * p6;
        const float p10 = p2 * p8;
        const float p12 = p2 * p10;
        float p = p2 * c3 + c1;
        p = p + p4 * c5;
        p = p + p6 * c7;
        p = p + p8 * c9;
        p = p + p10 * c11;
        p = p + p12 * c13;
        const float a = v * p;
        result[i] = above ? halfPi - a : a;
    }
    return result;
}

float4 atan2Approx(const float4& n, const float4& d)
{
    const float pi = 3.1415927f;
    const float4 a = atanApprox(n / d);
    float4 result;
    for (int i = 0; i < 4; ++i)
        result[i] = copysignf(signbit(d[i]) ? pi - a[i] : a[i], n[i]);
    return result;
}

float4 asinApprox(const float4& s)
{
    const float4 one(1.0f);
    return copysign(atanApprox(abs(s * rsqrtApprox(one - s * s))), s);
}
