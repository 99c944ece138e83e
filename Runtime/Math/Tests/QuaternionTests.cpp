#include <gtest/gtest.h>

#include <math.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

namespace QuaternionTestsDetail
{
using namespace MathTestSupport;
#include "Runtime/Math/Tests/fixtures/MathVectors.inc"

const float kPi = 3.14159265f;

Matrix3d FromMatrix3x3(const Matrix3x3f& m)
{
    Matrix3d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m(i, j);
    return r;
}

Vector3f Apply(const Matrix3d& m, const Vector3f& v)
{
    Vector3f r;
    for (int i = 0; i < 3; ++i)
        r[i] = (float)(m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z);
    return r;
}

// q and -q are the same rotation.
float QuaternionDistance(const Quaternionf& a, const Quaternionf& b)
{
    float same = 0.0f, opposite = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        same = fmaxf(same, fabsf(a[i] - b[i]));
        opposite = fmaxf(opposite, fabsf(a[i] + b[i]));
    }
    return fminf(same, opposite);
}

Quaternionf AxisAngle(Vector3f axis, float angle)
{
    axis = Normalize(axis);
    const float s = sinf(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, cosf(angle * 0.5f));
}

TEST(MathRotation, EulerToQuaternionMatchesNumpyInAllOrders)
{
    for (const EulerVector& v : kEulerVectors)
    {
        SCOPED_TRACE(::testing::Message()
            << "order " << v.order << " euler " << v.euler[0] << " " << v.euler[1] << " " << v.euler[2]);
        const Quaternionf q = EulerToQuaternion(Vector3f(v.euler[0], v.euler[1], v.euler[2]), (RotationOrder)v.order);
        // Errors are relative to the unit length, not to each (possibly tiny) component.
        EXPECT_TRUE(MatrixNearUlps(v.quaternion, &q.x, 4, 8));

        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        EXPECT_TRUE(MatrixNearUlps(v.rotation, m.m_Data, 9, 8));
    }
}

// Both conversions back to Euler angles return the input when the middle angle is away
// from +-90 degrees, in every order, and the angles they return rebuild the same rotation
// by the independent axis-product reference.
TEST(MathRotation, EulerRoundTripsInAllOrders)
{
    Random random(7);
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const int middle = OrderAxes(order)[1];
        for (int i = 0; i < 400; ++i)
        {
            float e[3] = {random.Range(-3.1f, 3.1f), random.Range(-3.1f, 3.1f), random.Range(-3.1f, 3.1f)};
            // Up to 89.8 degrees, inside both forms' gimbal-lock thresholds.
            e[middle] = random.Range(-1.5673f, 1.5673f);
            const Vector3f euler(e[0], e[1], e[2]);
            SCOPED_TRACE(::testing::Message() << "order " << order << " euler " << e[0] << " " << e[1] << " " << e[2]);

            const Quaternionf q = EulerToQuaternion(euler, (RotationOrder)order);
            const Matrix3d expected = EulerReference(e[0], e[1], e[2], order);
            ASSERT_LT(MaxDifference(expected, QuaternionReference(q)), 1e-6);

            // Near gimbal lock the outer angles are ill-conditioned: error grows as 1/cos.
            const double conditioning = 1.0 / cos((double)e[middle]);
            const Vector3f scalar = QuaternionToEuler(q, (RotationOrder)order);
            const float4 vectorised = quatToEuler(float4(q.x, q.y, q.z, q.w), (RotationOrder)order);
            for (int axis = 0; axis < 3; ++axis)
            {
                ASSERT_NEAR(0.0, AngleDifference(scalar[axis], e[axis]), 1e-6 * conditioning) << "scalar axis " << axis;
                ASSERT_NEAR(0.0, AngleDifference(vectorised[axis], e[axis]), 3e-6 * conditioning)
                    << "vectorised axis " << axis;
            }
            // The angles rebuild the rotation that q holds.
            const Matrix3d actual = QuaternionReference(q);
            ASSERT_LT(MaxDifference(actual, EulerReference(scalar.x, scalar.y, scalar.z, order)), 1e-6 * conditioning);
            ASSERT_LT(MaxDifference(actual, EulerReference(vectorised.x, vectorised.y, vectorised.z, order)),
                3e-6 * conditioning);
        }
    }
}

// At +-90 degrees about the middle axis only the sum or difference of the outer angles is
// defined. The scalar form zeroes the axis applied first, the vectorised form the axis
// applied last; both must still describe the same rotation.
TEST(MathRotation, GimbalLockKeepsTheRotationInAllOrders)
{
    Random random(11);
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const int first = OrderAxes(order)[0];
        const int middle = OrderAxes(order)[1];
        const int last = OrderAxes(order)[2];
        for (int i = 0; i < 200; ++i)
        {
            float e[3] = {random.Range(-3.1f, 3.1f), random.Range(-3.1f, 3.1f), random.Range(-3.1f, 3.1f)};
            e[middle] = (i % 2 == 0 ? 1.0f : -1.0f) * (kPi / 2.0f);
            SCOPED_TRACE(::testing::Message() << "order " << order << " euler " << e[0] << " " << e[1] << " " << e[2]);
            const Quaternionf q = EulerToQuaternion(Vector3f(e[0], e[1], e[2]), (RotationOrder)order);
            const Matrix3d expected = QuaternionReference(q);

            const Vector3f scalar = QuaternionToEuler(q, (RotationOrder)order);
            EXPECT_EQ(0.0f, scalar[first]);
            EXPECT_NEAR(e[middle], scalar[middle], 1e-3);
            EXPECT_LT(MaxDifference(expected, EulerReference(scalar.x, scalar.y, scalar.z, order)), 1e-3);

            const float4 vectorised = quatToEuler(float4(q.x, q.y, q.z, q.w), (RotationOrder)order);
            EXPECT_EQ(0.0f, vectorised[last]);
            EXPECT_NEAR(e[middle], vectorised[middle], 1e-3);
            EXPECT_LT(MaxDifference(expected, EulerReference(vectorised.x, vectorised.y, vectorised.z, order)), 1e-3);
        }
    }
}

TEST(MathRotation, Order4AtHalfPiAboutX)
{
    struct Case
    {
        float x, y, z;
    };
    const Case cases[] = {{kPi / 2.0f, 0.0f, 0.0f}, {kPi / 2.0f, 0.3f, 0.5f}, {kPi / 2.0f, -1.2f, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
        const Quaternionf q = EulerToQuaternion(Vector3f(c.x, c.y, c.z), kOrderZXY);
        const Matrix3d expected = EulerReference(c.x, c.y, c.z, kOrderZXY);

        // The scalar form puts the combined angle in y.
        const Vector3f scalar = QuaternionToEuler(q, kOrderZXY);
        EXPECT_NEAR(kPi / 2.0f, scalar.x, 1e-3);
        EXPECT_EQ(0.0f, scalar.z);
        EXPECT_LT(MaxDifference(expected, EulerReference(scalar.x, scalar.y, scalar.z, kOrderZXY)), 1e-3);

        // The vectorised form puts it in z.
        const float4 vectorised = quatToEuler(float4(q.x, q.y, q.z, q.w), kOrderZXY);
        EXPECT_NEAR(kPi / 2.0f, vectorised.x, 1e-3);
        EXPECT_EQ(0.0f, vectorised.y);
        EXPECT_LT(MaxDifference(expected, EulerReference(vectorised.x, vectorised.y, vectorised.z, kOrderZXY)), 1e-3);
    }

    // With no other angle the combined angle is 0 as well.
    const Quaternionf q = EulerToQuaternion(Vector3f(kPi / 2.0f, 0.0f, 0.0f), kOrderZXY);
    EXPECT_NEAR(0.0f, QuaternionToEuler(q, kOrderZXY).y, 1e-6);
    EXPECT_NEAR(0.0f, quatToEuler(float4(q.x, q.y, q.z, q.w), kOrderZXY).z, 1e-6);
}

// A quaternion whose test value is exactly +-1/2 puts the estimate-based asin at its end
// point, where the reciprocal square root is infinite.
TEST(MathRotation, VectorisedFormAtExactHalfTurnSine)
{
    const float h = 0.5f;
    const Quaternionf cases[] = {Quaternionf(-h, h, h, h), Quaternionf(h, h, h, h), Quaternionf(h, -h, h, h)};
    for (const Quaternionf& q : cases)
    {
        for (int order = 0; order < kRotationOrderCount; ++order)
        {
            SCOPED_TRACE(
                ::testing::Message() << "order " << order << " q " << q.x << " " << q.y << " " << q.z << " " << q.w);
            const float4 e = quatToEuler(float4(q.x, q.y, q.z, q.w), (RotationOrder)order);
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_TRUE(isfinite(e[axis])) << "axis " << axis;
            EXPECT_LT(MaxDifference(QuaternionReference(q), EulerReference(e.x, e.y, e.z, order)), 1e-5);
            const Vector3f s = QuaternionToEuler(q, (RotationOrder)order);
            EXPECT_LT(MaxDifference(QuaternionReference(q), EulerReference(s.x, s.y, s.z, order)), 1e-5);
        }
    }
}

TEST(MathRotation, QuaternionMatrixRoundTripCoversEveryBranch)
{
    // Trace positive, then the largest diagonal element in x, y and z.
    const Quaternionf cases[] = {
        AxisAngle(Vector3f(1, 2, 3), 0.7f),
        AxisAngle(Vector3f(1, 0.1f, 0.2f), 3.0f),
        AxisAngle(Vector3f(0.1f, 1, -0.2f), 3.0f),
        AxisAngle(Vector3f(0.2f, -0.1f, 1), 3.1f),
        Quaternionf(1, 0, 0, 0),
        Quaternionf(0, 1, 0, 0),
        Quaternionf(0, 0, 1, 0),
        Quaternionf(0, 0, 0, 1),
    };
    for (const Quaternionf& q : cases)
    {
        SCOPED_TRACE(::testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        Matrix3x3f m3;
        QuaternionToMatrix(q, m3);
        EXPECT_LT(MaxDifference(QuaternionReference(q), FromMatrix3x3(m3)), 1e-6);

        Quaternionf back;
        MatrixToQuaternion(m3, back);
        EXPECT_LT(QuaternionDistance(q, back), 1e-6f);

        Matrix4x4f m4;
        m4.m_Data[12] = 5.0f;
        m4.m_Data[3] = 7.0f;
        QuaternionToMatrix(q, m4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(m3(r, c), m4(r, c));
        const float lastRowAndColumn[7] = {m4(3, 0), m4(3, 1), m4(3, 2), m4(0, 3), m4(1, 3), m4(2, 3), m4(3, 3)};
        const float expected[7] = {0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(expected[i], lastRowAndColumn[i]);
        Quaternionf back4;
        MatrixToQuaternion(m4, back4);
        EXPECT_EQ(back, back4);
    }
}

TEST(MathRotation, SlerpFollowsTheArcAndTakesTheShortWay)
{
    const Quaternionf a = AxisAngle(Vector3f(0, 1, 0), 0.2f);
    const Quaternionf b = AxisAngle(Vector3f(0, 1, 0), 2.2f);
    const float ts[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f};
    for (float t : ts)
    {
        SCOPED_TRACE(t);
        EXPECT_LT(QuaternionDistance(AxisAngle(Vector3f(0, 1, 0), 0.2f + 2.0f * t), Slerp(a, b, t)), 2e-6f);
    }

    // b's negation is the same rotation: the result must not take the long way round.
    const Quaternionf negB(-b.x, -b.y, -b.z, -b.w);
    EXPECT_LT(QuaternionDistance(AxisAngle(Vector3f(0, 1, 0), 1.2f), Slerp(a, negB, 0.5f)), 2e-6f);
    const Quaternionf half = Slerp(a, negB, 0.5f);
    EXPECT_GT(Dot(half, a), 0.0f);

    // a.b = -1: interpolates towards -b, which is a itself.
    const Quaternionf identity;
    const Quaternionf minusIdentity(0, 0, 0, -1);
    for (float t : ts)
        EXPECT_EQ(identity, Slerp(identity, minusIdentity, t));
}

TEST(MathRotation, SlerpNearParallelBranchStartsAtDot095)
{
    // b.a = 0.95 exactly in float.
    const float c = 0.95f;
    const Quaternionf a(0, 0, 0, 1);
    const Quaternionf b(sqrtf(1.0f - c * c), 0, 0, c);
    ASSERT_EQ(c, Dot(a, b));
    const float t = 0.3f;
    const Quaternionf lerp(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    const Quaternionf nlerp = Normalize(lerp);
    EXPECT_EQ(nlerp, Slerp(a, b, t));

    // Just below, the arc: constant angular speed, visibly different from the normalised
    // lerp at this angle.
    const float below = nextafterf(c, 0.0f);
    const Quaternionf b2(sqrtf(1.0f - below * below), 0, 0, below);
    ASSERT_LT(Dot(a, b2), c);
    const float angle = 2.0f * acosf(Dot(a, b2));
    const Quaternionf arc = Slerp(a, b2, t);
    EXPECT_LT(QuaternionDistance(AxisAngle(Vector3f(1, 0, 0), angle * t), arc), 1e-6f);
    const Quaternionf nlerp2 = Normalize(Quaternionf(b2.x * t, 0, 0, 1.0f + (b2.w - 1.0f) * t));
    EXPECT_GT(QuaternionDistance(nlerp2, arc), 1e-4f);
}

TEST(MathRotation, QuaternionAngle)
{
    const Quaternionf a = AxisAngle(Vector3f(1, 1, 0), 0.5f);
    struct Case
    {
        Quaternionf b;
        float angle;
    };
    const Case cases[] = {
        {a, 0.0f},
        {Quaternionf(-a.x, -a.y, -a.z, -a.w), 0.0f},
        {a * AxisAngle(Vector3f(0, 0, 1), 1.0f), 1.0f},
        {a * AxisAngle(Vector3f(0, 1, 0), -2.5f), 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, QuaternionAngle(a, c.b), 1e-3);
    // Rounding can push |a.b| past 1: no NaN.
    const Quaternionf big(0, 0, 0, 1.0000001f);
    EXPECT_EQ(0.0f, QuaternionAngle(big, big));
}

TEST(MathRotation, FromToRotationHalfTurns)
{
    struct Case
    {
        Vector3f from, to;
        float diagonal[3];
    };
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), {-1, 1, -1}},
        {Vector3f(0, 1, 0), Vector3f(0, -1, 0), {1, -1, -1}},
        {Vector3f(0, 0, 1), Vector3f(0, 0, -1), {1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from.x << " " << c.from.y << " " << c.from.z);
        Matrix3x3f m;
        FromToRotationMatrix(c.from, c.to, m);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(r == col ? c.diagonal[r] : 0.0f, m(r, col)) << r << "," << col;

        const Quaternionf q = FromToRotation(c.from, c.to);
        const Vector3f rotated = Apply(QuaternionReference(q), c.from);
        EXPECT_NEAR(c.to.x, rotated.x, 1e-6);
        EXPECT_NEAR(c.to.y, rotated.y, 1e-6);
        EXPECT_NEAR(c.to.z, rotated.z, 1e-6);
    }

    // Opposite vectors in general position: a proper rotation taking from to -from.
    Random random(3);
    for (int i = 0; i < 50; ++i)
    {
        const Vector3f from = Normalize(Vector3f(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)));
        Matrix3x3f m;
        FromToRotationMatrix(from, -from, m);
        const Matrix3d md = FromMatrix3x3(m);
        const Vector3f rotated = Apply(md, from);
        EXPECT_NEAR(-from.x, rotated.x, 1e-5);
        EXPECT_NEAR(-from.y, rotated.y, 1e-5);
        EXPECT_NEAR(-from.z, rotated.z, 1e-5);
        Matrix3d mmT = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    mmT.m[r][c] += md.m[r][k] * md.m[c][k];
        EXPECT_LT(MaxDifference(mmT, AxisRotation(0, 0.0)), 1e-5);
    }
}

TEST(MathRotation, FromToRotationGeneralAndParallel)
{
    Random random(5);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f from = Normalize(Vector3f(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)));
        const Vector3f to = Normalize(Vector3f(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)));
        const Quaternionf q = FromToRotation(from, to);
        const Vector3f rotated = Apply(QuaternionReference(q), from);
        EXPECT_NEAR(to.x, rotated.x, 2e-5);
        EXPECT_NEAR(to.y, rotated.y, 2e-5);
        EXPECT_NEAR(to.z, rotated.z, 2e-5);
        // The shortest arc: the axis is perpendicular to both vectors.
        const Vector3f axis(q.x, q.y, q.z);
        EXPECT_NEAR(0.0f, Dot(axis, from), 1e-5);
        EXPECT_NEAR(0.0f, Dot(axis, to), 1e-5);
    }

    Matrix3x3f m;
    FromToRotationMatrix(Vector3f(0, 0.6f, 0.8f), Vector3f(0, 0.6f, 0.8f), m);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(k % 4 == 0 ? 1.0f : 0.0f, m[k]);
}

TEST(MathRotation, LookRotation)
{
    struct Case
    {
        Vector3f view, up;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(3, -2, 5), Vector3f(0, 1, 0)},
        {Vector3f(0, -4, 0.1f), Vector3f(1, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.view.x << " " << c.view.y << " " << c.view.z);
        Quaternionf q;
        ASSERT_TRUE(LookRotation(c.view, c.up, q));
        const Matrix3d r = QuaternionReference(q);
        const Vector3f forward = Apply(r, Vector3f(0, 0, 1));
        const Vector3f view = Normalize(c.view);
        EXPECT_NEAR(view.x, forward.x, 1e-6);
        EXPECT_NEAR(view.y, forward.y, 1e-6);
        EXPECT_NEAR(view.z, forward.z, 1e-6);
        // The rotated x axis is horizontal with respect to up; y leans towards up.
        EXPECT_NEAR(0.0f, Dot(Apply(r, Vector3f(1, 0, 0)), c.up), 1e-6);
        EXPECT_GT(Dot(Apply(r, Vector3f(0, 1, 0)), c.up), 0.0f);
    }

    // Parallel to up: the cross product vanishes; identity written, quaternion untouched.
    Matrix3x3f m;
    m[3] = 42.0f;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), m));
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(k % 4 == 0 ? 1.0f : 0.0f, m[k]);
    const Quaternionf marker(0.1f, 0.2f, 0.3f, 0.4f);
    Quaternionf q = marker;
    EXPECT_FALSE(LookRotation(Vector3f(0, 2, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(marker, q);
    EXPECT_FALSE(LookRotation(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_FALSE(LookRotation(Vector3f(0, 0, 9e-6f), Vector3f(0, 1, 0), q));
    EXPECT_EQ(marker, q);
}

TEST(MathRotation, OrthoNormalizeAndOrthogonalVector)
{
    struct Case
    {
        Vector3f a, b;
    };
    const Case cases[] = {
        {Vector3f(2, 0, 0), Vector3f(1, 1, 0)},
        {Vector3f(1, 2, 3), Vector3f(-1, 0.5f, 2)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 3)},  // a too short: becomes x
        {Vector3f(0, 3, 0), Vector3f(0, -6, 0)}, // b parallel to a
        {Vector3f(0, 0, 2), Vector3f(0, 0, 1)},  // parallel, near the z axis
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.a.x << " " << c.a.y << " " << c.a.z);
        Vector3f a = c.a, b = c.b;
        OrthoNormalize(a, b);
        EXPECT_NEAR(1.0f, Magnitude(a), 1e-6);
        EXPECT_NEAR(1.0f, Magnitude(b), 1e-6);
        EXPECT_NEAR(0.0f, Dot(a, b), 1e-6);
        if (Magnitude(c.a) > 1e-5f)
            EXPECT_NEAR(1.0f, Dot(a, Normalize(c.a)), 1e-6);
        else
            EXPECT_EQ(Vector3f(1, 0, 0), a);
    }

    const Vector3f normals[] = {
        Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.3f, -0.4f, 0.8f), Vector3f(5, 5, 1)};
    for (const Vector3f& n : normals)
    {
        const Vector3f o = OrthogonalVector(n);
        EXPECT_NEAR(1.0f, Magnitude(o), 1e-6);
        EXPECT_NEAR(0.0f, Dot(o, n), 1e-6);
    }
}

TEST(MathRotation, NormalizeRobust)
{
    struct Case
    {
        Vector3f v;
        float epsilon;
        Vector3f expected;
        double invLength;
    };
    const double r2 = 1.0 / sqrt(2.0), r3 = 1.0 / sqrt(3.0);
    const Case cases[] = {
        {Vector3f(0, 0, 0), 0.0f, Vector3f(0, 1, 0), 0.0},
        {Vector3f(1e-7f, -1e-7f, 0), 1e-6f, Vector3f(0, 1, 0), 0.0},
        {Vector3f(2, 2, 0), 0.0f, Vector3f((float)r2, (float)r2, 0), r2 / 2.0},
        {Vector3f(0, 0, -3), 0.0f, Vector3f(0, 0, -1), 1.0 / 3.0},
        {Vector3f(1, 1e-7f, 0), 1e-6f, Vector3f(1, 0, 0), 1.0},
        {Vector3f(1e-30f, 0, 0), 0.0f, Vector3f(1, 0, 0), 1e30},
        {Vector3f(3e37f, -3e37f, 3e37f), 0.0f, Vector3f((float)r3, (float)-r3, (float)r3), r3 / 3e37},
        {Vector3f(3e-39f, 4e-39f, 0), 0.0f, Vector3f(0.6f, 0.8f, 0), 1.0 / 5e-39},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        float invLength = -1.0f;
        const Vector3f n = NormalizeRobust(c.v, invLength, c.epsilon);
        EXPECT_NEAR(c.expected.x, n.x, 1e-6);
        EXPECT_NEAR(c.expected.y, n.y, 1e-6);
        EXPECT_NEAR(c.expected.z, n.z, 1e-6);
        EXPECT_NEAR(c.invLength, invLength, 1e-6 * c.invLength);
    }
    // Ties keep the earlier component as the winner: it is exactly +-k.
    float invLength;
    const Vector3f n = NormalizeRobust(Vector3f(-2, 2, 2), invLength, 0.0f);
    EXPECT_EQ(-n.y, n.x);
    EXPECT_EQ(n.y, n.z);
}

TEST(MathRotation, OrdersOutsideTheRangeUseTheDefaultOrder)
{
    const Vector3f euler(0.4f, -1.1f, 2.5f);
    const Quaternionf expected = EulerToQuaternion(euler, kOrderDefault);
    const Vector3f expectedEuler = QuaternionToEuler(expected, kOrderDefault);
    const float4 expectedVectorised =
        quatToEuler(float4(expected.x, expected.y, expected.z, expected.w), kOrderDefault);
    const int orders[] = {-1, 6, 1000};
    for (int order : orders)
    {
        SCOPED_TRACE(order);
        EXPECT_EQ(expected, EulerToQuaternion(euler, (RotationOrder)order));
        EXPECT_EQ(expectedEuler, QuaternionToEuler(expected, (RotationOrder)order));
        const float4 v = quatToEuler(float4(expected.x, expected.y, expected.z, expected.w), (RotationOrder)order);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(expectedVectorised[axis], v[axis]);
    }
}

TEST(MathRotation, HamiltonProductAppliesTheRightFactorFirst)
{
    const Quaternionf rx = AxisAngle(Vector3f(1, 0, 0), 0.9f);
    const Quaternionf ry = AxisAngle(Vector3f(0, 1, 0), -0.4f);
    const Matrix3d expected = Multiply(QuaternionReference(ry), QuaternionReference(rx));
    EXPECT_LT(MaxDifference(expected, QuaternionReference(ry * rx)), 1e-6);
}
}
