#include "Runtime/Math/Quaternion.h"

#include <math.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace QuaternionDetail
{
RotationOrder CheckedOrder(RotationOrder order)
{
    return (unsigned)order < (unsigned)kRotationOrderCount ? order : kOrderDefault;
}

// The scalar Euler conversion runs three slots, one per axis in the order x, y, z; each
// slot is an atan2, a scaled asin or the constant zero over its prepared argument pair.
struct SlotArguments
{
    float a, b;
};
typedef float (*EulerSlot)(const SlotArguments&);

float SlotAtan2(const SlotArguments& p)
{
    return atan2f(p.a, p.b);
}

// a = the test value t, b = the sign of the middle angle. Double precision keeps asin
// accurate near +-1, where the float form loses most of its bits.
float SlotScaledAsin(const SlotArguments& p)
{
    float s = 2.0f * p.a;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return (float)((double)p.b * asin((double)s));
}

float SlotZero(const SlotArguments&)
{
    return 0.0f;
}

struct EulerOrderInfo
{
    EulerSlot slots[3];
    int firstAxis; // applied first: zeroed in gimbal lock
    int lastAxis;  // applied last: takes the combined angle in gimbal lock
};

const EulerOrderInfo kEulerOrders[kRotationOrderCount] = {
    {{SlotAtan2, SlotScaledAsin, SlotAtan2}, 0, 2},
    {{SlotAtan2, SlotAtan2, SlotScaledAsin}, 0, 1},
    {{SlotAtan2, SlotAtan2, SlotScaledAsin}, 1, 0},
    {{SlotScaledAsin, SlotAtan2, SlotAtan2}, 1, 2},
    {{SlotScaledAsin, SlotAtan2, SlotAtan2}, 2, 1},
    {{SlotAtan2, SlotScaledAsin, SlotAtan2}, 2, 0},
};

template<class Matrix>
void MatrixToQuaternionImpl(const Matrix& m, Quaternionf& q)
{
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0f)
    {
        const float r = sqrtf(trace + 1.0f);
        q.w = r / 2.0f;
        const float s = 0.5f / r;
        q.x = (m(2, 1) - m(1, 2)) * s;
        q.y = (m(0, 2) - m(2, 0)) * s;
        q.z = (m(1, 0) - m(0, 1)) * s;
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = m(1, 1) > m(0, 0) ? 1 : 0;
        if (m(2, 2) > m(i, i))
            i = 2;
        const int j = next[i];
        const int k = next[j];
        const float r = sqrtf(m(i, i) - m(j, j) - m(k, k) + 1.0f);
        q[i] = r / 2.0f;
        const float s = 0.5f / r;
        q.w = (m(k, j) - m(j, k)) * s;
        q[j] = (m(j, i) + m(i, j)) * s;
        q[k] = (m(k, i) + m(i, k)) * s;
    }
    q = Normalize(q);
}

template<class Matrix>
void QuaternionToMatrixImpl(const Quaternionf& q, Matrix& m)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float X2 = x * 2.0f, Y2 = y * 2.0f, Z2 = z * 2.0f;
    m(0, 0) = 1.0f - (y * Y2 + z * Z2);
    m(1, 0) = x * Y2 + w * Z2;
    m(2, 0) = x * Z2 - Y2 * w;
    m(0, 1) = x * Y2 - w * Z2;
    m(1, 1) = 1.0f - (x * X2 + z * Z2);
    m(2, 1) = y * Z2 + X2 * w;
    m(0, 2) = x * Z2 + Y2 * w;
    m(1, 2) = y * Z2 - X2 * w;
    m(2, 2) = 1.0f - (x * X2 + y * Y2);
}

float4 Lanes(float x, float y, float z, float w)
{
    return float4(x, y, z, w);
}
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    float sx, cx, sy, cy, sz, cz;
    sincosf(euler.x * 0.5f, &sx, &cx);
    sincosf(euler.y * 0.5f, &sy, &cy);
    sincosf(euler.z * 0.5f, &sz, &cz);
    const Quaternionf qX(sx, 0.0f, 0.0f, cx);
    const Quaternionf qY(0.0f, sy, 0.0f, cy);
    const Quaternionf qZ(0.0f, 0.0f, sz, cz);

    switch (QuaternionDetail::CheckedOrder(order))
    {
        case kOrderXYZ: return (qZ * qY) * qX;
        case kOrderXZY: return (qY * qZ) * qX;
        case kOrderYZX: return (qX * qZ) * qY;
        case kOrderYXZ: return (qZ * qX) * qY;
        case kOrderZYX: return (qX * qY) * qZ;
        case kOrderZXY:
        default: return (qY * qX) * qZ;
    }
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    using namespace QuaternionDetail;
    order = CheckedOrder(order);

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w;
    const float yz = y * z, yw = y * w, zw = z * w;

    // Per order: the test value t (half the sine of the middle angle), the sign of the
    // middle angle, the atan2 pairs of the other two axes, and the gimbal-lock terms
    // a, b, c, d of the last axis' combined angle atan2(ad + bc, bd - ac).
    SlotArguments pairs[3] = {};
    float t = 0.0f, a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    int middle = 0;
    float middleSign = 1.0f;
    switch (order)
    {
        case kOrderXYZ:
            t = xz - yw; middle = 1; middleSign = -1.0f;
            pairs[0] = {2.0f * (yz + xw), ww - xx - yy + zz};
            pairs[2] = {2.0f * (xy + zw), ww + xx - yy - zz};
            a = xz - yw; b = yz + xw; c = xz + yw; d = xw - yz;
            break;
        case kOrderXZY:
            t = xy + zw; middle = 2; middleSign = 1.0f;
            pairs[0] = {2.0f * (xw - yz), ww - xx + yy - zz};
            pairs[1] = {2.0f * (yw - xz), ww + xx - yy - zz};
            a = xy + zw; b = xw - yz; c = xy - zw; d = yz + xw;
            break;
        case kOrderYZX:
            t = xy - zw; middle = 2; middleSign = -1.0f;
            pairs[0] = {2.0f * (yz + xw), ww - xx + yy - zz};
            pairs[1] = {2.0f * (xz + yw), ww + xx - yy - zz};
            a = xy - zw; b = xz + yw; c = xy + zw; d = yw - xz;
            break;
        case kOrderYXZ:
            t = yz + xw; middle = 0; middleSign = 1.0f;
            pairs[1] = {2.0f * (yw - xz), ww - xx - yy + zz};
            pairs[2] = {2.0f * (zw - xy), ww - xx + yy - zz};
            a = yz + xw; b = yw - xz; c = yz - xw; d = xz + yw;
            break;
        case kOrderZXY:
        default:
            t = yz - xw; middle = 0; middleSign = -1.0f;
            pairs[1] = {2.0f * (xz + yw), ww - xx - yy + zz};
            pairs[2] = {2.0f * (xy + zw), ww - xx + yy - zz};
            a = xy + zw; b = xw - yz; c = xy - zw; d = yz + xw;
            break;
        case kOrderZYX:
            t = xz + yw; middle = 1; middleSign = 1.0f;
            pairs[0] = {2.0f * (xw - yz), ww - xx - yy + zz};
            pairs[2] = {2.0f * (zw - xy), ww + xx - yy - zz};
            a = xz + yw; b = zw - xy; c = xz - yw; d = xy + zw;
            break;
    }
    pairs[middle] = {t, middleSign};

    const EulerOrderInfo& info = kEulerOrders[order];
    EulerSlot slots[3] = {info.slots[0], info.slots[1], info.slots[2]};
    // Also taken for a NaN t.
    if (!(fabsf(t) < 0.49999899f))
    {
        slots[info.firstAxis] = SlotZero;
        pairs[info.lastAxis] = {a * d + b * c, b * d - a * c};
    }

    Vector3f euler;
    euler.x = slots[0](pairs[0]);
    euler.y = slots[1](pairs[1]);
    euler.z = slots[2](pairs[2]);
    return euler;
}

float4 quatToEuler(const float4& q, RotationOrder order)
{
    using namespace QuaternionDetail;
    order = CheckedOrder(order);

    // (2xw, 2yw, 2zw, 2ww), (2xy, 2yz, 2xz, 2ww), (xx, yy, zz, ww).
    const float4 two(2.0f);
    const float4 wq2 = (two * float4(q.w)) * q;
    const float4 qyzx2 = (two * q) * float4(q.y, q.z, q.x, q.w);
    const float4 qq = q * q;
    const float Xw = wq2.x, Yw = wq2.y, Zw = wq2.z;
    const float Xy = qyzx2.x, Yz = qyzx2.y, Xz = qyzx2.z;
    const float xx = qq.x, yy = qq.y, zz = qq.z, ww = qq.w;

    // s = the sine of the middle angle; n0/d0 and n1/d1 the atan2 pairs of the outer axes
    // in axis order; in gimbal lock gn/gd give the angle of the axis applied first from the
    // lane products gl summed pairwise.
    float s = 0.0f, middleSign = 1.0f;
    int middle = 0, outer0 = 0, outer1 = 0, firstAxis = 0;
    float n0 = 0.0f, d0 = 0.0f, n1 = 0.0f, d1 = 0.0f, gn = 0.0f;
    float4 gl;
    switch (order)
    {
        case kOrderXYZ:
            s = Xz - Yw; middleSign = -1.0f; middle = 1; outer0 = 0; outer1 = 2; firstAxis = 0;
            n0 = Yz + Xw; d0 = ww - xx - yy + zz;
            n1 = Xy + Zw; d1 = ww + xx - yy - zz;
            gn = 2.0f * (Xz * Zw + Yw * Xy);
            gl = Lanes(-(Xz * Xz), Yw * Yw, -(Xy * Xy), Zw * Zw);
            break;
        case kOrderXZY:
            s = Xy + Zw; middleSign = 1.0f; middle = 2; outer0 = 0; outer1 = 1; firstAxis = 0;
            n0 = Xw - Yz; d0 = ww - xx + yy - zz;
            n1 = Yw - Xz; d1 = ww + xx - yy - zz;
            gn = 2.0f * (Xy * Yw + Zw * Xz);
            gl = Lanes(-(Xy * Xy), Zw * Zw, -(Xz * Xz), Yw * Yw);
            break;
        case kOrderYZX:
            s = Xy - Zw; middleSign = -1.0f; middle = 2; outer0 = 0; outer1 = 1; firstAxis = 1;
            n0 = Yz + Xw; d0 = ww - xx + yy - zz;
            n1 = Xz + Yw; d1 = ww + xx - yy - zz;
            gn = 2.0f * (Xy * Xw + Zw * Yz);
            gl = Lanes(-(Xy * Xy), Zw * Zw, -(Yz * Yz), Xw * Xw);
            break;
        case kOrderYXZ:
            s = Yz + Xw; middleSign = 1.0f; middle = 0; outer0 = 1; outer1 = 2; firstAxis = 1;
            n0 = Yw - Xz; d0 = ww - xx - yy + zz;
            n1 = Zw - Xy; d1 = ww - xx + yy - zz;
            gn = 2.0f * (Xw * Xy + Yz * Zw);
            gl = Lanes(-(Xy * Xy), Zw * Zw, -(Yz * Yz), Xw * Xw);
            break;
        case kOrderZXY:
        default:
            s = Yz - Xw; middleSign = -1.0f; middle = 0; outer0 = 1; outer1 = 2; firstAxis = 2;
            n0 = Xz + Yw; d0 = ww - xx - yy + zz;
            n1 = Xy + Zw; d1 = ww - xx + yy - zz;
            gn = 2.0f * (Xw * Xz + Yz * Yw);
            gl = Lanes(-(Xz * Xz), Yw * Yw, -(Yz * Yz), Xw * Xw);
            break;
        case kOrderZYX:
            s = Xz + Yw; middleSign = 1.0f; middle = 1; outer0 = 0; outer1 = 2; firstAxis = 2;
            n0 = Xw - Yz; d0 = ww - xx - yy + zz;
            n1 = Zw - Xy; d1 = ww + xx - yy - zz;
            gn = 2.0f * (Xz * Xw + Yw * Yz);
            gl = Lanes(-(Xz * Xz), Yw * Yw, -(Yz * Yz), Xw * Xw);
            break;
    }

    float4 euler;
    // Also taken for a NaN s.
    if (!(0.99999595f > s * s))
    {
        const float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        const float gd = (gl.x + gl.y) + (gl.z + gl.w);
        const float4 first = atan2Approx(float4(gn), float4(gd));
        const float4 middleAngle = asinApprox(float4(clamped));
        euler[middle] = middleSign * middleAngle.x;
        euler[firstAxis] = first.x;
        // The remaining axis, applied last, is 0.
        euler[3 - middle - firstAxis] = 0.0f;
    }
    else
    {
        const float4 outer = atan2Approx(float4(n0, n1, 0.0f, 0.0f), float4(d0, d1, 1.0f, 1.0f));
        const float4 middleAngle = asinApprox(float4(s));
        euler[middle] = middleSign * middleAngle.x;
        euler[outer0] = outer.x;
        euler[outer1] = outer.y;
    }
    euler.w = 0.0f;
    return euler;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float c = Dot(a, b);
    Quaternionf to = b;
    if (c < 0.0f)
    {
        c = -c;
        to = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    }

    if (c < 0.95f)
    {
        const float theta = acosf(c);
        const float k = 1.0f / sinf(theta);
        const float sinTo = sinf(theta * t);
        const float sinFrom = sinf((1.0f - t) * theta);
        return Quaternionf(
            k * (to.x * sinTo + a.x * sinFrom),
            k * (to.y * sinTo + a.y * sinFrom),
            k * (to.z * sinTo + a.z * sinFrom),
            k * (to.w * sinTo + a.w * sinFrom));
    }

    // Nearly parallel: sin(theta) is too small to divide by; a normalised lerp is as
    // accurate there.
    const Quaternionf lerp(
        a.x + (to.x - a.x) * t,
        a.y + (to.y - a.y) * t,
        a.z + (to.z - a.z) * t,
        a.w + (to.w - a.w) * t);
    return Normalize(lerp);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    const float d = fabsf(Dot(a, b));
    // Rounding can push |a.b| of unit rotations just past 1; NaN passes through.
    return 2.0f * acosf(d > 1.0f ? 1.0f : d);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    QuaternionDetail::QuaternionToMatrixImpl(q, m);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    QuaternionDetail::QuaternionToMatrixImpl(q, m);
    m(3, 0) = 0.0f;
    m(3, 1) = 0.0f;
    m(3, 2) = 0.0f;
    m(0, 3) = 0.0f;
    m(1, 3) = 0.0f;
    m(2, 3) = 0.0f;
    m(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    QuaternionDetail::MatrixToQuaternionImpl(m, q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    QuaternionDetail::MatrixToQuaternionImpl(m, q);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        out = Matrix3x3f();
        return false;
    }
    const Vector3f z = view / viewLength;

    const Vector3f upCrossZ = Cross(up, z);
    const float crossLength = Magnitude(upCrossZ);
    if (crossLength < 1e-5f)
    {
        out = Matrix3x3f();
        return false;
    }
    const Vector3f x = upCrossZ / crossLength;
    const Vector3f y = Cross(z, x);
    if (fabsf(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    for (int r = 0; r < 3; ++r)
    {
        out(r, 0) = x[r];
        out(r, 1) = y[r];
        out(r, 2) = z[r];
    }
    return true;
}

bool LookRotation(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    // 1 - the float 1e-6, in double.
    const double parallel = 1.0 - (double)1e-6f;
    const float e = Dot(from, to);

    if ((double)e > parallel)
    {
        out = Matrix3x3f();
        return;
    }

    if ((double)e < -parallel)
    {
        // Opposite vectors: a half-turn about u, where (from, w, u) is an orthonormal basis.
        const bool nearX = from.y * from.y + from.z * from.z < 1e-6f;
        Vector3f w = Cross(from, nearX ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f));
        w = Normalize(w);
        const Vector3f u = Cross(from, w);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out(r, c) = u[r] * u[c] - from[r] * from[c] - w[r] * w[c];
        return;
    }

    const Vector3f v = Cross(from, to);
    const float h = (1.0f - e) / Dot(v, v);
    const float hvx = h * v.x;
    const float hvy = h * v.y;
    const float hvz = h * v.z;
    const float hvxy = hvx * v.y;
    const float hvxz = hvx * v.z;
    const float hvyz = hvy * v.z;
    out(0, 0) = e + hvx * v.x;
    out(0, 1) = hvxy - v.z;
    out(0, 2) = hvxz + v.y;
    out(1, 0) = hvxy + v.z;
    out(1, 1) = e + hvy * v.y;
    out(1, 2) = hvyz - v.x;
    out(2, 0) = hvxz - v.y;
    out(2, 1) = hvyz + v.x;
    out(2, 2) = e + hvz * v.z;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationMatrix(from, to, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}
