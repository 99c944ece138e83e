// Interface orientation: the quarter-turn arithmetic, the orientation of a controller, the
// turn applied to a view, the autorotation mask, the shell's view controllers and their
// property-list and player-setting answers, createUI's warnings, and the orientation requests
// the application controller applies each frame.

#include <gtest/gtest.h>
#include <cmath>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/Tests/ShellViewTestSupport.h"
#include "Classes/UI/KelvoViewControllerBase.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/QuartzCore/CATransaction.h"
#include "Platform/iOS/UIKit/UIApplication.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedManager.h"

namespace OrientationTestsDetail
{
constexpr double kPi = 3.14159265358979323846;

using namespace ShellViewTesting;

// A controller whose view sits in a window on the main screen.
struct ControllerInWindow
{
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIViewController> controller;
    explicit ControllerInWindow(std::shared_ptr<UIViewController> c = std::make_shared<UIViewController>()) : controller(std::move(c))
    {
        controller->view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
        window->addSubview(controller->view);
        window->rootViewController = controller;
    }
};

// The application controller with a window and an engine view, not launched.
class ViewHandlingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellStateForTests();
        ResetViewControllerCachesForTests();
        ResetSplashScreenForTests();
        CATransaction::ResetCounts();
        IOSHost::RunLoop::main().Reset();
        screen->RequestOrientation(kPortrait);
        app = std::make_unique<KelvoAppController>();
        app->SetWindowAndView(std::make_shared<UIWindow>(UIScreen::mainScreen().bounds()), KelvoView::initFromMainScreen());
    }
    void TearDown() override
    {
        app.reset();
        ResetSplashScreenForTests();
        ResetShellStateForTests();
        IOSHost::RunLoop::main().Reset();
        UIScreen::mainScreen().SetInterfaceOrientation(1);
        UIApplication::sharedApplication().setStatusBarOrientation(1);
    }
    DeviceScope device{375, 667, 2};
    BundleScope bundle{""};
    ScreenManagerScope screen;
    SurfaceNeighbours neighbours;
    NeighboursScope installed{neighbours};
    std::unique_ptr<KelvoAppController> app;
};
}

using namespace OrientationTestsDetail;

TEST(OrientationSupport, QuarterTurnsLeadToTheTablesOrientations)
{
    const struct
    {
        double radians;
        int32_t after[4];
    } rows[] = {
        {0, {1, 2, 3, 4}},
        {kPi / 2, {3, 4, 2, 1}},
        {-kPi / 2, {4, 3, 1, 2}},
        {kPi, {2, 1, 4, 3}},
        {-kPi, {2, 1, 4, 3}},
    };
    for (const auto& row : rows)
    {
        for (int32_t from = 1; from <= 4; ++from)
        {
            SCOPED_TRACE(::testing::Message() << row.radians << " from " << from);
            EXPECT_EQ(row.after[from - 1], OrientationAfterTransform(from, CGAffineTransformMakeRotation(row.radians)));
        }
    }
}

TEST(OrientationSupport, AnOrientationOutsideTheTablesIsReportedAndKept)
{
    KelvoTesting::ConsoleCapture console;
    EXPECT_EQ(7, OrientationAfterTransform(7, CGAffineTransformMakeRotation(kPi / 2)));
    EXPECT_EQ("rotation unhandled: 90\n", console.Text());
    EXPECT_EQ(0, OrientationAfterTransform(0, CGAffineTransformMakeRotation(-kPi)));
}

TEST(OrientationSupportDeathTest, ATurnOtherThanAQuarterFailsTheAssertion)
{
    EXPECT_DEATH(OrientationAfterTransform(1, CGAffineTransformMakeRotation(kPi / 4)),
        "rotDeg == 0 \\|\\| rotDeg == 90 \\|\\| rotDeg == -90 \\|\\| rotDeg == 180 \\|\\| rotDeg == -180");
}

TEST(OrientationSupport, AControllerFollowsItsScreensTurnedOrigin)
{
    DeviceScope device(375, 667, 2);
    ControllerInWindow placed;
    for (int64_t orientation = 1; orientation <= 4; ++orientation)
    {
        SCOPED_TRACE(orientation);
        UIScreen::mainScreen().SetInterfaceOrientation(orientation);
        EXPECT_EQ(orientation, OrientationOfViewController(*placed.controller));
    }
    UIViewController outside;
    outside.view = std::make_shared<UIView>();
    EXPECT_EQ(1, OrientationOfViewController(outside)) << "no window: portrait";
    EXPECT_EQ(1, ClampOrientation(5));
    EXPECT_EQ(4, ClampOrientation(4));
}

TEST(OrientationSupport, ApplyingAnOrientationTurnsTheViewAndSwapsItsBounds)
{
    DeviceScope device(375, 667, 2);
    ControllerInWindow placed;
    UIView view(CGRect{0, 0, 375, 667});
    ApplyOrientationTransform(*placed.controller, view, 3);
    EXPECT_NEAR(0.0, view.transform().a, 1e-12);
    EXPECT_NEAR(1.0, view.transform().b, 1e-12);
    EXPECT_NEAR(-1.0, view.transform().c, 1e-12);
    EXPECT_NEAR(667.0, view.bounds().width, 1e-9);
    EXPECT_NEAR(375.0, view.bounds().height, 1e-9);

    // Back to portrait: the new transform is the inverse of the view's own.
    ApplyOrientationTransform(*placed.controller, view, 1);
    EXPECT_NEAR(0.0, view.transform().a, 1e-12);
    EXPECT_NEAR(-1.0, view.transform().b, 1e-12);
    EXPECT_NEAR(375.0, view.bounds().width, 1e-9);
    EXPECT_NEAR(667.0, view.bounds().height, 1e-9);
}

TEST(OrientationSupport, TheAutorotationMaskTurnsEngineLandscapesAround)
{
    ScreenManagerScope screen;
    EXPECT_EQ(0u, AutorotationMask());
    const struct
    {
        int32_t engine;
        uint64_t mask;
    } cases[] = {{kPortrait, 2}, {kPortraitUpsideDown, 4}, {kLandscapeLeft, 8}, {kLandscapeRight, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.engine);
        screen->SetAllowedAutorotation(c.engine, true);
        EXPECT_EQ(c.mask, AutorotationMask());
        screen->SetAllowedAutorotation(c.engine, false);
    }
    screen->SetAllowedAutorotation(kLandscapeLeft, true);
    screen->SetAllowedAutorotation(kLandscapeRight, true);
    EXPECT_EQ(24u, AutorotationMask());
}

TEST_F(ViewHandlingFixture, FixedControllersAllowOneOrientationAndSetItAsTheyAppear)
{
    const struct
    {
        int32_t orientation;
        uint64_t mask;
    } cases[] = {{1, 2}, {2, 4}, {4, 16}, {3, 8}};
    int appeared = 0;
    const int64_t observer =
        NSNotificationCenter::defaultCenter().addObserver(kKelvoViewWillAppear, [&appeared](const NSNotification&) { ++appeared; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        std::shared_ptr<UIViewController> controller = app->createKelvoViewControllerForOrientation(c.orientation);
        EXPECT_EQ(c.mask, controller->supportedInterfaceOrientations());
        EXPECT_TRUE(controller->shouldAutorotate());
        controller->viewWillAppear(false);
        EXPECT_EQ(c.orientation, app->interfaceOrientation());
        EXPECT_EQ(c.orientation, app->engineView()->contentOrientation());
    }
    NSNotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(4, appeared);
}

TEST_F(ViewHandlingFixture, RootControllersAreCachedPerOrientation)
{
    std::shared_ptr<UIViewController> first = app->createRootViewControllerForOrientation(3);
    EXPECT_EQ(first, app->createRootViewControllerForOrientation(3));
    EXPECT_EQ(first.get(), app->cachedViewController(3));
    EXPECT_EQ(nullptr, app->cachedViewController(0));
    screen->RequestOrientation(kAutoRotation);
    std::shared_ptr<UIViewController> automatic = app->createRootViewController();
    EXPECT_NE(nullptr, dynamic_cast<KelvoDefaultViewController*>(automatic.get()));
    EXPECT_EQ(automatic.get(), app->cachedViewController(0));
}

TEST_F(ViewHandlingFixture, ControllerFactoriesRefuseBadOrientations)
{
    EXPECT_DEATH(app->createKelvoViewControllerForOrientation(5), "bad UIInterfaceOrientation provided");
    EXPECT_DEATH(app->createRootViewControllerForOrientation(0), "Bad UIInterfaceOrientation provided");
}

TEST_F(ViewHandlingFixture, TheDefaultControllerAnswersTheAutorotationsOnlyWhenAutorotating)
{
    KelvoDefaultViewController controller;
    EXPECT_DEATH(controller.supportedInterfaceOrientations(), "KelvoDefaultViewController should be used only if kelvo is set to autorotate");
    screen->RequestOrientation(kAutoRotation);
    screen->SetAllowedAutorotation(kPortrait, true);
    screen->SetAllowedAutorotation(kLandscapeRight, true);
    EXPECT_EQ(18u, controller.supportedInterfaceOrientations());
}

TEST(ViewControllerAnswers, StatusBarFollowsThePropertyList)
{
    const struct
    {
        const char* entries;
        bool hidden;
        int64_t style;
    } cases[] = {
        {"", true, 0},
        {"<key>UIStatusBarHidden</key><false/>", false, 0},
        {"<key>UIStatusBarHidden</key><true/><key>UIStatusBarStyle</key><string>UIStatusBarStyleLightContent</string>", true, 1},
        {"<key>UIStatusBarStyle</key><string>UIStatusBarStyleDefault</string>", true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entries);
        BundleScope bundle(c.entries);
        ResetViewControllerCachesForTests();
        KelvoPortraitOnlyViewController controller;
        EXPECT_EQ(c.hidden, controller.prefersStatusBarHidden());
        EXPECT_EQ(c.style, controller.preferredStatusBarStyle());
    }
    ResetViewControllerCachesForTests();
}

TEST(ViewControllerAnswers, GestureEdgesAndTheHomeIndicatorFollowThePlayerSettings)
{
    KelvoLandscapeLeftOnlyViewController controller;
    EXPECT_EQ(0u, controller.preferredScreenEdgesDeferringSystemGestures());
    EXPECT_FALSE(controller.prefersHomeIndicatorAutoHidden());
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    ASSERT_NE(nullptr, settings.get());
    settings->deferSystemGesturesMode = kScreenEdgeTop | kScreenEdgeBottom;
    settings->hideHomeButton = true;
    EXPECT_EQ(5u, controller.preferredScreenEdgesDeferringSystemGestures());
    EXPECT_TRUE(controller.prefersHomeIndicatorAutoHidden());
}

TEST_F(ViewHandlingFixture, CreateUIWarnsOnlyWhenControllerBasedStatusBarAppearanceIsOff)
{
    const struct
    {
        const char* entries;
        bool warned;
    } cases[] = {
        {"<key>UIViewControllerBasedStatusBarAppearance</key><false/>", true},
        {"<key>UIViewControllerBasedStatusBarAppearance</key><true/>", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entries);
        BundleScope entries(c.entries);
        KelvoTesting::ConsoleCapture console;
        app->createUI();
        const std::string text = "\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\n"
                                 "Apple actively discourages that, and all application-wide methods of changing status bar appearance are deprecated\n";
        EXPECT_EQ(c.warned, console.Text().find(text) != std::string::npos) << console.Text();
        EXPECT_EQ(app->kelvoView(), app->rootView());
        EXPECT_EQ(app->rootView(), app->rootController()->view);
        ResetSplashScreenForTests();
    }
}

TEST_F(ViewHandlingFixture, ARotationToAnUnsupportedOrientationChangesNothingButTheBaseRuns)
{
    app->createUI();
    auto controller = std::dynamic_pointer_cast<KelvoViewControllerBase>(app->createRootViewControllerForOrientation(1));
    ASSERT_NE(nullptr, controller);
    app->window()->rootViewController = controller;
    app->window()->addSubview(app->rootView());
    const int64_t before = app->interfaceOrientation();
    UIViewControllerTransitionCoordinator coordinator;
    coordinator.targetTransform = CGAffineTransformMakeRotation(kPi / 2);
    controller->viewWillTransitionToSize(CGSize{667, 375}, &coordinator);
    coordinator.Complete();
    EXPECT_EQ(before, app->interfaceOrientation());
    EXPECT_FALSE(app->engineView()->IsRotating());
    EXPECT_EQ(1, controller->BaseTransitionCalls());
    EXPECT_EQ(667.0, controller->LastTransitionSize().width);
}

TEST_F(ViewHandlingFixture, ASupportedRotationIsAnnouncedAndEndsWithTheCoordinator)
{
    screen->RequestOrientation(kAutoRotation);
    for (int32_t engine = kPortrait; engine <= kLandscapeRight; ++engine)
        screen->SetAllowedAutorotation(engine, true);
    app->createUI();
    auto controller = std::dynamic_pointer_cast<KelvoViewControllerBase>(app->rootController());
    ASSERT_NE(nullptr, controller);
    app->window()->rootViewController = controller;
    app->window()->addSubview(app->rootView());
    UIViewControllerTransitionCoordinator coordinator;
    coordinator.targetTransform = CGAffineTransformMakeRotation(kPi / 2);
    controller->viewWillTransitionToSize(CGSize{667, 375}, &coordinator);
    EXPECT_EQ(3, app->interfaceOrientation());
    EXPECT_TRUE(app->engineView()->IsRotating());
    EXPECT_FALSE(UIView::areAnimationsEnabled()) << "without OS autorotation the turn is not animated";
    coordinator.Complete();
    EXPECT_FALSE(app->engineView()->IsRotating());
    EXPECT_TRUE(UIView::areAnimationsEnabled());
    EXPECT_TRUE(app->rootView()->NeedsLayout());
    EXPECT_EQ(1, controller->BaseTransitionCalls());
}

TEST_F(ViewHandlingFixture, AFixedRequestSwapsTheRootControllerAndTheStatusBarInOneTransaction)
{
    app->createUI();
    app->showGameUI();
    CATransaction::ResetCounts();
    screen->RequestOrientation(kLandscapeLeft);
    app->checkOrientationRequest();
    EXPECT_NE(nullptr, dynamic_cast<KelvoLandscapeRightOnlyViewController*>(app->rootViewController()));
    EXPECT_EQ(app->rootController(), app->window()->rootViewController);
    EXPECT_EQ(app->rootView(), app->rootController()->view);
    EXPECT_EQ(3, UIApplication::sharedApplication().statusBarOrientation());
    EXPECT_EQ(1, CATransaction::Begins());
    EXPECT_EQ(1, CATransaction::Commits());
    EXPECT_EQ(3, app->interfaceOrientation());
    EXPECT_FALSE(screen->IsOrientationRequested()) << "the request is served";
}

TEST_F(ViewHandlingFixture, AutoRotationWithTheDefaultControllerInPlaceOnlyAttemptsARotation)
{
    screen->RequestOrientation(kAutoRotation);
    screen->SetAllowedAutorotation(kPortrait, true);
    app->createUI();
    app->showGameUI();
    UIViewController* defaultController = app->cachedViewController(0);
    ASSERT_NE(nullptr, defaultController);
    ASSERT_EQ(defaultController, app->rootViewController());

    const int attempts = UIViewController::RotationAttempts();
    screen->SetAllowedAutorotation(kLandscapeLeft, true);
    app->checkOrientationRequest();
    EXPECT_EQ(attempts + 1, UIViewController::RotationAttempts());
    EXPECT_EQ(defaultController, app->rootViewController());
    EXPECT_TRUE(screen->IsAutorotationChanged()) << "the request stays for the next frame";
}

TEST_F(ViewHandlingFixture, AChangedAutorotationSetReplacesTheDefaultController)
{
    screen->RequestOrientation(kAutoRotation);
    screen->SetAllowedAutorotation(kLandscapeLeft, true);
    app->createUI();
    app->showGameUI();
    UIViewController* before = app->cachedViewController(0);
    ASSERT_NE(nullptr, before);
    // The interface is in portrait, which the new set leaves out.
    screen->SetAllowedAutorotation(kLandscapeRight, true);
    app->checkOrientationRequest();
    EXPECT_NE(before, app->cachedViewController(0));
    EXPECT_EQ(app->cachedViewController(0), app->rootViewController());
    EXPECT_FALSE(screen->IsAutorotationChanged());
}

TEST_F(ViewHandlingFixture, TheEngineViewTakesTheOrientationItIsToldOf)
{
    KelvoView& view = *app->engineView();
    const struct
    {
        int32_t current, newOrientation, oldOrientation, expected;
    } cases[] = {
        {kPortrait, 3, 0, 3}, // no old orientation: the new one unchanged
        {kPortrait, 7, 0, 1}, // above 4 counts as portrait
        {kPortrait, 3, 1, 3}, // a quarter turn from portrait
        {kLandscapeRight, 1, 4, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.newOrientation << " from " << c.oldOrientation);
        view.willRotateToOrientation(c.current, 0);
        view.willRotateToOrientation(c.newOrientation, c.oldOrientation);
        EXPECT_EQ(c.expected, view.contentOrientation());
        EXPECT_TRUE(view.IsRotating());
        view.didRotate();
        EXPECT_FALSE(view.IsRotating());
    }
}

TEST_F(ViewHandlingFixture, HomeIndicatorAndGestureChangesReachEveryCachedController)
{
    app->createRootViewControllerForOrientation(1);
    app->createRootViewControllerForOrientation(4);
    app->notifyHideHomeButtonChange();
    app->notifyDeferSystemGesturesChange();
    int controllers = 0;
    app->executeForEveryViewController([&controllers](UIViewController& controller) {
        ++controllers;
        EXPECT_EQ(1, controller.HomeIndicatorUpdates());
        EXPECT_EQ(1, controller.GestureEdgeUpdates());
    });
    EXPECT_EQ(2, controllers);
}
