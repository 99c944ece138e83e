#pragma once
// The built-in time vectors of the shaders ("_Time", "_LastTime", "_SinTime", "_CosTime",
// "_PiTime", "kelvo_DeltaTime"), published to the device once per camera set-up and once at
// graphics start-up.

#include "Runtime/Math/Vector3.h"

// The six vectors for time t, delta time d and smooth delta time s, all single precision:
// (t/20, t, 2t, 3t); the same of t - d; sines and cosines of t/8, t/4, t/2, t; fmod of t, 2t,
// 3t, 4t by pi; (d', 1/d', s', 1/s') with d' and s' clamped to [0.005, 0.2].
void ComputeShaderTimeValues(float time, float deltaTime, float smoothDeltaTime, Vector4f out[6]);

// Writes the six vectors into the device's built-in values and marks them changed. A
// negative time means the time manager's current time; the deltas are the time manager's
// (0 while there is none).
void SetShaderTimeValues(float time);
