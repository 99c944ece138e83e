// The soft keyboard: requests and their traits, the character limit and emoji rules on the
// edits the system keyboard makes, status and text after Done and Cancel, the flat interface
// without an instance, hiding the input, the delayed hide and the toolbars' touches.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ScriptShellBridge.h"
#include "Classes/ShellEngine.h"
#include "Classes/Tests/ShellViewTestSupport.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UITextInput.h"
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"

namespace KeyboardTestsDetail
{
using namespace ShellViewTesting;

class KeyboardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyboardDelegate::DestroyForTests();
        IOSHost::RunLoop::main().Reset();
        app = std::make_unique<KelvoAppController>();
        app->SetWindowAndView(std::make_shared<UIWindow>(UIScreen::mainScreen().bounds()), KelvoView::initFromMainScreen());
    }
    void TearDown() override
    {
        KeyboardDelegate::DestroyForTests();
        app.reset();
        IOSHost::RunLoop::main().Reset();
    }
    // A request for the single-line field, as the engine makes it.
    static void Request(const char* text, int32_t limit = 0, int32_t type = 0, int32_t multiline = 0)
    {
        KeyboardShowWithParams(type, 1, multiline, 0, 0, text, "name", limit);
    }
    static std::u16string Text() { return KeyboardGetText()->characters(); }
    void RunFor(double seconds)
    {
        clock.now += seconds;
        IOSHost::RunLoop::main().RunTurn();
    }

    managed::VirtualClock clock{10.0};
    managed::ScopedClock installed{clock};
    DeviceScope device{375, 667, 2};
    ScreenManagerScope screen;
    std::unique_ptr<KelvoAppController> app;
};

struct TypedCase
{
    const char* name;
    std::u16string text;
    bool accepted;
};
}

using namespace KeyboardTestsDetail;

TEST_F(KeyboardFixture, APasteOverTheLimitInsertsWhatFitsAndIsRefused)
{
    Request("abcdefgh", 10);
    KeyboardShow();
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"abcd"));
    EXPECT_EQ(u"abcdefghab", Text());
    EXPECT_EQ(10u, Text().size());
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"z")) << "no room left";
    EXPECT_EQ(u"abcdefghab", Text());
}

TEST_F(KeyboardFixture, ShrinkingEditsPassEvenOverTheLimit)
{
    Request("abcdefghijkl", 10); // over the limit from the start
    KeyboardShow();
    EXPECT_TRUE(IOSHost::KeyboardDeleteBackward());
    KeyboardSetSelection(0, 4);
    EXPECT_TRUE(IOSHost::KeyboardInsertText(u"xy")) << "a selection replaced by shorter text";
    EXPECT_EQ(u"xyefghijk", Text());
}

TEST_F(KeyboardFixture, TheCutKeepsWholeCharactersAndNeverLetsAnEmojiThrough)
{
    // Regression: the cut used to write the first units as they came, splitting the pair and
    // skipping the emoji rule.
    Request("abcdefghi", 10);
    KeyboardShow();
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"\U0001F600x"));
    EXPECT_EQ(u"abcdefghi", Text()) << "half a surrogate pair is no character";
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"e\u0301z"));
    EXPECT_EQ(u"abcdefghi", Text()) << "a composed sequence is not split";
    EXPECT_FALSE(IOSHost::KeyboardInsertText(u"\u2764z"));
    EXPECT_EQ(u"abcdefghi", Text()) << "what fits is an emoji";
}

TEST_F(KeyboardFixture, EmojiAreRefusedAndOrdinaryTextIsNot)
{
    const TypedCase cases[] = {{"grinning face", u"\U0001F600", false}, {"keycap one", u"1\u20E3", false},
        {"heavy heart", u"\u2764", false}, {"heart exclamation", u"\u2763", false}, {"copyright", u"\u00A9", false},
        {"digits", u"0123", true}, {"CJK", u"\u65E5\u672C\u8A9E", true}, {"lone high surrogate", std::u16string(1, u'\xD83D'), true},
        {"mathematical letter below the range", u"\U0001D000", false}, {"beyond the range", u"\U0001FA00", true}};
    for (const TypedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Request("");
        KeyboardShow();
        EXPECT_EQ(c.accepted, IOSHost::KeyboardInsertText(c.text));
        EXPECT_EQ(!c.accepted, KeyboardTextHasEmoji(c.text));
    }
}

TEST_F(KeyboardFixture, AnEditOutsideTheTextIsRefused)
{
    Request("abc");
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_FALSE(keyboard.textFieldShouldChangeCharacters(*keyboard.textField(), NSRange{2, 2}, u"x"));
    EXPECT_FALSE(keyboard.textFieldShouldChangeCharacters(*keyboard.textField(), NSRange{-1, 1}, u"x"));
    EXPECT_TRUE(keyboard.textFieldShouldChangeCharacters(*keyboard.textField(), NSRange{3, 0}, u"x"));
}

TEST_F(KeyboardFixture, StatusAndTextAfterDoneAndCancel)
{
    Request("start");
    KeyboardShow();
    EXPECT_EQ(kKeyboardEditing, KeyboardGetStatus());
    EXPECT_TRUE(KeyboardIsActive());
    IOSHost::KeyboardInsertText(u"ed");
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    keyboard.textInputCancel();
    EXPECT_EQ(kKeyboardCancelled, KeyboardGetStatus());
    EXPECT_EQ(u"start", Text()) << "a cancel gives back the initial text";

    Request("again");
    keyboard.textInputDone();
    keyboard.textInputDone();
    EXPECT_EQ(kKeyboardDone, KeyboardGetStatus());
    keyboard.textInputLostFocus();
    EXPECT_EQ(kKeyboardDone, KeyboardGetStatus()) << "losing focus after Done changes nothing";
    keyboard.textInputCancel();
    EXPECT_EQ(kKeyboardCancelled, KeyboardGetStatus());

    Request("three");
    KeyboardHide();
    EXPECT_EQ(kKeyboardLostFocus, KeyboardGetStatus());
}

TEST_F(KeyboardFixture, TheToolbarsButtonsAndReturnEndTheEdit)
{
    Request("x");
    KeyboardShow();
    const CreateToolbarResult& bar = KeyboardDelegate::Instance().fieldToolbar();
    ASSERT_EQ(3u, bar.items.size());
    EXPECT_EQ(KeyboardDelegate::Instance().textField(), bar.items[0]->customView);
    EXPECT_EQ("textInputDone:", bar.items[1]->action);
    EXPECT_EQ("textInputCancel:", bar.items[2]->action);
    EXPECT_EQ(2u, KeyboardDelegate::Instance().viewToolbar().items.size());
    bar.items[2]->Tap();
    EXPECT_EQ(kKeyboardCancelled, KeyboardGetStatus());
    Request("y");
    KeyboardShow();
    IOSHost::KeyboardPressReturn();
    EXPECT_EQ(kKeyboardDone, KeyboardGetStatus());
}

TEST_F(KeyboardFixture, WithoutAnInstanceTheQueriesAnswerDefaultsAndTheCallsDoNothing)
{
    KeyboardShow();
    KeyboardHide();
    KeyboardSetSelection(1, 1);
    KeyboardSetInputHidden(true);
    EXPECT_EQ(nullptr, KeyboardDelegate::Existing());
    EXPECT_EQ(kKeyboardCancelled, KeyboardGetStatus());
    EXPECT_FALSE(KeyboardIsActive());
    int32_t start = -1, length = -1;
    KeyboardGetSelection(start, length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, length);
    KeyboardSetCharacterLimit(5);
    ASSERT_NE(nullptr, KeyboardDelegate::Existing()) << "the limit call makes the instance";
    EXPECT_EQ(5, KeyboardDelegate::Existing()->characterLimit());
}

TEST_F(KeyboardFixture, AScriptKeyboardReachesTheDelegateOnTheShellsNextFrame)
{
    ScriptShellServices* previous = SetScriptShellServices(nullptr);
    InstallScriptShellServices();
    EXPECT_EQ(kKeyboardCancelled, NativeTouchScreenKeyboard::GetStatus());
    EXPECT_FALSE(NativeTouchScreenKeyboard::IsActive());

    NativeTouchScreenKeyboard keyboard("start", 0, true, false, false, false, "hint", 6);
    EXPECT_EQ("hint", std::string(keyboard.GetPlaceholder().c_str()));
    EXPECT_EQ(0, keyboard.GetCharacterLimit()) << "the limit goes to the shell, not into the record";
    const KeyboardParams& params = KeyboardDelegate::Instance().cachedKeyboardParam();
    EXPECT_EQ("start", params.text);
    EXPECT_EQ("hint", params.placeholder);
    EXPECT_EQ(6, params.characterLimit);
    EXPECT_TRUE(GetShellState().keyboardShowPending);
    ApplyDeferredViewUpdates();
    EXPECT_FALSE(GetShellState().keyboardShowPending);
    EXPECT_EQ(kKeyboardEditing, NativeTouchScreenKeyboard::GetStatus());
    EXPECT_TRUE(NativeTouchScreenKeyboard::IsActive());
    EXPECT_EQ("start", std::string(NativeTouchScreenKeyboard::GetText().c_str()));
    SetScriptShellServices(previous);
}

TEST_F(KeyboardFixture, TraitsFollowTheKeyboardType)
{
    const struct
    {
        int32_t engineType;
        int64_t platformType, capitalization;
    } cases[] = {{0, 0, UITextAutocapitalizationTypeSentences}, {7, 7, UITextAutocapitalizationTypeNone},
        {3, 3, UITextAutocapitalizationTypeNone}, {10, 10, UITextAutocapitalizationTypeNone},
        {8, 0, UITextAutocapitalizationTypeSentences}, {4, 4, UITextAutocapitalizationTypeSentences},
        {11, 0, UITextAutocapitalizationTypeSentences}, {-3, 0, UITextAutocapitalizationTypeSentences}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.engineType);
        Request("", 0, c.engineType);
        const UITextField& field = *KeyboardDelegate::Instance().textField();
        EXPECT_EQ(c.platformType, field.keyboardType);
        EXPECT_EQ(c.capitalization, field.autocapitalizationType);
    }
}

TEST_F(KeyboardFixture, FlagsMapThroughTheirTablesAndUnclearOnesAreTheDefault)
{
    KeyboardShowWithParams(0, 0, 0, 1, 1, "", "", 0);
    const UITextField& field = *KeyboardDelegate::Instance().textField();
    EXPECT_EQ(1, field.autocorrectionType) << "autocorrection off";
    EXPECT_EQ(1, field.keyboardAppearance) << "alert appearance";
    EXPECT_TRUE(field.isSecureTextEntry());
    const int before = field.SecureTextEntryWrites();
    KeyboardShowWithParams(0, 7, 7, 7, 7, "", "", 0);
    EXPECT_EQ(0, field.autocorrectionType);
    EXPECT_EQ(0, field.keyboardAppearance);
    EXPECT_FALSE(field.isSecureTextEntry());
    EXPECT_FALSE(KeyboardDelegate::Instance().cachedKeyboardParam().multiline);
    EXPECT_EQ(before + 2, field.SecureTextEntryWrites()) << "the flag is written twice so the platform applies it";
}

TEST_F(KeyboardFixture, HidingTheInputKeepsNumberPadsVisible)
{
    KeyboardSetInputHidden(true);
    Request("", 0, 4);
    KeyboardShow();
    EXPECT_FALSE(KeyboardDelegate::Instance().inputHidden());
    EXPECT_FALSE(KeyboardDelegate::Instance().editView()->hidden);
    Request("", 0, 0);
    KeyboardShow();
    RunFor(0.1);
    KeyboardShow();
    EXPECT_TRUE(KeyboardDelegate::Instance().inputHidden());
    EXPECT_TRUE(KeyboardDelegate::Instance().editView()->hidden);
    EXPECT_EQ(UIReturnKeyDone, KeyboardDelegate::Instance().textField()->returnKeyType);
}

TEST_F(KeyboardFixture, ASecondInitializeIsReportedAndKeepsTheInstance)
{
    IOSHost::ClearKeptLog();
    KeyboardDelegate::Initialize();
    KeyboardDelegate* first = KeyboardDelegate::Existing();
    KeyboardDelegate::Initialize();
    EXPECT_EQ(first, KeyboardDelegate::Existing());
    bool reported = false;
    for (const std::string& line : IOSHost::GetKeptLog())
        reported |= line.find("[KeyboardDelegate Initialize] called after creating keyboard") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(KeyboardFixture, TheHideHappensAFifthOfATenthLaterOnTheRunLoop)
{
    Request("x");
    KeyboardShow();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    ASSERT_TRUE(keyboard.textField()->isFirstResponder());
    EXPECT_EQ(app->kelvoView(), keyboard.editView()->superview());
    keyboard.textInputDone();
    RunFor(0.04);
    EXPECT_TRUE(keyboard.textField()->isFirstResponder()) << "not yet";
    RunFor(0.02);
    EXPECT_FALSE(keyboard.textField()->isFirstResponder());
    EXPECT_EQ(nullptr, keyboard.editView()->superview());
    EXPECT_TRUE(keyboard.editView()->hidden);
    EXPECT_FALSE(KeyboardIsActive());
}

TEST_F(KeyboardFixture, AShowCancelsAPendingHide)
{
    Request("x");
    KeyboardShow();
    KeyboardDelegate::Instance().textInputDone();
    Request("y");
    KeyboardShow();
    RunFor(1.0);
    EXPECT_TRUE(KeyboardDelegate::Instance().textField()->isFirstResponder());
}

TEST_F(KeyboardFixture, TheFieldSitsOnItsToolbarAboveTheKeyboard)
{
    Request("x");
    KeyboardShow();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    const double keyboardTop = 667 - IOSHost::KeyboardHeight();
    const CGRect bar = keyboard.editView()->frame();
    EXPECT_DOUBLE_EQ(keyboardTop - 40, bar.y);
    EXPECT_DOUBLE_EQ(375, bar.width);
    EXPECT_DOUBLE_EQ(375 - 174, keyboard.textField()->frame().width);
    EXPECT_DOUBLE_EQ(375 - 174, keyboard.widthConstraint()->constant);
    EXPECT_EQ(1u, keyboard.textField()->constraints().size());
    EXPECT_TRUE(KeyboardIsActive());
}

TEST_F(KeyboardFixture, TheMultiLineViewTakesTheToolbarAsAccessory)
{
    Request("one\ntwo", 0, 0, 1);
    KeyboardShow();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_EQ(keyboard.textView(), keyboard.inputView());
    EXPECT_EQ(keyboard.viewToolbar().toolbar, keyboard.textView()->inputAccessoryView);
    EXPECT_DOUBLE_EQ(GetScreenDpi() > 300.0f ? 75 : 100, keyboard.textView()->frame().height);
    KeyboardSetSelection(1, 2);
    int32_t start = 0, length = 0;
    KeyboardGetSelection(start, length);
    EXPECT_EQ(1, start);
    EXPECT_EQ(2, length);
    KeyboardSetText("new");
    EXPECT_EQ(u"new", Text());
}

TEST_F(KeyboardFixture, RotationFreezesTheActiveState)
{
    Request("x");
    KeyboardShow();
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(KeyboardDelegate::Instance().rotating());
    IOSHost::KeyboardDismissBySystem();
    EXPECT_TRUE(KeyboardIsActive()) << "nothing changes while rotating";
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(KeyboardDelegate::Instance().rotating());
}

TEST_F(KeyboardFixture, TouchesOnTheToolbarNeverReachTheTouchTable)
{
    ResetTouchModuleForTests();
    KeyboardDelegate::Instance();
    InitializeInput();
    auto touch = std::make_shared<UITouch>();
    touch->view = KeyboardDelegate::Instance().fieldToolbar().toolbar.get();
    touch->phase = UITouchPhaseBegan;
    HandleTouchEvent({touch}, {touch});
    ProcessInputForFrame();
    EXPECT_EQ(0u, GetTouchCount());
    KeyboardDelegate::DestroyForTests();
    ResetTouchModuleForTests();
}
