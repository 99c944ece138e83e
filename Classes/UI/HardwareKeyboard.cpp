#include "Classes/UI/HardwareKeyboard.h"
#include <map>
#include "Classes/KelvoView.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/iOS/UIKit/UIKeyCommand.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "PlatformDependent/dOvivuZivove/NewInputBackend.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/Input/GuiEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace HardwareKeyboardDetail
{
constexpr const char* kAction = "handleCommand:";
// The main keys, with C escapes: tab, return, backspace and backslash (twice) among them.
constexpr std::u16string_view kPlainKeys = u"1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\";
constexpr std::u16string_view kPadKeys = u"1234567890-=*+/.\r";
constexpr std::u16string_view kShiftedLetters = u"QWERTYUIOPASDFGHJKLZXCVBNM";

// Engine key code -> time of its last press or repeat (seconds since 1970).
std::map<int32_t, double>& HeldKeys()
{
    static std::map<int32_t, double> s_Held;
    return s_Held;
}

double WallClockNow()
{
    return static_cast<double>(managed::CurrentClock().UtcNanoseconds()) / 1e9;
}

std::vector<UIKeyCommand> BuildTable()
{
    std::vector<UIKeyCommand> table;
    auto add = [&table](std::u16string_view keys, int64_t flags) {
        for (char16_t key : keys)
            table.push_back(UIKeyCommand::keyCommandWithInput(std::u16string_view(&key, 1), flags, kAction));
    };
    add(kPlainKeys, 0);
    add(kPadKeys, UIKeyModifierNumericPad);
    add(kShiftedLetters, UIKeyModifierShift);
    for (std::u16string_view special : {UIKeyInputUpArrow, UIKeyInputDownArrow, UIKeyInputLeftArrow, UIKeyInputRightArrow, UIKeyInputEscape})
        table.push_back(UIKeyCommand::keyCommandWithInput(special, 0, kAction));
    for (int64_t modifier : {UIKeyModifierAlphaShift, UIKeyModifierShift, UIKeyModifierControl, UIKeyModifierAlternate, UIKeyModifierCommand})
        table.push_back(UIKeyCommand::keyCommandWithInput(u"", modifier, kAction));
    return table;
}

// The keypad's keys by their character; 0 for a character that names none.
int32_t PadKeyCode(char16_t character)
{
    switch (character)
    {
        case u'\r': return KeyCodeFromName("enter");
        case u'*': return KeyCodeFromName("[*]");
        case u'+': return KeyCodeFromName("[+]");
        case u'-': return KeyCodeFromName("[-]");
        case u'.': return KeyCodeFromName("[.]");
        case u'/': return KeyCodeFromName("[/]");
        case u'=': return KeyCodeFromName("equals");
        default: break;
    }
    if (character >= u'0' && character <= u'9')
    {
        const char name[] = {'[', static_cast<char>(character), ']', '\0'};
        return KeyCodeFromName(name);
    }
    return 0;
}

int32_t SpecialKeyCode(std::u16string_view input)
{
    if (input == UIKeyInputUpArrow)
        return KeyCodeFromName("up");
    if (input == UIKeyInputDownArrow)
        return KeyCodeFromName("down");
    if (input == UIKeyInputRightArrow)
        return KeyCodeFromName("right");
    if (input == UIKeyInputLeftArrow)
        return KeyCodeFromName("left");
    if (input == UIKeyInputEscape)
        return KeyCodeFromName("escape");
    return 0;
}

int32_t CommandKeyCode(std::u16string_view input, int64_t flags)
{
    int32_t code = input.empty() ? 0 : static_cast<int8_t>(static_cast<uint8_t>(input[0] & 0xFF));
    if (!IsValidCodeForButton(code))
        code = 0;
    // Tested in this order: the last modifier set names the key.
    const std::pair<int64_t, const char*> modifiers[] = {{UIKeyModifierAlphaShift, "caps lock"}, {UIKeyModifierShift, "left shift"},
        {UIKeyModifierControl, "left ctrl"}, {UIKeyModifierAlternate, "left alt"}, {UIKeyModifierCommand, "left cmd"}};
    for (const auto& [flag, name] : modifiers)
    {
        if ((flags & flag) != 0)
            code = KeyCodeFromName(name);
    }
    if ((flags & UIKeyModifierNumericPad) != 0 && !input.empty())
    {
        if (const int32_t pad = PadKeyCode(input[0]); pad != 0)
            code = pad;
    }
    if (const int32_t special = SpecialKeyCode(input); special != 0)
        code = special;
    return code;
}
}

const std::vector<UIKeyCommand>& HardwareKeyCommandTable()
{
    static const std::vector<UIKeyCommand> s_Table = HardwareKeyboardDetail::BuildTable();
    return s_Table;
}

bool IsValidCodeForButton(int32_t code)
{
    return code >= 1 && code <= 127;
}

void HandleKeyCommand(std::u16string_view input, int64_t modifierFlags)
{
    using namespace HardwareKeyboardDetail;
    if (NewInputBackend* backend = GetNewInputBackend())
        backend->ReportKeyCommandText(input);
    const int32_t code = CommandKeyCode(input, modifierFlags);
    const double now = WallClockNow();
    auto held = HeldKeys().find(code);
    if (held != HeldKeys().end())
    {
        held->second = now;
        return;
    }
    ReportKeyEvent(code, true);
    HeldKeys()[code] = now;
}

void ProcessHardwareKeys()
{
    using namespace HardwareKeyboardDetail;
    std::map<int32_t, double>& held = HeldKeys();
    if (held.empty())
        return;
    const double now = WallClockNow();
    std::vector<int32_t> released;
    for (const auto& [code, time] : held)
    {
        if (time < now - kHeldKeyReleaseDelay)
            released.push_back(code);
    }
    for (int32_t code : released)
    {
        held.erase(code);
        ReportKeyEvent(code, false);
    }
}

void ReportKeyEvent(int32_t code, bool down)
{
    if (NewInputBackend* backend = GetNewInputBackend())
        backend->ReportKey(code, down);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        ApplyKeyEvent(code, down);
}

void ApplyKeyEvent(int32_t code, bool down)
{
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->SetKeyState(code, down);
    GuiEvent event;
    event.type = down ? kGuiEventKeyDown : kGuiEventKeyUp;
    event.keyCode = static_cast<uint16_t>(code);
    if (IsValidCodeForButton(code))
    {
        const core::string name = KeyCodeToName(code);
        event.character = name.size() == 1 ? static_cast<uint16_t>(static_cast<unsigned char>(name[0])) : static_cast<uint16_t>(code);
        if (down && input != nullptr)
            input->AppendInputCharacter(static_cast<char>(code));
    }
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Push(event);
}

int32_t KeyCodeFromName(const char* name)
{
    return KeyNameToCode(name != nullptr ? name : "");
}

void ResetHardwareKeysForTests()
{
    HardwareKeyboardDetail::HeldKeys().clear();
}

size_t HeldHardwareKeyCount()
{
    return HardwareKeyboardDetail::HeldKeys().size();
}

const std::vector<UIKeyCommand>* KelvoView::keyCommands()
{
    // While the soft keyboard edits, typed keys belong to its text field.
    if (KeyboardGetStatus() == kKeyboardEditing)
        return nullptr;
    return &createKeyboard();
}

const std::vector<UIKeyCommand>& KelvoView::createKeyboard()
{
    return HardwareKeyCommandTable();
}

bool KelvoView::isValidCodeForButton(int32_t code)
{
    return IsValidCodeForButton(code);
}

void KelvoView::handleCommand(const UIKeyCommand& command)
{
    HandleKeyCommand(command.input, command.modifierFlags);
}

void KelvoView::processKeyboard()
{
    ProcessHardwareKeys();
}
