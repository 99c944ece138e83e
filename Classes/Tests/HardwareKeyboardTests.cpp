// Hardware keys: the published command table, codes from commands and modifiers, one
// key-down and one key-up per hold on the virtual wall clock, the GUI key events and typed
// text, silence while the soft keyboard edits, and the new input system's keyboard.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Classes/KelvoView.h"
#include "Classes/UI/HardwareKeyboard.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UIKeyCommand.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Input/NativeInputQueue.h"
#include "Runtime/Testing/ScopedManager.h"
#include "PlatformDependent/dOvivuZivove/NewInputBackend.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"

namespace HardwareKeyboardTestsDetail
{
// Keeps the kind of every event the new input system's devices send: the state format of a
// state event, else the event type.
class FormatRecordingQueue final : public NativeInputQueue
{
public:
    std::vector<uint32_t> formats;
    void Initialize() override {}
    void QueueInputEvent(const void* event, size_t size) override
    {
        const auto* header = static_cast<const InputEventHeader*>(event);
        if (header->type == kInputEventState && size >= sizeof(InputStateEventHeader))
            formats.push_back(static_cast<const InputStateEventHeader*>(event)->stateFormat);
        else
            formats.push_back(header->type);
    }
};

class HardwareKeyFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        ResetHardwareKeysForTests();
        KeyboardDelegate::DestroyForTests();
        GetInputEventQueue()->Clear();
    }
    void TearDown() override
    {
        ResetHardwareKeysForTests();
        KeyboardDelegate::DestroyForTests();
        GetInputEventQueue()->Clear();
        IOSHost::RunLoop::main().Reset();
    }
    // Presses through the platform's key-command path.
    bool Press(std::u16string_view input, int64_t flags = 0) { return IOSHost::PressHardwareKey(*view, input, flags); }
    // The GUI key events queued so far, as (type, key code, character).
    std::vector<std::vector<int32_t>> TakeEvents()
    {
        std::vector<std::vector<int32_t>> events;
        GuiEvent event;
        while (GetInputEventQueue()->Pop(event))
            events.push_back({event.type, event.keyCode, event.character});
        return events;
    }
    // One frame later on the clock, then the frame's release step.
    void Frame(double seconds)
    {
        clock.now += seconds;
        KelvoView::processKeyboard();
    }

    managed::VirtualClock clock{50.0};
    managed::ScopedClock installed{clock};
    KelvoTesting::ScopedManager<InputManager> input{kManagerInputManager};
    std::shared_ptr<KelvoView> view = std::make_shared<KelvoView>(CGRect{0, 0, 100, 100});
};
}

using namespace HardwareKeyboardTestsDetail;

TEST_F(HardwareKeyFixture, TheTableHoldsTheCommandsInOrder)
{
    const std::vector<UIKeyCommand>* table = view->keyCommands();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(126u, table->size());
    EXPECT_EQ(u"1", (*table)[0].input);
    EXPECT_EQ(u"\\", (*table)[72].input) << "the plain keys end with backslash";
    EXPECT_EQ(u"\b", (*table)[71].input);
    EXPECT_EQ(UIKeyModifierNumericPad, (*table)[73].modifierFlags);
    EXPECT_EQ(u"\r", (*table)[89].input);
    EXPECT_EQ(u"Q", (*table)[90].input);
    EXPECT_EQ(UIKeyModifierShift, (*table)[90].modifierFlags);
    EXPECT_EQ(UIKeyInputUpArrow, (*table)[116].input);
    EXPECT_EQ(UIKeyInputEscape, (*table)[120].input);
    EXPECT_EQ(u"", (*table)[121].input);
    EXPECT_EQ(UIKeyModifierAlphaShift, (*table)[121].modifierFlags);
    EXPECT_EQ(UIKeyModifierCommand, (*table)[125].modifierFlags);
    for (const UIKeyCommand& command : *table)
        EXPECT_EQ("handleCommand:", command.action);
    EXPECT_EQ(table, view->keyCommands()) << "built once";
}

TEST_F(HardwareKeyFixture, OnePressGivesOneDownAtOnceAndOneUpAfterHalfASecond)
{
    ASSERT_TRUE(Press(u"a"));
    EXPECT_TRUE(input->GetKeyDown('a'));
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{kGuiEventKeyDown, 'a', 'a'}}), TakeEvents());
    EXPECT_EQ("a", std::string(input->GetInputString().c_str()));
    Frame(0.25);
    EXPECT_TRUE(TakeEvents().empty());
    Frame(0.25 + 1.0 / 60);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{kGuiEventKeyUp, 'a', 'a'}}), TakeEvents());
    EXPECT_EQ(0u, HeldHardwareKeyCount());
}

TEST_F(HardwareKeyFixture, AutoRepeatKeepsOneHold)
{
    Press(u"a");
    for (int i = 0; i < 10; ++i)
    {
        Frame(0.1);
        Press(u"a");
    }
    EXPECT_EQ(1u, TakeEvents().size()) << "repeats only move the time";
    Frame(0.3);
    EXPECT_TRUE(TakeEvents().empty());
    Frame(0.3);
    EXPECT_EQ(1u, TakeEvents().size());
}

TEST_F(HardwareKeyFixture, CommandsNameTheirKeys)
{
    const struct
    {
        const char* name;
        std::u16string input;
        int64_t flags;
        const char* key; // null: the code is the character itself
        int32_t code;
    } cases[] = {{"shift Q", u"Q", UIKeyModifierShift, "left shift", 0}, {"keypad 5", u"5", UIKeyModifierNumericPad, "[5]", 0},
        {"keypad enter", u"\r", UIKeyModifierNumericPad, "enter", 0}, {"keypad equals", u"=", UIKeyModifierNumericPad, "equals", 0},
        {"return", u"\r", 0, nullptr, 13}, {"up arrow", std::u16string(UIKeyInputUpArrow), 0, "up", 0},
        {"escape", std::u16string(UIKeyInputEscape), 0, "escape", 0}, {"control", u"", UIKeyModifierControl, "left ctrl", 0},
        {"caps lock", u"", UIKeyModifierAlphaShift, "caps lock", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetHardwareKeysForTests();
        TakeEvents();
        ASSERT_TRUE(Press(c.input, c.flags));
        const int32_t expected = c.key != nullptr ? KeyNameToCode(c.key) : c.code;
        ASSERT_NE(0, expected);
        const auto events = TakeEvents();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(expected, events[0][1]);
    }
}

TEST_F(HardwareKeyFixture, GuiEventsCarryTheNamesCharacter)
{
    ApplyKeyEvent(KeyNameToCode("[5]"), true);
    ApplyKeyEvent(13, true);
    ApplyKeyEvent(KeyNameToCode("up"), false);
    const auto events = TakeEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(0, events[0][2]) << "codes above 127 have no character";
    EXPECT_EQ(13, events[1][2]) << "a longer name gives the code";
    EXPECT_EQ(kGuiEventKeyUp, events[2][0]);
}

TEST_F(HardwareKeyFixture, NoCommandsWhileTheSoftKeyboardEdits)
{
    KeyboardShowWithParams(0, 1, 0, 0, 0, "", "", 0);
    EXPECT_EQ(nullptr, view->keyCommands());
    EXPECT_FALSE(Press(u"a"));
    EXPECT_TRUE(TakeEvents().empty());
    KeyboardDelegate::Instance().textInputDone();
    EXPECT_NE(nullptr, view->keyCommands());
}

TEST_F(HardwareKeyFixture, WithoutTheOldInputManagerKeysReachOnlyTheNewKeyboard)
{
    FormatRecordingQueue queue;
    NativeInputQueue* previous = SetNativeInputQueue(&queue);
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    settings->disableOldInputManagerSupport = true;
    settings->enableNativePlatformBackendsForNewInputSystem = true;
    ResetTouchModuleForTests();
    InitializeInput();
    ASSERT_NE(nullptr, GetNewInputBackend());
    queue.formats.clear();
    Press(u"a");
    EXPECT_FALSE(input->GetKey('a'));
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ((std::vector<uint32_t>{kInputEventText, kStateFormatKeyboard}), queue.formats) << "the command's text, then the key";
    ShutdownInput();
    ResetTouchModuleForTests();
    SetNativeInputQueue(previous);
}
