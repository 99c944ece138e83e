// The script API's input, on-screen keyboard and device members over their internal-call
// bodies: the input manager's key sets and axes, the touch table, the device's orientation,
// a fake shell keyboard controller and notification store, vibration and the crash path.

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "Platform/iOS/AudioToolbox/AudioServices.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "PlatformDependent/dOvivuZivove/CrashReporter.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/Export/Tests/RaisedMessage.h"
#include "Runtime/Input/InputFeed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "scriptapi/core/Input.h"

namespace InputBindingsTestsDetail
{
constexpr const char* kImage = "InputBindingsTests.Tests.dll";
using KelvoEngine::Input;
using KelvoEngine::KeyCode;
using KelvoTesting::RaisedMessage;
using managed::Ref;

// A touch table whose copy fails for every record.
class FailingTouchTable final : public TouchTable
{
public:
    size_t GetTouchCount() const override { return 2; }
    size_t GetActiveTouchCount() const override { return 2; }
    bool GetTouch(size_t, Touch&) const override { return false; }
};

// The shell's keyboard controller and stores as the tests see them.
class FakeShell final : public ScriptShellServices
{
public:
    void ShowKeyboardWithParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
        const char* placeholder, int32_t characterLimit) override
    {
        calls.push_back("show params " + std::to_string(keyboardType) + " " + std::to_string(autocorrection) + std::to_string(multiline) +
            std::to_string(secure) + std::to_string(alert) + " '" + text + "' '" + placeholder + "' " + std::to_string(characterLimit));
        active = true;
        status = kKeyboardVisible;
    }
    void RequestKeyboardShow() override { calls.push_back("request show"); }
    void ShowKeyboard() override { active = true; }
    void HideKeyboard() override { active = false; }
    bool IsKeyboardActive() override { return active; }
    int32_t GetKeyboardStatus() override { return status; }
    void SetKeyboardInputHidden(bool hidden) override { calls.push_back(std::string("input hidden ") + (hidden ? "1" : "0")); }
    std::string GetKeyboardText() override { return text; }
    void SetKeyboardText(const char* value) override { text = value; }
    void SetKeyboardCharacterLimit(int32_t limit) override { calls.push_back("limit " + std::to_string(limit)); }
    void GetKeyboardSelection(int32_t& start, int32_t& length) override
    {
        start = selectionStart;
        length = selectionLength;
    }
    void SetKeyboardSelection(int32_t start, int32_t length) override
    {
        selectionStart = start;
        selectionLength = length;
    }
    void ReleaseLocalNotification(void* holder) override { released.push_back(holder); }
    bool GetDeviceToken(std::vector<uint8_t>& out) override
    {
        if (token.empty())
            return false;
        out = token;
        return true;
    }

    std::vector<std::string> calls;
    std::vector<void*> released;
    std::vector<uint8_t> token;
    std::string text;
    bool active = false;
    int32_t status = kKeyboardCanceled;
    int32_t selectionStart = 0;
    int32_t selectionLength = 0;
};

class InputBindingsTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    InputBindingsTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        InputManager::InitializeClass();
        input = std::make_unique<KelvoTesting::ScopedManager<InputManager>>(kManagerInputManager);
        ASSERT_NE(nullptr, input->get());
        previousTable = SetTouchTable(&feed);
        previousShell = SetScriptShellServices(&shell);
    }
    void TearDown() override
    {
        SetScriptShellServices(previousShell);
        SetTouchTable(previousTable);
        input.reset();
        CoreModuleWorldFixture::TearDown();
    }
    InputManager& Manager() { return **input; }

    std::unique_ptr<KelvoTesting::ScopedManager<InputManager>> input;
    InputFeed feed;
    TouchTable* previousTable = nullptr;
    FakeShell shell;
    ScriptShellServices* previousShell = nullptr;
};
}

namespace
{
using namespace InputBindingsTestsDetail;

TEST_F(InputBindingsTests, KeyCodesAreCheckedAndNoKeyIsQuietlyUp)
{
    Manager().SetKeyState(669, true);
    struct Case
    {
        int32_t code;
        const char* raised;
        bool held;
    };
    const Case cases[] = {
        {0, "<nothing raised>", false},
        {669, "<nothing raised>", true},
        {670, "Invalid KeyCode enum.", false},
        {-1, "Invalid KeyCode enum.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        bool held = false;
        const KeyCode key = static_cast<KeyCode>(c.code);
        EXPECT_EQ(c.raised, RaisedMessage<System::ArgumentException>([&] { held = Input::GetKey(key); }));
        EXPECT_EQ(c.held, held);
        EXPECT_EQ(c.raised, RaisedMessage<System::ArgumentException>([&] { Input::GetKeyDown(key); }));
        EXPECT_EQ(c.raised, RaisedMessage<System::ArgumentException>([&] { Input::GetKeyUp(key); }));
    }
}

TEST_F(InputBindingsTests, AKeyPressedAndReleasedWithinTheFrameReadsAsHeld)
{
    Manager().SetKeyState(static_cast<int32_t>(KeyCode::Space), true);
    Manager().SetKeyState(static_cast<int32_t>(KeyCode::Space), false);
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    Manager().ClearFrameState();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputBindingsTests, MouseButtonsAreTheirKeyCodesAndOutOfRangeButtonsRaise)
{
    for (int32_t button = 0; button < 7; ++button)
    {
        SCOPED_TRACE(button);
        Manager().ClearFrameState();
        EXPECT_EQ(Input::GetKeyDown(static_cast<KeyCode>(323 + button)), Input::GetMouseButtonDown(button));
        Manager().SetKeyState(323 + button, true);
        EXPECT_TRUE(Input::GetMouseButtonDown(button));
        EXPECT_EQ(Input::GetKeyDown(static_cast<KeyCode>(323 + button)), Input::GetMouseButtonDown(button));
        EXPECT_TRUE(Input::GetMouseButton(button));
        Manager().SetKeyState(323 + button, false);
        EXPECT_TRUE(Input::GetMouseButtonUp(button));
    }
    for (int32_t button : {7, -1, 2147483647})
    {
        SCOPED_TRACE(button);
        EXPECT_EQ("Invalid mouse button index.", RaisedMessage<System::ArgumentException>([&] { Input::GetMouseButton(button); }));
        EXPECT_EQ("Invalid mouse button index.", RaisedMessage<System::ArgumentException>([&] { Input::GetMouseButtonDown(button); }));
        EXPECT_EQ("Invalid mouse button index.", RaisedMessage<System::ArgumentException>([&] { Input::GetMouseButtonUp(button); }));
    }
}

TEST_F(InputBindingsTests, AxesOfOneNameGiveTheLargestMagnitudeAndUnknownNamesZero)
{
    for (float raw : {-1.0f, 0.5f})
    {
        InputAxis axis;
        axis.SetName("Twin");
        axis.type = kInputAxisKeyOrMouseButton;
        axis.rawValue = raw;
        axis.positiveButton = static_cast<int32_t>(KeyCode::A);
        Manager().GetAxes().push_back(axis);
    }
    EXPECT_EQ(-1.0f, Input::GetAxisRaw(managed::Str("Twin")));
    LogCapture log;
    EXPECT_EQ(0.0f, Input::GetAxisRaw(managed::Str("No such axis")));
    EXPECT_FALSE(Input::GetButtonDown(managed::Str("No such axis")));
    EXPECT_TRUE(log.Messages().empty());

    Manager().SetKeyState(static_cast<int32_t>(KeyCode::A), true);
    EXPECT_TRUE(Input::GetButtonDown(managed::Str("Twin")));
    EXPECT_FALSE(Input::GetButtonUp(managed::Str("Twin")));
}

TEST_F(InputBindingsTests, TouchesAreCopiedWholeAndBadIndicesRaise)
{
    EXPECT_EQ(0, Input::get_touchCount());
    EXPECT_EQ("Index out of bounds.", RaisedMessage<System::ArgumentException>([] { Input::GetTouch(0); }));

    Touch records[2] = {InputFeed::MakeTouch(10.0f, 20.0f, kTouchPhaseBegan), InputFeed::MakeTouch(30.5f, 40.25f, kTouchPhaseMoved, kTouchTypeStylus, 2)};
    records[1].id = 7;
    records[1].viewPosition[0] = 3.0f;
    records[1].deltaTime = 0.016f;
    records[1].pressure = 0.75f;
    records[1].maximumPressure = 4.0f;
    records[1].radius = 5.5f;
    records[1].radiusTolerance = 0.5f;
    records[1].altitudeAngle = 1.25f;
    records[1].azimuthAngle = 2.5f;
    feed.SetTouches(records, 2);
    EXPECT_EQ(2, Input::get_touchCount());
    const KelvoEngine::Touch touch = Input::GetTouch(1);
    EXPECT_EQ(0, std::memcmp(&touch, &records[1], sizeof(Touch)));
    EXPECT_EQ(7, touch.get_fingerId());
    EXPECT_EQ(KelvoEngine::TouchPhase::Moved, touch.get_phase());
    EXPECT_EQ(KelvoEngine::TouchType::Stylus, touch.get_type());
    EXPECT_EQ(2, touch.get_tapCount());
    for (int32_t index : {2, -1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ("Index out of bounds.", RaisedMessage<System::ArgumentException>([&] { Input::GetTouch(index); }));
    }

    FailingTouchTable failing;
    SetTouchTable(&failing);
    EXPECT_EQ("Internal error.", RaisedMessage<System::ArgumentException>([] { Input::GetTouch(1); }));
    SetTouchTable(&feed);
}

TEST_F(InputBindingsTests, MouseCompositionAndDeviceAnswers)
{
    Manager().SetMousePosition(12.0f, 34.0f);
    Manager().SetScrollDelta(0.0f, -2.0f);
    const KelvoEngine::Vector3 mouse = Input::get_mousePosition();
    EXPECT_EQ(12.0f, mouse.x);
    EXPECT_EQ(34.0f, mouse.y);
    EXPECT_EQ(0.0f, mouse.z);
    EXPECT_EQ(-2.0f, Input::get_mouseScrollDelta().y);
    EXPECT_FALSE(Input::get_mousePresent());
    EXPECT_TRUE(Input::get_touchSupported());

    Input::set_imeCompositionMode(KelvoEngine::IMECompositionMode::On);
    EXPECT_EQ(KelvoEngine::IMECompositionMode::On, Input::get_imeCompositionMode());
    Manager().SetCompositionString("kana");
    EXPECT_EQ("kana", managed::ToUtf8(Input::get_compositionString()));
    Input::set_compositionCursorPos(KelvoEngine::Vector2(5.0f, 6.0f));
    EXPECT_EQ(6.0f, Input::get_compositionCursorPos().y);

    // The device answers only once it generates orientation notifications.
    UIDevice& device = UIDevice::currentDevice();
    device.endGeneratingDeviceOrientationNotifications();
    device.SetOrientation(3);
    EXPECT_EQ(KelvoEngine::DeviceOrientation::LandscapeLeft, Input::get_deviceOrientation());
    EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
    device.SetOrientation(1);

    Ref<KelvoEngine::Gyroscope> gyro = Input::get_gyro();
    ASSERT_FALSE(gyro.IsNull());
    EXPECT_EQ(0, gyro->m_GyroIndex);
    EXPECT_EQ(gyro.Get(), Input::get_gyro().Get());
}

TEST_F(InputBindingsTests, ResetInputAxesClearsKeysAndAxes)
{
    Manager().SetKeyState(static_cast<int32_t>(KeyCode::Return), true);
    Input::ResetInputAxes();
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
}

TEST_F(InputBindingsTests, TheKeyboardRecordsItsRequestAndActsOnTheSharedController)
{
    using KelvoEngine::TouchScreenKeyboard;
    Ref<TouchScreenKeyboard> keyboard = TouchScreenKeyboard::Open(managed::Str("hello"), KelvoEngine::TouchScreenKeyboardType::EmailAddress,
        true, false, true, false, Ref<System::String>(), 12);
    ASSERT_NE(nullptr, keyboard->m_Ptr);
    ASSERT_EQ(2u, shell.calls.size());
    EXPECT_EQ("show params 7 1010 'hello' '' 12", shell.calls[0]);
    EXPECT_EQ("request show", shell.calls[1]);
    EXPECT_EQ(KelvoEngine::TouchScreenKeyboardStatus::Visible, keyboard->get_status());

    EXPECT_TRUE(keyboard->get_active());
    keyboard->set_active(false);
    EXPECT_FALSE(keyboard->get_active());
    keyboard->set_text(managed::Str("abcdef"));
    EXPECT_EQ("abcdef", managed::ToUtf8(keyboard->get_text()));
    keyboard->set_characterLimit(4);
    EXPECT_EQ("limit 4", shell.calls.back());
    TouchScreenKeyboard::set_hideInput(true);
    EXPECT_EQ("input hidden 1", shell.calls.back());
    EXPECT_FALSE(keyboard->get_canGetSelection());
    EXPECT_FALSE(keyboard->get_canSetSelection());

    // The selection may cover the text, no more.
    keyboard->set_selection(KelvoEngine::RangeInt(0, 6));
    EXPECT_EQ(6, keyboard->get_selection().length);
    struct Case
    {
        int32_t start;
        int32_t length;
    };
    for (const Case& c : {Case{1, 6}, Case{-1, 1}, Case{0, -1}, Case{7, 0}})
    {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
        std::string parameter = "<nothing raised>";
        try
        {
            keyboard->set_selection(KelvoEngine::RangeInt(c.start, c.length));
        }
        catch (managed::Catch<System::ArgumentOutOfRangeException> e)
        {
            parameter = managed::ToUtf8(e->get_ParamName());
        }
        EXPECT_EQ("selection", parameter);
        EXPECT_EQ(0, shell.selectionStart);
        EXPECT_EQ(6, shell.selectionLength);
    }

    // Destroyed: released once, the members refuse, the finaliser does nothing more.
    keyboard->Destroy();
    EXPECT_EQ(nullptr, keyboard->m_Ptr);
    keyboard->Destroy();
    keyboard->Finalize();
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([&] { keyboard->get_text(); }));
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([&] { keyboard->get_active(); }));
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([&] { keyboard->set_characterLimit(1); }));
    // Static members need no record.
    TouchScreenKeyboard::set_hideInput(false);
    EXPECT_EQ("input hidden 0", shell.calls.back());
}

TEST_F(InputBindingsTests, KeyboardSupportFollowsThePlatform)
{
    // This player is platform 8.
    EXPECT_TRUE(KelvoEngine::TouchScreenKeyboard::get_isSupported());
}

TEST_F(InputBindingsTests, VibrationVersionNotificationsAndToken)
{
    IOSHost::ClearPlayedSystemSounds();
    KelvoEngine::Handheld::Vibrate();
    EXPECT_EQ(std::vector<SystemSoundID>{4095}, IOSHost::PlayedSystemSounds());

    auto systemVersion = KELVO_ICALL(Ref<System::String>(), "KelvoEngine.iOS.Device::get_systemVersion()");
    Ref<System::String> version = systemVersion();
    if (GetSystemVersion() == nullptr)
        EXPECT_TRUE(version.IsNull());
    else
        EXPECT_EQ(GetSystemVersion(), managed::ToUtf8(version));

    auto destroyLocal = KELVO_ICALL(void(void*), "KelvoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)");
    destroyLocal(nullptr);
    EXPECT_TRUE(shell.released.empty());
    int holder = 0;
    destroyLocal(&holder);
    EXPECT_EQ(std::vector<void*>{&holder}, shell.released);

    auto deviceToken = KELVO_ICALL(Ref<managed::Array<uint8_t>>(), "KelvoEngine.iOS.NotificationServices::get_deviceToken()");
    EXPECT_TRUE(deviceToken().IsNull());
    shell.token = {0xde, 0xad, 0x01};
    Ref<managed::Array<uint8_t>> token = deviceToken();
    ASSERT_FALSE(token.IsNull());
    ASSERT_EQ(3, token->get_Length());
    EXPECT_EQ(0xde, token[0]);
    EXPECT_EQ(0x01, token[2]);
    // A copy: the shell's bytes stay the shell's.
    token[0] = 0;
    EXPECT_EQ(0xde, shell.token[0]);
}

TEST_F(InputBindingsTests, AnUnhandledExceptionFromAWorkerThreadRecordsNothing)
{
    Scripting::UnhandledExceptionReporter* previous = Scripting::SetUnhandledExceptionReporter(&GetManagedExceptionCrashReporter());
    auto handler = KELVO_ICALL(void(System::String*, System::String*, System::String*),
        "KelvoEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)");
    Ref<System::String> type = managed::Str("System.Exception");
    std::thread worker([&] { handler(type.Get(), nullptr, nullptr); });
    worker.join();
    EXPECT_FALSE(GetManagedExceptionNote().set);
    Scripting::SetUnhandledExceptionReporter(previous);
}

#if defined(__aarch64__) || defined(__arm__)
constexpr int kInputTrapSignal = SIGTRAP;
#else
constexpr int kInputTrapSignal = SIGILL;
#endif

// In the child: the crash recorder finds the three texts when the trap arrives.
void ExitWithHandedOverTexts(int)
{
    const ManagedExceptionNote& note = GetManagedExceptionNote();
    const bool noted = note.set && std::strcmp(note.typeName, "System.InvalidOperationException") == 0 &&
        std::strcmp(note.message, "broken") == 0 && std::strcmp(note.stackTrace, "at Main ()") == 0;
    _exit(noted ? 42 : 1);
}

TEST_F(InputBindingsTests, AnUnhandledExceptionOnTheMainThreadIsHandedOverAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto handler = KELVO_ICALL(void(System::String*, System::String*, System::String*),
        "KelvoEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)");
    Ref<System::String> type = managed::Str("System.InvalidOperationException");
    Ref<System::String> message = managed::Str("broken");
    Ref<System::String> trace = managed::Str("at Main ()");
    EXPECT_EXIT(
        {
            InitializeMainThreadID();
            Scripting::SetUnhandledExceptionReporter(&GetManagedExceptionCrashReporter());
            std::signal(kInputTrapSignal, &ExitWithHandedOverTexts);
            handler(type.Get(), message.Get(), trace.Get());
        },
        testing::ExitedWithCode(42), "");
}
}
