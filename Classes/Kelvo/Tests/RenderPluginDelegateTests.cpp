// Render-plugin delegates: when the shell tells them of the main surface, the array
// delegate's fan-out, and the frame-resolved event at each present.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Classes/Kelvo/RenderPluginDelegate.h"
#include "Classes/Kelvo/Tests/DisplayTestSupport.h"
#include "Classes/KelvoAppController.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/UIKit/UIApplication.h"

namespace RenderPluginDelegateTestsDetail
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// Answers the events its flags name and records them with its name.
class Recorder final : public RenderPluginDelegate
{
public:
    Recorder(std::string name, bool frames, bool launching) : m_Name(std::move(name)), m_Frames(frames), m_Launching(launching) {}
    // Elements hear of the lifecycle through the array only: no subscription of their own.
    void mainDisplayInited(KelvoDisplaySurfaceBase*) override { Events().push_back(m_Name + " inited"); }
    bool respondsToOnFrameResolved() const override { return m_Frames; }
    void onFrameResolved() override { Events().push_back(m_Name + " frame"); }
    bool respondsToDidFinishLaunching() const override { return m_Launching; }
    void didFinishLaunching(const NSNotification&) override { Events().push_back(m_Name + " launched"); }
    bool respondsToDidBecomeActive() const override { return true; }
    void didBecomeActive(const NSNotification&) override { Events().push_back(m_Name + " active"); }

private:
    std::string m_Name;
    bool m_Frames, m_Launching;
};

class DelegateScope
{
public:
    explicit DelegateScope(std::shared_ptr<RenderPluginDelegate> delegate) { SetRenderDelegate(std::move(delegate)); }
    ~DelegateScope() { SetRenderDelegate(nullptr); }
};

// The order of the steps callbackGfxInited takes.
class StepNeighbours final : public ShellNeighbours
{
public:
    std::vector<std::string> steps;
    void InitRendering(int32_t) override { steps.push_back("init rendering"); }
    void RenderDelegateMainDisplayInited() override { steps.push_back("delegate inited"); }
    void RecreateRenderingSurface() override { steps.push_back("first build"); }
};

class AttachingController final : public KelvoAppController
{
public:
    std::vector<std::string>* steps = nullptr;
    void shouldAttachRenderDelegate() override { steps->push_back("attach"); }
};
}

using namespace RenderPluginDelegateTestsDetail;

TEST(RenderPluginDelegate, TheMainDisplayIsAnnouncedAfterTheDelegateIsAttachedAndBeforeTheFirstBuild)
{
    KELVO_REQUIRE_GL();
    ResetRenderingForTests();
    ASSERT_TRUE(SelectRenderingAPIForTests(apiOpenGLES3));
    StepNeighbours neighbours;
    ShellNeighbours* previous = SetShellNeighbours(&neighbours);
    {
        AttachingController controller;
        controller.steps = &neighbours.steps;
        controller.callbackGfxInited();
    }
    SetShellNeighbours(previous);
    ResetShellStateForTests();
    ResetRenderingForTests();
    EXPECT_EQ((std::vector<std::string>{"init rendering", "attach", "delegate inited", "first build"}), neighbours.steps);
}

TEST(RenderPluginDelegate, TheArrayFansOutToElementsThatAnswerAndNeverForwardsLaunching)
{
    Events().clear();
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    array->delegateArray = {std::make_shared<Recorder>("first", false, true), std::make_shared<Recorder>("second", true, true)};
    KelvoDisplaySurfaceBase surface;
    array->mainDisplayInited(&surface);
    EXPECT_EQ(&surface, array->mainDisplaySurface());
    array->onFrameResolved();
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidFinishLaunchingNotification, nullptr);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ((std::vector<std::string>{"first inited", "second inited", "second frame", "first active", "second active"}), Events());

    Events().clear();
    RenderPluginArrayDelegate empty;
    empty.mainDisplayInited(&surface);
    empty.onFrameResolved();
    empty.onAfterMainDisplaySurfaceRecreate();
    EXPECT_TRUE(Events().empty());
    array.reset(); // its observers go with it
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_TRUE(Events().empty());
}

TEST(RenderPluginDelegate, OnlyTheAnsweringElementHearsOfEachResolvedFrame)
{
    KELVO_REQUIRE_GL();
    DisplayTesting::DisplayGLFixture fixture(apiOpenGLES3, 16, 16);
    ASSERT_NE(nullptr, fixture.device);
    Events().clear();
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    array->delegateArray = {std::make_shared<Recorder>("first", false, false), std::make_shared<Recorder>("second", true, false)};
    DelegateScope scope(array);
    RenderingSurfaceParams request;
    request.sampleCount = 4;
    fixture.main()->recreateSurface(request);
    for (int frame = 0; frame < 3; ++frame)
        DisplayTesting::ClearAndPresent(*fixture.main(), 1, 1, 1);
    EXPECT_EQ((std::vector<std::string>{"second frame", "second frame", "second frame"}), Events());
}
