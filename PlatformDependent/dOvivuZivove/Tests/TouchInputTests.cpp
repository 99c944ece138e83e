// The touch module: slots and ids, phases across frames, deltas, lost and dropped touches, the
// snapshot and its bounds, the conversion to screen pixels, ignored views, the GUI-event path
// when the old input manager is off, and mouse emulation over the snapshot.

#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"

namespace TouchInputTestsDetail
{
constexpr int32_t kScreenWidth = 750, kScreenHeight = 1334;

class TouchInputTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateScreenManagerIPhone();
        GetScreenManagerIPhone()->SetScreenSizeAndOrientation(kScreenWidth, kScreenHeight, 1);
        view = std::make_shared<UIView>(CGRect{0, 0, 375, 667});
        view->multipleTouchEnabled = true;
        ResetTouchModuleForTests();
        SetTouchMainView(view.get());
        InitializeInput();
    }
    void TearDown() override
    {
        ResetTouchModuleForTests();
        DestroyScreenManagerIPhone();
    }

    std::shared_ptr<UITouch> Finger(double x, double y, double time = 0.0)
    {
        auto touch = std::make_shared<UITouch>();
        touch->view = view.get();
        touch->location = touch->previousLocation = CGPoint{x, y};
        touch->timestamp = time;
        touch->phase = UITouchPhaseBegan;
        return touch;
    }
    // One event: `changed` with every live touch in the full set.
    void Event(const UITouchList& changed)
    {
        UITouchList all = live;
        for (const auto& t : changed)
        {
            if (std::find(all.begin(), all.end(), t) == all.end())
                all.push_back(t);
        }
        HandleTouchEvent(changed, all);
        live.clear();
        for (const auto& t : all)
        {
            if (t->phase != UITouchPhaseEnded && t->phase != UITouchPhaseCancelled)
                live.push_back(t);
        }
    }
    std::vector<Touch> Frame()
    {
        ProcessInputForFrame();
        std::vector<Touch> touches(GetTouchCount());
        for (size_t i = 0; i < touches.size(); ++i)
            EXPECT_TRUE(GetTouch(static_cast<int32_t>(i), touches[i]));
        return touches;
    }

    std::shared_ptr<UIView> view;
    UITouchList live;
};
}

using namespace TouchInputTestsDetail;

TEST_F(TouchInputTests, ATouchThatBeginsAndEndsBetweenFramesIsDeliveredInTwoFramesThenItsIdIsFree)
{
    auto finger = Finger(10, 10, 1.0);
    Event({finger});
    finger->MoveTo(CGPoint{10, 10}, UITouchPhaseEnded, 1.01);
    Event({finger});

    std::vector<Touch> first = Frame();
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(kTouchPhaseBegan, first[0].phase);
    std::vector<Touch> second = Frame();
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(kTouchPhaseEnded, second[0].phase);
    EXPECT_EQ(first[0].id, second[0].id);
    EXPECT_TRUE(Frame().empty());

    Event({Finger(5, 5)});
    std::vector<Touch> next = Frame();
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(first[0].id, next[0].id) << "the freed id is the lowest again";
}

TEST_F(TouchInputTests, SeveralMovesInOneFrameAddUpToOneMovedTouch)
{
    auto finger = Finger(100, 100, 1.0);
    Event({finger});
    Frame();
    finger->MoveTo(CGPoint{110, 100}, UITouchPhaseMoved, 1.1);
    Event({finger});
    finger->MoveTo(CGPoint{130, 90}, UITouchPhaseMoved, 1.25);
    Event({finger});
    std::vector<Touch> touches = Frame();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(kTouchPhaseMoved, touches[0].phase);
    // 30 points right and 10 up at 2 pixels a point; y grows upwards on the screen.
    EXPECT_FLOAT_EQ(60.0f, touches[0].deltaPosition[0]);
    EXPECT_FLOAT_EQ(20.0f, touches[0].deltaPosition[1]);
    EXPECT_NEAR(0.25f, touches[0].deltaTime, 1e-5f);
    EXPECT_FLOAT_EQ(130.0f, touches[0].viewPosition[0]);

    std::vector<Touch> still = Frame();
    ASSERT_EQ(1u, still.size());
    EXPECT_EQ(kTouchPhaseStationary, still[0].phase);
    EXPECT_EQ(0.0f, still[0].deltaPosition[0]);
}

TEST_F(TouchInputTests, FingersTakeTheLowestFreeId)
{
    auto first = Finger(10, 10), second = Finger(20, 20);
    Event({first});
    Event({second});
    std::vector<Touch> both = Frame();
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(0, both[0].id);
    EXPECT_EQ(1, both[1].id);

    first->MoveTo(CGPoint{10, 10}, UITouchPhaseEnded, 1);
    Event({first});
    Frame();
    auto third = Finger(30, 30);
    Event({third});
    std::vector<Touch> now = Frame();
    ASSERT_EQ(2u, now.size());
    EXPECT_EQ(0, now[0].id);
    EXPECT_EQ(kTouchPhaseBegan, now[0].phase);
    EXPECT_EQ(1, now[1].id);
}

TEST_F(TouchInputTests, ALiveTouchMissingFromTheFullSetIsCancelled)
{
    auto lost = Finger(10, 10), kept = Finger(20, 20);
    Event({lost, kept});
    Frame();
    kept->MoveTo(CGPoint{25, 20}, UITouchPhaseMoved, 1);
    HandleTouchEvent({kept}, {kept});
    std::vector<Touch> touches = Frame();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(kTouchPhaseCanceled, touches[0].phase);
    EXPECT_EQ(kTouchPhaseMoved, touches[1].phase);
    EXPECT_EQ(1u, Frame().size()) << "the cancelled slot is freed after its delivery";
}

TEST_F(TouchInputTests, The129thFingerIsDroppedWithAnErrorAndTheOthersGoOn)
{
    UITouchList fingers;
    for (int i = 0; i < kMaxTouchSlots; ++i)
        fingers.push_back(Finger(i, i));
    Event(fingers);
    LogCapture log;
    auto extra = Finger(1, 1);
    Event({extra});
    EXPECT_EQ(1, log.CountContaining("Out of free touches!"));
    fingers[5]->MoveTo(CGPoint{50, 50}, UITouchPhaseMoved, 1);
    Event({fingers[5]});
    std::vector<Touch> touches = Frame();
    ASSERT_EQ(static_cast<size_t>(kMaxTouchSlots), touches.size());
    EXPECT_EQ(127, touches[127].id);
    EXPECT_EQ(kTouchPhaseBegan, touches[5].phase);
}

TEST_F(TouchInputTests, GetTouchRefusesIndicesOutsideTheSnapshot)
{
    Event({Finger(10, 10)});
    Frame();
    Touch touch;
    touch.id = 99;
    // A negative index used to read before the snapshot.
    for (int32_t index : {1, -1, -2147483647 - 1, 128, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_FALSE(GetTouch(index, touch));
    }
    EXPECT_EQ(99, touch.id);
    EXPECT_TRUE(GetTouch(0, touch));
}

TEST_F(TouchInputTests, ViewCornersConvertToScreenCornersWithTheOriginBottomLeft)
{
    const struct
    {
        double x, y;
        float screenX, screenY;
    } cases[] = {{0, 0, 0, kScreenHeight}, {375, 667, kScreenWidth, 0}, {187.5, 333.5, kScreenWidth / 2.0f, kScreenHeight / 2.0f}};
    for (const auto& c : cases)
    {
        float out[2];
        ViewPointToScreen(c.x, c.y, *view, out);
        EXPECT_FLOAT_EQ(c.screenX, out[0]);
        EXPECT_FLOAT_EQ(c.screenY, out[1]);
    }
}

TEST_F(TouchInputTests, TouchesOnAnIgnoredViewNeverArrive)
{
    auto toolbar = std::make_shared<UIView>(CGRect{0, 0, 375, 44});
    SetViewTouchHandling(toolbar, kViewTouchesIgnored);
    auto finger = Finger(10, 10);
    finger->view = toolbar.get();
    HandleTouchEvent({finger}, {finger});
    HandleTouchEvent({}, {});
    EXPECT_TRUE(Frame().empty());

    SetViewTouchHandling(toolbar, -1);
    HandleTouchEvent({finger}, {finger});
    EXPECT_EQ(1u, Frame().size()) << "a view taken out of the registry delivers again";
}

TEST_F(TouchInputTests, AResetCancelsEveryTouchWithoutDelivery)
{
    Event({Finger(10, 10), Finger(20, 20)});
    ResetInput();
    EXPECT_EQ(1u, GetTouchFrameCounter());
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(0u, CountLiveTouchesForMouse());
}

TEST_F(TouchInputTests, WithoutTheOldInputManagerTouchesBecomeGuiMouseEventsOnly)
{
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    ASSERT_NE(nullptr, settings.get());
    settings->disableOldInputManagerSupport = true;
    ResetTouchModuleForTests();
    SetTouchMainView(view.get());
    InitializeInput();
    InputEventQueue& queue = *GetInputEventQueue();
    queue.Clear();

    auto finger = Finger(0, 0);
    HandleTouchEvent({finger}, {finger});
    finger->MoveTo(CGPoint{375, 667}, UITouchPhaseMoved, 1);
    HandleTouchEvent({finger}, {finger});
    finger->phase = UITouchPhaseStationary;
    HandleTouchEvent({finger}, {finger});
    finger->phase = UITouchPhaseEnded;
    HandleTouchEvent({finger}, {finger});
    ProcessInputForFrame();
    EXPECT_EQ(0u, GetTouchCount());

    const struct
    {
        int32_t type, clicks;
        float x, y;
    } expected[] = {{kGuiEventMouseDown, 1, 0, 0}, {kGuiEventMouseDrag, 0, kScreenWidth, kScreenHeight},
        {kGuiEventMouseUp, 1, kScreenWidth, kScreenHeight}};
    ASSERT_EQ(3, queue.GetCount()) << "a stationary touch posts nothing";
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const GuiEvent& event = queue.GetAt(i);
        EXPECT_EQ(expected[i].type, event.type);
        EXPECT_EQ(expected[i].clicks, event.clickCount);
        EXPECT_EQ(0, event.button);
        EXPECT_FLOAT_EQ(expected[i].x, event.mousePosition[0]);
        EXPECT_FLOAT_EQ(expected[i].y, event.mousePosition[1]) << "GUI events count y from the top";
        EXPECT_FLOAT_EQ(1.0f, event.pressure);
    }
    queue.Clear();
}

TEST_F(TouchInputTests, TheSnapshotIsTheInputManagersTouchTable)
{
    ASSERT_NE(nullptr, GetTouchTable());
    auto finger = Finger(0, 667);
    auto indirect = Finger(10, 10);
    indirect->type = UITouchTypeIndirect;
    Event({finger, indirect});
    Frame();
    EXPECT_EQ(2u, GetTouchTable()->GetTouchCount());
    EXPECT_EQ(1u, GetTouchTable()->GetActiveTouchCount()) << "indirect touches take no part in mouse emulation";
    Touch touch;
    EXPECT_TRUE(GetTouchTable()->GetTouch(0, touch));
    EXPECT_FLOAT_EQ(0.0f, touch.position[1]);
    EXPECT_FLOAT_EQ(1.0f, touch.pressure) << "no force touch: pressure is not measured";
    EXPECT_FALSE(GetTouchTable()->GetTouch(2, touch));
    EXPECT_TRUE(IsMultipleTouchEnabled());
    EXPECT_FALSE(GetMousePresent());
}

TEST_F(TouchInputTests, MouseEmulationFollowsEachFramesSnapshot)
{
    KelvoTesting::ScopedManager<InputManager> manager(kManagerInputManager);
    ASSERT_NE(nullptr, manager.get());
    auto finger = Finger(187.5, 333.5);
    Event({finger});
    Frame();
    EXPECT_FLOAT_EQ(kScreenWidth / 2.0f, manager->GetMousePosition()[0]);
    EXPECT_FLOAT_EQ(kScreenHeight / 2.0f, manager->GetMousePosition()[1]);
    finger->MoveTo(CGPoint{375, 333.5}, UITouchPhaseMoved, 1);
    Event({finger});
    Frame();
    EXPECT_FLOAT_EQ(static_cast<float>(kScreenWidth), manager->GetMousePosition()[0]);
    GetInputEventQueue()->Clear();
}
