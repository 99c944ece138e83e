#pragma once
// NativeTouchScreenKeyboard: the native object behind one script TouchScreenKeyboard. It only
// records what the keyboard was opened with; the on-screen keyboard itself (visibility, text,
// status, selection) is the shell's one controller (ScriptShellServices), shared by every
// keyboard object, so the queries below do not use the object. The script API allocates the
// object with label Default and frees it with that label after the destructor. Main thread.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class NativeTouchScreenKeyboard
{
public:
    // Stores the options, copies the placeholder, hands the request (with the text and the
    // character limit, which is not stored) to the shell and asks it to show the keyboard on
    // its next frame.
    NativeTouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
        const core::string& placeholder, int32_t characterLimit);
    NativeTouchScreenKeyboard(const NativeTouchScreenKeyboard&) = delete;
    NativeTouchScreenKeyboard& operator=(const NativeTouchScreenKeyboard&) = delete;

    // ---- the shared controller
    static bool IsActive();
    // 0 visible, 1 done, 2 cancelled, 3 lost focus; 2 before any keyboard was shown.
    static int32_t GetStatus();
    static void SetInputHidden(bool hidden);
    static core::string GetText();

    // ---- what this request recorded
    int32_t GetKeyboardType() const { return m_KeyboardType; }
    const core::string& GetPlaceholder() const { return m_Placeholder; }
    bool GetAutocorrection() const { return m_Autocorrection; }
    bool GetMultiline() const { return m_Multiline; }
    bool GetSecure() const { return m_Secure; }
    bool GetAlert() const { return m_Alert; }
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    // The script API's character-limit setter stores it here (and tells the shell).
    void SetCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }

private:
    int32_t m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
    int32_t m_CharacterLimit = 0;
};
