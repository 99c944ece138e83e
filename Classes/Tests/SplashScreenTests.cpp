// The launch splash: the storyboard case, the launch image names for phones and pads, the
// rotation of a non-rotating phone splash with a launch nib, the activity indicator, and
// showGameUI taking both away.

#include <gtest/gtest.h>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/Tests/ShellViewTestSupport.h"
#include "Classes/UI/KelvoViewControllerBase.h"
#include "Classes/UI/SplashScreen.h"

namespace SplashScreenTestsDetail
{
using namespace ShellViewTesting;

const char* const kPortraitOnly = "<key>UISupportedInterfaceOrientations</key><array>"
                                  "<string>UIInterfaceOrientationPortrait</string></array>";
const char* const kLandscapeOnly = "<key>UISupportedInterfaceOrientations</key><array>"
                                   "<string>UIInterfaceOrientationLandscapeLeft</string>"
                                   "<string>UIInterfaceOrientationLandscapeRight</string></array>";

class SplashFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen->RequestOrientation(kPortrait);
        ResetShellStateForTests();
        ResetSplashScreenForTests();
        ResetViewControllerCachesForTests();
        UIImage::ClearRequestedNames();
        IOSHost::RunLoop::main().Reset();
    }
    void TearDown() override
    {
        ResetSplashScreenForTests();
        ResetShellStateForTests();
        IOSHost::RunLoop::main().Reset();
    }
    ScreenManagerScope screen;
    SurfaceNeighbours neighbours;
    NeighboursScope installed{neighbours};
};
}

using namespace SplashScreenTestsDetail;

TEST_F(SplashFixture, ALaunchStoryboardLeavesNoSplashViewAndLooksUpNoImage)
{
    DeviceScope device(375, 667, 2);
    BundleScope bundle(kPortraitOnly, {"LaunchScreen.storyboardc"});
    UIWindow window(UIScreen::mainScreen().bounds());
    ShowSplashScreen(window);
    EXPECT_EQ(nullptr, GetSplashView());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    ASSERT_NE(nullptr, window.rootViewController);
    EXPECT_TRUE(window.isKeyAndVisible());
    EXPECT_TRUE(UIImage::RequestedNames().empty());
}

TEST_F(SplashFixture, APhoneTriesItsLaunchImagesBestFirst)
{
    DeviceScope device(375, 667, 2, "10.0");
    BundleScope bundle(kPortraitOnly, {"LaunchImage@2x.png"});
    UIWindow window(UIScreen::mainScreen().bounds());
    ShowSplashScreen(window);
    const std::vector<std::string> expected = {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x"};
    EXPECT_EQ(expected, UIImage::RequestedNames());
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(nullptr, splash);
    ASSERT_NE(nullptr, splash->ImageView());
    EXPECT_NE(std::string::npos, splash->ImageView()->image()->path().find("LaunchImage@2x.png"));
    EXPECT_EQ(SplashScreenController::Instance(), window.rootViewController.get());
}

TEST(LaunchImageNames, FollowDeviceSizeScaleAndOrientation)
{
    OrientationMask portrait;
    portrait.portrait = true;
    OrientationMask landscape;
    landscape.landscapeLeft = true;
    const struct
    {
        int64_t idiom;
        OrientationMask mask;
        double w, h, scale;
        int32_t orientation;
        std::vector<std::string> names;
    } cases[] = {
        {0, portrait, 375, 667, 2, 1, {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, 375, 667, 1, 1, {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {0, portrait, 320, 568, 2, 1, {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {0, landscape, 414, 736, 3, 3, {"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, 375, 812, 3, 1, {"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {1, portrait, 768, 1024, 3, 1, {"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}},
        {1, landscape, 768, 1024, 1, 1, {"LaunchImage-700-Landscape~ipad", "LaunchImage"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.names.front());
        EXPECT_EQ(c.names, LaunchImageNames(c.idiom, c.mask, c.w, c.h, c.orientation, c.scale));
    }
}

TEST_F(SplashFixture, ALandscapeOnlyAppWithALaunchNibOnANonRotatingPhoneTurnsTheSplash)
{
    DeviceScope device(375, 667, 2, "10.0");
    BundleScope bundle(std::string(kLandscapeOnly) + "<key>UILaunchStoryboardName</key><string>LaunchScreen-iPhone</string>",
        {"LaunchScreen-iPhone.nib"});
    UIWindow window(UIScreen::mainScreen().bounds());
    ShowSplashScreen(window);
    EXPECT_FALSE(SplashAutorotates());
    EXPECT_TRUE(SplashUsesLaunchScreenNib());
    EXPECT_EQ(3, SplashRotationMode());
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(nullptr, splash);
    EXPECT_NE(nullptr, splash->XibView());
    EXPECT_EQ(nullptr, splash->ImageView());
    EXPECT_NEAR(667.0, splash->bounds().width, 1e-9) << "turned to landscape";
    EXPECT_EQ(uint64_t(8), SplashScreenController::Instance()->supportedInterfaceOrientations())
        << "a non-rotating splash keeps one landscape";
}

TEST_F(SplashFixture, TheIndicatorShowsOnlyForAStyleOfZeroOrMore)
{
    DeviceScope device(375, 667, 2);
    const struct
    {
        const char* entries;
        bool shown;
    } cases[] = {
        {"", false},
        {"<key>Kelvo_LoadingActivityIndicatorStyle</key><integer>-1</integer>", false},
        {"<key>Kelvo_LoadingActivityIndicatorStyle</key><integer>2</integer>", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entries);
        BundleScope bundle(c.entries);
        KelvoAppController app;
        app.SetWindowAndView(std::make_shared<UIWindow>(UIScreen::mainScreen().bounds()), KelvoView::initFromMainScreen());
        app.createUI();
        ASSERT_NE(nullptr, GetSplashView());
        EXPECT_EQ(c.shown, GetActivityIndicator() != nullptr);
        if (c.shown)
        {
            EXPECT_TRUE(GetActivityIndicator()->isAnimating());
            EXPECT_EQ(2, GetActivityIndicator()->style());
            EXPECT_EQ(GetSplashView(), GetActivityIndicator()->superview());
        }
        app.showGameUI();
        EXPECT_EQ(nullptr, GetSplashView()) << "showGameUI removes the splash";
        EXPECT_EQ(nullptr, GetActivityIndicator());
        EXPECT_EQ(app.rootController(), app.window()->rootViewController);
        EXPECT_EQ(app.window(), app.rootView()->superview().get());
        ResetSplashScreenForTests();
        ResetShellStateForTests();
    }
}
