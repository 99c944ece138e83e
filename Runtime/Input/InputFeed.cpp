#include "Runtime/Input/InputFeed.h"

#include "Runtime/Input/InputManager.h"

namespace InputFeedDetail
{
TouchTable* g_TouchTable = nullptr;
}

TouchTable* SetTouchTable(TouchTable* table)
{
    TouchTable* previous = InputFeedDetail::g_TouchTable;
    InputFeedDetail::g_TouchTable = table;
    return previous;
}

TouchTable* GetTouchTable()
{
    return InputFeedDetail::g_TouchTable;
}

InputFeed::InputFeed() : m_Touches(kMemInput)
{
}

size_t InputFeed::GetActiveTouchCount() const
{
    size_t count = 0;
    for (const Touch& touch : m_Touches)
        count += IsActiveTouch(touch) ? 1 : 0;
    return count;
}

bool InputFeed::GetTouch(size_t index, Touch& out) const
{
    if (index >= m_Touches.size())
        return false;
    out = m_Touches[index];
    return true;
}

void InputFeed::SetTouches(const Touch* touches, size_t count)
{
    m_Touches.assign(touches, touches + count);
}

Touch InputFeed::MakeTouch(float x, float y, int32_t phase, int32_t type, int32_t tapCount)
{
    Touch touch;
    touch.position[0] = x;
    touch.position[1] = y;
    touch.phase = phase;
    touch.type = type;
    touch.tapCount = tapCount;
    return touch;
}

void InputFeed::KeyTransition(InputManager& manager, int32_t keyCode, bool down)
{
    manager.SetKeyState(keyCode, down);
    if (down && keyCode >= 1 && keyCode <= 127)
        manager.AppendInputCharacter(static_cast<char>(keyCode));
}

void InputFeed::JoystickAxis(InputManager& manager, int32_t row, int32_t axis, float value)
{
    manager.SetJoystickAxis(row, axis, value);
}

void InputFeed::EndTouchFrame(InputManager& manager, int32_t display)
{
    UpdateMouseFromTouches(manager, display);
}
