// The cameras and the render textures joined through their seams: a camera sizes itself after
// its target texture and creates it on demand, and a texture that goes takes itself out of
// every camera.
#include <gtest/gtest.h>
#include <optional>

#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "Runtime/Camera/CameraRenderTargetLinks.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace CameraRenderTargetLinksTestsDetail
{
struct LinksScope
{
    LinksScope() { InstallCameraRenderTargetLinks(); }
    ~LinksScope() { UninstallCameraRenderTargetLinks(); }
};
}

TEST(CameraRenderTargetLinks, ACameraFollowsItsTargetTextureUntilTheTextureGoes)
{
    using namespace CameraRenderTargetLinksTestsDetail;
    RenderTextureTests::JournalTargets targets;
    CameraTestSupport::ScopedRenderManager renderManager;
    LinksScope links;
    KelvoTesting::GameObjectWorld world;
    Camera& camera = world.AddComponent<Camera>(world.CreateGameObject("Camera", nullptr, true));
    EXPECT_EQ(640, camera.GetPixelWidth()) << "the screen without a target";
    {
        std::optional<SettingsTests::ObjectHolder> scoped(std::in_place);
        RenderTexture* texture = scoped->Make<RenderTexture>();
        texture->SetWidth(128);
        texture->SetHeight(64);
        texture->OnAfterLoad(kAfterLoadCreatedByCode);
        camera.SetTargetTexture(PPtr<RenderTexture>(texture));
        EXPECT_TRUE(texture->IsCreated()) << "taking a target creates its surfaces";
        EXPECT_TRUE(camera.HasTargetTexture());
        EXPECT_EQ(128, camera.GetPixelWidth());
        EXPECT_EQ(64, camera.GetPixelHeight());

        LogCapture log;
        scoped.reset();
        EXPECT_EQ(1, log.CountContaining("Releasing render texture that is set as Camera.targetTexture!"));
    }
    EXPECT_FALSE(camera.HasTargetTexture());
}

TEST(CameraRenderTargetLinks, ADisplayLettingGoOfItsBuffersTakesThemFromTheCamerasUsingThem)
{
    using namespace CameraRenderTargetLinksTestsDetail;
    RenderTextureTests::JournalTargets targets;
    CameraTestSupport::ScopedRenderManager renderManager;
    LinksScope links;
    KelvoTesting::GameObjectWorld world;
    Camera& onDisplay = world.AddComponent<Camera>(world.CreateGameObject("On the display", nullptr, true));
    Camera& elsewhere = world.AddComponent<Camera>(world.CreateGameObject("Elsewhere", nullptr, true));
    RenderSurfaceBase displayColor{}, displayDepth{}, otherColor{};
    RenderSurfaceHandle first[1] = {&displayColor};
    RenderSurfaceHandle second[1] = {&otherColor};
    ASSERT_TRUE(onDisplay.SetTargetBuffers(PPtr<RenderTexture>(), 1, first, &displayDepth, nullptr));
    ASSERT_TRUE(elsewhere.SetTargetBuffers(PPtr<RenderTexture>(), 1, second, nullptr, nullptr));

    GetDisplayCameras().ClearTargetsUsing(&displayColor, &displayDepth);
    EXPECT_NE(&displayColor, onDisplay.GetTargetColorBuffer(0));
    EXPECT_NE(&displayDepth, onDisplay.GetTargetDepthBuffer());
    EXPECT_EQ(&otherColor, elsewhere.GetTargetColorBuffer(0));
}
