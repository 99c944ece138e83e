#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SVD.h"
#include "Runtime/Math/Tests/MathFixtureFile.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

namespace
{
using MathTestSupport::Matrix3d;
using MathTestSupport::MaxDifference;
typedef Matrix3d M3;

float3x3 ToFloat3x3(const M3& a)
{
    float3x3 out;
    out.c0 = float4(float(a.m[0][0]), float(a.m[1][0]), float(a.m[2][0]), 0.0f);
    out.c1 = float4(float(a.m[0][1]), float(a.m[1][1]), float(a.m[2][1]), 0.0f);
    out.c2 = float4(float(a.m[0][2]), float(a.m[1][2]), float(a.m[2][2]), 0.0f);
    return out;
}

M3 FromFloat3x3(const float3x3& a)
{
    M3 out;
    const float4* c[3] = {&a.c0, &a.c1, &a.c2};
    for (int r = 0; r < 3; ++r)
    {
        for (int j = 0; j < 3; ++j)
            out.m[r][j] = (*c[j])[r];
    }
    return out;
}

M3 FromColumnMajor(const double* v)
{
    M3 out;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = v[c * 3 + r];
    }
    return out;
}

double MaxAbs(const M3& a)
{
    double d = 0.0;
    for (const auto& row : a.m)
    {
        for (double v : row)
            d = fmax(d, fabs(v));
    }
    return d;
}

M3 RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    M3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r(i, j);
    }
    return out;
}

M3 ScaleColumns(const M3& a, double x, double y, double z)
{
    M3 out = a;
    for (int r = 0; r < 3; ++r)
    {
        out.m[r][0] *= x;
        out.m[r][1] *= y;
        out.m[r][2] *= z;
    }
    return out;
}

// q and p are the same rotation when they agree up to sign.
::testing::AssertionResult SameRotation(const Quaternionf& q, const float4& p, float tolerance)
{
    const float dot = q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w;
    if (fabsf(fabsf(dot) - 1.0f) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ") vs (" << p.x
                                         << ", " << p.y << ", " << p.z << ", " << p.w << ")";
}

const Quaternionf kRotation = Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
}

TEST(SVD, InverseMatchesTheExactInverse)
{
    int compared = 0;
    for (const MathTestSupport::FixtureRecord& record : MathTestSupport::ReadFixtureRecords("CurveNoiseSvdVectors.txt"))
    {
        if (record.kind != "inverse")
            continue;
        const M3 a = FromColumnMajor(record.numbers.data());
        const M3 expected = FromColumnMajor(record.numbers.data() + 9);
        const M3 actual = FromFloat3x3(svdInverse(ToFloat3x3(a)));
        // The first six are a rotation times diag(2, 3, 4); the rest have condition below 50.
        const double tolerance = compared < 6 ? 1e-6 : 2e-5;
        EXPECT_LE(MaxDifference(expected, actual) / MaxAbs(expected), tolerance) << "matrix " << compared;
        ++compared;
    }
    EXPECT_EQ(40, compared);
}

TEST(SVD, RankTwoMatrixGivesThePseudoInverse)
{
    const M3 a = {{{1, 2, 0}, {2, 4, 0}, {0, 0, 3}}};
    const M3 expected = {{{0.04, 0.08, 0}, {0.08, 0.16, 0}, {0, 0, 1.0 / 3.0}}};
    EXPECT_LE(MaxDifference(expected, FromFloat3x3(svdInverse(ToFloat3x3(a)))), 1e-6);

    const M3 zero = {};
    EXPECT_EQ(0.0, MaxAbs(FromFloat3x3(svdInverse(ToFloat3x3(zero)))));
}

TEST(SVD, SingularMatricesSatisfyThePseudoInverseIdentities)
{
    uint32_t state = 99;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24) * 4.0 - 2.0;
    };
    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE(i);
        // Rank 2 (third column a mix of the first two) or rank 1 (all columns parallel).
        M3 a;
        for (int r = 0; r < 3; ++r)
        {
            a.m[r][0] = next();
            a.m[r][1] = i % 2 ? a.m[r][0] * 0.5 : next();
        }
        const double p = next(), q = next();
        for (int r = 0; r < 3; ++r)
            a.m[r][2] = p * a.m[r][0] + q * a.m[r][1];
        // Round to the floats the decomposition sees.
        a = FromFloat3x3(ToFloat3x3(a));
        const M3 x = FromFloat3x3(svdInverse(ToFloat3x3(a)));
        EXPECT_LE(MaxDifference(a, MathTestSupport::Multiply(MathTestSupport::Multiply(a, x), a)) / MaxAbs(a), 1e-4);
        EXPECT_LE(MaxDifference(x, MathTestSupport::Multiply(MathTestSupport::Multiply(x, a), x)) / MaxAbs(x), 1e-4);
    }
}

TEST(SVD, RotationOfScaledMirroredAndDegenerateMatrices)
{
    const M3 mirror = {{{1, 0, 0}, {0, -2, 0}, {0, 0, 3}}};
    EXPECT_TRUE(SameRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f), svdRotation(ToFloat3x3(mirror)), 1e-5f))
        << "the half-turn about z";

    const M3 r = RotationMatrix(kRotation);
    EXPECT_TRUE(SameRotation(kRotation, svdRotation(ToFloat3x3(r)), 1e-5f));
    EXPECT_TRUE(SameRotation(kRotation, svdRotation(ToFloat3x3(ScaleColumns(r, 2.0, 0.5, 7.0))), 1e-5f));
    EXPECT_TRUE(SameRotation(kRotation, svdRotation(ToFloat3x3(ScaleColumns(r, 1.0, 0.0, 1.0))), 1e-5f))
        << "one zero scale";
}

TEST(SVD, MatrixToRotationSkipsTheDecompositionForRotations)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), kRotation, Vector3f(1.0f, 1.0f, 1.0f));
    Matrix3x3f out;
    // Exactly orthonormal columns are used as they are; near ones are renormalised.
    Matrix4x4f exact;
    exact.SetIdentity();
    EXPECT_EQ(SVDDetail::kRotationFromColumns, SVDDetail::MatrixToRotationMatrix(exact, out));
    const SVDDetail::RotationSource source = SVDDetail::MatrixToRotationMatrix(m, out);
    EXPECT_NE(SVDDetail::kRotationFromDecomposition, source);
    const Quaternionf q = MatrixToRotation(m);
    EXPECT_TRUE(SameRotation(kRotation, float4(q.x, q.y, q.z, q.w), 1e-5f));

    Matrix4x4f scaled;
    scaled.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), kRotation, Vector3f(1.0f, 3.0f, 0.5f));
    EXPECT_EQ(SVDDetail::kRotationFromNormalizedColumns, SVDDetail::MatrixToRotationMatrix(scaled, out));
    const Quaternionf fromScaled = MatrixToRotation(scaled);
    EXPECT_TRUE(SameRotation(kRotation, float4(fromScaled.x, fromScaled.y, fromScaled.z, fromScaled.w), 1e-5f));

    // Shear defeats the normalisation and a zero scale the determinant test.
    Matrix4x4f flat = scaled;
    for (int r = 0; r < 3; ++r)
        flat(r, 1) = 0.0f;
    EXPECT_EQ(SVDDetail::kRotationFromDecomposition, SVDDetail::MatrixToRotationMatrix(flat, out));
    const Quaternionf fromFlat = MatrixToRotation(flat);
    EXPECT_TRUE(SameRotation(kRotation, float4(fromFlat.x, fromFlat.y, fromFlat.z, fromFlat.w), 1e-5f));
}

TEST(SVD, BatchGivesTheOneByOneResultsBitForBit)
{
    uint32_t state = 5;
    std::vector<float3x3> matrices(21);
    for (float3x3& m : matrices)
    {
        for (float4* c : {&m.c0, &m.c1, &m.c2})
        {
            for (int r = 0; r < 3; ++r)
            {
                state = state * 1664525u + 1013904223u;
                (*c)[r] = float(state >> 8) / float(1u << 24) * 4.0f - 2.0f;
            }
        }
    }
    // Singular and zero matrices take the same path in the batch.
    matrices[3] = ToFloat3x3(M3{{{1, 2, 0}, {2, 4, 0}, {0, 0, 3}}});
    matrices[9] = float3x3();
    std::vector<float3x3> batch = matrices;
    svdInverse(batch.data(), batch.data(), int(batch.size()));
    for (size_t i = 0; i < matrices.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float3x3 one = svdInverse(matrices[i]);
        EXPECT_EQ(0, memcmp(&one, &batch[i], sizeof(one)));
    }
}
