// The engine view: its creation and scale, its size, orientation and safe area handed to the
// screen manager, layout on the next run-loop turn, and when and how the main display's
// surface is rebuilt (the display manager is the recording double of ShellViewTestSupport).

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/SurfaceSettings.h"
#include "Classes/Tests/ShellViewTestSupport.h"
#include "Platform/iOS/Host/HostSession.h"
#include "Platform/iOS/Host/HostTouches.h"
#include "Platform/iOS/UIKit/UIApplication.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/ScopedManager.h"

namespace KelvoViewTestsDetail
{
using namespace ShellViewTesting;

// Counts the engine frames the view runs (an engine frame asks whether the splash shows) and
// the presents, which must not happen inside a rebuild.
class FrameCountingNeighbours final : public SurfaceNeighbours
{
public:
    int engineFrames = 0;
    int framesWhilePresentAllowed = 0;
    bool IsSplashScreenShowing() override
    {
        ++engineFrames;
        if (!GetShellState().presentSuppressed)
            ++framesWhilePresentAllowed;
        return false;
    }
};

class KelvoViewFixture : public ::testing::Test
{
protected:
    // A view whose content is in portrait, as the application controller leaves it at launch.
    static std::shared_ptr<KelvoView> PortraitView(double width, double height, double scale)
    {
        auto view = std::make_shared<KelvoView>(CGRect{0, 0, width, height}, scale);
        view->willRotateToOrientation(kPortrait, 0);
        view->didRotate();
        view->onUpdateSurfaceSize(CGSize{width, height});
        return view;
    }

    void SetUp() override
    {
        ResetShellStateForTests();
        IOSHost::RunLoop::main().Reset();
    }
    void TearDown() override
    {
        ResetShellStateForTests();
        ResetPlayerStateAndFocus();
        ResetPlayerFrameState();
        IOSHost::RunLoop::main().Reset();
    }
    DeviceScope device{375, 667, 2};
    ScreenManagerScope screen;
    FrameCountingNeighbours neighbours;
    NeighboursScope installed{neighbours};
};
}

using namespace KelvoViewTestsDetail;

TEST_F(KelvoViewFixture, CreationReportsThePixelSizeAndTouchSettings)
{
    std::shared_ptr<KelvoView> view = KelvoView::initFromMainScreen();
    EXPECT_EQ(2.0, view->contentScaleFactor());
    EXPECT_EQ(0, view->contentOrientation()) << "no orientation until the controller gives one";
    view->willRotateToOrientation(kPortrait, 0);
    view->onUpdateSurfaceSize(view->bounds().size());
    EXPECT_TRUE(view->multipleTouchEnabled);
    EXPECT_TRUE(view->exclusiveTouch);
    EXPECT_TRUE(view->isAccessibilityElement);
    EXPECT_EQ(KelvoView::kAccessibilityTraitAllowsDirectInteraction, view->accessibilityTraits);
    int32_t w = 0, h = 0;
    screen->GetScreenPixelSize(w, h);
    EXPECT_EQ(750, w);
    EXPECT_EQ(1334, h);
    EXPECT_EQ(750, screen->GetWidth());
}

TEST_F(KelvoViewFixture, ALandscapeSizeTurnsAPortraitOrientation)
{
    KelvoView view(CGRect{0, 0, 375, 667}, 2);
    view.willRotateToOrientation(1, 0);
    view.onUpdateSurfaceSize(CGSize{667, 375});
    EXPECT_EQ(kLandscapeLeft, view.contentOrientation());
    EXPECT_EQ(667.0, view.SurfaceSize().width);
}

TEST_F(KelvoViewFixture, TheSafeAreaIsInPixelsFromTheBottomLeft)
{
    DeviceScope tall(375, 812, 3);
    std::shared_ptr<KelvoView> view = PortraitView(375, 812, 3);
    view->SetSystemSafeAreaInsets(UIEdgeInsets{44, 0, 34, 0});
    const ScreenRect area = screen->GetSafeArea();
    EXPECT_EQ(0.0f, area.x);
    EXPECT_EQ(102.0f, area.y);
    EXPECT_EQ(1125.0f, area.width);
    EXPECT_EQ(2202.0f, area.height);
}

TEST_F(KelvoViewFixture, BelowSystemElevenTheSafeAreaIsTheWholeView)
{
    DeviceScope old(375, 812, 3, "10.3");
    UIView::ReplaceSafeAreaInsets([](const UIView&) { return UIEdgeInsets{44, 0, 34, 0}; });
    std::shared_ptr<KelvoView> view = PortraitView(375, 812, 3);
    view->safeAreaInsetsDidChange();
    UIView::ReplaceSafeAreaInsets(nullptr);
    const ScreenRect area = screen->GetSafeArea();
    EXPECT_EQ(0.0f, area.y);
    EXPECT_EQ(2436.0f, area.height);
}

TEST_F(KelvoViewFixture, AScreenWithoutAUsableNativeScaleRendersAtOne)
{
    for (double native : {std::numeric_limits<double>::quiet_NaN(), 0.0, 3.0})
    {
        SCOPED_TRACE(native);
        IOSHost::DeviceProfile profile = IOSHost::GetDeviceProfile();
        profile.nativeScale = native;
        IOSHost::SetDeviceProfile(profile);
        EXPECT_EQ(native == 3.0 ? 3.0f : 1.0f, ScreenScaleFactor(UIScreen::mainScreen()));
    }
}

TEST_F(KelvoViewFixture, ARotationRebuildsOnTheNextTickAndRendersTwoUnpresentedFrames)
{
    GetShellState().gfxInited = true;
    GetShellState().engineStarted = true;
    SetPlayerState(kPlayerRunning);
    std::shared_ptr<KelvoView> view = PortraitView(375, 667, 2);
    view->recreateRenderingSurface();
    ASSERT_EQ(1u, neighbours.rebuilds.size());
    neighbours.engineFrames = 0;

    view->willRotateToOrientation(3, 1);
    view->setBounds(CGRect{0, 0, 667, 375});
    EXPECT_FALSE(view->ShouldRecreateView()) << "layout waits for the next turn";
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_TRUE(view->ShouldRecreateView());
    EXPECT_EQ(1u, neighbours.rebuilds.size());

    view->recreateRenderingSurfaceIfNeeded();
    ASSERT_EQ(2u, neighbours.rebuilds.size());
    EXPECT_EQ(1334, neighbours.rebuilds.back().width);
    EXPECT_EQ(750, neighbours.rebuilds.back().height);
    EXPECT_EQ(2, neighbours.engineFrames);
    EXPECT_EQ(0, neighbours.framesWhilePresentAllowed);
    EXPECT_FALSE(GetShellState().presentSuppressed);
    EXPECT_FALSE(view->ShouldRecreateView());
    EXPECT_EQ(2, neighbours.backBufferHandOvers);
    EXPECT_EQ(2, neighbours.delegateBefore);
    EXPECT_EQ(2, neighbours.delegateAfter);
    EXPECT_EQ(1334, screen->GetWidth()) << "the colour buffer's size is the rendering size";

    view->didRotate();
    view->recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(2u, neighbours.rebuilds.size()) << "nothing changed since";
}

TEST_F(KelvoViewFixture, ARequestedZeroResolutionFollowsThePixelSize)
{
    GetShellState().gfxInited = true;
    screen->RequestResolution(0, 0, 1, 60);
    std::shared_ptr<KelvoView> portrait = PortraitView(375, 667, 2);
    KelvoView& view = *portrait;
    view.recreateRenderingSurface();
    ASSERT_EQ(1u, neighbours.rebuilds.size());
    EXPECT_EQ(750, neighbours.rebuilds[0].width);
    EXPECT_EQ(1334, neighbours.rebuilds[0].height);

    screen->RequestResolution(375, 667, 1, 60);
    view.recreateRenderingSurfaceIfNeeded();
    ASSERT_EQ(2u, neighbours.rebuilds.size()) << "a new request rebuilds";
    EXPECT_EQ(375, neighbours.rebuilds[1].width);
}

TEST_F(KelvoViewFixture, TheSampleCountFollowsTheQualityLevelClamped)
{
    EXPECT_EQ(1, GetDisplayMSAASampleCount(1)) << "no quality settings: the default";
    KelvoTesting::ScopedManager<QualitySettings> quality(kManagerQualitySettings);
    ASSERT_NE(nullptr, quality.get());
    for (const auto& [antiAliasing, samples] : {std::pair<int32_t, int32_t>{8, 4}, {0, 1}, {2, 2}, {4, 4}})
    {
        SCOPED_TRACE(antiAliasing);
        quality->GetLevelsForEditing()[static_cast<size_t>(quality->GetCurrentIndex())].antiAliasing = antiAliasing;
        EXPECT_EQ(samples, GetDisplayMSAASampleCount(1));
    }
}

TEST_F(KelvoViewFixture, OnlyTheSettingsOfTheTestRebuild)
{
    GetShellState().gfxInited = true;
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    KelvoTesting::ScopedManager<QualitySettings> quality(kManagerQualitySettings);
    ASSERT_NE(nullptr, settings.get());
    ASSERT_NE(nullptr, quality.get());
    QualitySetting& level = quality->GetLevelsForEditing()[static_cast<size_t>(quality->GetCurrentIndex())];
    std::shared_ptr<KelvoView> portrait = PortraitView(375, 667, 2);
    KelvoView& view = *portrait;
    view.recreateRenderingSurface();
    ASSERT_EQ(1u, neighbours.rebuilds.size());

    settings->metalFramebufferOnly = !settings->metalFramebufferOnly;
    view.recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(1u, neighbours.rebuilds.size()) << "framebuffer-only alone rebuilds nothing";

    neighbours.msaaSupported = false;
    level.antiAliasing = level.antiAliasing == 4 ? 2 : 4;
    view.recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(1u, neighbours.rebuilds.size()) << "samples do not count without multisampling";

    neighbours.msaaSupported = true;
    view.recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(2u, neighbours.rebuilds.size());

    settings->disableDepthAndStencilBuffers = !settings->disableDepthAndStencilBuffers;
    view.recreateRenderingSurfaceIfNeeded();
    ASSERT_EQ(3u, neighbours.rebuilds.size());
    EXPECT_EQ(settings->disableDepthAndStencilBuffers, neighbours.rebuilds.back().noDepthStencil);
    EXPECT_EQ(settings->metalFramebufferOnly, neighbours.rebuilds.back().framebufferOnly);
}

TEST_F(KelvoViewFixture, BeforeTheGraphicsDeviceARebuildOnlyForgetsTheBoundsChange)
{
    KelvoView view(CGRect{0, 0, 375, 667}, 2);
    view.setBounds(CGRect{0, 0, 667, 375});
    view.layoutIfNeeded();
    ASSERT_TRUE(view.ShouldRecreateView());
    view.recreateRenderingSurfaceIfNeeded();
    EXPECT_FALSE(view.ShouldRecreateView());
    EXPECT_TRUE(neighbours.rebuilds.empty());
    EXPECT_EQ(0, neighbours.backBufferHandOvers);
}

TEST_F(KelvoViewFixture, LayoutReachesSubviewsThatAnswerIt)
{
    struct Overlay final : UIView
    {
        int layouts = 0;
        bool onKelvoUpdateViewLayout() override
        {
            ++layouts;
            return true;
        }
    };
    auto view = std::make_shared<KelvoView>(CGRect{0, 0, 375, 667}, 2);
    auto overlay = std::make_shared<Overlay>();
    view->addSubview(overlay);
    view->addSubview(std::make_shared<UIView>());
    view->setNeedsLayout();
    view->setNeedsLayout();
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_EQ(1, overlay->layouts);
    EXPECT_FALSE(view->ShouldRecreateView()) << "the same bounds";
}

TEST(KelvoRenderingView, TheLayerClassFollowsTheApi)
{
    EXPECT_EQ(nullptr, KelvoRenderingView::layerClass());
    KelvoRenderingView::InitializeForAPI(apiOpenGLES3);
    EXPECT_STREQ("CAEAGLLayer", KelvoRenderingView::layerClass());
    KelvoRenderingView::InitializeForAPI(apiMetal);
    EXPECT_STREQ("CAMetalLayer", KelvoRenderingView::layerClass());
}

TEST_F(KelvoViewFixture, ScriptedFingersReachTheTouchListThroughTheEngineView)
{
    std::shared_ptr<KelvoView> view = PortraitView(375, 667, 2);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    window->addSubview(view);
    window->makeKeyAndVisible();
    IOSHost::ResetHostTouches();
    ResetTouchModuleForTests();
    SetTouchMainView(view.get());
    InitializeInput();

    IOSHost::ScriptedEvent event;
    event.event = IOSHost::SessionEvent::kTouch;
    event.text = "began 3 0 0";
    IOSHost::RaiseSessionEvent(UIApplication::sharedApplication(), event);
    ProcessInputForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(0, touch.id);
    EXPECT_EQ(kTouchPhaseBegan, touch.phase);
    EXPECT_FLOAT_EQ(1334.0f, touch.position[1]) << "the top left is the top of the screen";

    event.text = "ended 3 375 667";
    IOSHost::RaiseSessionEvent(UIApplication::sharedApplication(), event);
    ProcessInputForFrame();
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(kTouchPhaseEnded, touch.phase);
    EXPECT_FLOAT_EQ(750.0f, touch.position[0]);
    ProcessInputForFrame();
    EXPECT_EQ(0u, GetTouchCount());
    ResetTouchModuleForTests();
}
