// The host's input devices: delayed run-loop tasks on the virtual clock, the main operation
// queue, the motion manager's samples and handlers, the game-controller framework found by
// name (and its absence), text views with their delegates, first responder and keyboard
// notifications, and hardware key commands.

#include <gtest/gtest.h>
#include <any>
#include <string>
#include <vector>
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "Platform/iOS/GameController/GCController.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UIKeyCommand.h"
#include "Platform/iOS/UIKit/UITextInput.h"
#include "Platform/ScriptRuntime/Clock.h"

namespace InputHostTestsDetail
{
class VirtualTime : public ::testing::Test
{
protected:
    void SetUp() override { IOSHost::RunLoop::main().Reset(); }
    void TearDown() override { IOSHost::RunLoop::main().Reset(); }
    managed::VirtualClock clock{100.0};
    managed::ScopedClock installed{clock};
};

class RecordingField final : public UITextFieldDelegate
{
public:
    bool allow = true;
    int returns = 0;
    std::vector<std::u16string> asked;
    bool textFieldShouldReturn(UITextField&) override
    {
        ++returns;
        return true;
    }
    bool textFieldShouldChangeCharacters(UITextField&, NSRange, const std::u16string& replacement) override
    {
        asked.push_back(replacement);
        return allow;
    }
};

class KeyView final : public UIView
{
public:
    std::vector<UIKeyCommand> commands{UIKeyCommand::keyCommandWithInput(u"a", 0, "handleCommand:"),
        UIKeyCommand::keyCommandWithInput(u"a", UIKeyModifierShift, "handleCommand:")};
    std::vector<int64_t> received;
    const std::vector<UIKeyCommand>* keyCommands() override { return &commands; }
    void performKeyCommandAction(const UIKeyCommand& command) override { received.push_back(command.modifierFlags); }
};
}

using namespace InputHostTestsDetail;

TEST_F(VirtualTime, DelayedTasksRunWhenDueAndCancelByTarget)
{
    IOSHost::RunLoop& loop = IOSHost::RunLoop::main();
    std::vector<int> ran;
    int target = 0, other = 0;
    loop.performAfterDelay(&target, 0.05, [&ran] { ran.push_back(1); });
    loop.performAfterDelay(&other, 0.02, [&ran] { ran.push_back(2); });
    loop.RunTurn();
    EXPECT_TRUE(ran.empty()) << "nothing is due yet";
    clock.now += 0.03;
    loop.RunTurn();
    EXPECT_EQ(std::vector<int>{2}, ran);
    loop.cancelPreviousPerformRequests(&target);
    clock.now += 1.0;
    loop.RunTurn();
    EXPECT_EQ(std::vector<int>{2}, ran) << "the cancelled task never runs";
    EXPECT_EQ(0u, loop.PendingDelayedTasks());
}

TEST_F(VirtualTime, TheMainQueueRunsBlocksOnTheNextTurn)
{
    int ran = 0;
    NSOperationQueue::mainQueue().addOperationWithBlock([&ran] { ++ran; });
    EXPECT_EQ(0, ran);
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_EQ(1, ran);
    EXPECT_TRUE(NSOperationQueue::mainQueue().IsMainQueue());
}

TEST_F(VirtualTime, MotionSamplesReachRunningManagersOnly)
{
    CMMotionManager polled, handled, idle;
    polled.startAccelerometerUpdates();
    std::vector<double> seen;
    handled.startAccelerometerUpdatesToQueue(NSOperationQueue::mainQueue(),
        [&seen](const CMAccelerometerData* data, const void*) { seen.push_back(data->acceleration.x); });
    CMAccelerometerData sample;
    sample.acceleration = CMAcceleration{0.5, 0, -1};
    sample.timestamp = 99.5;
    IOSHost::InjectAccelerometerSample(sample);
    ASSERT_NE(nullptr, polled.accelerometerData());
    EXPECT_DOUBLE_EQ(99.5, polled.accelerometerData()->timestamp);
    EXPECT_EQ(nullptr, idle.accelerometerData());
    EXPECT_TRUE(seen.empty()) << "handlers run on the queue";
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_EQ(std::vector<double>{0.5}, seen);
    handled.stopAccelerometerUpdates();
    IOSHost::InjectAccelerometerSample(sample);
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_EQ(1u, seen.size());
}

TEST_F(VirtualTime, AnAbsentSensorDoesNotStart)
{
    IOSHost::MotionHardware none;
    none.gyroscope = false;
    IOSHost::SetMotionHardware(none);
    CMMotionManager manager;
    manager.startGyroUpdates();
    EXPECT_FALSE(manager.isGyroActive());
    IOSHost::SetMotionHardware(IOSHost::MotionHardware());
}

TEST(GameControllerHost, TheClassIsFoundByNameOnlyWithTheFramework)
{
    IOSHost::SetGameControllerFrameworkPresent(false);
    EXPECT_FALSE(NSBundle::bundleWithPath(kGameControllerFrameworkPath)->load());
    EXPECT_EQ(nullptr, NSClassFromString("GCController"));
    IOSHost::SetGameControllerFrameworkPresent(true);
    EXPECT_TRUE(NSBundle::bundleWithPath(kGameControllerFrameworkPath)->load());
    auto* found = dynamic_cast<GCControllerClass*>(NSClassFromString("GCController"));
    ASSERT_NE(nullptr, found);

    std::vector<std::string> posted;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    const int64_t a = center.addObserver(GCControllerDidConnectNotification, [&posted](const NSNotification& n) { posted.push_back(n.name); });
    const int64_t b = center.addObserver(GCControllerDidDisconnectNotification, [&posted](const NSNotification& n) { posted.push_back(n.name); });
    auto controller = std::make_shared<GCController>();
    controller->extendedGamepad = std::make_shared<GCExtendedGamepad>();
    IOSHost::ConnectGameController(controller);
    EXPECT_EQ(1u, found->controllers().size());
    int changes = 0;
    controller->extendedGamepad->valueChangedHandler = [&changes](GCExtendedGamepad&, GCControllerElement&) { ++changes; };
    IOSHost::SetGameControllerPad(*controller, controller->extendedGamepad->leftThumbstick, 0, 1);
    EXPECT_TRUE(controller->extendedGamepad->leftThumbstick.up.pressed);
    EXPECT_EQ(1, changes);
    EXPECT_TRUE(IOSHost::DisconnectGameController(controller));
    EXPECT_FALSE(IOSHost::DisconnectGameController(controller));
    EXPECT_EQ((std::vector<std::string>{"GCControllerDidConnectNotification", "GCControllerDidDisconnectNotification"}), posted);
    center.removeObserver(a);
    center.removeObserver(b);
    IOSHost::ResetGameControllers();
}

TEST(TextInputHost, EditsAskTheDelegateAndMoveTheCaret)
{
    auto field = std::make_shared<UITextField>(CGRect{0, 0, 100, 30});
    RecordingField delegate;
    field->delegate = &delegate;
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(IOSHost::KeyboardInsertText(u"ab"));
    EXPECT_EQ(u"ab", field->Units());
    EXPECT_EQ(2, field->selectedTextRange().start);
    delegate.allow = false;
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"c"));
    EXPECT_EQ(u"ab", field->Units());
    delegate.allow = true;
    EXPECT_TRUE(IOSHost::KeyboardDeleteBackward());
    EXPECT_EQ(u"a", field->Units());
    IOSHost::KeyboardPressReturn();
    EXPECT_EQ(1, delegate.returns);
    field->resignFirstResponder();
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"x")) << "no first responder";
}

TEST(TextInputHost, FirstResponderPostsTheKeyboardsFrames)
{
    std::vector<std::pair<std::string, CGRect>> seen;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    std::vector<int64_t> tokens;
    for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
             UIKeyboardDidChangeFrameNotification, UITextFieldTextDidEndEditingNotification})
        tokens.push_back(center.addObserver(name, [&seen](const NSNotification& n) {
            auto found = n.userInfo.find(UIKeyboardFrameEndUserInfoKey);
            seen.emplace_back(n.name, found != n.userInfo.end() ? std::any_cast<CGRect>(found->second) : CGRect{});
        }));
    auto view = std::make_shared<UITextView>(CGRect{0, 0, 100, 30});
    view->becomeFirstResponder();
    EXPECT_EQ(view.get(), UIResponder::firstResponder());
    auto field = std::make_shared<UITextField>(CGRect{0, 0, 100, 30});
    seen.clear();
    field->becomeFirstResponder();
    EXPECT_FALSE(view->isFirstResponder()) << "one first responder at a time";
    field->resignFirstResponder();
    for (int64_t token : tokens)
        center.removeObserver(token);
    std::vector<std::string> names;
    for (const auto& entry : seen)
        names.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{"UIKeyboardWillHideNotification", "UIKeyboardDidChangeFrameNotification",
                  "UIKeyboardWillShowNotification", "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidShowNotification",
                  "UIKeyboardWillHideNotification", "UIKeyboardDidChangeFrameNotification", "UITextFieldTextDidEndEditingNotification"}),
        names);
    const CGRect shown = seen[2].second;
    EXPECT_DOUBLE_EQ(IOSHost::KeyboardHeight(), shown.height);
}

TEST(KeyCommandHost, APressReachesTheMatchingCommandOnly)
{
    KeyView view;
    EXPECT_TRUE(IOSHost::PressHardwareKey(view, u"a", UIKeyModifierShift));
    EXPECT_TRUE(IOSHost::PressHardwareKey(view, u"a", 0));
    EXPECT_FALSE(IOSHost::PressHardwareKey(view, u"b", 0));
    EXPECT_EQ((std::vector<int64_t>{UIKeyModifierShift, 0}), view.received);
}
