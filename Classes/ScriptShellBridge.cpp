#include "Classes/ScriptShellBridge.h"

#include "Classes/Notifications.h"
#include "Classes/ShellEngine.h"
#include "Classes/UI/Keyboard.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"

namespace ScriptShellBridgeDetail
{
class ShellScriptServices final : public ScriptShellServices
{
public:
    void ShowKeyboardWithParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
        const char* placeholder, int32_t characterLimit) override
    {
        KeyboardShowWithParams(keyboardType, autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0, alert ? 1 : 0, text, placeholder,
            characterLimit);
    }
    // The frame's deferred view updates show it.
    void RequestKeyboardShow() override { GetShellState().keyboardShowPending = true; }
    void ShowKeyboard() override { KeyboardShow(); }
    void HideKeyboard() override { KeyboardHide(); }
    bool IsKeyboardActive() override { return KeyboardIsActive(); }
    int32_t GetKeyboardStatus() override { return KeyboardGetStatus(); }
    void SetKeyboardInputHidden(bool hidden) override { KeyboardSetInputHidden(hidden); }
    std::string GetKeyboardText() override
    {
        NSStringRef text = KeyboardGetText();
        const char* utf8 = text != nullptr ? text->UTF8String() : nullptr;
        return utf8 != nullptr ? std::string(utf8) : std::string();
    }
    void SetKeyboardText(const char* text) override { KeyboardSetText(text); }
    void SetKeyboardCharacterLimit(int32_t limit) override { KeyboardSetCharacterLimit(limit); }
    void GetKeyboardSelection(int32_t& start, int32_t& length) override { KeyboardGetSelection(start, length); }
    void SetKeyboardSelection(int32_t start, int32_t length) override { KeyboardSetSelection(start, length); }

    // The received list keeps its holders: only the notification is released.
    void ReleaseLocalNotification(void* holder) override { DestroyLocalNotification(*static_cast<LocalNotificationHolder*>(holder)); }
    bool GetDeviceToken(std::vector<uint8_t>& token) override
    {
        const std::vector<uint8_t>* stored = ::GetDeviceToken();
        if (stored == nullptr)
            return false;
        token = *stored;
        return true;
    }
};

ShellScriptServices g_Services;
}

void InstallScriptShellServices()
{
    SetScriptShellServices(&ScriptShellBridgeDetail::g_Services);
}
