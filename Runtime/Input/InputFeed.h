#pragma once
// The platform input feed: how the shell's touch, key and joystick input reaches the
// input manager.
//
// Touch records are the 68-byte records handed to scripts. The input code reads only the
// position, the tap count, the phase (kTouchPhaseEnded and kTouchPhaseCanceled mark
// touches no longer down) and the type (kTouchTypeIndirect takes no part in mouse
// emulation); the shell's touch layer fills the rest.
//
// TouchTable is what the shell's touch layer offers; SetTouchTable installs one (null: no
// touches). InputFeed is an in-memory table together with the key and joystick calls the
// shell makes each frame; tests drive the input manager through it.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class InputManager;

enum TouchPhase : int32_t
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCanceled = 4,
};

enum TouchType : int32_t
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

// The record's bytes, as scripts read them:
// | offset | size | field |
// | 0 | 4 | id: the shell's slot of the touch, the same for its whole life |
// | 4 | 8 | position in screen pixels, origin bottom left |
// | 12 | 8 | viewPosition: the view's own points, origin top left |
// | 20 | 8 | deltaPosition: screen pixels moved over the frame's events |
// | 28 | 4 | deltaTime: seconds between the frame's events |
// | 32 | 4 | tapCount |
// | 36 | 4 | phase (TouchPhase) |
// | 40 | 4 | type (TouchType) |
// | 44 | 8 | pressure, maximumPressure: 1 when not measured |
// | 52 | 8 | radius, radiusTolerance |
// | 60 | 8 | altitudeAngle, azimuthAngle of a stylus |
struct Touch
{
    int32_t id = 0;
    float position[2] = {0.0f, 0.0f};
    float viewPosition[2] = {0.0f, 0.0f};
    float deltaPosition[2] = {0.0f, 0.0f};
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchPhaseBegan;
    int32_t type = kTouchTypeDirect;
    float pressure = 0.0f;
    float maximumPressure = 0.0f;
    float radius = 0.0f;
    float radiusTolerance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};
static_assert(sizeof(Touch) == 68, "touch records are 68 bytes");
static_assert(offsetof(Touch, position) == 4 && offsetof(Touch, viewPosition) == 12 && offsetof(Touch, deltaPosition) == 20 &&
        offsetof(Touch, deltaTime) == 28 && offsetof(Touch, tapCount) == 32 && offsetof(Touch, phase) == 36 &&
        offsetof(Touch, type) == 40 && offsetof(Touch, pressure) == 44 && offsetof(Touch, azimuthAngle) == 64,
    "touch record layout");

// Still down and taking part in mouse emulation.
inline bool IsActiveTouch(const Touch& touch)
{
    return touch.phase != kTouchPhaseEnded && touch.phase != kTouchPhaseCanceled && touch.type != kTouchTypeIndirect;
}

class TouchTable
{
public:
    virtual ~TouchTable() {}
    // Records in use.
    virtual size_t GetTouchCount() const = 0;
    // Records in use that are active (IsActiveTouch).
    virtual size_t GetActiveTouchCount() const = 0;
    // Copies record index; false when index >= GetTouchCount().
    virtual bool GetTouch(size_t index, Touch& out) const = 0;
};

// Returns the table replaced.
TouchTable* SetTouchTable(TouchTable* table);
TouchTable* GetTouchTable();

class InputFeed : public TouchTable
{
public:
    InputFeed();

    size_t GetTouchCount() const override { return m_Touches.size(); }
    size_t GetActiveTouchCount() const override;
    bool GetTouch(size_t index, Touch& out) const override;

    // Touch records for the next frame.
    void SetTouches(const Touch* touches, size_t count);
    void ClearTouches() { m_Touches.clear(); }
    // A touch record in the given phase and type.
    static Touch MakeTouch(float x, float y, int32_t phase = kTouchPhaseMoved, int32_t type = kTouchTypeDirect, int32_t tapCount = 1);

    // A key transition for the manager; a key-down of codes 1 to 127 also types its
    // character into the frame's input string.
    static void KeyTransition(InputManager& manager, int32_t keyCode, bool down);
    static void JoystickAxis(InputManager& manager, int32_t row, int32_t axis, float value);
    // The end of the touch layer's frame: mouse emulation and GUI events for the display.
    static void EndTouchFrame(InputManager& manager, int32_t display);

private:
    dynamic_array<Touch> m_Touches;
};
