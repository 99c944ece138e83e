#pragma once
// What the input code reads from its neighbours: the frame's delta time (the time
// manager's active clock, so axes follow the time scale) and the screen height in pixels
// (GUI events measure y from the top). Real time comes from GetTimeSinceStartup. Each
// owner installs its function once it exists; tests install their own. The setters return
// the function they replace; null restores the default.
//
// Defaults: the delta time of the time manager in slot 7 (0 without one: key-driven axes
// stand still) and a screen height of 0 until the screen manager exists.
//
// Main thread only.

#include <cstdint>

typedef float (*InputDeltaTimeFunction)();
typedef int32_t (*InputScreenHeightFunction)();

InputDeltaTimeFunction SetInputDeltaTimeFunction(InputDeltaTimeFunction function);
InputScreenHeightFunction SetInputScreenHeightFunction(InputScreenHeightFunction function);

float GetInputDeltaTime();
int32_t GetInputScreenHeight();
