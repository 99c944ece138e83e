#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "Runtime/Testing/LogCapture.h"
#include "scriptapi/core/Matrix4x4.h"
#include "scriptapi/core/Quaternion.h"
#include "scriptapi/core/Tests/ScriptMathsTestSupport.h"

namespace
{
using namespace KelvoEngine;
using ScriptMathsTests::ReadVectorRows;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class RotationAndMatrixTests : public ::testing::Test
{
protected:
    void SetUp() override { ScriptMathsTests::EnsureInternalCalls(); }

    static void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
    static void ExpectNear(const Quaternion& expected, const Quaternion& actual, float tolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
        EXPECT_NEAR(expected.w, actual.w, tolerance);
    }
    static std::string RaisedMessage(void (*action)())
    {
        try
        {
            action();
        }
        catch (managed::Catch<System::IndexOutOfRangeException> e)
        {
            return managed::ToUtf8(e->get_Message());
        }
        return "<nothing raised>";
    }
};

TEST_F(RotationAndMatrixTests, ProductsAndRotatedPointsFollowTheHamiltonConvention)
{
    const Quaternion q = Quaternion::Euler(30.0f, 45.0f, 60.0f);
    EXPECT_TRUE((Quaternion::get_identity() * q).Equals(q));
    EXPECT_TRUE((q * Quaternion::get_identity()).Equals(q));
    ExpectNear(Vector3(0.0f, 0.0f, -1.0f), Quaternion::Euler(0.0f, 90.0f, 0.0f) * Vector3(1.0f, 0.0f, 0.0f), 1e-6f);
    // Z first, then X, then Y: (1, 0, 0) turns onto +Y by Z 90 and stays there under Y 90.
    ExpectNear(Vector3(0.0f, 1.0f, 0.0f), Quaternion::Euler(0.0f, 90.0f, 90.0f) * Vector3(1.0f, 0.0f, 0.0f), 1e-6f);
    const Quaternion a = Quaternion::Euler(10.0f, 20.0f, 30.0f), b = Quaternion::Euler(-40.0f, 5.0f, 70.0f);
    const Vector3 p(1.0f, -2.0f, 3.0f);
    ExpectNear((a * b) * p, a * (b * p), 1e-5f);
}

TEST_F(RotationAndMatrixTests, EulerAnglesReadBackWrappedIntoTheirRange)
{
    ExpectNear(Vector3(30.0f, 45.0f, 60.0f), Quaternion::Euler(30.0f, 45.0f, 60.0f).get_eulerAngles(), 1e-3f);
    ExpectNear(Vector3(90.0f, 0.0f, 0.0f), Quaternion::Euler(90.0f, 0.0f, 0.0f).get_eulerAngles(), 1e-3f);
    EXPECT_NEAR(-0.001f, Quaternion::Euler(0.0f, -0.001f, 0.0f).get_eulerAngles().y, 1e-5f);
    EXPECT_NEAR(359.9f, Quaternion::Euler(0.0f, -0.1f, 0.0f).get_eulerAngles().y, 1e-3f);
    Quaternion q;
    q.set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
    ExpectNear(Quaternion::Euler(0.0f, 90.0f, 0.0f), q, 0.0f);
    // A tiny rotation reads as the identity rather than dividing by its length.
    ExpectNear(Vector3(0.0f, 0.0f, 0.0f), Quaternion(1e-7f, 0.0f, 0.0f, 1e-7f).get_eulerAngles(), 0.0f);
}

TEST_F(RotationAndMatrixTests, EqualityUsesTheDotWhileEqualsIsExact)
{
    const Quaternion q = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    const Quaternion minus(-q.x, -q.y, -q.z, -q.w);
    EXPECT_FALSE(q == minus);
    EXPECT_TRUE(q != minus);
    EXPECT_TRUE(q == q);
    const Quaternion withNaN(kNaN, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(q.Equals(managed::Box(q)));
    EXPECT_FALSE(q.Equals(managed::Box(Vector4(q.x, q.y, q.z, q.w))));
}

TEST_F(RotationAndMatrixTests, EngineRotationsHandleDegenerateInputs)
{
    EXPECT_TRUE(Quaternion::Inverse(Quaternion(1.0f, 2.0f, 3.0f, 4.0f)).Equals(Quaternion(-1.0f, -2.0f, -3.0f, 4.0f)));
    EXPECT_TRUE(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 0.0f, 0.0f)).Equals(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    ExpectNear(Quaternion::Euler(0.0f, 90.0f, 0.0f), Quaternion::AngleAxis(90.0f, Vector3(0.0f, 2.0f, 0.0f)), 1e-6f);

    LogCapture log;
    EXPECT_TRUE(Quaternion::LookRotation(Vector3(0.0f, 0.0f, 0.0f)).Equals(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Quaternion::LookRotation(Vector3(0.0f, 0.0f, 0.0f)).Equals(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ(2, log.CountContaining("Look rotation viewing vector is zero"));
    EXPECT_EQ(kLogTypeLog, log.Types()[0]);

    // Forward along up has no basis: the shortest turn of +Z onto +Y instead.
    ExpectNear(Vector3(0.0f, 1.0f, 0.0f), Quaternion::LookRotation(Vector3(0.0f, 1.0f, 0.0f)) * Vector3(0.0f, 0.0f, 1.0f), 1e-6f);
    ExpectNear(Vector3(1.0f, 0.0f, 0.0f), Quaternion::LookRotation(Vector3(5.0f, 0.0f, 0.0f)) * Vector3(0.0f, 0.0f, 1.0f), 1e-6f);
    EXPECT_EQ(2u, log.Messages().size());
}

TEST_F(RotationAndMatrixTests, InterpolationClampsAndTakesTheShorterArc)
{
    const Quaternion a = Quaternion::Euler(0.0f, 10.0f, 0.0f), b = Quaternion::Euler(0.0f, 170.0f, 0.0f);
    EXPECT_TRUE(Quaternion::Slerp(a, b, 2.0f).Equals(Quaternion::Slerp(a, b, 1.0f)));
    EXPECT_TRUE(Quaternion::Slerp(a, b, -1.0f).Equals(Quaternion::Slerp(a, b, 0.0f)));
    EXPECT_TRUE(Quaternion::Lerp(a, b, 2.0f).Equals(Quaternion::Lerp(a, b, 1.0f)));
    ExpectNear(Quaternion::Euler(0.0f, 90.0f, 0.0f), Quaternion::Slerp(a, b, 0.5f), 1e-6f);
    const Quaternion minus(-a.x, -a.y, -a.z, -a.w);
    ExpectNear(a, Quaternion::Lerp(a, minus, 0.5f), 1e-6f);
}

TEST_F(RotationAndMatrixTests, MatrixElementsAreColumnMajorAndIndexErrorsWriteNothing)
{
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.set_Item(i, static_cast<float>(i + 1));
    EXPECT_EQ(10.0f, m.get_Item(1, 2));
    EXPECT_EQ(m.get_Item(9), m.get_Item(1, 2));
    EXPECT_EQ(m.e12, m.get_Item(1, 2));
    EXPECT_TRUE(m.GetColumn(3).Equals(Vector4(13.0f, 14.0f, 15.0f, 16.0f)));
    EXPECT_TRUE((Matrix4x4::get_identity() * m).Equals(m));
    EXPECT_TRUE((m * Matrix4x4::get_identity()).Equals(m));

    EXPECT_EQ("Invalid matrix index!", RaisedMessage([] { Matrix4x4().get_Item(16); }));
    EXPECT_EQ("Invalid matrix index!", RaisedMessage([] { Matrix4x4().get_Item(-1); }));
    EXPECT_EQ("Invalid column index!", RaisedMessage([] { Matrix4x4().GetColumn(4); }));
    // A row outside 0..3 used to write the elements still inside the flat range first.
    static Matrix4x4 s_Target;
    s_Target = m;
    EXPECT_EQ("Invalid matrix index!", RaisedMessage([] { s_Target.SetRow(4, Vector4(-1.0f, -1.0f, -1.0f, -1.0f)); }));
    EXPECT_TRUE(s_Target.Equals(m));
    s_Target.SetRow(2, Vector4(-1.0f, -2.0f, -3.0f, -4.0f));
    EXPECT_EQ(-3.0f, s_Target.get_Item(2, 2));
    EXPECT_EQ(-4.0f, s_Target.e23);

    Matrix4x4 withNaN = m;
    withNaN.e31 = kNaN;
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_TRUE(m.Equals(managed::Box(m)));
    EXPECT_FALSE(m.Equals(managed::Box(Matrix4x4())));
}

TEST_F(RotationAndMatrixTests, PointTransformsDivideOnlyForProjections)
{
    const Matrix4x4 affine = Matrix4x4::TRS(Vector3(1.0f, 2.0f, 3.0f), Quaternion::Euler(10.0f, 20.0f, 30.0f), Vector3(2.0f, 3.0f, 4.0f));
    const Vector3 p(0.5f, -1.5f, 2.0f);
    EXPECT_TRUE(affine.MultiplyPoint(p).Equals(affine.MultiplyPoint3x4(p)));
    const Matrix4x4 projection = Matrix4x4::Frustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    const Vector3 projected = projection.MultiplyPoint(Vector3(0.5f, 0.5f, -2.0f));
    ExpectNear(Vector3(0.25f, 0.25f, (-(11.0f / 9.0f) * -2.0f - 20.0f / 9.0f) / 2.0f), projected, 1e-6f);
}

TEST_F(RotationAndMatrixTests, InversesMatchTheDoublePrecisionReference)
{
    EXPECT_TRUE(Matrix4x4::Inverse(Matrix4x4::get_zero()).Equals(Matrix4x4::get_zero()));
    const auto rows = ReadVectorRows("trsinverse");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
    {
        const Vector3 position(row.InputFloat(0), row.InputFloat(1), row.InputFloat(2));
        const Quaternion rotation(row.InputFloat(3), row.InputFloat(4), row.InputFloat(5), row.InputFloat(6));
        const Matrix4x4 trs = Matrix4x4::TRS(position, rotation, Vector3(2.0f, 2.0f, 2.0f));
        const Matrix4x4 inverse = trs.get_inverse();
        const Matrix4x4 product = inverse * trs;
        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(row.OutputFloat(i), inverse.get_Item(i), 1e-5f);
            EXPECT_NEAR(Matrix4x4::get_identity().get_Item(i), product.get_Item(i), 1e-5f);
        }
    }
}

TEST_F(RotationAndMatrixTests, ProjectionsDecomposeIntoTheirPlanes)
{
    const FrustumPlanes ortho = Matrix4x4::Ortho(-1.0f, 1.0f, -2.0f, 2.0f, 0.5f, 100.0f).get_decomposeProjection();
    // Exact up to the rounding of the projection's own elements.
    EXPECT_EQ(-1.0f, ortho.left);
    EXPECT_EQ(1.0f, ortho.right);
    EXPECT_EQ(-2.0f, ortho.bottom);
    EXPECT_EQ(2.0f, ortho.top);
    EXPECT_NEAR(0.5f, ortho.zNear, 1e-5f);
    EXPECT_NEAR(100.0f, ortho.zFar, 1e-4f);
    FrustumPlanes planes;
    planes.left = -1.0f;
    planes.right = 1.0f;
    planes.bottom = -1.0f;
    planes.top = 1.0f;
    planes.zNear = 1.0f;
    planes.zFar = 10.0f;
    const FrustumPlanes frustum = Matrix4x4::Frustum(planes).DecomposeProjection();
    EXPECT_NEAR(-1.0f, frustum.left, 1e-5f);
    EXPECT_NEAR(1.0f, frustum.right, 1e-5f);
    EXPECT_NEAR(-1.0f, frustum.bottom, 1e-5f);
    EXPECT_NEAR(1.0f, frustum.top, 1e-5f);
    EXPECT_NEAR(1.0f, frustum.zNear, 1e-5f);
    EXPECT_NEAR(10.0f, frustum.zFar, 1e-4f);
}

TEST_F(RotationAndMatrixTests, TextFormsUseTheSharedPatterns)
{
    EXPECT_EQ("(0.0, 0.0, 0.0, 1.0)", managed::ToUtf8(Quaternion::get_identity().ToString()));
    EXPECT_EQ(managed::ToUtf8(Vector4(0.0f, 0.0f, 0.0f, 1.0f).ToString()), managed::ToUtf8(Quaternion::get_identity().ToString()));
    EXPECT_EQ("1.00000\t0.00000\t0.00000\t5.00000\n0.00000\t1.00000\t0.00000\t0.00000\n"
              "0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n",
        managed::ToUtf8(Matrix4x4::TRS(Vector3(5.0f, 0.0f, 0.0f), Quaternion::get_identity(), Vector3(1.0f, 1.0f, 1.0f)).ToString()));
}
}
