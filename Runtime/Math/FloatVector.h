#pragma once
// The four-lane single-precision values of the per-frame maths (animation, transforms,
// the 3x3 decomposition) and the estimate-based functions that run on them without libm
// calls. Lane-wise operators are plain float operations in the written order.

#include <math.h>
#include <string.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr float4() = default;
    constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

// Three meaningful lanes; the fourth travels along and means nothing.
struct alignas(16) float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f, unused = 0.0f;

    constexpr float3() = default;
    constexpr float3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

// Three columns; the fourth lane of each column is ignored.
struct float3x3
{
    float4 c0, c1, c2;
};

inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 operator-(const float4& a, const float4& b) { return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline float4 operator*(const float4& a, const float4& b) { return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline float4 operator/(const float4& a, const float4& b) { return float4(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w); }
inline float4 operator-(const float4& a) { return float4(-a.x, -a.y, -a.z, -a.w); }
inline float4 abs(const float4& a) { return float4(fabsf(a.x), fabsf(a.y), fabsf(a.z), fabsf(a.w)); }
// Each lane of a with the sign bit of the same lane of b.
inline float4 copysign(const float4& a, const float4& b)
{
    return float4(copysignf(a.x, b.x), copysignf(a.y, b.y), copysignf(a.z, b.z), copysignf(a.w, b.w));
}

// 1/x: the processor's reciprocal estimate refined by two Newton-Raphson steps
// r <- r(2 - xr). Where the estimate is 0 or infinite (x = +-0 gives +-inf, x = +-inf
// gives +-0) it is returned unrefined: refining it would give NaN.
float4 rcpApprox(const float4& x);

// 1/sqrt(x): the reciprocal square-root estimate refined by two steps r <- r(3 - xr^2)/2.
// x = 0 gives +inf and x = +inf gives 0, unrefined.
float4 rsqrtApprox(const float4& x);

// atan(|r|) per lane by an odd polynomial, mirrored through pi/2 - atan(1/u) above 1.
// The result is never negative: callers apply the sign they need.
float4 atanApprox(const float4& r);

// atan2(n, d) per lane: one true division, then atanApprox, pi - a when d's sign bit is
// set, and n's sign bit on the result.
float4 atan2Approx(const float4& n, const float4& d);

// asin(s) per lane for |s| <= 1, as atan(|s / sqrt(1 - s^2)|) with s's sign bit.
float4 asinApprox(const float4& s);

// ---- one-lane forms

// The same value as one lane of rcpApprox / rsqrtApprox (the same estimate instruction
// and refinement), for sequential code such as the 3x3 decomposition, where a call on
// four lanes would waste three and cost a call.
namespace FloatVectorDetail
{
// Without estimate instructions: a 12-bit estimate made from the exact value (the low
// mantissa bits cleared; infinities and NaN kept).
inline float TwelveBitEstimate(float exact)
{
    unsigned bits;
    memcpy(&bits, &exact, 4);
    if ((bits & 0x7F800000u) != 0x7F800000u)
        bits &= ~0x7FFu;
    memcpy(&exact, &bits, 4);
    return exact;
}

inline float RawReciprocalEstimate1(float x)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#elif defined(__ARM_NEON)
    return vrecpes_f32(x);
#else
    return TwelveBitEstimate(1.0f / x);
#endif
}

inline float RawReciprocalSqrtEstimate1(float x)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#elif defined(__ARM_NEON)
    return vrsqrtes_f32(x);
#else
    return TwelveBitEstimate(1.0f / sqrtf(x));
#endif
}
}

inline float rcpApprox(float x)
{
    const float raw = FloatVectorDetail::RawReciprocalEstimate1(x);
    float r = raw * (2.0f - x * raw);
    r = r * (2.0f - x * r);
    return raw == 0.0f || isinf(raw) ? raw : r;
}

inline float rsqrtApprox(float x)
{
    const float raw = FloatVectorDetail::RawReciprocalSqrtEstimate1(x);
    float r = raw * (3.0f - x * raw * raw) * 0.5f;
    r = r * (3.0f - x * r * r) * 0.5f;
    return raw == 0.0f || isinf(raw) ? raw : r;
}
