#pragma once
// NativeTouchScreenKeyboard: the native object behind one script TouchScreenKeyboard. Making
// one shows the on-screen keyboard with its options (it is shown on the shell's next frame);
// the status, text and active queries ask the shell's one keyboard controller, which every
// keyboard object shares and which outlives them. The script API allocates the object with
// memory label Default and frees it with that label. Main thread.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class NativeTouchScreenKeyboard
{
public:
    // The controller's statuses.
    enum Status : int32_t
    {
        kStatusVisible = 0,
        kStatusDone = 1,
        kStatusCanceled = 2,
        kStatusLostFocus = 3,
    };

    // Shows the keyboard with the options and text (the placeholder is kept as a copy).
    NativeTouchScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
        bool alert, const core::string& placeholder, int32_t characterLimit);

    // ---- the shared controller
    static bool IsActive();
    // kStatusCanceled while no controller exists yet.
    static int32_t GetStatus();
    static void SetInputHidden(bool hidden);
    // The controller's text (it is made when missing).
    static core::string GetText();

    int32_t keyboardType() const { return m_KeyboardType; }
    const core::string& placeholder() const { return m_Placeholder; }
    int32_t characterLimit = 0; // written by the script API's setter

private:
    int32_t m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection, m_Multiline, m_Secure, m_Alert;
};
