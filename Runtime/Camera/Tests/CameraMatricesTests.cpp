#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

// The camera's matrices, frustum helpers and conversions against numpy
// (tools/fixtures/make_camera_records.py, CameraMatrices.txt).
namespace CameraMatricesTestsDetail
{
using CameraTestSupport::CameraTest;

struct FixtureLine
{
    std::string kind;
    std::vector<double> values;
};

std::vector<FixtureLine> ReadLines(const char* kind)
{
    std::istringstream in(CameraTestSupport::ReadFixtureText("CameraMatrices.txt"));
    std::vector<FixtureLine> lines;
    std::string text;
    while (std::getline(in, text))
    {
        std::istringstream words(text);
        FixtureLine line;
        words >> line.kind;
        double value;
        while (words >> value)
            line.values.push_back(value);
        if (line.kind == kind)
            lines.push_back(line);
    }
    EXPECT_FALSE(lines.empty()) << kind;
    return lines;
}

float F(const FixtureLine& line, size_t at)
{
    return static_cast<float>(line.values[at]);
}

Matrix4x4f MatrixAt(const FixtureLine& line, size_t at)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = F(line, at + static_cast<size_t>(i));
    return m;
}

void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << "element " << i;
}

Quaternionf Yaw(float degrees)
{
    const float half = degrees * 0.017453292f * 0.5f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

void Configure(Camera& camera, float fov, float aspect, float nearClip, float farClip)
{
    camera.SetFieldOfView(fov);
    camera.SetAspect(aspect);
    camera.SetNear(nearClip);
    camera.SetFar(farClip);
}

TEST_F(CameraTest, ImplicitProjectionsMatchNumpy)
{
    Camera& camera = MakeCamera();
    for (const FixtureLine& line : ReadLines("perspective"))
    {
        SCOPED_TRACE(line.values[0]);
        Configure(camera, F(line, 0), F(line, 1), F(line, 2), F(line, 3));
        ExpectMatrixNear(MatrixAt(line, 4), camera.GetProjectionMatrix(), 1e-6f);
    }
    camera.SetOrthographic(true);
    for (const FixtureLine& line : ReadLines("ortho"))
    {
        SCOPED_TRACE(line.values[0]);
        camera.SetOrthographicSize(F(line, 0));
        camera.SetAspect(F(line, 1));
        camera.SetNear(F(line, 2));
        camera.SetFar(F(line, 3));
        ExpectMatrixNear(MatrixAt(line, 4), camera.GetProjectionMatrix(), 1e-6f);
    }
}

TEST_F(CameraTest, PhysicalGateFitMatchesNumpy)
{
    Camera& camera = MakeCamera();
    camera.SetUsePhysicalProperties(true);
    for (const FixtureLine& line : ReadLines("physical"))
    {
        SCOPED_TRACE(testing::Message() << "gate fit " << line.values[4] << " shift " << line.values[2]);
        camera.SetSensorSize(Vector2f(F(line, 0), F(line, 1)));
        camera.SetLensShift(Vector2f(F(line, 2), F(line, 3)));
        camera.SetGateFitMode(static_cast<int32_t>(line.values[4]));
        camera.SetFocalLength(F(line, 5));
        camera.SetNear(F(line, 6));
        camera.SetFar(F(line, 7));
        camera.SetAspect(F(line, 8));
        ExpectMatrixNear(MatrixAt(line, 9), camera.GetProjectionMatrix(), 2e-6f);
    }
}

TEST_F(CameraTest, ObliqueProjectionLeavesTheNonObliqueOneImplicit)
{
    Camera& camera = MakeCamera();
    Configure(camera, 60.0f, 1.0f, 0.3f, 1000.0f);
    const Matrix4x4f implicit = camera.GetProjectionMatrix();
    Matrix4x4f oblique = implicit;
    oblique[2] = 0.3f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_TRUE(camera.HasObliqueProjection());
    EXPECT_TRUE(camera.IsNonObliqueProjectionImplicit());
    EXPECT_EQ(Camera::kProjectionExplicit, camera.GetProjectionMatrixMode());
    EXPECT_TRUE(MatricesApproximatelyEqual(oblique, camera.GetProjectionMatrix(), 0.0f));
    ExpectMatrixNear(implicit, camera.GetNonObliqueProjectionMatrix(), 1e-6f);

    Matrix4x4f plain = implicit;
    plain[0] = 3.0f;
    camera.SetProjectionMatrix(plain);
    EXPECT_FALSE(camera.IsNonObliqueProjectionImplicit());
    EXPECT_EQ(3.0f, camera.GetNonObliqueProjectionMatrix()[0]);
    camera.ResetProjectionMatrix();
    EXPECT_EQ(Camera::kProjectionImplicit, camera.GetProjectionMatrixMode());
    ExpectMatrixNear(implicit, camera.GetProjectionMatrix(), 1e-6f);
}

TEST_F(CameraTest, ExplicitProjectionsGiveTheirOwnNearAndFar)
{
    Camera& camera = MakeCamera();
    for (const FixtureLine& line : ReadLines("nearfar"))
    {
        SCOPED_TRACE(line.values[0]);
        camera.SetProjectionMatrix(MatrixAt(line, 0));
        EXPECT_NEAR(line.values[16], camera.GetProjectionNear(), 1e-3 * std::max(1.0, std::fabs(line.values[16])));
        EXPECT_NEAR(line.values[17], camera.GetProjectionFar(), 1e-3 * std::max(1.0, std::fabs(line.values[17])));
    }
    // Implicit mode answers the stored planes.
    camera.ResetProjectionMatrix();
    camera.SetNear(0.7f);
    EXPECT_EQ(0.7f, camera.GetProjectionNear());
}

TEST_F(CameraTest, FrustumCornersMatchNumpy)
{
    Camera& camera = MakeCamera();
    for (const FixtureLine& line : ReadLines("corners"))
    {
        Configure(camera, F(line, 0), F(line, 1), F(line, 2), F(line, 3));
        Vector3f corners[4];
        camera.CalculateFrustumCorners(Rectf(F(line, 4), F(line, 5), F(line, 6), F(line, 7)), F(line, 8), Camera::kEyeMono, corners);
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(line.values[9 + 3 * i], corners[i].x, 1e-4);
            EXPECT_NEAR(line.values[10 + 3 * i], corners[i].y, 1e-4);
            EXPECT_NEAR(line.values[11 + 3 * i], corners[i].z, 1e-4);
        }
    }
}

TEST_F(CameraTest, CullingPlanesMatchNumpy)
{
    Camera& camera = MakeCamera();
    for (const FixtureLine& line : ReadLines("planes"))
    {
        SCOPED_TRACE(line.values[7]);
        Configure(camera, F(line, 0), F(line, 1), F(line, 2), F(line, 3));
        TransformOf(camera).SetPosition(Vector3f(F(line, 4), F(line, 5), F(line, 6)));
        TransformOf(camera).SetRotation(Yaw(F(line, 7)));
        Plane planes[6];
        float base = 0.0f;
        camera.CalculateCullingPlanes(planes, base);
        for (int p = 0; p < 6; ++p)
        {
            SCOPED_TRACE(p);
            const size_t at = 8 + 4 * static_cast<size_t>(p);
            EXPECT_NEAR(line.values[at], planes[p].normal.x, 1e-4);
            EXPECT_NEAR(line.values[at + 1], planes[p].normal.y, 1e-4);
            EXPECT_NEAR(line.values[at + 2], planes[p].normal.z, 1e-4);
            EXPECT_NEAR(line.values[at + 3], planes[p].distance, 1e-3 * std::max(1.0, std::fabs(line.values[at + 3])));
        }
    }
}

TEST_F(CameraTest, WorldToScreenMatchesNumpy)
{
    Camera& camera = MakeCamera();
    for (const FixtureLine& line : ReadLines("screen"))
    {
        SCOPED_TRACE(line.values[7]);
        TransformOf(camera).SetPosition(Vector3f(F(line, 4), F(line, 5), F(line, 6)));
        TransformOf(camera).SetRotation(Yaw(F(line, 7)));
        Configure(camera, F(line, 0), F(line, 1), F(line, 2), F(line, 3));
        const Vector3f screen = camera.WorldToScreenPoint(Vector3f(F(line, 10), F(line, 11), F(line, 12)));
        EXPECT_NEAR(line.values[13], screen.x, 1e-2);
        EXPECT_NEAR(line.values[14], screen.y, 1e-2);
        EXPECT_NEAR(line.values[15], screen.z, 1e-4);
    }
}

TEST_F(CameraTest, FrustumSizeFollowsTheProjectionMode)
{
    Camera& camera = MakeCamera();
    Configure(camera, 90.0f, 2.0f, 0.3f, 1000.0f);
    const Vector2f perspective = camera.GetFrustumSizeAtDistance(10.0f);
    EXPECT_NEAR(20.0f, perspective.y, 1e-4f);
    EXPECT_NEAR(40.0f, perspective.x, 1e-4f);
    EXPECT_NEAR(4000.0f, camera.GetFrustumWidthAtFarPlane(), 1e-1f);
    // An explicit diagonal projection is measured from its scale terms.
    camera.SetProjectionMatrix(camera.GetProjectionMatrix());
    const Vector2f explicitSize = camera.GetFrustumSizeAtDistance(10.0f);
    EXPECT_NEAR(20.0f, explicitSize.y, 1e-3f);
    EXPECT_NEAR(40.0f, explicitSize.x, 1e-3f);
    camera.ResetProjectionMatrix();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    EXPECT_EQ(Vector2f(12.0f, 6.0f), camera.GetFrustumSizeAtDistance(50.0f));
}
}
