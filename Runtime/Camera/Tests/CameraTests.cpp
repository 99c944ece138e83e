#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraFrameSteps.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CameraRenderTargetLinks.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/TestSceneRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace CameraTestsDetail
{
using CameraTestSupport::CameraTest;
using CameraTestSupport::ReadFixture;

// Stored camera data of an older layout that holds only the fields a test names.
struct StoredPartialCamera
{
    float nearClip = 2.0f;
    uint32_t clearFlags = 3;
    static const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(clearFlags, "m_ClearFlags");
        transfer.Transfer(nearClip, "near clip plane");
    }
};

// A physics module that records its one raycast and hits a fixed game object.
struct RecordingPhysics final : CameraPhysicsQueries
{
    RecordingPhysics() { previous = SetCameraPhysicsQueries(this); }
    ~RecordingPhysics() override { SetCameraPhysicsQueries(previous); }
    bool Has3DPhysics() override { return true; }
    GameObject* Raycast(GameObject&, const Ray& ray, float distance, uint32_t layerMask) override
    {
        ++casts;
        lastRay = ray;
        lastDistance = distance;
        lastMask = layerMask;
        return hit;
    }
    CameraPhysicsQueries* previous;
    GameObject* hit = nullptr;
    int casts = 0;
    Ray lastRay;
    float lastDistance = 0.0f;
    uint32_t lastMask = 0;
};

Quaternionf Yaw(float degrees)
{
    const float half = degrees * 0.017453292f * 0.5f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

TEST_F(CameraTest, NewCameraHasTheDefaults)
{
    Camera& camera = MakeCamera();
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(0.3f, camera.GetNear());
    EXPECT_FLOAT_EQ(1000.0f, camera.GetFar());
    EXPECT_FLOAT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_FLOAT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_EQ(1u, camera.GetClearFlags());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetCullingMask());
    EXPECT_EQ(0.0f, camera.GetDepth());
    EXPECT_EQ(-1, camera.GetStoredRenderingPath());
    EXPECT_EQ(3, camera.GetTargetEye());
    EXPECT_TRUE(camera.GetAllowHDR());
    EXPECT_TRUE(camera.GetAllowMSAA());
    EXPECT_TRUE(camera.GetUseOcclusionCulling());
    EXPECT_FLOAT_EQ(0.022f, camera.GetStereoSeparation());
    EXPECT_FLOAT_EQ(10.0f, camera.GetStereoConvergence());
    EXPECT_FLOAT_EQ(49.0f / 255.0f, camera.GetBackgroundColor().r);
    EXPECT_EQ(0.0f, camera.GetBackgroundColor().a);
    EXPECT_EQ(Camera::kProjectionImplicit, camera.GetProjectionMatrixMode());
    EXPECT_EQ(Camera::kGateFitHorizontal, camera.GetGateFitMode());
    // Registered on the 640 x 480 screen, the implicit aspect follows the pixel rectangle.
    EXPECT_FLOAT_EQ(640.0f / 480.0f, camera.GetAspect());
    EXPECT_TRUE(camera.IsAspectImplicit());
}

TEST_F(CameraTest, ResetKeepsTheValuesOnlyConstructionSets)
{
    Camera& camera = MakeCamera();
    camera.SetCullingMask(5);
    camera.SetUseOcclusionCulling(false);
    camera.SetGateFitMode(Camera::kGateFitFill);
    camera.SetNear(7.0f);
    camera.SetClearFlags(Camera::kClearNothing);
    camera.ResetToDefaults();
    EXPECT_EQ(5u, camera.GetCullingMask());
    EXPECT_FALSE(camera.GetUseOcclusionCulling());
    EXPECT_EQ(Camera::kGateFitFill, camera.GetGateFitMode());
    EXPECT_FLOAT_EQ(0.3f, camera.GetNear());
    EXPECT_EQ(1u, camera.GetClearFlags());
    EXPECT_EQ(1.0f, camera.GetAspect());
}

TEST_F(CameraTest, StoredFormsEqualTheIndependentLayout)
{
    Camera& camera = MakeCamera();
    TypeTree tree;
    GenerateTypeTree(camera, tree, kOmitGameObjectLink);
    SettingsTests::ExpectSameLines(CameraTestSupport::ReadFixtureText("camera_tree.txt"), SettingsTests::TreeLines(tree));
    SettingsTests::ExpectSameBytes(ReadFixture("camera_default.bin"), SettingsTests::WrittenBytes(camera, kOmitGameObjectLink));

    const dynamic_array<uint8_t> values = ReadFixture("camera_values.bin");
    Camera& loaded = MakeCamera("Loaded", false);
    ASSERT_TRUE(ReadObjectFromBuffer(loaded, values, kOmitGameObjectLink));
    EXPECT_FALSE(loaded.GetEnabled());
    EXPECT_EQ(2u, loaded.GetClearFlags());
    EXPECT_EQ(0.75f, loaded.GetBackgroundColor().b);
    EXPECT_EQ(Camera::kProjectionPhysical, loaded.GetProjectionMatrixMode());
    EXPECT_EQ(Vector2f(24.0f, 18.0f), loaded.GetSensorSize());
    EXPECT_EQ(-0.2f, loaded.GetLensShift().y);
    EXPECT_EQ(Camera::kGateFitOverscan, loaded.GetGateFitMode());
    EXPECT_EQ(35.0f, loaded.GetFocalLength());
    EXPECT_EQ(Rectf(0.25f, 0.0f, 0.5f, 1.0f), loaded.GetNormalizedViewportRect());
    EXPECT_EQ(0.5f, loaded.GetNear());
    EXPECT_EQ(250.0f, loaded.GetFar());
    EXPECT_EQ(45.0f, loaded.GetFieldOfView());
    EXPECT_TRUE(loaded.GetOrthographic());
    EXPECT_EQ(7.5f, loaded.GetOrthographicSize());
    EXPECT_EQ(-1.0f, loaded.GetDepth());
    EXPECT_EQ(0x0000FFFBu, loaded.GetCullingMask());
    EXPECT_EQ(3, loaded.GetStoredRenderingPath());
    EXPECT_EQ(77, loaded.GetTargetTexture().GetInstanceID());
    EXPECT_EQ(1, loaded.GetTargetEye());
    EXPECT_FALSE(loaded.GetAllowHDR());
    EXPECT_TRUE(loaded.GetAllowMSAA());
    EXPECT_TRUE(loaded.GetForceIntoRenderTexture());
    EXPECT_FALSE(loaded.GetUseOcclusionCulling());
    EXPECT_EQ(5.0f, loaded.GetStereoConvergence());
    EXPECT_EQ(0.064f, loaded.GetStereoSeparation());
    SettingsTests::ExpectSameBytes(values, SettingsTests::WrittenBytes(loaded, kOmitGameObjectLink));
    EXPECT_EQ((std::vector<int32_t>{77}), SettingsTests::RemapVisits(loaded, kOmitGameObjectLink));
}

TEST_F(CameraTest, TypeTreeReadKeepsFieldsTheStoredDataLacks)
{
    Camera& camera = MakeCamera();
    camera.SetFar(40.0f);
    camera.SetDepth(3.0f);
    StoredPartialCamera stored;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, camera));
    EXPECT_EQ(3u, camera.GetClearFlags());
    EXPECT_EQ(2.0f, camera.GetNear());
    EXPECT_EQ(40.0f, camera.GetFar());
    EXPECT_EQ(3.0f, camera.GetDepth());
}

TEST_F(CameraTest, ConsistencyClampsPlanesPathAndFieldOfView)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        float nearClip, farClip, fov;
        int32_t path;
        float expectedNear, expectedFar, expectedFov;
        int32_t expectedPath;
    };
    const Case cases[] = {
        {"near below 0.01", false, 0.001f, 100.0f, 60.0f, 1, 0.01f, 100.0f, 60.0f, 1},
        {"far below near", false, 5.0f, 2.0f, 60.0f, 1, 5.0f, 5.01f, 60.0f, 1},
        {"fov 0", false, 0.3f, 100.0f, 0.0f, 1, 0.3f, 100.0f, 1e-5f, 1},
        {"fov 200", false, 0.3f, 100.0f, 200.0f, 1, 0.3f, 100.0f, 179.0f, 1},
        {"path 7", false, 0.3f, 100.0f, 60.0f, 7, 0.3f, 100.0f, 60.0f, 3},
        {"path -4", false, 0.3f, 100.0f, 60.0f, -4, 0.3f, 100.0f, 60.0f, -1},
        {"orthographic keeps a negative near", true, -5.0f, 10.0f, 60.0f, 0, -5.0f, 10.0f, 60.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera();
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        camera.SetRenderingPath(c.path);
        camera.CheckConsistency();
        camera.SetFieldOfView(c.fov);
        EXPECT_FLOAT_EQ(c.expectedNear, camera.GetNear());
        EXPECT_FLOAT_EQ(c.expectedFar, camera.GetFar());
        EXPECT_FLOAT_EQ(c.expectedFov, camera.GetFieldOfView());
        EXPECT_EQ(c.expectedPath, camera.GetStoredRenderingPath());
    }
}

TEST_F(CameraTest, FocalLengthZeroGivesTheWidestFieldOfView)
{
    Camera& camera = MakeCamera();
    camera.SetUsePhysicalProperties(true);
    camera.SetFocalLength(0.0f);
    EXPECT_NEAR(179.0f, camera.GetFieldOfView(), 1e-3f);
    EXPECT_NEAR(12.0f / 114.58831f, camera.GetFocalLength(), 1e-6f);
    camera.SetFieldOfView(90.0f);
    EXPECT_NEAR(12.0f, camera.GetFocalLength(), 1e-4f);
}

TEST_F(CameraTest, OrthographicSwitchForcesImplicitModeOnlyOnChange)
{
    Camera& camera = MakeCamera();
    camera.SetUsePhysicalProperties(true);
    camera.SetOrthographic(false);
    EXPECT_EQ(Camera::kProjectionPhysical, camera.GetProjectionMatrixMode());
    camera.SetOrthographic(true);
    EXPECT_EQ(Camera::kProjectionImplicit, camera.GetProjectionMatrixMode());
    EXPECT_FALSE(camera.GetUsePhysicalProperties());
}

TEST_F(CameraTest, DepthTextureModeAddsDepthForMotionVectors)
{
    Camera& camera = MakeCamera("Eye");
    LogCapture log;
    camera.SetDepthTextureMode(Camera::kDepthTextureMotionVectors);
    EXPECT_EQ(5u, camera.GetDepthTextureMode());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Motion vectors require depth texture for camera with name 'Eye'. Adding this flag to depthTextureMode.",
        log.Messages()[0]);
    EXPECT_EQ(kLogTypeWarning, log.Types()[0]);
    camera.SetDepthTextureMode(Camera::kDepthTextureDepthNormals);
    EXPECT_EQ(2u, camera.GetDepthTextureMode());
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(CameraTest, InvalidCamerasRenderNothingSilently)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        float nearClip, farClip;
        bool orthographic;
        bool valid;
    };
    const Case cases[] = {
        {"default", Rectf(0, 0, 1, 1), 0.3f, 1000.0f, false, true},
        {"width 1e-6", Rectf(0, 0, 1e-6f, 1), 0.3f, 1000.0f, false, false},
        {"far equals near", Rectf(0, 0, 1, 1), 5.0f, 5.0f, false, false},
        {"near 0", Rectf(0, 0, 1, 1), 0.0f, 10.0f, false, false},
        {"orthographic near 0", Rectf(0, 0, 1, 1), 0.0f, 10.0f, true, true},
        {"right of the target", Rectf(1, 0, 1, 1), 0.3f, 1000.0f, false, false},
        {"below the target", Rectf(0, -1, 1, 1), 0.3f, 1000.0f, false, false},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera();
        camera.SetOrthographic(c.orthographic);
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        EXPECT_EQ(c.valid, camera.IsValidToRender());
    }
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CameraTest, PixelRectangleFollowsTheTargetAndIsClipped)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(Rectf(320.0f, 240.0f, 320.0f, 240.0f), camera.GetPixelRect());
    camera.SetPixelRect(Rectf(0.0f, 0.0f, 320.0f, 480.0f));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.5f, 1.0f), camera.GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(320.0f / 480.0f, camera.GetAspect());
    EXPECT_EQ(320, camera.GetPixelWidth());

    // Explicit target buffers: their size, whatever the screen.
    RenderSurfaceBase surface{};
    surface.width = 100;
    surface.height = 50;
    RenderSurfaceHandle colors[1] = {&surface};
    ASSERT_TRUE(camera.SetTargetBuffers(PPtr<RenderTexture>(), 1, colors, nullptr, nullptr));
    EXPECT_EQ(50, camera.GetPixelWidth());
    EXPECT_EQ(50, camera.GetPixelHeight());

    CameraTestSupport::FixedScreen empty(0, 0);
    Camera& other = MakeCamera();
    other.SetPixelRect(Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), other.GetNormalizedViewportRect());
    EXPECT_FALSE(other.IsValidToRender());
}

TEST_F(CameraTest, TargetBufferCountsOutsideOneToEightAreRefused)
{
    Camera& camera = MakeCamera();
    RenderSurfaceBase surfaces[9] = {};
    RenderSurfaceHandle colors[9];
    for (int i = 0; i < 9; ++i)
        colors[i] = &surfaces[i];
    LogCapture log;
    for (int32_t count : {0, 9, -1})
    {
        SCOPED_TRACE(count);
        EXPECT_FALSE(camera.SetTargetBuffers(PPtr<RenderTexture>(), count, colors, nullptr, nullptr));
    }
    EXPECT_EQ(3, log.CountContaining("the colour buffer count must be 1 to 8"));
    EXPECT_EQ(nullptr, camera.GetTargetColorBuffer(0));
    EXPECT_TRUE(camera.SetTargetBuffers(PPtr<RenderTexture>(), 8, colors, nullptr, nullptr));
    EXPECT_EQ(8, camera.GetTargetColorBufferCount());
    EXPECT_EQ(&surfaces[7], camera.GetTargetColorBuffer(7));
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip)
{
    Camera& camera = MakeCamera();
    TransformOf(camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    TransformOf(camera).SetRotation(Yaw(30.0f));
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        camera.SetOrthographic(orthographic);
        for (const Vector3f& point : {Vector3f(2.0f, 2.0f, 8.0f), Vector3f(5.0f, 3.0f, 12.0f), Vector3f(1.5f, 2.0f, 4.5f)})
        {
            const Vector3f screen = camera.WorldToScreenPoint(point);
            const Vector3f back = camera.ScreenToWorldPoint(screen);
            EXPECT_NEAR(point.x, back.x, 1e-3f);
            EXPECT_NEAR(point.y, back.y, 1e-3f);
            EXPECT_NEAR(point.z, back.z, 1e-3f);
            const Vector3f viewport = camera.WorldToViewportPoint(point);
            EXPECT_NEAR(screen.x / 640.0f, viewport.x, 1e-5f);
            const Vector3f fromViewport = camera.ViewportToWorldPoint(viewport);
            EXPECT_NEAR(point.x, fromViewport.x, 1e-3f);
            EXPECT_NEAR(point.z, fromViewport.z, 1e-3f);
        }
    }
}

TEST_F(CameraTest, OrthographicRaysShareTheForwardAxis)
{
    Camera& camera = MakeCamera();
    TransformOf(camera).SetRotation(Yaw(30.0f));
    camera.SetOrthographic(true);
    const Ray a = camera.ScreenPointToRay(Vector2f(10.0f, 20.0f));
    const Ray b = camera.ScreenPointToRay(Vector2f(600.0f, 400.0f));
    const Vector3f forward(std::sin(30.0f * 0.017453292f), 0.0f, std::cos(30.0f * 0.017453292f));
    for (const Ray& ray : {a, b})
    {
        EXPECT_NEAR(forward.x, ray.direction.x, 1e-5f);
        EXPECT_NEAR(forward.z, ray.direction.z, 1e-5f);
    }
    EXPECT_GT(Magnitude(a.origin - b.origin), 1.0f);
    camera.SetOrthographic(false);
    const Ray c = camera.ScreenPointToRay(Vector2f(10.0f, 20.0f));
    const Ray d = camera.ScreenPointToRay(Vector2f(600.0f, 400.0f));
    EXPECT_GT(Magnitude(c.direction - d.direction), 0.1f);
    EXPECT_NEAR(1.0f, Magnitude(c.direction), 1e-5f);
}

TEST_F(CameraTest, UnprojectableScreenPointsLogTheirPositionAndRectangle)
{
    Camera& camera = MakeCamera();
    // A projection whose inverse sends every point of device depth 0.95 to infinity.
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(2, 2) = 0.95f;
    projection.Get(2, 3) = 1.0f;
    projection.Get(3, 2) = 1.0f;
    projection.Get(3, 3) = 0.0f;
    camera.SetProjectionMatrix(projection);
    LogCapture log;
    const Vector3f world = camera.ScreenToWorldPoint(Vector3f(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), world);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Screen position out of view frustum (screen pos 5.000000, 6.000000, 0.000000) (Camera rect 0 0 640 480)",
        log.Messages()[0]);

    // An empty rectangle makes rays fail silently.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    const Ray ray = camera.ScreenPointToRay(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), ray.direction);
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(CameraTest, RaycastsUseCullingAndEventMasksWithoutIgnoreRaycast)
{
    Camera& camera = MakeCamera();
    const Ray ray{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f)};
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, 10.0f)); // no physics module
    RecordingPhysics physics;
    physics.hit = &camera.GetGameObject();
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, 0.0f));
    EXPECT_EQ(nullptr, camera.RaycastTry(Ray{Vector3f(), Vector3f(0.0f, 0.0f, 1e-6f)}, 10.0f));
    EXPECT_EQ(0, physics.casts);
    camera.SetCullingMask(0x0000F0F6u);
    camera.SetEventMask(0x000FF00Eu);
    EXPECT_EQ(&camera.GetGameObject(), camera.RaycastTry(ray, 10.0f));
    EXPECT_EQ(1, physics.casts);
    EXPECT_EQ(0x0000F002u & ~4u, physics.lastMask);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), physics.lastRay.direction);
    EXPECT_EQ(10.0f, physics.lastDistance);
}

TEST_F(CameraTest, CopyFromTakesSettingsPoseAndTargetButRefusesNull)
{
    Camera& source = MakeCamera("Source");
    Camera& copy = MakeCamera("Copy");
    CameraTestSupport::RenderTextureDouble textures;
    textures.sizes[901] = {256, 128};
    source.SetFieldOfView(35.0f);
    source.SetDepth(4.0f);
    source.SetEventMask(3);
    source.SetTargetTexture(PPtr<RenderTexture>(901));
    source.GetGameObject().SetLayer(5);
    TransformOf(source).SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    copy.CopyFrom(&source);
    EXPECT_EQ(35.0f, copy.GetFieldOfView());
    EXPECT_EQ(4.0f, copy.GetDepth());
    EXPECT_EQ(3u, copy.GetEventMask());
    EXPECT_EQ(901, copy.GetTargetTexture().GetInstanceID());
    EXPECT_EQ(5u, copy.GetGameObject().GetLayer());
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), TransformOf(copy).GetPosition());
    EXPECT_TRUE(MatricesApproximatelyEqual(source.GetWorldToClipMatrix(), copy.GetWorldToClipMatrix(), 1e-6f));

    LogCapture log;
    copy.CopyFrom(nullptr);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Camera to copy from must not be null", log.Messages()[0]);
    EXPECT_EQ(35.0f, copy.GetFieldOfView());
}

TEST_F(CameraTest, ReleasingATargetTextureClearsCamerasAndWarnsForEnabledOnes)
{
    CameraTestSupport::RenderTextureDouble textures;
    textures.sizes[902] = {64, 64};
    Camera& enabled = MakeCamera("Enabled");
    Camera& disabled = MakeCamera("Disabled");
    disabled.SetEnabled(false);
    enabled.SetTargetTexture(PPtr<RenderTexture>(902));
    disabled.SetTargetTexture(PPtr<RenderTexture>(902));
    LogCapture log;
    Camera::OnRenderTextureReleased(902);
    EXPECT_EQ(0, enabled.GetTargetTexture().GetInstanceID());
    EXPECT_EQ(0, disabled.GetTargetTexture().GetInstanceID());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Releasing render texture that is set as Camera.targetTexture!", log.Messages()[0]);
}

TEST_F(CameraTest, DestroyedTargetSurfacesLeaveTheCameras)
{
    Camera& camera = MakeCamera("Buffers");
    RenderSurfaceBase color{}, depth{};
    color.width = color.height = 32;
    RenderSurfaceHandle colors[1] = {&color};
    ASSERT_TRUE(camera.SetTargetBuffers(PPtr<RenderTexture>(), 1, colors, &depth, nullptr));
    LogCapture log;
    RenderSurfaceHandle destroyed[1] = {&depth};
    Camera::OnRenderSurfacesDestroyed(0, destroyed, 1);
    EXPECT_EQ(nullptr, camera.GetTargetColorBuffer(0));
    EXPECT_EQ(nullptr, camera.GetTargetDepthBuffer());
    EXPECT_EQ(1, log.CountContaining(
                     "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera "
                     "with name 'Buffers'."));
}

TEST_F(CameraTest, LayerCullDistancesUseTheFarPlaneForZeroUnlessSpherical)
{
    Camera& camera = MakeCamera();
    float distances[Camera::kLayerCount] = {};
    distances[3] = 25.0f;
    camera.SetLayerCullDistances(distances);
    float out[Camera::kLayerCount];
    EXPECT_EQ(Camera::kLayerCullPlanar, camera.CalculateLayerCullDistances(2.0f, out));
    EXPECT_EQ(1002.0f, out[0]);
    EXPECT_EQ(27.0f, out[3]);
    camera.SetLayerCullSpherical(true);
    EXPECT_EQ(Camera::kLayerCullSpherical, camera.CalculateLayerCullDistances(2.0f, out));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(25.0f, out[3]);
}

TEST_F(CameraTest, AllCamerasListsEveryConstructedCamera)
{
    dynamic_array<Camera*>* all = GetAllCameras();
    ASSERT_NE(nullptr, all);
    const size_t before = all->size();
    Camera& camera = MakeCamera("Listed", false);
    EXPECT_EQ(before + 1, all->size());
    EXPECT_EQ(&camera, all->back());
    world.DestroyComponent(camera);
    EXPECT_EQ(before, all->size());
}
}

// ---- culling and rendering one camera --------------------------------------------------------
// On the journal device with render textures, the camera links and frame steps installed, and
// a recording double of the camera services: it logs the script callbacks and every camera
// event fired (then runs the event's command buffers as the default does).
namespace CameraRenderTestsDetail
{
struct RecordingServices final : CameraRenderServices
{
    RecordingServices() { previous = SetCameraRenderServices(this); }
    ~RecordingServices() override { SetCameraRenderServices(previous); }
    void FireOnPreCull(Camera& camera) override { Call("OnPreCull", camera, onPreCull); }
    void FireOnPreRender(Camera& camera) override { Call("OnPreRender", camera, onPreRender); }
    void FireOnPostRender(Camera& camera) override { Call("OnPostRender", camera, onPostRender); }
    Material* GetCustomSkybox(const Camera&) override { return skybox; }
    void ExecuteCameraEvent(Camera& camera, int32_t event, ShaderPassContext& state, RenderNodeQueue* queue) override
    {
        events.push_back(event);
        eventCameras.push_back(camera.GetName());
        if (onEvent)
            onEvent(camera, event);
        CameraRenderServices::ExecuteCameraEvent(camera, event, state, queue);
    }
    void Call(const char* name, Camera& camera, const std::function<void(Camera&)>& hook)
    {
        callbacks.push_back(std::string(name) + " " + camera.GetName());
        if (hook)
            hook(camera);
    }

    CameraRenderServices* previous;
    Material* skybox = nullptr;
    std::vector<std::string> callbacks;
    std::vector<int32_t> events;
    std::vector<std::string> eventCameras;
    std::function<void(Camera&)> onPreCull, onPreRender, onPostRender;
    std::function<void(Camera&, int32_t)> onEvent;
};

// A perform-render function that clears, as a render loop does first.
struct ClearingRender final : Camera::PerformRenderFunction
{
    void operator()(Camera* camera, int32_t path, CullingOutput*) override
    {
        paths.push_back(path);
        camera->Clear(GetGlobalShaderState());
    }
    std::vector<int32_t> paths;
};

class CameraRenderTest : public ::testing::Test
{
protected:
    CameraRenderTest()
    {
        InstallCameraRenderTargetLinks();
        InstallCameraFrameSteps();
        if (GetGlobalShaderState().properties == nullptr)
            CreateGlobalShaderProperties();
        GraphicsCaps& caps = targets.caps.caps();
        caps.renderingPath2Usable = caps.deferredShadingUsable = true;
        caps.maxRenderTextureSize = 2048; // the depth textures are screen-sized
    }
    ~CameraRenderTest() override
    {
        // The pooled temporaries go while the device that made them lives.
        GetRenderBufferManager().Cleanup();
        UninstallCameraFrameSteps();
        UninstallCameraRenderTargetLinks();
    }
    Camera& MakeCamera(const char* name, float depth = 0.0f)
    {
        GameObject& gameObject = world.CreateGameObject(name, nullptr, false);
        Camera& camera = world.AddComponent<Camera>(gameObject);
        camera.SetDepth(depth);
        camera.SetClearFlags(Camera::kClearSolidColor);
        gameObject.SetActive(true);
        return camera;
    }
    static size_t InUse() { return GetRenderBufferManager().GetTextures().GetInUseCount(); }

    RenderTextureTests::JournalTargets targets;
    CameraTestSupport::ScopedRenderManager renderManager;
    KelvoTesting::GameObjectWorld world;
    RecordingServices services;
    ClearingRender clearing;
};

TEST_F(CameraRenderTest, TheActualPathIsForwardForOrthographicObliqueAndUnsupportedDeferredCameras)
{
    struct Case
    {
        const char* name;
        int32_t stored;
        bool orthographic, oblique, deferredUsable;
        int32_t expected;
    };
    const Case cases[] = {
        {"deferred shading", 3, false, false, true, 3},
        {"deferred lighting", 2, false, false, true, 2},
        {"orthographic", 3, true, false, true, 1},
        {"oblique near plane", 3, false, true, true, 1},
        {"no device support", 3, false, false, false, 1},
        {"forward", 1, false, false, true, 1},
        {"vertex lit stays", 0, false, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera(c.name);
        GraphicsCaps& caps = targets.caps.caps();
        caps.renderingPath2Usable = caps.deferredShadingUsable = c.deferredUsable;
        camera.SetRenderingPath(c.stored);
        camera.SetOrthographic(c.orthographic);
        if (c.oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            projection[2] = 0.25f; // an oblique near plane tilts the depth row
            camera.SetProjectionMatrix(projection);
        }
        EXPECT_EQ(c.expected, camera.GetRenderingPath());
    }
}

TEST_F(CameraRenderTest, StandaloneAndFrameCullsAskForTheirRequestBits)
{
    Camera& camera = MakeCamera("Bits");
    for (bool occlusion : {false, true})
    {
        SCOPED_TRACE(occlusion);
        camera.SetUseOcclusionCulling(occlusion);
        CullingOutput standalone, frame;
        camera.CullForStandaloneRender(nullptr, 0, standalone);
        camera.CullForFrame(frame);
        EXPECT_EQ(occlusion ? 15u : 13u, standalone.requestFlags);
        EXPECT_EQ(occlusion ? 14u : 12u, frame.requestFlags);
        EXPECT_TRUE(standalone.isValid);
        EXPECT_TRUE(frame.isValid);
    }
}

TEST_F(CameraRenderTest, CullingFromInsideTheSameCamerasCullingIsRefused)
{
    Camera& camera = MakeCamera("Recursive");
    std::vector<std::string> log;
    KelvoTesting::SceneRenderer renderer(GetRendererScene(), "Box", log);
    renderer.AddToScene();
    // In front of the camera, in every scene.
    GetRendererScene().GetNode(renderer.GetSceneHandle()).sceneMask = ~0ull;
    GetRendererScene().GetBounds()[renderer.GetSceneHandle()] = AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    CullingOutput inner;
    renderer.onVisible = [&] { camera.CullForFrame(inner); };
    LogCapture capture;
    CullingOutput outer;
    camera.CullForFrame(outer);
    EXPECT_TRUE(outer.isValid);
    EXPECT_FALSE(inner.isValid);
    EXPECT_EQ(1, capture.CountContaining("Recursive culling with the same camera is not possible for camera with name 'Recursive'."));
    renderer.Disable();
    GetRendererScene().NotifyBecameInvisible();
}

TEST_F(CameraRenderTest, RenderingACameraFromItsOwnOnPreRenderWarnsAndTheOuterRenderCompletes)
{
    Camera& camera = MakeCamera("Busy");
    services.onPreRender = [](Camera& c) { c.StandaloneRenderDefault(Camera::kRenderBindTargetAndViewport, nullptr, ""); };
    LogCapture log;
    CullingOutput results;
    camera.CullForFrame(results);
    camera.Render(results, GetGlobalShaderState(), nullptr, Camera::kRenderBindTargetAndViewport, clearing, nullptr);
    EXPECT_EQ(1, log.CountContaining("Attempting to render from camera 'Busy' that is currently being used to render. Create a "
                                     "copy of the camera (Camera.CopyFrom) if you wish to do this."));
    EXPECT_EQ(1u, clearing.paths.size()) << "the outer render drew";
    EXPECT_EQ(1, std::count(services.events.begin(), services.events.end(), int32_t(Camera::kAfterEverything)));
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_FALSE(camera.IsStandaloneRendering());
}

TEST_F(CameraRenderTest, ACameraMadeInvalidByOnPreRenderWarnsAndRendersNothing)
{
    Camera& camera = MakeCamera("Collapsed");
    services.onPreRender = [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f)); };
    LogCapture log;
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    EXPECT_EQ(1, log.CountContaining("After executing OnPreRender callback, Camera 'Collapsed' is no longer valid to use for rendering."));
    EXPECT_TRUE(clearing.paths.empty());
    EXPECT_TRUE(services.events.empty());
    EXPECT_FALSE(camera.IsRendering());
}

TEST_F(CameraRenderTest, ACameraDisabledInOnPreCullIsDrawnByCameraRenderButSkippedByTheFrame)
{
    Camera& camera = MakeCamera("Shy");
    services.onPreCull = [](Camera& c) { c.SetEnabled(false); };
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_TRUE(services.events.empty()) << "the frame loop skips it";
    camera.SetEnabled(true);
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_EQ(1u, clearing.paths.size());
    ASSERT_FALSE(services.events.empty());
    EXPECT_EQ(Camera::kAfterEverything, services.events.back());
}

TEST_F(CameraRenderTest, AReplacementShaderRenderSendsNoPreOrPostRender)
{
    Camera& camera = MakeCamera("Replaced");
    Shader* shader = targets.objects.Make<Shader>();
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, shader, "RenderType", clearing);
    EXPECT_EQ(std::vector<std::string>{"OnPreCull Replaced"}, services.callbacks);
    EXPECT_EQ(1u, clearing.paths.size());
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    const std::vector<std::string> plain = {"OnPreCull Replaced", "OnPreCull Replaced", "OnPreRender Replaced",
        "OnPostRender Replaced"};
    EXPECT_EQ(plain, services.callbacks);
}

// Before the fix, a camera destroyed by its own callback was used after it was freed, and the
// stand-alone render left its stack scope open and the render state unrestored.
TEST_F(CameraRenderTest, ACameraDestroyedByItsCallbacksEndsTheRenderCleanly)
{
    const char* points[] = {"OnPreCull", "OnPreRender", "OnPostRender"};
    for (const char* point : points)
    {
        SCOPED_TRACE(point);
        Camera& keeper = MakeCamera("Keeper");
        GetRenderManager().SetCurrentCamera(&keeper, nullptr);
        Camera& camera = MakeCamera("Doomed");
        camera.SetDepthTextureMode(Camera::kDepthTextureDepth);
        GameObject& gameObject = camera.GetGameObject();
        const std::function<void(Camera&)> destroy = [&](Camera&) { world.DestroyGameObject(gameObject); };
        services.onPreCull = std::string(point) == "OnPreCull" ? destroy : nullptr;
        services.onPreRender = std::string(point) == "OnPreRender" ? destroy : nullptr;
        services.onPostRender = std::string(point) == "OnPostRender" ? destroy : nullptr;
        const RectInt viewport = targets.device.GetViewport();
        camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
        EXPECT_EQ(&keeper, GetRenderManager().GetCurrentCamera());
        EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack());
        EXPECT_EQ(viewport, targets.device.GetViewport());
        EXPECT_EQ(0u, InUse()) << "temporaries went back to the pool";
        world.DestroyGameObject(keeper.GetGameObject());
    }
}

TEST_F(CameraRenderTest, EventsSurroundTheDepthTextureAndTheFlaresAndTwentyComesLast)
{
    Camera& camera = MakeCamera("Depth");
    camera.SetDepthTextureMode(Camera::kDepthTextureDepth);
    const int32_t depthName = GetCameraPropertyNames().cameraDepthTexture.index;
    std::string named;
    TextureID published = 0, depthTexture = 0;
    services.onEvent = [&](Camera& c, int32_t event) {
        if (event != Camera::kAfterDepthTexture || c.GetDepthTexture() == nullptr)
            return;
        named = c.GetDepthTexture()->GetName();
        depthTexture = c.GetDepthTexture()->GetTextureID();
        const ShaderPropertySheet& sheet = *GetGlobalShaderState().properties;
        const int32_t index = sheet.FindTexture(depthName);
        published = index >= 0 ? sheet.GetTexture(index).textureID : 0;
    };
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    const std::vector<int32_t> expected = {Camera::kBeforeDepthTexture, Camera::kAfterDepthTexture, Camera::kBeforeLensFlares,
        Camera::kAfterLensFlares, Camera::kBeforeImageEffects, Camera::kAfterImageEffects, Camera::kAfterEverything};
    EXPECT_EQ(expected, services.events);
    EXPECT_EQ("Camera DepthTexture", named);
    EXPECT_NE(0, depthTexture);
    EXPECT_EQ(depthTexture, published) << "\"_CameraDepthTexture\" is the depth texture";
    EXPECT_EQ(0u, InUse());
    EXPECT_EQ(nullptr, camera.GetDepthTexture());

    // A second render gives the first texture back before it takes one: the pool reuses it.
    const uint32_t created = GetRenderBufferManager().GetTextures().GetCreatedCount();
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    EXPECT_EQ(created, GetRenderBufferManager().GetTextures().GetCreatedCount());
    EXPECT_EQ(0u, InUse());
}

TEST_F(CameraRenderTest, ADeferredCameraRendersNoSeparateDepthWhenTheDeviceKeepsOne)
{
    for (bool deviceKeepsDepth : {false, true})
    {
        SCOPED_TRACE(deviceKeepsDepth);
        GetRenderTextureCaps().deferredProvidesDepthTexture = deviceKeepsDepth;
        Camera& camera = MakeCamera("Deferred");
        camera.SetRenderingPath(Camera::kRenderPathDeferredShading);
        services.events.clear();
        camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
        const bool depthEvents = std::count(services.events.begin(), services.events.end(), 0) == 1
            && std::count(services.events.begin(), services.events.end(), 1) == 1;
        EXPECT_EQ(!deviceKeepsDepth, depthEvents);
        ASSERT_FALSE(clearing.paths.empty());
        EXPECT_EQ(Camera::kRenderPathDeferredShading, clearing.paths.back());
        world.DestroyGameObject(camera.GetGameObject());
    }
}

TEST_F(CameraRenderTest, ClearFlagsGiveTheDeviceClearBits)
{
    SettingsTests::ObjectHolder objects;
    Material* sky = objects.Make<Material>();
    struct Case
    {
        const char* name;
        uint32_t clearFlags;
        bool skybox, forceColor;
        const char* expected; // null: no clear
    };
    const Case cases[] = {
        {"skybox with a material", Camera::kClearSkybox, true, false, "Clear 6"},
        {"skybox, colour forced", Camera::kClearSkybox, true, true, "Clear 7"},
        {"skybox without material", Camera::kClearSkybox, false, false, "Clear 7"},
        {"solid colour", Camera::kClearSolidColor, false, false, "Clear 7"},
        {"depth only", Camera::kClearDepthOnly, false, false, "Clear 6"},
        {"nothing", Camera::kClearNothing, false, false, nullptr},
    };
    Camera& camera = MakeCamera("Clears");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        services.skybox = c.skybox ? sky : nullptr;
        GetRenderTextureCaps().forceColorClearWithSkybox = c.forceColor;
        camera.SetClearFlags(c.clearFlags);
        targets.device.ClearJournal();
        camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
        const std::vector<std::string> clears = targets.device.LinesStartingWith("Clear ");
        if (c.expected == nullptr)
            EXPECT_TRUE(clears.empty());
        else
            EXPECT_EQ(std::vector<std::string>{c.expected}, clears);
        const bool skyEvents = std::count(services.events.begin(), services.events.end(), int32_t(Camera::kBeforeSkybox)) > 0;
        services.events.clear();
        camera.RenderSkybox();
        EXPECT_EQ(c.skybox, !services.events.empty()) << "the sky draws between events 14 and 15";
        EXPECT_FALSE(skyEvents) << "only the render loops draw the sky";
        services.events.clear();
    }
    services.skybox = nullptr;
}

Vector4f Builtin(const char* name)
{
    int32_t index = -1;
    for (int32_t i = 0; i < BuiltinParamNames::kVectorCount; ++i)
    {
        if (std::string(GetBuiltinVectorName(i)) == name)
            index = i;
    }
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().vectors[index] : Vector4f();
}

TEST_F(CameraRenderTest, BuiltinCameraParametersEqualNumpy)
{
    std::istringstream in(CameraTestSupport::ReadFixtureText("CameraRender.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind != "params")
            continue;
        SCOPED_TRACE(name);
        int orthographic = 0;
        float width, height, size, nearPlane, farPlane;
        words >> width >> height >> orthographic >> size >> nearPlane >> farPlane;
        std::vector<double> v((std::istream_iterator<double>(words)), std::istream_iterator<double>());
        ASSERT_EQ(20u, v.size());
        Camera& camera = MakeCamera(name.c_str());
        camera.SetOrthographic(orthographic != 0);
        camera.SetOrthographicSize(size);
        camera.SetNear(nearPlane);
        camera.SetFar(farPlane);
        camera.ResetAspect();
        const char* names[] = {"_ProjectionParams", "_ZBufferParams", "_ZBufferParams", "_ScreenParams", "kelvo_OrthoParams"};
        for (int group = 0; group < 5; ++group)
        {
            targets.caps.caps().usesReversedZBuffer = group == 2;
            camera.SetupRender(GetGlobalShaderState(), camera.MakeRenderState(), 0);
            const Vector4f value = Builtin(names[group]);
            for (int k = 0; k < 4; ++k)
            {
                const double expected = v[size_t(group * 4 + k)];
                EXPECT_NEAR(expected, value[k], 1e-5 * std::max(1.0, std::fabs(expected))) << names[group] << " " << k;
            }
        }
        targets.caps.caps().usesReversedZBuffer = false;
        ++checked;
    }
    EXPECT_EQ(2, checked);
}

TEST_F(CameraRenderTest, CameraRenderLeavesTheSurroundingStateAsItWas)
{
    Camera& outer = MakeCamera("Outer");
    Camera& camera = MakeCamera("Inner");
    camera.SetDepthTextureMode(Camera::kDepthTextureDepth);
    RenderTexture* target = targets.Make(64, 32);
    RenderTexture* depthBefore = targets.Make(16, 16);
    RenderTexture::SetActive(target);
    GfxDevice& device = targets.device;
    device.SetSRGBWrite(true);
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetViewport(RectInt{3, 4, 20, 10});
    GetRenderManager().SetCurrentCamera(&outer, nullptr);
    const int32_t depthName = GetCameraPropertyNames().cameraDepthTexture.index;
    depthBefore->SetTextureProperty(depthName, *GetGlobalShaderState().properties);

    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", clearing);
    ASSERT_FALSE(services.events.empty());

    EXPECT_EQ(target, RenderTexture::GetActive(0));
    EXPECT_TRUE(device.GetSRGBWrite());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(view[i], device.GetViewMatrix()[i]) << i;
        EXPECT_EQ(projection[i], device.GetProjectionMatrix()[i]) << i;
    }
    EXPECT_EQ((RectInt{3, 4, 20, 10}), device.GetViewport());
    EXPECT_EQ(&outer, GetRenderManager().GetCurrentCamera());
    const ShaderPropertySheet& sheet = *GetGlobalShaderState().properties;
    ASSERT_GE(sheet.FindTexture(depthName), 0);
    EXPECT_EQ(depthBefore->GetTextureID(), sheet.GetTexture(sheet.FindTexture(depthName)).textureID);
}

// The player's frame modules as start-up installs them: the render manager's two loops.
struct CameraFrameModules final : PlayerFrameModules
{
    CameraFrameModules() { previous = SetPlayerFrameModules(this); }
    ~CameraFrameModules() override { SetPlayerFrameModules(previous); }
    void BeginFrameCameras() override { GetRenderManager().RenderOffscreenCameras(); }
    void RenderDisplayCameras(int32_t display) override { GetRenderManager().RenderCameras(display, nullptr); }
    PlayerFrameModules* previous;
};

TEST_F(CameraRenderTest, APlayerFrameCullsAndSetsUpEveryCameraInTheManagersOrder)
{
    MakeCamera("Late", 2.0f);
    MakeCamera("Early", -1.0f);
    MakeCamera("Middle", 0.0f);
    Camera& offscreen = MakeCamera("Texture", 5.0f);
    offscreen.SetTargetTexture(PPtr<RenderTexture>(targets.Make(64, 64)));
    CameraFrameModules modules;
    targets.device.ClearJournal();
    PlayerRenderFrame(false);
    std::vector<std::string> order;
    for (size_t i = 0; i < services.events.size(); ++i)
    {
        if (services.events[i] == Camera::kAfterEverything)
            order.push_back(services.eventCameras[i]);
    }
    const std::vector<std::string> expected = {"Texture", "Early", "Middle", "Late"};
    EXPECT_EQ(expected, order);
    const std::vector<std::string> cullings = {"OnPreCull Texture", "OnPreRender Texture", "OnPostRender Texture",
        "OnPreCull Early", "OnPreRender Early", "OnPostRender Early", "OnPreCull Middle", "OnPreRender Middle",
        "OnPostRender Middle", "OnPreCull Late", "OnPreRender Late", "OnPostRender Late"};
    EXPECT_EQ(cullings, services.callbacks);
    // Each camera binds its viewport inside the frame: at its set-up, and again after the opaque
    // and after the final image effects.
    const std::vector<std::string>& journal = targets.device.Journal();
    const auto begin = std::find(journal.begin(), journal.end(), "BeginFrame");
    const auto finish = std::find(journal.begin(), journal.end(), "FinishFrameCommands 0");
    ASSERT_TRUE(begin != journal.end() && finish != journal.end());
    EXPECT_EQ(12, std::count(begin, finish, std::string("SetViewport")));
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack());
}
}
