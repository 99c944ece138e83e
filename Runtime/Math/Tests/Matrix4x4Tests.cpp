#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

namespace Matrix4x4TestsDetail
{
using namespace MathTestSupport;
#include "Runtime/Math/Tests/fixtures/MathVectors.inc"

Quaternionf AxisAngle(Vector3f axis, float angle)
{
    axis = Normalize(axis);
    const float s = sinf(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, cosf(angle * 0.5f));
}

Matrix4x4f TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

bool IsZeroMatrix(const Matrix4x4f& m)
{
    for (float e : m.m_Data)
        if (e != 0.0f)
            return false;
    return true;
}

// The product each kernel must give, element for element, with the multiply-add order
// fixed: the expected values were rounded exactly once per step by rational arithmetic.
TEST(MathMatrix, MultiplyMatrices4x4UsesTheFusedOrderExactly)
{
    int differsFromUnfused = 0;
    for (const ProductVector& v : kProductVectors)
    {
        const Matrix4x4f a = MatrixFrom(v.a), b = MatrixFrom(v.b);
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        Matrix4x4f portable;
        Matrix4x4Detail::MultiplyMatrices4x4Portable(v.a, v.b, portable.m_Data);
        Matrix4x4f viaOperator = a;
        viaOperator *= b;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(Bits(v.product[i]), Bits(out[i])) << "element " << i;
            EXPECT_EQ(Bits(v.product[i]), Bits(portable[i])) << "element " << i;
            EXPECT_EQ(Bits(v.product[i]), Bits(viaOperator[i])) << "element " << i;
            const int r = i % 4, c = i / 4;
            const float unfused = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
            differsFromUnfused += unfused != v.product[i];
        }
        if (Matrix4x4Detail::HasHardwareFusedMultiplyAdd())
        {
            Matrix4x4f hardware;
            Matrix4x4Detail::MultiplyMatrices4x4Hardware(v.a, v.b, hardware.m_Data);
            EXPECT_EQ(0, memcmp(hardware.m_Data, v.product, sizeof(v.product)));
        }
    }
    // The cases tell the fused order from plain arithmetic.
    EXPECT_GT(differsFromUnfused, 0);
}

TEST(MathMatrix, MultiplyMatrices4x4IntoAnOperand)
{
    const ProductVector& v = kProductVectors[1];
    Matrix4x4f a = MatrixFrom(v.a), b = MatrixFrom(v.b);
    MultiplyMatrices4x4(a, b, a);
    EXPECT_EQ(0, memcmp(a.m_Data, v.product, sizeof(v.product)));
    a = MatrixFrom(v.a);
    MultiplyMatrices4x4(a, b, b);
    EXPECT_EQ(0, memcmp(b.m_Data, v.product, sizeof(v.product)));
    Matrix4x4f self = MatrixFrom(v.a);
    self *= self;
    Matrix4x4f expected;
    MultiplyMatrices4x4(MatrixFrom(v.a), MatrixFrom(v.a), expected);
    EXPECT_EQ(0, memcmp(self.m_Data, expected.m_Data, sizeof(expected.m_Data)));
}

TEST(MathMatrix, MultiplyMatrices3x4MatchesNumpy)
{
    for (const ProductVector& v : kAffineProductVectors)
    {
        Matrix4x4f a = MatrixFrom(v.a), b = MatrixFrom(v.b);
        // Whatever the bottom rows hold, the result's is (0, 0, 0, 1).
        a(3, 0) = 5.0f;
        b(3, 2) = -7.0f;
        b(3, 3) = 3.0f;
        Matrix4x4f out;
        MultiplyMatrices3x4(a, b, out);
        for (int r = 0; r < 3; ++r)
        {
            const float expectedRow[4] = {v.product[r], v.product[4 + r], v.product[8 + r], v.product[12 + r]};
            const float actualRow[4] = {out(r, 0), out(r, 1), out(r, 2), out(r, 3)};
            EXPECT_TRUE(MatrixNearUlps(expectedRow, actualRow, 4, 4)) << "row " << r;
        }
        EXPECT_EQ(0.0f, out(3, 0));
        EXPECT_EQ(0.0f, out(3, 1));
        EXPECT_EQ(0.0f, out(3, 2));
        EXPECT_EQ(1.0f, out(3, 3));

        Matrix4x4f inPlace = MatrixFrom(v.a);
        MultiplyMatrices3x4(inPlace, MatrixFrom(v.b), inPlace);
        Matrix4x4f separate;
        MultiplyMatrices3x4(MatrixFrom(v.a), MatrixFrom(v.b), separate);
        EXPECT_EQ(0, memcmp(inPlace.m_Data, separate.m_Data, sizeof(separate.m_Data)));
    }
}

TEST(MathMatrix, InvertMatrixFullMatchesNumpy)
{
    for (const InverseVector& v : kInverseVectors)
    {
        const Matrix4x4f m = MatrixFrom(v.m);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrixFull(m, inverse));
        EXPECT_TRUE(MatrixNearUlps(v.inverse, inverse.m_Data, 16, 16));

        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertMatrixFull(inPlace, inPlace));
        EXPECT_EQ(0, memcmp(inPlace.m_Data, inverse.m_Data, sizeof(inverse.m_Data)));

        EXPECT_LE(UlpDistance(v.determinant, m.GetDeterminant()), 1) << v.determinant << " vs " << m.GetDeterminant();
    }
}

TEST(MathMatrix, InvertMatrixFullFailsOnSingularMatrices)
{
    Matrix4x4f proportional;
    const float rows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {3, 0, 1, 2}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            proportional(r, c) = rows[r][c];
    Matrix4x4f out;
    EXPECT_FALSE(InvertMatrixFull(proportional, out));
    EXPECT_TRUE(IsZeroMatrix(out));

    Matrix4x4f zeroColumn;
    zeroColumn.SetScale(Vector3f(1, 0, 1));
    EXPECT_FALSE(InvertMatrixFull(zeroColumn, zeroColumn));
    EXPECT_TRUE(IsZeroMatrix(zeroColumn));
    EXPECT_EQ(0.0f, proportional.GetDeterminant());
}

TEST(MathMatrix, InvertAffineMatrixMatchesNumpy)
{
    for (const AffineInverseVector& v : kAffineInverseVectors)
    {
        Matrix4x4f m = MatrixFrom(v.m);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertAffineMatrix(m, inverse));
        for (int r = 0; r < 3; ++r)
        {
            const float expectedRow[3] = {v.inverse[r], v.inverse[4 + r], v.inverse[8 + r]};
            const float actualRow[3] = {inverse(r, 0), inverse(r, 1), inverse(r, 2)};
            EXPECT_TRUE(MatrixNearUlps(expectedRow, actualRow, 3, 8)) << "row " << r;
            EXPECT_NEAR(v.inverse[12 + r], inverse(r, 3), 16 * UlpAt(MaxAbs(v.inverse + 12, 3)) + 8 * UlpAt(MaxAbs(v.m + 12, 3) * MaxAbs(expectedRow, 3)));
        }

        // The bottom row of the input is ignored; the output's is (0, 0, 0, 1). out may be
        // the input.
        m(3, 0) = 2.0f;
        m(3, 3) = 9.0f;
        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertAffineMatrix(inPlace, inPlace));
        EXPECT_EQ(0, memcmp(inPlace.m_Data, inverse.m_Data, sizeof(inverse.m_Data)));
    }
}

TEST(MathMatrix, InvertAffineMatrixSingularThreshold)
{
    struct Case
    {
        float scale;
        bool invertible;
    };
    const Case cases[] = {{1e-8f, false}, {1e-4f, true}, {0.0f, false}, {1.0f, true}, {1e4f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Matrix4x4f m;
        m.SetTRS(Vector3f(1, 2, 3), AxisAngle(Vector3f(1, 1, 1), 0.5f), Vector3f(c.scale, c.scale, c.scale));
        Matrix4x4f out;
        out.m_Data[5] = 42.0f;
        EXPECT_EQ(c.invertible, InvertAffineMatrix(m, out));
        if (!c.invertible)
        {
            EXPECT_TRUE(IsZeroMatrix(out));
            continue;
        }
        Matrix4x4f product;
        MultiplyMatrices4x4(m, out, product);
        EXPECT_TRUE(MatricesApproximatelyEqual(product, Matrix4x4f(), 1e-5f));
    }
}

TEST(MathMatrix, ClassifyScale)
{
    const Quaternionf rotation = AxisAngle(Vector3f(1, -2, 0.5f), 1.1f);
    struct Case
    {
        const char* name;
        Matrix4x4f m;
        float epsilon;
        int expected;
    };
    Matrix4x4f zeroColumn = TRS(Vector3f(0, 0, 0), rotation, Vector3f(1, 1, 1));
    zeroColumn(0, 1) = zeroColumn(1, 1) = zeroColumn(2, 1) = 0.0f;
    const Case cases[] = {
        {"identity", Matrix4x4f(), 1e-5f, kNoScale},
        {"rotation", TRS(Vector3f(4, 5, 6), rotation, Vector3f(1, 1, 1)), 1e-5f, kNoScale},
        {"uniform 2", TRS(Vector3f(0, 0, 0), rotation, Vector3f(2, 2, 2)), 1e-5f, kUniformScale},
        {"uniform 0.5 mirrored", TRS(Vector3f(0, 0, 0), rotation, Vector3f(-0.5f, 0.5f, 0.5f)), 1e-5f, kUniformScale},
        {"scale (1, 2, 1)", TRS(Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 2, 1)), 1e-5f, kNonUniformScale},
        {"zero column", zeroColumn, 1e-5f, kNonUniformScale},
        {"all zero", TRS(Vector3f(0, 0, 0), rotation, Vector3f(0, 0, 0)), 1e-5f, kNonUniformScale},
        // Squared lengths are compared with 1 +- epsilon: 1.004^2 is outside 1 +- 0.005's
        // square-root bound but inside for the squared length.
        {"within epsilon", TRS(Vector3f(0, 0, 0), Quaternionf(), Vector3f(1.002f, 1, 1)), 0.005f, kNoScale},
        {"ratio just inside", TRS(Vector3f(0, 0, 0), Quaternionf(), Vector3f(2, 2.008f, 2)), 0.005f, kUniformScale},
        {"ratio just outside", TRS(Vector3f(0, 0, 0), Quaternionf(), Vector3f(2, 2.012f, 2)), 0.005f, kNonUniformScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ClassifyScale(c.m, c.epsilon)) << c.name;
}

TEST(MathMatrix, ExtractScale)
{
    const Quaternionf rotation = AxisAngle(Vector3f(0.3f, 1, -0.2f), 2.0f);
    struct Case
    {
        Vector3f scale;
    };
    const Case cases[] = {{Vector3f(-2, 3, 4)}, {Vector3f(2, 3, 4)}, {Vector3f(1, 1, 1)}, {Vector3f(0.01f, 100, 7)}};
    for (const Case& c : cases)
    {
        const Vector3f s = ExtractScale(TRS(Vector3f(9, 9, 9), rotation, c.scale));
        EXPECT_NEAR(c.scale.x, s.x, 4e-7 * fabsf(c.scale.x));
        EXPECT_NEAR(c.scale.y, s.y, 4e-7 * fabsf(c.scale.y));
        EXPECT_NEAR(c.scale.z, s.z, 4e-7 * fabsf(c.scale.z));
    }
    // A mirror in any axis shows up as a negative x.
    const Vector3f s = ExtractScale(TRS(Vector3f(0, 0, 0), rotation, Vector3f(2, -3, 4)));
    EXPECT_LT(s.x, 0.0f);
    EXPECT_GT(s.y, 0.0f);
}

TEST(MathMatrix, ProjectionsMatchNumpy)
{
    for (const ProjectionVector& v : kProjectionVectors)
    {
        SCOPED_TRACE(v.kind);
        const float* p = v.parameters;
        Matrix4x4f m;
        if (v.kind == 0)
            m.SetOrtho(p[0], p[1], p[2], p[3], p[4], p[5]);
        else if (v.kind == 1)
            m.SetFrustum(p[0], p[1], p[2], p[3], p[4], p[5]);
        else
            m.SetPerspective(p[0], p[1], p[2], p[3]);
        for (int i = 0; i < 16; ++i)
        {
            if (v.m[i] == 0.0f)
                EXPECT_EQ(0.0f, m[i]) << "element " << i;
            else
                EXPECT_LE(UlpDistance(v.m[i], m[i]), 4) << "element " << i << ": " << v.m[i] << " vs " << m[i];
        }

        if (v.kind == 2)
        {
            const float cotangent = m(1, 1);
            Matrix4x4f c;
            c.SetPerspectiveCotan(cotangent, p[2], p[3]);
            Matrix4x4f expected = m;
            expected(0, 0) = cotangent;
            EXPECT_EQ(0, memcmp(expected.m_Data, c.m_Data, sizeof(c.m_Data)));
        }
    }
}

TEST(MathMatrix, DecomposeProjectionReturnsTheInputs)
{
    struct Case
    {
        float l, r, b, t, n, f;
    };
    const Case cases[] = {
        {-1, 2, -0.5f, 1, 0.3f, 100},
        {-1, 1, -1, 1, 0.01f, 1000},
        {-0.2f, 0.7f, -0.4f, 0.1f, 1, 20},
        {-3, 3, -2, 2, 0.5f, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.l << " " << c.r << " " << c.b << " " << c.t << " " << c.n << " " << c.f);
        Matrix4x4f m;
        m.SetFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        FrustumPlanes p = DecomposeProjection(m);
        const float expected[6] = {c.l, c.r, c.b, c.t, c.n, c.f};
        const float actual[6] = {p.left, p.right, p.bottom, p.top, p.zNear, p.zFar};
        // The far plane comes back through (n + f)/(f - n), which loses bits as f/n grows.
        const int allowed[6] = {8, 8, 8, 8, 8, (int)(c.f / c.n) + 8};
        for (int i = 0; i < 6; ++i)
            EXPECT_LE(UlpDistance(expected[i], actual[i]), allowed[i]) << "plane " << i << ": " << expected[i] << " vs " << actual[i];

        m.SetOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        p = DecomposeProjection(m);
        EXPECT_NEAR(c.l, p.left, 4 * UlpAt(c.l));
        EXPECT_NEAR(c.r, p.right, 4 * UlpAt(c.r));
        EXPECT_NEAR(c.b, p.bottom, 4 * UlpAt(c.b));
        EXPECT_NEAR(c.t, p.top, 4 * UlpAt(c.t));
        // zNear comes back through e23 + 1, a cancellation: its error is that of e23, which
        // is of the order of the far plane's rounding.
        EXPECT_NEAR(c.n, p.zNear, 4 * UlpAt(c.f));
        EXPECT_NEAR(c.f, p.zFar, 4 * UlpAt(c.f));
    }

}

TEST(MathMatrix, AdjustDepthRangeRewritesOnlyTheDepthTerms)
{
    Matrix4x4f perspective, expected;
    perspective.SetFrustum(-1, 2, -0.5f, 1, 0.3f, 100);
    expected.SetFrustum(-1, 2, -0.5f, 1, 0.3f, 100);
    perspective.AdjustDepthRange(2, 500);
    Matrix4x4f target;
    target.SetFrustum(-1, 2, -0.5f, 1, 2, 500);
    expected(2, 2) = target(2, 2);
    expected(2, 3) = target(2, 3);
    EXPECT_EQ(0, memcmp(expected.m_Data, perspective.m_Data, sizeof(expected.m_Data)));

    Matrix4x4f ortho;
    ortho.SetOrtho(-1, 2, -0.5f, 1, 0.3f, 100);
    ortho.AdjustDepthRange(2, 500);
    Matrix4x4f orthoTarget;
    orthoTarget.SetOrtho(-1, 2, -0.5f, 1, 2, 500);
    EXPECT_EQ(0, memcmp(orthoTarget.m_Data, ortho.m_Data, sizeof(ortho.m_Data)));
}

TEST(MathMatrix, SetTRSMatchesNumpy)
{
    for (const TRSVector& v : kTRSVectors)
    {
        const Vector3f t(v.t[0], v.t[1], v.t[2]), s(v.s[0], v.s[1], v.s[2]);
        const Quaternionf q(v.q[0], v.q[1], v.q[2], v.q[3]);
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(MatrixNearUlps(v.m + c * 4, m.m_Data + c * 4, 4, 8)) << "column " << c;
        EXPECT_EQ(0, memcmp(v.m + 12, m.m_Data + 12, 4 * sizeof(float)));

        // SetTR then Scale is the same matrix; SetTRInverse undoes SetTR.
        Matrix4x4f tr;
        tr.SetTR(t, q);
        Matrix4x4f scaled = tr;
        scaled.Scale(s);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m[i], scaled[i]) << "element " << i;
        Matrix4x4f inverse;
        inverse.SetTRInverse(t, q);
        Matrix4x4f product;
        MultiplyMatrices4x4(inverse, tr, product);
        EXPECT_TRUE(MatricesApproximatelyEqual(product, Matrix4x4f(), 2e-5f));
    }
}

TEST(MathMatrix, TranslateAndScaleArePostMultiplications)
{
    const TRSVector& v = kTRSVectors[0];
    Matrix4x4f m;
    m.SetTRS(Vector3f(v.t[0], v.t[1], v.t[2]), Quaternionf(v.q[0], v.q[1], v.q[2], v.q[3]), Vector3f(v.s[0], v.s[1], v.s[2]));
    // A projective bottom row, to see that Translate updates it too.
    m(3, 0) = 0.5f;
    m(3, 1) = -0.25f;

    const Vector3f t(3, -4, 5);
    Matrix4x4f translated = m;
    translated.Translate(t);
    Matrix4x4f translation;
    translation.SetTranslate(t);
    Matrix4x4f expected;
    MultiplyMatrices4x4(m, translation, expected);
    EXPECT_TRUE(MatrixNearUlps(expected.m_Data, translated.m_Data, 16, 4));

    const Vector3f s(2, -0.5f, 3);
    Matrix4x4f scaled = m;
    scaled.Scale(s);
    Matrix4x4f scale;
    scale.SetScale(s);
    MultiplyMatrices4x4(m, scale, expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], scaled[i]) << "element " << i;
}

TEST(MathMatrix, BasisSettersAndTranspose)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(-1, -2, -3);
    Matrix4x4f basis, transposed, positioned;
    basis.SetBasis(x, y, z);
    transposed.SetBasisTransposed(x, y, z);
    positioned.SetPositionAndBasis(p, x, y, z);
    Matrix4x4f check = basis;
    check.Transpose();
    EXPECT_EQ(0, memcmp(check.m_Data, transposed.m_Data, sizeof(check.m_Data)));
    EXPECT_EQ(x, basis.GetAxisX());
    EXPECT_EQ(z, basis.GetAxisZ());
    EXPECT_EQ(p, positioned.GetPosition());
    EXPECT_EQ(y, positioned.GetAxisY());
    EXPECT_EQ(1.0f, positioned(3, 3));
    EXPECT_EQ(0.0f, positioned(3, 0));
    EXPECT_FLOAT_EQ(sqrtf(14.0f), basis.GetAxisXLength());

    Matrix3x3f m3;
    for (int i = 0; i < 9; ++i)
        m3[i] = (float)(i + 1);
    Matrix4x4f fromM3;
    fromM3.m_Data[3] = 99.0f;
    fromM3.SetFromMatrix3x3(m3);
    EXPECT_EQ(0, memcmp(fromM3.m_Data, basis.m_Data, sizeof(basis.m_Data)));

    Matrix4x4f copy;
    CopyMatrix4x4(copy.GetPtr(), positioned.GetPtr());
    EXPECT_EQ(0, memcmp(copy.m_Data, positioned.m_Data, sizeof(copy.m_Data)));

    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(24.0f, scale.GetDeterminant());
}

TEST(MathMatrix, MatricesApproximatelyEqual)
{
    Matrix4x4f a, b;
    EXPECT_TRUE(MatricesApproximatelyEqual(a, b, 0.0f));
    b(2, 3) = 0.5f;
    EXPECT_TRUE(MatricesApproximatelyEqual(a, b, 0.5f));
    EXPECT_FALSE(MatricesApproximatelyEqual(a, b, 0.49f));
    b(2, 3) = NAN;
    EXPECT_FALSE(MatricesApproximatelyEqual(a, b, 1e30f));
    EXPECT_FALSE(MatricesApproximatelyEqual(b, b, 1e30f));
}

TEST(MathMatrix, TransformArraysInPlaceAndStrided)
{
    const TRSVector& v = kTRSVectors[1];
    Matrix4x4f m;
    m.SetTRS(Vector3f(v.t[0], v.t[1], v.t[2]), Quaternionf(v.q[0], v.q[1], v.q[2], v.q[3]), Vector3f(v.s[0], v.s[1], v.s[2]));
    m(3, 0) = 0.25f; // ignored by the point transform
    const Vector3f points[3] = {Vector3f(1, 2, 3), Vector3f(-4, 0.5f, 8), Vector3f(0, 0, 0)};

    // Interleaved vertex data: a byte, then the position, at a stride of 17 bytes
    // (positions not float-aligned).
    unsigned char buffer[3 * 17 + 1];
    memset(buffer, 0xAB, sizeof(buffer));
    for (int i = 0; i < 3; ++i)
        memcpy(buffer + 1 + i * 17, &points[i], 12);
    TransformPointsStrided(m, buffer + 1, 17, buffer + 1, 17, 3);
    unsigned char directions[3 * 17 + 1];
    memset(directions, 0xCD, sizeof(directions));
    TransformDirectionsStrided(m, &points[0], sizeof(Vector3f), directions + 1, 17, 3);
    Vector3f packed[3] = {points[0], points[1], points[2]};
    TransformDirections(m, packed, packed, 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Vector3f point, direction;
        memcpy(&point, buffer + 1 + i * 17, 12);
        memcpy(&direction, directions + 1 + i * 17, 12);
        for (int r = 0; r < 3; ++r)
        {
            const double d = (double)m(r, 0) * points[i].x + (double)m(r, 1) * points[i].y + (double)m(r, 2) * points[i].z;
            EXPECT_NEAR(d + m(r, 3), point[r], 1e-4);
            EXPECT_NEAR(d, direction[r], 1e-4);
        }
        EXPECT_EQ(direction, packed[i]);
        EXPECT_EQ(point, m.MultiplyPoint3(points[i]));
        EXPECT_EQ(direction, m.MultiplyVector3(points[i]));
        // The bytes between elements are untouched.
        EXPECT_EQ(0xAB, buffer[i * 17]);
        EXPECT_EQ(0xCD, directions[i * 17]);
    }
    EXPECT_EQ(0xAB, buffer[3 * 17]);
}
}
