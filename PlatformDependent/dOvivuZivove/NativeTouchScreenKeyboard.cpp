#include "PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard.h"

#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"

NativeTouchScreenKeyboard::NativeTouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline,
    bool secure, bool alert, const core::string& placeholder, int32_t characterLimit)
    : m_KeyboardType(keyboardType)
    , m_Placeholder(placeholder)
    , m_Autocorrection(autocorrection)
    , m_Multiline(multiline)
    , m_Secure(secure)
    , m_Alert(alert)
{
    // A throw from the shell leaves through the constructor: the placeholder copy (a member)
    // is destroyed on the way out.
    ScriptShellServices& shell = GetScriptShellServices();
    shell.ShowKeyboardWithParams(keyboardType, autocorrection, multiline, secure, alert, text.c_str(), m_Placeholder.c_str(), characterLimit);
    shell.RequestKeyboardShow();
}

bool NativeTouchScreenKeyboard::IsActive()
{
    return GetScriptShellServices().IsKeyboardActive();
}

int32_t NativeTouchScreenKeyboard::GetStatus()
{
    return GetScriptShellServices().GetKeyboardStatus();
}

void NativeTouchScreenKeyboard::SetInputHidden(bool hidden)
{
    GetScriptShellServices().SetKeyboardInputHidden(hidden);
}

core::string NativeTouchScreenKeyboard::GetText()
{
    const std::string text = GetScriptShellServices().GetKeyboardText();
    return core::string(text.c_str(), text.size());
}
