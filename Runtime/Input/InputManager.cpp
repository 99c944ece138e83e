#include "Runtime/Input/InputManager.h"
#include "serialize/TransferBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputFeed.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/BitSet.h"
#include "Runtime/Utilities/RefCountedString.h"

namespace InputManagerDetail
{
typedef std::map<core::string, int32_t, std::less<core::string>,
    LabelledStlAllocator<std::pair<const core::string, int32_t>, kMemResourceId>>
    KeyNameMap;

KeyNameMap* g_KeyNameMap = nullptr;
int32_t g_JoystickButtonBase = 330;

// The touch table of a platform without touches.
class NoTouches : public TouchTable
{
public:
    size_t GetTouchCount() const override { return 0; }
    size_t GetActiveTouchCount() const override { return 0; }
    bool GetTouch(size_t, Touch&) const override { return false; }
};

// Touch emulation reports a lifted or cancelled pointer at the largest float.
constexpr float kNoPointerPosition = 3.4028235e38f;

// Names of codes 266 to 322, in code order ("" for the unnamed 297 to 299).
const char* const kSpecialKeys[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left",
    "insert", "home", "end", "page up", "page down", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11",
    "f12", "f13", "f14", "f15", "", "", "", "numlock", "caps lock", "scroll lock", "right shift", "left shift",
    "right ctrl", "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr",
    "compose", "help", "print screen", "sys req", "break", "menu", "power", "euro", "undo"};
static_assert(sizeof(kSpecialKeys) / sizeof(kSpecialKeys[0]) == 322 - 266 + 1, "codes 266 to 322");

// Writes the name of a code (0..669) into buffer; "" for codes without one.
void WriteKeyName(int32_t code, char* buffer, size_t size)
{
    buffer[0] = 0;
    switch (code)
    {
        case 8: std::snprintf(buffer, size, "backspace"); return;
        case 9: std::snprintf(buffer, size, "tab"); return;
        case 12: std::snprintf(buffer, size, "clear"); return;
        case 13: std::snprintf(buffer, size, "return"); return;
        case 19: std::snprintf(buffer, size, "pause"); return;
        case 27: std::snprintf(buffer, size, "escape"); return;
        case 32: std::snprintf(buffer, size, "space"); return;
        case 127: std::snprintf(buffer, size, "delete"); return;
        default: break;
    }
    if ((code >= 33 && code <= 64) || (code >= 91 && code <= 126))
        std::snprintf(buffer, size, "%c", static_cast<char>(code));
    else if (code >= 160 && code <= 255)
        std::snprintf(buffer, size, "world %d", code - 160);
    else if (code >= 256 && code <= 265)
        std::snprintf(buffer, size, "[%d]", code - 256);
    else if (code >= 266 && code <= 322)
        std::snprintf(buffer, size, "%s", kSpecialKeys[code - 266]);
    else if (code >= 323 && code <= 329)
        std::snprintf(buffer, size, "mouse %d", code - 323);
    else if (code >= 330 && code <= 349)
        std::snprintf(buffer, size, "joystick button %d", code - 330);
    else if (code >= 350 && code < kKeyCodeCount)
        std::snprintf(buffer, size, "joystick %d button %d", (code - 330) / kJoystickButtonCount, (code - 330) % kJoystickButtonCount);
}

bool IsKeyCode(int32_t code)
{
    return code >= 0 && code < kKeyCodeCount;
}

// Keys are stored by name; a key is assigned only when its field was read.
template<class TransferFunction>
void TransferKey(TransferFunction& transfer, int32_t& code, const char* fieldName)
{
    if constexpr (TransferFunction::IsReading())
    {
        core::string name(kMemTempAlloc);
        transfer.Transfer(name, fieldName);
        if (TransferDidRead(transfer))
            code = KeyNameToCode(name);
    }
    else
    {
        core::string name = KeyCodeToName(code);
        transfer.Transfer(name, fieldName);
    }
}

// Read through a byte: a damaged stream must not put another value than 0 or 1 into a bool.
template<class TransferFunction>
void TransferFlag(TransferFunction& transfer, bool& flag, const char* fieldName)
{
    uint8_t byte = flag ? 1 : 0;
    transfer.TransferWithTypeString(byte, fieldName, "bool");
    if constexpr (TransferFunction::IsReading())
        flag = byte != 0;
}

InputAxis MakeKeyAxis(const char* name, const char* positive, const char* negative, const char* altPositive, const char* altNegative,
    float gravityAndSensitivity, bool snap)
{
    InputAxis axis;
    axis.SetName(core::string(name));
    axis.positiveButton = KeyNameToCode(positive);
    axis.negativeButton = KeyNameToCode(negative);
    axis.altPositiveButton = KeyNameToCode(altPositive);
    axis.altNegativeButton = KeyNameToCode(altNegative);
    axis.gravity = gravityAndSensitivity;
    axis.dead = 0.001f;
    axis.sensitivity = gravityAndSensitivity;
    axis.snap = snap;
    return axis;
}

InputAxis MakeMovementAxis(const char* name, int32_t type, int32_t which, float dead, float sensitivity, bool invert)
{
    InputAxis axis;
    axis.SetName(core::string(name));
    axis.type = type;
    axis.axis = which;
    axis.gravity = 0.0f;
    axis.dead = dead;
    axis.sensitivity = sensitivity;
    axis.invert = invert;
    return axis;
}
}

// ---------------------------------------------------------------------------------------
// Key names

int32_t KeyNameToCode(const char* name)
{
    if (name == nullptr || name[0] == 0 || InputManagerDetail::g_KeyNameMap == nullptr)
        return 0;
    InputManagerDetail::KeyNameMap::const_iterator it = InputManagerDetail::g_KeyNameMap->find(core::string::BorrowedFromCString(name));
    return it != InputManagerDetail::g_KeyNameMap->end() ? it->second : 0;
}

int32_t KeyNameToCode(const core::string& name)
{
    if (name.empty() || InputManagerDetail::g_KeyNameMap == nullptr)
        return 0;
    InputManagerDetail::KeyNameMap::const_iterator it = InputManagerDetail::g_KeyNameMap->find(name);
    return it != InputManagerDetail::g_KeyNameMap->end() ? it->second : 0;
}

core::string KeyCodeToName(int32_t code)
{
    if (!InputManagerDetail::IsKeyCode(code))
        return core::string();
    char buffer[32];
    InputManagerDetail::WriteKeyName(code, buffer, sizeof(buffer));
    return core::string(buffer);
}

int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    if (joystick < 0 || joystick >= kJoystickRowCount || button < 0 || button >= kJoystickButtonCount)
        return 0;
    return InputManagerDetail::g_JoystickButtonBase + kJoystickButtonCount * joystick + button;
}

uint32_t InputAxisNameHash(const char* name, size_t length)
{
    return CommonStringHash(name, length);
}

// ---------------------------------------------------------------------------------------
// InputAxis

InputAxis::InputAxis()
    : m_Name(kMemString), nameHash(InputAxisNameHash("", 0)), descriptiveName(kMemString), descriptiveNegativeName(kMemString),
      positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0), joyNum(0), type(kInputAxisKeyOrMouseButton),
      value(0.0f), rawValue(0.0f), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false), invert(false)
{
}

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    nameHash = InputAxisNameHash(m_Name.c_str(), m_Name.size());
}

void InputAxis::ApplyGravity(float dt)
{
    if (gravity == 0.0f)
        return;
    const float step = gravity * dt;
    if (value > 0.0f)
    {
        value -= step;
        if (value < 0.0f)
            value = 0.0f;
    }
    else if (value < 0.0f)
    {
        value += step;
        if (value > 0.0f)
            value = 0.0f;
    }
}

void InputAxis::Update(const InputManager& manager, float dt)
{
    if (invert)
        value = -value; // undo last frame's inversion before accumulating
    switch (type)
    {
        case kInputAxisJoystick:
        {
            const float v = manager.GetJoystickAxis(joyNum, axis);
            rawValue = v;
            value = v * sensitivity;
            if (value > 1.0f)
                value = 1.0f;
            else if (value < -1.0f)
                value = -1.0f;
            else if (value > -dead && value < dead)
                value = 0.0f;
            else if (dead >= 1.0f)
                value = 0.0f; // a dead zone of the whole range: nothing gets out (and no 0 / 0)
            else
                value = (value > 0.0f ? 1.0f : -1.0f) * (std::fabs(value) - dead) / (1.0f - dead);
            break;
        }
        case kInputAxisMouseMovement:
        {
            float v;
            if (axis == 0)
                v = manager.GetMouseDelta()[0];
            else if (axis == 1)
                v = manager.GetMouseDelta()[1];
            else if (axis == 3)
                v = manager.GetScrollDelta()[0];
            else
                v = manager.GetScrollDelta()[1];
            rawValue = v;
            value = v * sensitivity;
            break;
        }
        case kInputAxisKeyOrMouseButton:
        {
            const bool positive = manager.GetKey(positiveButton) || manager.GetKey(altPositiveButton);
            const bool negative = manager.GetKey(negativeButton) || manager.GetKey(altNegativeButton);
            rawValue = 0.0f;
            if (positive && negative)
                break;
            if (positive)
            {
                if (snap && value < 0.0f)
                    value = 0.0f;
                else
                {
                    value += dt * sensitivity;
                    if (value < 0.0f)
                        value += dt * gravity;
                }
                if (value > 1.0f)
                    value = 1.0f;
                rawValue = 1.0f;
            }
            else if (negative)
            {
                if (snap && value > 0.0f)
                    value = 0.0f;
                else
                {
                    value -= dt * sensitivity;
                    if (value > 0.0f)
                        value -= dt * gravity;
                }
                if (value < -1.0f)
                    value = -1.0f;
                rawValue = -1.0f;
            }
            else
                ApplyGravity(dt);
            break;
        }
        default:
            break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        nameHash = InputAxisNameHash(m_Name.c_str(), m_Name.size());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    InputManagerDetail::TransferKey(transfer, negativeButton, "negativeButton");
    InputManagerDetail::TransferKey(transfer, positiveButton, "positiveButton");
    InputManagerDetail::TransferKey(transfer, altNegativeButton, "altNegativeButton");
    InputManagerDetail::TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    InputManagerDetail::TransferFlag(transfer, snap, "snap");
    InputManagerDetail::TransferFlag(transfer, invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// ---------------------------------------------------------------------------------------
// InputManager

InputManager::InputManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(kMemDynamicArray), keyHeld(kKeyWordCount, 0u, kMemDefault),
      keyDown(kKeyWordCount, 0u, kMemDefault), keyUp(kKeyWordCount, 0u, kMemDefault), mouseDelta{0.0f, 0.0f},
      scrollDelta{0.0f, 0.0f}, mousePosition{0.0f, 0.0f}, joystickAxes{}, inputString(kMemString),
      compositionString(kMemString), compositionCursorPos{0.0f, 0.0f}, imeCompositionMode(0), quitRequested(false),
      quitting(false), exitCode(0), simulateMouseWithTouches(true), m_PreviousActiveTouches(0),
      m_PreviousTouchAverage{0.0f, 0.0f}, m_TouchExistedAtLastPost{false, false}
{
    AddDefaultAxes();
}

InputManager::~InputManager()
{
}

void InputManager::InitializeClass()
{
    if (InputManagerDetail::g_KeyNameMap != nullptr)
        return;
    InputManagerDetail::KeyNameMap* map = KELVO_NEW(InputManagerDetail::KeyNameMap, kMemResource)();
    // Every code in order, so the empty name ends at the last unnamed code.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        (*map)[KeyCodeToName(code)] = code;
    InputManagerDetail::g_KeyNameMap = map;
    InputManagerDetail::g_JoystickButtonBase = KeyNameToCode("joystick button 0");
}

void InputManager::CleanupClass()
{
    if (InputManagerDetail::g_KeyNameMap != nullptr)
        KELVO_DELETE(InputManagerDetail::g_KeyNameMap, kMemResource);
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Axes.clear();
    compositionString.clear();
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    using InputManagerDetail::MakeKeyAxis;
    using InputManagerDetail::MakeMovementAxis;
    m_Axes.push_back(MakeKeyAxis("Horizontal", "right", "left", "d", "a", 3.0f, true));
    m_Axes.push_back(MakeKeyAxis("Vertical", "up", "down", "w", "s", 3.0f, true));
    m_Axes.push_back(MakeKeyAxis("Fire1", "left ctrl", "", "mouse 0", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Fire2", "left alt", "", "mouse 1", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Fire3", "left shift", "", "mouse 2", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Jump", "space", "", "", "", 1000.0f, false));
    m_Axes.push_back(MakeMovementAxis("Mouse X", kInputAxisMouseMovement, 0, 0.0f, 0.1f, false));
    m_Axes.push_back(MakeMovementAxis("Mouse Y", kInputAxisMouseMovement, 1, 0.0f, 0.1f, false));
    m_Axes.push_back(MakeMovementAxis("Mouse ScrollWheel", kInputAxisMouseMovement, 2, 0.0f, 0.1f, false));
    m_Axes.push_back(MakeMovementAxis("Horizontal", kInputAxisJoystick, 0, 0.19f, 1.0f, false));
    m_Axes.push_back(MakeMovementAxis("Vertical", kInputAxisJoystick, 1, 0.19f, 1.0f, true));
    m_Axes.push_back(MakeKeyAxis("Fire1", "joystick button 0", "", "", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Fire2", "joystick button 1", "", "", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Fire3", "joystick button 2", "", "", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Jump", "joystick button 3", "", "", "", 1000.0f, false));
    AddSubmitAndCancelAxes();
}

void InputManager::AddSubmitAndCancelAxes()
{
    using InputManagerDetail::MakeKeyAxis;
    m_Axes.push_back(MakeKeyAxis("Submit", "return", "", "joystick button 0", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Submit", "enter", "", "space", "", 1000.0f, false));
    m_Axes.push_back(MakeKeyAxis("Cancel", "escape", "", "joystick button 1", "", 1000.0f, false));
}

void InputManager::Update()
{
    UpdateAxes(GetInputDeltaTime());
}

void InputManager::UpdateAxes(float dt)
{
    // Row 0 holds, per axis, the value of largest magnitude over all joysticks (the first
    // wins ties).
    float* any = joystickAxes[0];
    for (int32_t a = 0; a < kJoystickAxisCount; ++a)
        any[a] = 0.0f;
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
    {
        for (int32_t a = 0; a < kJoystickAxisCount; ++a)
        {
            if (std::fabs(joystickAxes[row][a]) > std::fabs(any[a]))
                any[a] = joystickAxes[row][a];
        }
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

void InputManager::ClearFrameState()
{
    BitSetClear(keyDown.data(), kKeyCodeCount);
    BitSetClear(keyUp.data(), kKeyCodeCount);
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    scrollDelta[0] = scrollDelta[1] = 0.0f;
    inputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.value = 0.0f;
    BitSetClear(keyHeld.data(), kKeyCodeCount);
    BitSetClear(keyDown.data(), kKeyCodeCount);
    BitSetClear(keyUp.data(), kKeyCodeCount);
    for (int32_t row = 0; row < kJoystickRowCount; ++row)
    {
        for (int32_t a = 0; a < kJoystickAxisCount; ++a)
            joystickAxes[row][a] = 0.0f;
    }
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    scrollDelta[0] = scrollDelta[1] = 0.0f;
}

void InputManager::SetKeyState(int32_t code, bool down)
{
    // A code from the platform outside the table would index past the key bit sets.
    if (!InputManagerDetail::IsKeyCode(code))
        return;
    const size_t bit = static_cast<size_t>(code);
    if (down)
    {
        if (!BitSetTest(keyHeld.data(), bit))
            BitSetSet(keyDown.data(), bit);
        BitSetSet(keyHeld.data(), bit);
    }
    else
    {
        if (BitSetTest(keyHeld.data(), bit))
            BitSetSet(keyUp.data(), bit);
        BitSetReset(keyHeld.data(), bit);
    }
}

bool InputManager::GetKey(int32_t code) const
{
    if (!InputManagerDetail::IsKeyCode(code))
        return false;
    const size_t bit = static_cast<size_t>(code);
    return BitSetTest(keyHeld.data(), bit) || BitSetTest(keyDown.data(), bit);
}

bool InputManager::GetKeyDown(int32_t code) const
{
    return InputManagerDetail::IsKeyCode(code) && BitSetTest(keyDown.data(), static_cast<size_t>(code));
}

bool InputManager::GetKeyUp(int32_t code) const
{
    return InputManagerDetail::IsKeyCode(code) && BitSetTest(keyUp.data(), static_cast<size_t>(code));
}

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    joystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return joystickAxes[row][axis];
}

namespace InputManagerDetail
{
bool Matches(const InputAxis& axis, uint32_t hash, const core::string& name)
{
    return axis.nameHash == hash && axis.m_Name == name;
}
}

float InputManager::GetAxis(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (InputManagerDetail::Matches(axis, hash, name) && std::fabs(axis.value) > std::fabs(best))
            best = axis.value;
    }
    return best;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (!InputManagerDetail::Matches(axis, hash, name))
            continue;
        const float v = axis.type == kInputAxisKeyOrMouseButton ? axis.rawValue : axis.value;
        if (std::fabs(v) > std::fabs(best))
            best = v;
    }
    return best;
}

bool InputManager::GetButton(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type == kInputAxisKeyOrMouseButton && InputManagerDetail::Matches(axis, hash, name) &&
            (GetKey(axis.positiveButton) || GetKey(axis.negativeButton) || GetKey(axis.altPositiveButton) ||
                GetKey(axis.altNegativeButton)))
            return true;
    }
    return false;
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type == kInputAxisKeyOrMouseButton && InputManagerDetail::Matches(axis, hash, name) &&
            (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) ||
                GetKeyDown(axis.altNegativeButton)))
            return true;
    }
    return false;
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type == kInputAxisKeyOrMouseButton && InputManagerDetail::Matches(axis, hash, name) &&
            (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) || GetKeyUp(axis.altPositiveButton) ||
                GetKeyUp(axis.altNegativeButton)))
            return true;
    }
    return false;
}

bool InputManager::HasAxis(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name.c_str(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (InputManagerDetail::Matches(axis, hash, name))
            return true;
    }
    return false;
}

void InputManager::SetMousePosition(float x, float y)
{
    mousePosition[0] = x;
    mousePosition[1] = y;
}

void InputManager::SetMouseDelta(float x, float y)
{
    mouseDelta[0] = x;
    mouseDelta[1] = y;
}

void InputManager::SetScrollDelta(float x, float y)
{
    scrollDelta[0] = x;
    scrollDelta[1] = y;
}

void InputManager::AppendInputCharacter(char c)
{
    inputString.push_back(c);
}

void InputManager::SetCompositionCursorPos(float x, float y)
{
    compositionCursorPos[0] = x;
    compositionCursorPos[1] = y;
}

void InputManager::RequestQuit(int32_t code)
{
    quitRequested = true;
    exitCode = code;
}

void InputManager::CancelQuit()
{
    quitRequested = false;
}

void InputManager::QuitApplication(int32_t code)
{
    quitRequested = true;
    quitting = true;
    exitCode = code;
}

void InputManager::CancelQuitApplication()
{
    quitRequested = false;
    quitting = false;
    exitCode = 0;
}

// ---------------------------------------------------------------------------------------
// Touch emulation

int32_t InputManager::CurrentModifiers() const
{
    int32_t modifiers = 0;
    if (GetKey(303) || GetKey(304))
        modifiers |= kGuiModifierShift;
    if (GetKey(305) || GetKey(306))
        modifiers |= kGuiModifierControl;
    if (GetKey(307) || GetKey(308))
        modifiers |= kGuiModifierAlt;
    if (GetKey(309) || GetKey(310))
        modifiers |= kGuiModifierCommand;
    return modifiers;
}

void InputManager::PostMouseEvent(int32_t display, int32_t eventType, int32_t button, bool withModifiers, int32_t activeTouches,
    const TouchTable& touches) const
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    GuiEvent event(display);
    event.type = eventType;
    event.button = button;
    event.mousePosition[0] = mousePosition[0];
    event.mousePosition[1] = static_cast<float>(GetInputScreenHeight()) - mousePosition[1];
    event.delta[0] = mouseDelta[0];
    event.delta[1] = mouseDelta[1];
    event.pressure = 1.0f;
    event.clickCount = 1;
    for (int32_t i = 0; i < activeTouches; ++i)
    {
        Touch touch;
        if (touches.GetTouch(static_cast<size_t>(i), touch) && touch.tapCount > event.clickCount)
            event.clickCount = touch.tapCount;
    }
    if (withModifiers)
        event.modifiers = CurrentModifiers();
    queue->Push(event);
    if (eventType == kGuiEventMouseUp)
    {
        // The lifted pointer leaves the screen.
        GuiEvent gone(event);
        gone.mousePosition[0] = InputManagerDetail::kNoPointerPosition;
        gone.mousePosition[1] = InputManagerDetail::kNoPointerPosition;
        queue->Push(gone);
    }
}

void InputManager::UpdateMouseFromTouches(const TouchTable* touches, int32_t display)
{
    const InputManagerDetail::NoTouches none;
    const TouchTable& table = touches != nullptr ? *touches : static_cast<const TouchTable&>(none);

    // 1. Mouse buttons 0-2 follow touches 0-2.
    const int32_t active = static_cast<int32_t>(table.GetActiveTouchCount());
    for (int32_t i = 0; i < 3; ++i)
    {
        if (simulateMouseWithTouches && (i < active || i < m_PreviousActiveTouches))
            SetKeyState(kMouseButtonKeyCodeBase + i, i < active);
    }
    m_PreviousActiveTouches = active;

    // 2. The average position of the touches that take part; a cancelled touch sends the
    // pointer away.
    const size_t count = table.GetTouchCount();
    float average[2] = {0.0f, 0.0f};
    size_t summed = 0;
    bool away = false;
    for (size_t i = 0; i < count; ++i)
    {
        Touch touch;
        if (!table.GetTouch(i, touch) || touch.type == kTouchTypeIndirect)
            continue;
        if (touch.phase == kTouchPhaseCanceled)
        {
            away = true;
            break;
        }
        average[0] += touch.position[0];
        average[1] += touch.position[1];
        ++summed;
    }
    if (away)
    {
        average[0] = InputManagerDetail::kNoPointerPosition;
        average[1] = InputManagerDetail::kNoPointerPosition;
    }
    else if (summed > 0)
    {
        // Divided by the touches summed: indirect touches are not in the sum.
        average[0] /= static_cast<float>(summed);
        average[1] /= static_cast<float>(summed);
    }

    // 3. The pointer, when there is a position to follow.
    if (away || summed > 0)
    {
        mousePosition[0] = average[0];
        mousePosition[1] = average[1];
        mouseDelta[0] = average[0] - m_PreviousTouchAverage[0];
        mouseDelta[1] = average[1] - m_PreviousTouchAverage[1];
        scrollDelta[0] = scrollDelta[1] = 0.0f;
        m_PreviousTouchAverage[0] = average[0];
        m_PreviousTouchAverage[1] = average[1];
    }

    // 4. Movement: a move event, a drag while a touch stays down.
    const bool exists[2] = {active > 0, active > 1};
    const float movement = mouseDelta[0] * mouseDelta[0] + mouseDelta[1] * mouseDelta[1] + scrollDelta[0] * scrollDelta[0] +
        scrollDelta[1] * scrollDelta[1];
    if (movement > 1e-6f)
    {
        int32_t eventType = kGuiEventMouseMove;
        int32_t button = 0;
        for (int32_t t = 0; t < 2; ++t)
        {
            if (exists[t] && m_TouchExistedAtLastPost[t])
            {
                eventType = kGuiEventMouseDrag;
                button = t;
            }
        }
        PostMouseEvent(display, eventType, button, true, active, table);
    }

    // 5. Presses and lifts of touches 0 and 1.
    for (int32_t t = 0; t < 2; ++t)
    {
        if (exists[t] == m_TouchExistedAtLastPost[t])
            continue;
        PostMouseEvent(display, exists[t] ? kGuiEventMouseDown : kGuiEventMouseUp, t, false, active, table);
        m_TouchExistedAtLastPost[t] = exists[t];
    }
}

// ---------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The axes hold no object references.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(m_Axes, "m_Axes");
        // Data of that age was saved before the Submit and Cancel axes existed.
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsVersionSmallerOrEqual(1))
                AddSubmitAndCancelAxes();
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(InputManager, kClassIDInputManager, "Core");

InputManager* GetInputManager()
{
    return dynamic_kelvo_cast<InputManager>(GetManagerFromContext(kManagerInputManager));
}

void UpdateMouseFromTouches(InputManager& manager, int32_t display)
{
    manager.UpdateMouseFromTouches(GetTouchTable(), display);
}

void UpdateMouseFromTouches(int32_t display)
{
    if (InputManager* manager = GetInputManager())
        manager->UpdateMouseFromTouches(GetTouchTable(), display);
}
