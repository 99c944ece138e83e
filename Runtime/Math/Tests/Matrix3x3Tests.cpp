#include <gtest/gtest.h>

#include <math.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
Matrix3x3f Rotation()
{
    Matrix3x3f r;
    QuaternionToMatrix(Normalize(Quaternionf(0.2f, -0.5f, 0.3f, 0.8f)), r);
    return r;
}
}

TEST(Matrix3x3, InvertTransposeOfARotationIsTheRotation)
{
    const Matrix3x3f r = Rotation();
    Matrix3x3f m = r;
    EXPECT_TRUE(m.InvertTranspose());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r[i], m[i], 1e-6f) << i;
}

TEST(Matrix3x3, ScaleMultipliesColumns)
{
    Matrix3x3f m = Rotation();
    const Matrix3x3f before = m;
    m.Scale(Vector3f(2.0f, 1.0f, 1.0f));
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(before(r, 0) * 2.0f, m(r, 0));
        EXPECT_EQ(before(r, 1), m(r, 1));
        EXPECT_EQ(before(r, 2), m(r, 2));
    }
}

TEST(Matrix3x3, SingularMatricesFailToInvertAndBecomeZero)
{
    Matrix3x3f m = Rotation();
    for (int r = 0; r < 3; ++r)
        m(r, 1) = 0.0f;
    EXPECT_EQ(0.0f, m.GetDeterminant());
    EXPECT_FALSE(m.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(0.0f, m[i]) << i;
    Matrix3x3f n = Rotation();
    n.Scale(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_FALSE(n.InvertTranspose());
}

TEST(Matrix3x3, DeterminantProductTransposeAndConversion)
{
    Matrix3x3f m;
    const float values[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4}; // column-major
    for (int i = 0; i < 9; ++i)
        m[i] = values[i];
    EXPECT_EQ(25.0f, m.GetDeterminant());

    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product.Multiply(inverse);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, product(r, c), 1e-6f) << r << c;
    }

    Matrix3x3f t = m;
    t.Transpose();
    EXPECT_EQ(m(0, 1), t(1, 0));
    EXPECT_EQ(m(2, 0), t(0, 2));
    EXPECT_EQ(m.GetDeterminant(), t.GetDeterminant());

    Matrix4x4f big;
    for (int i = 0; i < 16; ++i)
        big[i] = float(i);
    const Matrix3x3f block = Matrix3x3f::FromMatrix4x4(big);
    const float expected[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], block[i]) << i;
    EXPECT_EQ(1.0f, t.SetIdentity()(1, 1));
    EXPECT_EQ(0.0f, t(0, 1));
}

TEST(Matrix3x3, CompareApproximately4)
{
    const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    struct Case
    {
        float b[4];
        bool equal;
    } cases[] = {{{1.0f, 2.0f, 3.0f, 4.0f}, true}, {{1.0f, 2.0f, 3.0f, 4.0000005f}, true},
        {{1.0f, 2.0f, 3.0f, 4.00001f}, false}, {{1.0f, NAN, 3.0f, 4.0f}, false}, {{INFINITY, 2.0f, 3.0f, 4.0f}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, CompareApproximately4(a, c.b, 1e-6f)) << c.b[1] << " " << c.b[3];
    const float nan[4] = {NAN, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(CompareApproximately4(nan, nan, 1e-6f));
}
