// The device's screen manager: size reports and their orientation correction, resolution
// requests turned to the orientation, orientation requests against the device's mask, the
// sleep timeout over the idle timer, the safe area, displays, and its installation.

#include <gtest/gtest.h>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/UIKit/UIApplication.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace ScreenManagerIPhoneTestsDetail
{
class ModelScope
{
public:
    explicit ModelScope(const char* machine) : m_Saved(IOSHost::GetDeviceProfile())
    {
        IOSHost::DeviceProfile profile = m_Saved;
        profile.machine = machine;
        IOSHost::SetDeviceProfile(profile);
        ResetDeviceSettingsForTests();
    }
    ~ModelScope()
    {
        IOSHost::SetDeviceProfile(m_Saved);
        ResetDeviceSettingsForTests();
    }

private:
    IOSHost::DeviceProfile m_Saved;
};
}

using namespace ScreenManagerIPhoneTestsDetail;

TEST(ScreenManagerIPhone, SizeReportsCorrectTheOrientation)
{
    struct Case
    {
        int32_t width, height, reported, kept;
    } cases[] = {
        {1125, 2436, kLandscapeLeft, kPortraitUpsideDown},
        {1125, 2436, kLandscapeRight, kPortrait},
        {2436, 1125, kPortrait, kLandscapeLeft},
        {2436, 1125, kPortraitUpsideDown, kLandscapeRight},
        {1125, 2436, kPortrait, kPortrait},
        {2436, 1125, kLandscapeRight, kLandscapeRight},
        {1125, 2436, kScreenOrientationUnknown, kScreenOrientationUnknown},
    };
    for (const Case& c : cases)
    {
        ScreenManagerIPhone screen;
        EXPECT_EQ(c.kept, screen.SetScreenSizeAndOrientation(c.width, c.height, c.reported)) << c.width << "x" << c.height << " " << c.reported;
        EXPECT_EQ(c.kept, screen.GetScreenOrientation());
        int32_t w = 0, h = 0;
        screen.GetScreenPixelSize(w, h);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
    }
    ScreenManagerIPhone screen;
    screen.SetScreenSizeAndOrientation(750, 1334, kPortrait);
    EXPECT_EQ(750, screen.GetWidth());
    EXPECT_EQ(1334, screen.GetHeight());
}

TEST(ScreenManagerIPhone, ARequestedResolutionFollowsTheOrientation)
{
    ScreenManagerIPhone screen;
    screen.SetScreenSizeAndOrientation(1125, 2436, kPortrait);
    screen.RequestResolution(1280, 720, 1, 60);
    EXPECT_EQ(1280, screen.GetPendingWidth()) << "the base keeps the request as given";
    EXPECT_EQ(1125, screen.GetWidth()) << "answered from the next report";
    screen.SetScreenSizeAndOrientation(1125, 2436, kPortrait);
    EXPECT_EQ(720, screen.GetWidth());
    EXPECT_EQ(1280, screen.GetHeight());
    screen.SetScreenSizeAndOrientation(2436, 1125, kLandscapeLeft);
    EXPECT_EQ(1280, screen.GetWidth()) << "turned with the screen";
    EXPECT_EQ(720, screen.GetHeight());
    const Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(1280, current.width);
    EXPECT_EQ(IOSHost::GetDeviceProfile().maximumFramesPerSecond, current.refreshRate);
    EXPECT_EQ(2436, screen.GetDisplayResolution().width);
}

TEST(ScreenManagerIPhone, OrientationRequestsAgainstTheDeviceMask)
{
    {
        ModelScope model("iPhone10,3");
        ScreenManagerIPhone screen;
        screen.SetScreenSizeAndOrientation(1125, 2436, kPortrait);
        screen.RequestOrientation(kPortraitUpsideDown);
        EXPECT_FALSE(screen.IsOrientationRequested()) << "not allowed on this device: dropped";
        EXPECT_EQ(kPortrait, screen.GetRequestedOrientation());
        EXPECT_EQ(kPortraitUpsideDown, screen.GetRequestedOrientationField());
        screen.RequestOrientation(kAutoRotation);
        EXPECT_TRUE(screen.IsOrientationRequested());
        EXPECT_TRUE(screen.IsAutorotating());
        EXPECT_EQ(kAutoRotation, screen.GetRequestedOrientation());
    }
    {
        ModelScope model("iPhone9,1");
        ScreenManagerIPhone screen;
        screen.SetScreenSizeAndOrientation(750, 1334, kPortrait);
        screen.RequestOrientation(kPortraitUpsideDown);
        EXPECT_TRUE(screen.IsOrientationRequested());
        EXPECT_FALSE(screen.IsAutorotating());
        EXPECT_EQ(kPortraitUpsideDown, screen.GetRequestedOrientation());
        screen.SetAllowedAutorotation(kLandscapeLeft, true);
        EXPECT_TRUE(screen.IsAutorotationChanged());
        EXPECT_TRUE(screen.IsAutorotationEnabled(kLandscapeLeft));
        EXPECT_FALSE(screen.IsAutorotationEnabled(kPortrait));
        screen.ClearOrientationRequest();
        EXPECT_FALSE(screen.IsOrientationRequested());
        EXPECT_FALSE(screen.IsAutorotationChanged());
        EXPECT_EQ(kPortrait, screen.GetRequestedOrientation());
        screen.RequestOrientation(9);
        EXPECT_FALSE(screen.IsOrientationRequested()) << "no such orientation";
    }
}

TEST(ScreenManagerIPhone, SleepTimeoutIsTheIdleTimer)
{
    ScreenManagerIPhone screen;
    struct Case
    {
        int32_t set, answer;
        bool disabled;
    } cases[] = {{-1, -1, true}, {30, 15, false}, {-1, -1, true}, {0, 15, false}, {-2, 15, false}};
    for (const Case& c : cases)
    {
        screen.SetSleepTimeout(c.set);
        EXPECT_EQ(c.disabled, UIApplication::sharedApplication().isIdleTimerDisabled()) << c.set;
        EXPECT_EQ(c.answer, screen.GetSleepTimeout()) << c.set;
    }
}

TEST(ScreenManagerIPhone, SetScreenOrientationOnlyComplains)
{
    ScreenManagerIPhone screen;
    screen.SetScreenSizeAndOrientation(750, 1334, kPortrait);
    KelvoTesting::ConsoleCapture console;
    screen.SetScreenOrientation(kLandscapeLeft);
    EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", console.Text());
    EXPECT_EQ(kPortrait, screen.GetScreenOrientation());
}

TEST(ScreenManagerIPhone, TheSafeAreaIsScaledToTheRenderingSizeAndRounded)
{
    ScreenManagerIPhone screen;
    screen.SetSafeArea(0, 102, 1125, 2202);
    const ScreenRect none = screen.GetSafeArea();
    EXPECT_EQ(0.0f, none.width) << "no size yet: zeros, not a division by zero";
    EXPECT_EQ(0.0f, none.height);
    screen.SetScreenSizeAndOrientation(1125, 2436, kPortrait);
    screen.SetRenderResolution(750, 1624);
    const ScreenRect area = screen.GetSafeArea();
    EXPECT_EQ(0.0f, area.x);
    EXPECT_EQ(68.0f, area.y); // 102 * 1624 / 2436
    EXPECT_EQ(750.0f, area.width);
    EXPECT_EQ(1468.0f, area.height); // 2202 * 1624 / 2436
    screen.SetSafeArea(1.4f, 1.6f, 10, 10);
    screen.SetRenderResolution(1125, 2436);
    EXPECT_EQ(1.0f, screen.GetSafeArea().x);
    EXPECT_EQ(2.0f, screen.GetSafeArea().y);
}

TEST(ScreenManagerIPhone, DisplayEntriesExistBelowTheCount)
{
    ScreenManagerIPhone screen;
    EXPECT_EQ(nullptr, screen.GetDisplayEntry(0)) << "the table is empty at start";
    screen.SetScreenSizeAndOrientation(750, 1334, kPortrait);
    screen.SetDisplayCount(2);
    ScreenManagerIPhone::DisplayEntry* main = screen.GetDisplayEntry(0);
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(main->sizesFetched);
    EXPECT_EQ(750, main->systemWidth);
    EXPECT_NE(nullptr, screen.GetDisplayEntry(1));
    EXPECT_EQ(nullptr, screen.GetDisplayEntry(2));
    EXPECT_EQ(nullptr, screen.GetDisplayEntry(-1));
    screen.SetDisplayCount(99);
    EXPECT_NE(nullptr, screen.GetDisplayEntry(ScreenManagerIPhone::kMaxDisplays - 1));
    EXPECT_EQ(nullptr, screen.GetDisplayEntry(ScreenManagerIPhone::kMaxDisplays));
}

TEST(ScreenManagerIPhone, DpiAndTargetScaleFollowTheDevice)
{
    ModelScope model("iPhone10,3");
    ScreenManagerIPhone screen;
    EXPECT_EQ(458.0f, screen.GetDPI());
    EXPECT_EQ(-1.0f, screen.GetTargetDpiScale(3.0f)) << "no fixed-density scaling without player settings";
}

TEST(ScreenManagerIPhone, StartUpInstallsItAndItsHeightForInput)
{
    ASSERT_EQ(nullptr, GetScreenManagerIPhone());
    CreateScreenManagerIPhone();
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(screen, GetScreenManagerPtr());
    screen->SetScreenSizeAndOrientation(750, 1334, kPortrait);
    EXPECT_EQ(1334, GetInputScreenHeight());
    DestroyScreenManagerIPhone();
    EXPECT_EQ(nullptr, GetScreenManagerIPhone());
    EXPECT_EQ(nullptr, GetScreenManagerPtr());
    EXPECT_NE(1334, GetInputScreenHeight());
}
