#pragma once
// InputManager: the project-wide manager (slot 1 of the manager table) that holds the
// frame's input state and the named virtual axes.
//
// Each frame: the platform layer applies key, touch and joystick input (SetKeyState,
// SetJoystickAxis, UpdateMouseFromTouches); the player loop calls Update while the world
// plays, before scripts run; scripts query; the player loop calls ClearFrameState at the
// end of the frame.
//
// Key codes are 0..669. Codes 323..329 are mouse buttons 0..6; codes 330..669 are joystick
// buttons ("joystick N button B" = 330 + 20 N + B, N = 0 for any joystick). The key-name
// map is built by the class's initialise hook (InitializeClass) and freed by its clean-up
// hook; until then names read as code 0.
//
// Stored form: version 2, "m_Axes" (vector of InputAxis). InputAxis is version 3 and
// stores its four keys by name. Data stored with version 1 or lower gets the Submit and
// Cancel axes appended when it is read.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class InputManager;
class TouchTable;

constexpr int32_t kKeyCodeCount = 670;
constexpr int32_t kMouseButtonKeyCodeBase = 323;
constexpr int32_t kMouseButtonCount = 7;
constexpr int32_t kJoystickRowCount = 17; // row 0: any joystick; rows 1..16
constexpr int32_t kJoystickAxisCount = 28;
constexpr int32_t kJoystickButtonCount = 20;

enum InputAxisType : int32_t
{
    kInputAxisKeyOrMouseButton = 0,
    kInputAxisMouseMovement = 1,
    kInputAxisJoystick = 2,
};

struct InputAxis
{
    InputAxis();

    // Sets the name and its hash.
    void SetName(const core::string& name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return nameHash; }

    // One frame of the axis with dt seconds of game time.
    void Update(const InputManager& manager, float dt);
    // Moves value towards 0 by gravity x dt without crossing it.
    void ApplyGravity(float dt);

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    core::string m_Name;
    uint32_t nameHash;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum;
    int32_t type;
    float value;
    float rawValue;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

// FNV-1a of the name's bytes.
uint32_t InputAxisNameHash(const char* name, size_t length);

// Key names: "" or an unknown name gives 0; codes outside 0..669 have the empty name.
int32_t KeyNameToCode(const core::string& name);
int32_t KeyNameToCode(const char* name);
core::string KeyCodeToName(int32_t code);
// Base + 20 x joystick + button for joystick 0..16 and button 0..19, else 0.
int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button);

class InputManager : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(InputManager, GlobalGameManager)
public:
    InputManager(MemLabelId label, CreationMode mode);

    // Class hooks: build and free the key-name map (later initialise calls do nothing).
    static void InitializeClass();
    static void CleanupClass();

    // Resets all runtime input state.
    void CheckConsistency() override;
    // The default axes, and no composition string.
    void ResetToDefaults() override;

    // Merges the joystick rows, then updates every axis with the time manager's delta time.
    void Update();
    // The same with a given delta time.
    void UpdateAxes(float dt);
    // End of frame: pressed and released keys, mouse and scroll movement, typed text.
    void ClearFrameState();
    // Zeroes every axis value, all key state, joystick values and mouse and scroll movement.
    void ResetInputAxes();

    // A key transition. Codes outside 0..669 are ignored.
    void SetKeyState(int32_t code, bool down);
    // Held: held or pressed this frame. Codes outside 0..669 read as false.
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;

    // Stored when 0 <= row < 17 and 0 <= axis < 28, else ignored; reads 0 outside.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    float GetJoystickAxis(int32_t row, int32_t axis) const;

    // Named axes. GetAxis: the processed value of largest magnitude over axes of that name
    // (the first wins ties); GetAxisRaw the same with the raw value of key axes.
    float GetAxis(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;
    bool GetButton(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;
    bool GetButtonUp(const core::string& name) const;
    bool HasAxis(const core::string& name) const;

    void AddDefaultAxes();
    void AddSubmitAndCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // Mouse emulation from the touch table, once per frame after the touch layer updated
    // its touches: mouse buttons 0-2 follow touches 0-2 (when simulating), the pointer
    // follows the average touch position, and mouse move, drag, down and up events go to
    // the GUI event queue for the display.
    void UpdateMouseFromTouches(const TouchTable* touches, int32_t display);

    void SetMousePosition(float x, float y);
    void SetMouseDelta(float x, float y);
    void SetScrollDelta(float x, float y);
    const float* GetMousePosition() const { return mousePosition; }
    const float* GetMouseDelta() const { return mouseDelta; }
    const float* GetScrollDelta() const { return scrollDelta; }

    void AppendInputCharacter(char c);
    const core::string& GetInputString() const { return inputString; }
    void SetCompositionString(const core::string& text) { compositionString = text; }
    const core::string& GetCompositionString() const { return compositionString; }
    void SetCompositionCursorPos(float x, float y);
    const float* GetCompositionCursorPos() const { return compositionCursorPos; }
    int32_t GetIMECompositionMode() const { return imeCompositionMode; }
    void SetIMECompositionMode(int32_t mode) { imeCompositionMode = mode; }

    // The application's quit request and its cancel.
    void RequestQuit(int32_t code);
    void CancelQuit();
    // The script API's quit: both flags set and the exit code stored; its cancel clears the
    // flags and the code.
    void QuitApplication(int32_t code);
    void CancelQuitApplication();
    bool IsQuitRequested() const { return quitRequested; }
    bool IsQuitting() const { return quitting; }
    void SetQuitting(bool value) { quitting = value; }
    int32_t GetExitCode() const { return exitCode; }

    // Set while a text field takes the keyboard's input (the soft keyboard is editing); the
    // player resets the axes in the frame it starts, so no key held for play stays held.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }

    bool GetSimulateMouseWithTouches() const { return simulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { simulateMouseWithTouches = value; }

protected:
    ~InputManager() override;

private:
    static constexpr size_t kKeyWordCount = (kKeyCodeCount + 31) / 32;

    void PostMouseEvent(int32_t display, int32_t eventType, int32_t button, bool withModifiers, int32_t activeTouches,
        const TouchTable& touches) const;
    int32_t CurrentModifiers() const;

    dynamic_array<InputAxis> m_Axes;
    dynamic_array<uint32_t> keyHeld;
    dynamic_array<uint32_t> keyDown;
    dynamic_array<uint32_t> keyUp;
    float mouseDelta[2];
    float scrollDelta[2];
    float mousePosition[2];
    float joystickAxes[kJoystickRowCount][kJoystickAxisCount];
    core::string inputString;
    core::string compositionString;
    float compositionCursorPos[2];
    int32_t imeCompositionMode;
    bool quitRequested;
    bool quitting;
    int32_t exitCode;
    bool simulateMouseWithTouches;
    bool m_TextFieldInput = false;

    // Touch emulation state between frames.
    int32_t m_PreviousActiveTouches;
    float m_PreviousTouchAverage[2];
    bool m_TouchExistedAtLastPost[2];
};

// Slot 1 of the manager table; null before the manager exists.
InputManager* GetInputManager();
// Mouse emulation for the installed touch table and the manager in slot 1.
void UpdateMouseFromTouches(int32_t display);
void UpdateMouseFromTouches(InputManager& manager, int32_t display);
