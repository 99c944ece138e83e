#pragma once
// Game controllers into the engine's joysticks: once per frame (the end of the touch module's
// frame step) every connected controller's sticks, d-pad, buttons and motion become joystick
// axes of joystick i + 1 and the keys "joystick N button B", and every button is also reported
// on the aggregated key "joystick button B" (any controller's press counts). The pause button
// has no state of its own: each press flips a toggle that the next poll reports as button 0
// for exactly that poll. Without the game-controller framework there are no controllers and
// polls report the aggregated buttons released. Main thread.
//
// Joystick mapping (extended profile): axes 0, 1 left stick x, -y; 2, 3 right stick x, -y;
// buttons (pressed, and their value on the axis of the same number) d-pad up 4, right 5,
// down 6, left 7, shoulders 8, 9, triggers 10, 11, Y 12, B 13, A 14, X 15. Basic profile:
// axes 0, 1 d-pad x, -y; the buttons without triggers. Motion: gravity 15..17, user
// acceleration 18..20, rotation rate 21..23, attitude x, y, z, w 24..27.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

constexpr int32_t BTN_COUNT = 17;

struct ShortestArcQuaternion
{
    float x = 0, y = 0, z = 0, w = 1;
};

void PollGameControllers();
// 0 without the framework.
int32_t GetJoystickCount();
// "[extended|basic,unknown|wired|wireless] joystick N by VENDOR", truncated to the buffer;
// "unknown" without a controller of that index (or without the framework).
void GetJoystickName(int32_t index, char* buffer, size_t size);
// Clears the list and appends every connected controller's name.
void GetJoystickNames(std::vector<core::string>& names);
// The input manager's joystick axis (joystick 1-based); values of axes it lacks are dropped.
void SetJoystickAxis(int32_t joystick, int32_t axis, float value);
// ApplyKeyEvent while the old input manager is on.
void ReportJoystickKey(int32_t code, bool pressed);
// The per-controller key and the aggregated button (0..16; a larger number is refused).
void ReportAggregatedJoystickButton(int32_t joystick, int32_t button, bool pressed);
// The rotation turning a onto b (both normalised first): the identity for vectors shorter
// than 1.1920929e-7 or (nearly) the same direction, (0, 0, 1, 0) for opposite ones.
ShortestArcQuaternion ShortestArcRotation(const float a[3], const float b[3]);

// ---- public for tests: forgets the class lookup, toggles and the derived attitude
void ResetGameControllersForTests();
