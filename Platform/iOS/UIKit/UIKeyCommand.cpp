#include "Platform/iOS/UIKit/UIKeyCommand.h"
#include "Platform/iOS/UIKit/UIViews.h"

const std::u16string_view UIKeyInputUpArrow = u"\uF700";
const std::u16string_view UIKeyInputDownArrow = u"\uF701";
const std::u16string_view UIKeyInputLeftArrow = u"\uF702";
const std::u16string_view UIKeyInputRightArrow = u"\uF703";
const std::u16string_view UIKeyInputEscape = u"\x1b";

bool IOSHost::PressHardwareKey(UIView& view, std::u16string_view input, int64_t modifierFlags)
{
    const std::vector<UIKeyCommand>* commands = view.keyCommands();
    if (commands == nullptr)
        return false;
    for (const UIKeyCommand& command : *commands)
    {
        if (command.input == input && command.modifierFlags == modifierFlags)
        {
            // A copy: the action may rebuild the list.
            const UIKeyCommand pressed = command;
            view.performKeyCommandAction(pressed);
            return true;
        }
    }
    return false;
}
