// The engine's services for the shell: the OpenGL ES context services over the displays, the
// frame statistics, the back-buffer blitter's sRGB choice, the advertising identifier and the
// native keyboard object.
#include <gtest/gtest.h>
#include <memory>
#include "Classes/Kelvo/DisplayManager.h"
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ScriptShellBridge.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include "PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BackbufferBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/GLTestHost.h"
#include "Runtime/Testing/ScopedManager.h"

namespace EngineServicesTestsDetail
{
class CountingCameras final : public DisplayCameras
{
public:
    int aspectUpdates = 0;
    void UpdateImplicitCameraAspects() override { ++aspectUpdates; }
};

// The displays with a main connection on a rendering view, the API chosen (or none).
class DisplaysScope
{
public:
    explicit DisplaysScope(int32_t api)
    {
        ResetRenderingForTests();
        ResetEngineServicesForTests();
        DestroyDisplayManagerForTests();
        if (api != kRenderingAPINone)
            chosen = SelectRenderingAPIForTests(api);
        KelvoRenderingView::InitializeForAPI(api);
        DisplayManager::Initialize();
        window = std::make_shared<UIWindow>(CGRect{0, 0, 16, 16});
        view = std::make_shared<KelvoRenderingView>(CGRect{0, 0, 16, 16});
        DisplayManager::Instance().mainDisplay()->createWithWindow(window, view);
        previousCameras = SetDisplayCameras(&cameras);
    }
    ~DisplaysScope()
    {
        SetDisplayCameras(previousCameras);
        EAGLContext::setCurrentContext(nullptr);
        DestroyDisplayManagerForTests();
        ResetEngineServicesForTests();
        ResetRenderingForTests();
        KelvoRenderingView::InitializeForAPI(kRenderingAPINone);
    }
    bool chosen = false;
    CountingCameras cameras;
    DisplayCameras* previousCameras = nullptr;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view;
};

class ProfileScope
{
public:
    ProfileScope() : m_Saved(IOSHost::GetDeviceProfile()) {}
    ~ProfileScope() { IOSHost::SetDeviceProfile(m_Saved); }
    IOSHost::DeviceProfile profile() const { return m_Saved; }

private:
    IOSHost::DeviceProfile m_Saved;
};
}

using namespace EngineServicesTestsDetail;

TEST(EngineServices, TheMasterContextServiceKeepsBothContextsAndMakesTheMainOneCurrent)
{
    KELVO_REQUIRE_GL();
    DisplaysScope displays(apiOpenGLES3);
    ASSERT_TRUE(displays.chosen);
    EXPECT_TRUE(InitMasterContextGLES(3));
    EXPECT_EQ(GetMainGLESContext(), GetMasterContextGLES());
    EAGLContext* main = GetMainDisplaySurfaceContext();
    ASSERT_NE(nullptr, main);
    EXPECT_NE(GetMasterContextGLES(), main);
    EXPECT_EQ(GetMasterContextGLES()->sharegroup(), main->sharegroup());
    EXPECT_EQ(main, EAGLContext::currentContext());
    EXPECT_EQ(1, displays.cameras.aspectUpdates);
    ClearCurrentContextGLES();
    EXPECT_EQ(nullptr, GetCurrentContextGLES());
    EXPECT_TRUE(MakeMainContextCurrentGLES());
    EXPECT_EQ(main, GetCurrentContextGLES());
    bool mustRecreate = true;
    EXPECT_TRUE(CheckContextResetGLES(mustRecreate));
    EXPECT_FALSE(mustRecreate);
    EXPECT_TRUE(IsContextValidGLES());
}

TEST(EngineServices, WithoutAMasterContextEveryStepStillRunsAndTheAnswerIsFalse)
{
    DisplaysScope displays(kRenderingAPINone);
    EXPECT_FALSE(InitMasterContextGLES(2));
    EXPECT_EQ(nullptr, GetMasterContextGLES());
    EXPECT_EQ(nullptr, EAGLContext::currentContext());
    EXPECT_EQ(1, displays.cameras.aspectUpdates);
    EXPECT_NE(nullptr, DisplayManager::Instance().mainDisplay()->surface());
    EXPECT_TRUE(MakeMainContextCurrentGLES());
    EXPECT_EQ(nullptr, EAGLContext::currentContext());
}

TEST(EngineServices, FrameStatsLeaveTheTimingFieldsZeroAndKeepTheLow32BitsOfCounters)
{
    GfxDeviceStats frame;
    frame.drawCalls = 7;
    frame.batches = 5;
    frame.triangles = (uint64_t(3) << 32) + 11;
    frame.vertices = (uint64_t(1) << 33) + 13;
    frame.dynamicBatchedPrimitives = (uint64_t(1) << 32) + 2;
    frame.setPassCalls = uint64_t(1) << 40;
    KelvoFrameStats stats;
    std::memset(&stats, 0xAB, sizeof(stats));
    FillFrameStats(frame, stats);
    for (uint64_t timing : stats.frameTiming)
        EXPECT_EQ(0u, timing);
    EXPECT_EQ(0, stats.frameTimingValue);
    EXPECT_EQ(11, stats.triangles);
    EXPECT_EQ(13, stats.vertices);
    EXPECT_EQ(7, stats.drawCalls);
    EXPECT_EQ(5, stats.batches);
    EXPECT_EQ(2, stats.dynamicBatchedTriangles);
    EXPECT_EQ(uint64_t(1) << 40, stats.drawCounterValue);
    EXPECT_EQ(0, stats.thirdVertices);
}

TEST(EngineServices, TheBlitterKeepsTheSRGBChoiceOfItsFirstRequest)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    ASSERT_NE(nullptr, settings.get());
    ResetEngineServicesForTests();
    settings->m_ActiveColorSpace = 1;
    GetGraphicsCapsGLES().hasSRGBWrite = false;
    BackbufferBlitter& blitter = GetBackbufferBlitterGLES();
    EXPECT_TRUE(blitter.HasProgram());
    EXPECT_EQ(0, blitter.srgb);
    GetGraphicsCapsGLES().hasSRGBWrite = true;
    EXPECT_EQ(0, GetBackbufferBlitterGLES().srgb);
    ReleaseBackbufferBlitterGLES();
    EXPECT_FALSE(blitter.HasProgram());
    EXPECT_EQ(1, GetBackbufferBlitterGLES().srgb);
    ReleaseBackbufferBlitterGLES();
}

TEST(EngineServices, TheAdvertisingIdentifierIsEmptyWithoutTheFrameworkAndTheAnswerIsTrue)
{
    ProfileScope scope;
    struct Case
    {
        bool framework, tracking;
        const char* identifier;
    };
    const Case cases[] = {{false, true, ""}, {true, true, "6B29FC40-CA47-1067-B31D-00DD010662DA"}, {true, false, "6B29FC40-CA47-1067-B31D-00DD010662DA"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        IOSHost::DeviceProfile profile = scope.profile();
        profile.advertisingFramework = c.framework;
        profile.advertisingTrackingEnabled = c.tracking;
        profile.advertisingIdentifier = "6B29FC40-CA47-1067-B31D-00DD010662DA";
        IOSHost::SetDeviceProfile(profile);
        core::string identifier("stale");
        bool tracking = !c.tracking;
        EXPECT_TRUE(FillAdvertisingIdentifier(identifier, tracking));
        EXPECT_STREQ(c.identifier, identifier.c_str());
        EXPECT_EQ(c.framework && c.tracking, tracking);
    }
}

TEST(EngineServices, TheKeyboardIsCancelledAndInactiveUntilOneIsMadeThenVisibleAndActive)
{
    InstallScriptShellServices();
    KeyboardDelegate::DestroyForTests();
    EXPECT_EQ(ScriptShellServices::kKeyboardCanceled, NativeTouchScreenKeyboard::GetStatus());
    EXPECT_FALSE(NativeTouchScreenKeyboard::IsActive());
    {
        NativeTouchScreenKeyboard keyboard(core::string("text"), 0, true, false, false, false, core::string("hint"), 10);
        EXPECT_STREQ("hint", keyboard.GetPlaceholder().c_str());
        EXPECT_EQ(ScriptShellServices::kKeyboardVisible, NativeTouchScreenKeyboard::GetStatus());
        EXPECT_TRUE(NativeTouchScreenKeyboard::IsActive());
        EXPECT_STREQ("text", NativeTouchScreenKeyboard::GetText().c_str());
    }
    KeyboardDelegate::DestroyForTests();
}
