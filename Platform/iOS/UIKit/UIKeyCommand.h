#pragma once
// Hardware keyboard commands: a view publishes a list of (input, modifier flags, action); the
// system sends the action back for each press of a matching key and again for every
// auto-repeat while it is held. Releases are never reported. Special keys have inputs of their
// own (UIKeyInput...). The host presses keys with IOSHost::PressHardwareKey. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class UIView;

enum UIKeyModifierFlags : int64_t
{
    UIKeyModifierAlphaShift = 0x10000,
    UIKeyModifierShift = 0x20000,
    UIKeyModifierControl = 0x40000,
    UIKeyModifierAlternate = 0x80000,
    UIKeyModifierCommand = 0x100000,
    UIKeyModifierNumericPad = 0x200000,
};

// The special keys' inputs (private-use units, as function keys are reported).
extern const std::u16string_view UIKeyInputUpArrow;
extern const std::u16string_view UIKeyInputDownArrow;
extern const std::u16string_view UIKeyInputLeftArrow;
extern const std::u16string_view UIKeyInputRightArrow;
extern const std::u16string_view UIKeyInputEscape;

struct UIKeyCommand
{
    std::u16string input;
    int64_t modifierFlags = 0;
    std::string action; // the selector's name, e.g. "handleCommand:"

    static UIKeyCommand keyCommandWithInput(std::u16string_view input, int64_t modifierFlags, std::string action)
    {
        return UIKeyCommand{std::u16string(input), modifierFlags, std::move(action)};
    }
};

namespace IOSHost
{
// A key press (or one auto-repeat) reaches the view: the first of its published commands with
// that input and those flags is sent back to it. False when the view publishes none that
// matches.
bool PressHardwareKey(UIView& view, std::u16string_view input, int64_t modifierFlags);
}
