// The device matrix and pixel-rect helpers against a numpy script.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/TestRenderer.h"
#include "Runtime/Camera/Tests/TestSceneRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"

using KelvoTesting::SceneRenderer;
using KelvoTesting::TestRenderer;
using MaterialFixture::MaterialTest;

// The drawing helpers: planes and world/screen conversions against numpy
// (tools/fixtures/camera_matrix_helpers.py), pixel rounding and the matrix savers.


namespace DeviceMatrixHelpersTestsDetail
{
struct FixtureLine
{
    std::string kind;
    std::vector<double> values;
};

std::vector<FixtureLine> ReadFixture()
{
    std::vector<FixtureLine> lines;
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Camera/Tests/fixtures/CameraMatrixHelpers.txt"));
    std::string text;
    while (std::getline(in, text))
    {
        std::istringstream words(text);
        FixtureLine line;
        words >> line.kind;
        double value;
        while (words >> value)
            line.values.push_back(value);
        lines.push_back(line);
    }
    return lines;
}

Matrix4x4f MatrixAt(const std::vector<double>& values, size_t at)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(values[at + size_t(i)]);
    return m;
}

Vector3f VectorAt(const std::vector<double>& values, size_t at)
{
    return Vector3f(float(values[at]), float(values[at + 1]), float(values[at + 2]));
}

Rectf RectAt(const std::vector<double>& values, size_t at)
{
    return Rectf(float(values[at]), float(values[at + 1]), float(values[at + 2]), float(values[at + 3]));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return MatricesApproximatelyEqual(a, b, 0.0f);
}
}

namespace DeviceMatrixHelpersTestsDetail
{

TEST(DeviceMatrixHelpersTests, PlanesAndPointConversionsMatchNumpy)
{
    const std::vector<FixtureLine> lines = ReadFixture();
    ASSERT_EQ(12u, lines.size());
    for (size_t n = 0; n < lines.size(); ++n)
    {
        SCOPED_TRACE(n);
        const FixtureLine& line = lines[n];
        if (line.kind == "planes")
        {
            Plane planes[kFrustumPlaneCount];
            ExtractProjectionPlanes(MatrixAt(line.values, 0), planes);
            for (int i = 0; i < kFrustumPlaneCount; ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_NEAR(1.0f, Magnitude(planes[i].normal), 1e-6f);
                ExpectNear(VectorAt(line.values, 16 + size_t(i) * 4), planes[i].normal, 1e-5f);
                const float distance = float(line.values[16 + size_t(i) * 4 + 3]);
                EXPECT_NEAR(distance, planes[i].distance, std::fabs(distance) * 1e-5f + 1e-5f);
            }
            Plane robust[kFrustumPlaneCount];
            ExtractProjectionPlanesRobust(MatrixAt(line.values, 0), robust);
            ExpectNear(planes[5].normal, robust[5].normal, 1e-6f);
        }
        else if (line.kind == "screen")
        {
            Vector3f screen;
            ASSERT_TRUE(WorldToScreenPoint(VectorAt(line.values, 36), MatrixAt(line.values, 0), MatrixAt(line.values, 16),
                RectAt(line.values, 32), screen));
            ExpectNear(VectorAt(line.values, 39), screen, 1e-3f);
        }
        else
        {
            Vector3f world;
            ASSERT_TRUE(ScreenToWorldPoint(VectorAt(line.values, 36), MatrixAt(line.values, 0), MatrixAt(line.values, 16),
                RectAt(line.values, 32), world));
            ExpectNear(VectorAt(line.values, 39), world, 2e-3f);
        }
    }
}

TEST(DeviceMatrixHelpersTests, ScreenPointsRoundTripAndThePlaneOfTheCameraGivesFalse)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f view;
    ASSERT_TRUE(InvertAffineMatrix(cameraToWorld, view));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f viewProjection, inverse;
    MultiplyMatrices4x4(projection, view, viewProjection);
    ASSERT_TRUE(InvertMatrixFull(viewProjection, inverse));
    const Rectf viewport(0, 0, 300, 200);

    Vector3f screen, back;
    ASSERT_TRUE(WorldToScreenPoint(Vector3f(2, 1, -7), cameraToWorld, viewProjection, viewport, screen));
    ASSERT_TRUE(ScreenToWorldPoint(screen, cameraToWorld, inverse, viewport, back));
    ExpectNear(Vector3f(2, 1, -7), back, 1e-4f);

    // A point beside the camera, on its plane: w is 0.
    Vector3f result(9, 9, 9);
    EXPECT_FALSE(WorldToScreenPoint(Vector3f(4, 2, 3), cameraToWorld, viewProjection, viewport, result));
    EXPECT_EQ(Vector3f(0, 0, 0), result);
}

TEST(DeviceMatrixHelpersTests, RectsRoundToWholePixels)
{
    struct Case
    {
        Rectf rect;
        RectInt expected;
    };
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 10.2f, 10.2f), RectInt{0, 1, 11, 10}},
        {Rectf(-0.6f, 0.0f, 4.0f, 2.0f), RectInt{-1, 0, 4, 2}},
        // A whole negative edge stays where it is (a biased truncation moved -2 to -3).
        {Rectf(-2.5f, -1.0f, 1.0f, 1.0f), RectInt{-2, -1, 1, 1}},
        // Unchecked conversions were undefined for these: NaN gives 0, huge values saturate.
        {Rectf(NAN, 0.0f, 1e30f, 2.0f), RectInt{0, 0, 0, 2}},
        {Rectf(0.0f, 0.0f, 1e30f, 1.0f), RectInt{0, 0, INT32_MAX, 1}},
        {Rectf(-1e30f, 0.0f, 0.0f, 1.0f), RectInt{INT32_MIN, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rect.x);
        const RectInt r = RoundRectToPixels(c.rect);
        EXPECT_EQ(c.expected.x, r.x);
        EXPECT_EQ(c.expected.y, r.y);
        EXPECT_EQ(c.expected.width, r.width);
        EXPECT_EQ(c.expected.height, r.height);
    }
}

TEST(DeviceMatrixHelpersTests, NestedSaversRestoreTheOuterState)
{
    KelvoTesting::JournalGfxDevice device;
    Matrix4x4f outerProjection, outerView, outerWorld;
    outerProjection.SetPerspective(50.0f, 1.0f, 1.0f, 10.0f);
    outerView.SetTranslate(Vector3f(0, 0, -5));
    outerWorld.SetScale(Vector3f(2, 2, 2));
    device.SetProjectionMatrix(outerProjection);
    device.SetViewMatrix(outerView);
    device.SetWorldMatrix(outerWorld);
    {
        GfxDeviceMatrixSaver outer(device);
        SetupPixelOrtho(Rectf(0, 0, 100, 50), device, true);
        const Matrix4x4f pixelProjection = device.GetProjectionMatrix();
        {
            GfxDeviceViewProjectionSaver inner(device);
            SetupUnitOrthoMatrices(device, -1.0f, 1.0f);
        }
        EXPECT_TRUE(SameMatrix(pixelProjection, device.GetProjectionMatrix()));
        EXPECT_TRUE(SameMatrix(Matrix4x4f(), device.GetViewMatrix()));
    }
    EXPECT_TRUE(SameMatrix(outerProjection, device.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(outerView, device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(outerWorld, device.GetWorldMatrix()));
    // The restored planes are those of the outer view and projection: the near plane faces -z.
    EXPECT_NEAR(-1.0f, GetDeviceFrustumPlanes()[4].normal.z, 1e-5f);
}

}
