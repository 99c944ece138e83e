#include "PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard.h"
#include "PlatformDependent/dOvivuZivove/ShellInterface.h"
#include "Platform/iOS/Foundation/NSString.h"

NativeTouchScreenKeyboard::NativeTouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection,
    bool multiline, bool secure, bool alert, const core::string& placeholder, int32_t limit)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection), m_Multiline(multiline),
      m_Secure(secure), m_Alert(alert)
{
    KeyboardShowWithParams(m_KeyboardType, m_Autocorrection ? 1 : 0, m_Multiline ? 1 : 0, m_Secure ? 1 : 0, m_Alert ? 1 : 0,
        text.c_str(), m_Placeholder.c_str(), limit);
    RequestKeyboardShow();
}

bool NativeTouchScreenKeyboard::IsActive()
{
    return KeyboardIsActive();
}

int32_t NativeTouchScreenKeyboard::GetStatus()
{
    return KeyboardGetStatus();
}

void NativeTouchScreenKeyboard::SetInputHidden(bool hidden)
{
    KeyboardSetInputHidden(hidden);
}

core::string NativeTouchScreenKeyboard::GetText()
{
    NSStringRef text = KeyboardGetText();
    const char* utf8 = text != nullptr ? text->UTF8String() : nullptr;
    return core::string(utf8 != nullptr ? utf8 : "");
}
