// The display manager: connections per screen, the engine's display table, external screens
// coming and going, rendering-resolution requests, and the assertions of misuse.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Classes/Kelvo/Tests/DisplayTestSupport.h"
#include "Classes/ShellEngine.h"
#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"

namespace DisplayManagerTestsDetail
{
using DisplayTesting::ClearAndPresent;
using DisplayTesting::DisplayGLFixture;

// External screens for one test, disconnected at its end.
class ScreensScope
{
public:
    std::shared_ptr<UIScreen> Connect(int32_t width = 320, int32_t height = 200)
    {
        m_Screens.push_back(UIScreen::ConnectExternalScreen(width, height));
        return m_Screens.back();
    }
    void Disconnect(const std::shared_ptr<UIScreen>& screen) { UIScreen::DisconnectScreen(screen); }
    ~ScreensScope()
    {
        for (const std::shared_ptr<UIScreen>& screen : m_Screens)
            UIScreen::DisconnectScreen(screen);
    }

private:
    std::vector<std::shared_ptr<UIScreen>> m_Screens;
};

class ManagerScope
{
public:
    ManagerScope()
    {
        DestroyDisplayManagerForTests();
        DisplayManager::Initialize();
        DisplayManager::Instance().updateDisplayListCacheInKelvo();
    }
    ~ManagerScope() { DestroyDisplayManagerForTests(); }
};

class RecordingCameras final : public DisplayCameras
{
public:
    std::vector<std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> cleared;
    void ClearTargetsUsing(RenderSurfaceBase* color, RenderSurfaceBase* depth) override { cleared.emplace_back(color, depth); }
};
}

using namespace DisplayManagerTestsDetail;

TEST(DisplayManager, ADisconnectedScreensIndexGoesToTheNextScreenAndANinthScreenGetsNoSlot)
{
    ManagerScope manager;
    ScreensScope screens;
    GetShellState().displayListChanged = false;
    const std::shared_ptr<UIScreen> first = screens.Connect();
    const std::shared_ptr<UIScreen> second = screens.Connect();
    EXPECT_TRUE(GetShellState().displayListChanged);
    EXPECT_EQ(3, GetDisplayCount());
    EXPECT_EQ(0, GetDisplayIndex(&UIScreen::mainScreen()));
    EXPECT_EQ(1, GetDisplayIndex(first.get()));
    EXPECT_EQ(2, GetDisplayIndex(second.get()));
    screens.Disconnect(first);
    EXPECT_EQ(2, GetDisplayCount());
    EXPECT_EQ(-1, GetDisplayIndex(first.get()));
    const std::shared_ptr<UIScreen> third = screens.Connect();
    EXPECT_EQ(1, GetDisplayIndex(third.get()));
    EXPECT_EQ(2, GetDisplayIndex(second.get()));

    std::vector<std::shared_ptr<UIScreen>> more;
    for (int i = 0; i < 6; ++i)
        more.push_back(screens.Connect());
    EXPECT_EQ(9, GetDisplayCount());
    EXPECT_EQ(size_t(DisplayManager::kMaxDisplays), GetDisplayTable().size());
    EXPECT_EQ(7, GetDisplayIndex(more[4].get()));
    EXPECT_EQ(-1, GetDisplayIndex(more[5].get()));
    EXPECT_TRUE(DisplayManager::Instance().displayAvailable(more[5].get()));
}

// The connection list changed while it was walked: the walk goes over a snapshot, so a
// connection removed meanwhile stays alive to the end of its step.
TEST(DisplayManager, ADisplayThatGoesDuringAnEnumerationLivesToTheEndOfItsStep)
{
    KELVO_REQUIRE_GL();
    ScreensScope screens;
    const std::shared_ptr<UIScreen> external = screens.Connect(64, 32);
    DisplayGLFixture fixture(apiOpenGLES3, 32, 32);
    ASSERT_NE(nullptr, fixture.device);
    DisplayManager& manager = DisplayManager::Instance();
    EnsureDisplaySurface(manager.mainDisplay());
    EnsureDisplaySurface(manager.display(external.get()));
    int visited = 0;
    manager.enumerateDisplaysWithBlock([&](DisplayConnection& connection) {
        ++visited;
        if (connection.screen() != external)
            screens.Disconnect(external);
        EXPECT_NE(nullptr, connection.surface());
    });
    EXPECT_EQ(2, visited);
    EXPECT_EQ(1, manager.displayCount());
}

TEST(DisplayManager, AnExternalScreenAtLaunchGetsItsWindowWhenTheEngineFirstAsksItsSize)
{
    KELVO_REQUIRE_GL();
    ScreensScope screens;
    const std::shared_ptr<UIScreen> external = screens.Connect(200, 100);
    DisplayGLFixture fixture(apiOpenGLES3, 32, 32);
    ASSERT_NE(nullptr, fixture.device);
    DisplayManager& manager = DisplayManager::Instance();
    ASSERT_EQ(2, manager.displayCount());
    DisplayConnection* connection = manager[std::any(external)];
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(nullptr, connection->window());
    EXPECT_EQ(nullptr, connection->surface());
    uint32_t width = 7, height = 7;
    GetDisplaySystemResolution(nullptr, &width, &height);
    EXPECT_EQ(7u, width);
    GetDisplaySystemResolution(external.get(), &width, &height);
    ASSERT_NE(nullptr, connection->window());
    EXPECT_EQ(external.get(), connection->window()->assignedScreen());
    EXPECT_EQ(200u, width);
    EXPECT_EQ(100u, height);
    EXPECT_EQ(GetMainDisplaySurfaceContext(), EAGLContext::currentContext());
}

TEST(DisplayManager, ARequestForZeroByZeroMakesTheTargetFollowTheLayerAfterTheNextPresent)
{
    KELVO_REQUIRE_GL();
    ScreensScope screens;
    const std::shared_ptr<UIScreen> external = screens.Connect(80, 60);
    DisplayGLFixture fixture(apiOpenGLES3, 32, 32);
    ASSERT_NE(nullptr, fixture.device);
    DisplayConnection* connection = DisplayManager::Instance().display(external.get());
    EnsureDisplaySurface(connection);
    connection->requestRenderingResolution(CGSize{40, 30});
    EXPECT_EQ(80u, connection->surface()->targetWidth);
    ClearAndPresent(*connection, 0, 0, 1);
    EXPECT_EQ(40u, connection->surface()->targetWidth);
    EXPECT_EQ(40.0, connection->requestedRenderingSize().width);
    connection->requestRenderingResolution(CGSize{0, 0});
    ClearAndPresent(*connection, 0, 0, 1);
    EXPECT_FALSE(connection->needRecreateSurface());
    EXPECT_EQ(80u, connection->surface()->targetWidth);
    EXPECT_EQ(60u, connection->surface()->targetHeight);
    EXPECT_EQ(80.0, connection->requestedRenderingSize().width);
    EXPECT_EQ(60.0, connection->requestedRenderingSize().height);
}

TEST(DisplayManager, ADisconnectLetsCamerasGoOfTheDisplaysBuffers)
{
    KELVO_REQUIRE_GL();
    ScreensScope screens;
    const std::shared_ptr<UIScreen> external = screens.Connect(64, 64);
    DisplayGLFixture fixture(apiOpenGLES3, 32, 32);
    ASSERT_NE(nullptr, fixture.device);
    RecordingCameras cameras;
    DisplayCameras* previous = SetDisplayCameras(&cameras);
    DisplayConnection* connection = DisplayManager::Instance().display(external.get());
    EnsureDisplaySurface(connection);
    RenderSurfaceBase* color = connection->surface()->engineColorBuffer;
    RenderSurfaceBase* depth = connection->surface()->engineDepthBuffer;
    screens.Disconnect(external);
    SetDisplayCameras(previous);
    ASSERT_EQ(1u, cameras.cleared.size());
    EXPECT_EQ(color, cameras.cleared[0].first);
    EXPECT_EQ(depth, cameras.cleared[0].second);
    EXPECT_EQ(1, DisplayManager::Instance().displayCount());
}

using DisplayManagerDeathTest = ::testing::Test;

TEST(DisplayManagerDeathTest, MisuseFailsThroughTheAssertionHandler)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ManagerScope manager;
    EXPECT_DEATH(DisplayManager::Initialize(), "\\[DisplayManager Initialize\\] called after creating handler");
    EXPECT_DEATH(DisplayManager::Instance()[std::any(42)], "DisplayManager allows only UIScreen as subscript");
    EXPECT_DEATH(DisplayManager::Instance().mainDisplay()->createView(true),
        "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
}

TEST(DisplayManagerDeathTest, AskingAnOpenGLESSurfaceForMetalFails)
{
    KELVO_REQUIRE_GL();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    DisplayGLFixture fixture(apiOpenGLES3, 16, 16);
    ASSERT_NE(nullptr, fixture.device);
    fixture.main()->initRendering();
    EXPECT_DEATH(fixture.main()->surfaceMTL(), "_surface->api == apiMetal");
}
