#pragma once
// Shared by the maths tests: the fixture record types, an independent double-precision
// rotation reference and float comparison helpers.

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace MathTestSupport
{
struct EulerVector
{
    float euler[3];
    int order;
    float quaternion[4];
    float rotation[9];
};

struct ProductVector
{
    float a[16], b[16], product[16];
};

struct InverseVector
{
    float m[16], inverse[16];
    float determinant;
};

struct AffineInverseVector
{
    float m[16], inverse[16];
};

struct TRSVector
{
    float t[3], q[4], s[3];
    float m[16];
};

struct ProjectionVector
{
    int kind;
    float parameters[6];
    float m[16];
};

inline Matrix4x4f MatrixFrom(const float* data)
{
    Matrix4x4f m;
    memcpy(m.m_Data, data, sizeof(m.m_Data));
    return m;
}

inline uint32_t Bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Distance between two floats in units in the last place.
inline int64_t UlpDistance(float a, float b)
{
    auto ordered = [](float f) -> int64_t {
        const int32_t i = (int32_t)Bits(f);
        return i < 0 ? (int64_t)INT32_MIN - i : (int64_t)i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// One unit in the last place at the magnitude of scale.
inline float UlpAt(float scale)
{
    scale = fabsf(scale);
    return nextafterf(scale, INFINITY) - scale;
}

inline float MaxAbs(const float* values, int count)
{
    float m = 0.0f;
    for (int i = 0; i < count; ++i)
        m = fabsf(values[i]) > m ? fabsf(values[i]) : m;
    return m;
}

// Every element within ulps units in the last place of the largest expected element: the
// error of a matrix computation is relative to the size of its terms, not of each result.
inline ::testing::AssertionResult MatrixNearUlps(const float* expected, const float* actual, int count, float ulps)
{
    const float tolerance = ulps * UlpAt(MaxAbs(expected, count));
    for (int i = 0; i < count; ++i)
    {
        if (!(fabsf(expected[i] - actual[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": expected " << expected[i] << ", got "
                                                 << actual[i] << " (tolerance " << tolerance << ")";
    }
    return ::testing::AssertionSuccess();
}

// Double-precision reference, written from the axis rotations: R = R_last R_middle R_first.
struct Matrix3d
{
    double m[3][3];
};

inline Matrix3d Multiply(const Matrix3d& a, const Matrix3d& b)
{
    Matrix3d r = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline Matrix3d AxisRotation(int axis, double angle)
{
    const double c = cos(angle), s = sin(angle);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix3d r = {};
    r.m[axis][axis] = 1.0;
    r.m[i][i] = c;
    r.m[j][j] = c;
    r.m[i][j] = -s;
    r.m[j][i] = s;
    return r;
}

// Axes applied first to last per rotation order.
inline const int* OrderAxes(int order)
{
    static const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    return axes[order];
}

inline Matrix3d EulerReference(double x, double y, double z, int order)
{
    const double angles[3] = {x, y, z};
    Matrix3d r = AxisRotation(0, 0.0);
    for (int k = 0; k < 3; ++k)
    {
        const int axis = OrderAxes(order)[k];
        r = Multiply(AxisRotation(axis, angles[axis]), r);
    }
    return r;
}

// The rotation q applies, from the standard unit-quaternion formula in double precision.
inline Matrix3d QuaternionReference(const Quaternionf& qf)
{
    const double n = sqrt((double)qf.x * qf.x + (double)qf.y * qf.y + (double)qf.z * qf.z + (double)qf.w * qf.w);
    const double x = qf.x / n, y = qf.y / n, z = qf.z / n, w = qf.w / n;
    Matrix3d r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

inline double MaxDifference(const Matrix3d& a, const Matrix3d& b)
{
    double d = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d = fabs(a.m[i][j] - b.m[i][j]) > d ? fabs(a.m[i][j] - b.m[i][j]) : d;
    return d;
}

// Angle difference wrapped into [-pi, pi].
inline double AngleDifference(double a, double b)
{
    double d = fmod(a - b, 2.0 * M_PI);
    if (d > M_PI)
        d -= 2.0 * M_PI;
    if (d < -M_PI)
        d += 2.0 * M_PI;
    return d;
}

// Deterministic generator for test inputs (fixed seed per test).
struct Random
{
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
    // Uniform in [lo, hi).
    float Range(float lo, float hi) { return (float)(lo + (hi - lo) * ((double)Next() / 2147483648.0)); }
};
}
