#pragma once
// The shell's legacy sensors: accelerometer, gyroscope and device motion through one motion
// manager (made at graphics start-up while the old input manager is on, released at
// termination), corrected for the orientation in which the engine view shows its content,
// and the device-orientation query.
//
// Accelerometer samples collect in a queue of at most kAccelerationEventCapacity events per
// frame (the first event of a new frame of the touch module empties it); the queue is guarded
// by a recursive mutex. The latest gyroscope and device-motion values are kept for the
// engine's sensor queries. Main thread.

#include <cstddef>
#include <cstdint>

class PlayerSettings;

constexpr size_t kAccelerationEventCapacity = 120;

struct AccelerationEvent
{
    float x = 0, y = 0, z = 0; // g
    float deltaTime = 0; // seconds since the event before (0 for the first one)
};

struct MotionValues
{
    float gyroRotationRate[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
    float gravity[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1}; // x, y, z, w
};

// Set at start-up (true): whether the gyroscope and device motion may run.
void SetMotionUpdatesEnabled(bool enabled);
// Makes the motion manager when missing; starts the gyroscope and device motion when enabled
// and available; when this call made the manager, starts the accelerometer at the setting
// accelerometerFrequency (1 / frequency s; a frequency of 0 leaves it off).
void StartMotionSensors(const PlayerSettings* settings);
// Stops every update and releases the motion manager.
void StopMotionSensors();
// Once per frame: the accelerometer's latest sample into the queue.
void UpdateAccelerometer();
// Once per frame: the latest gyroscope and device-motion values (zero vectors and the
// identity attitude when missing), compensated.
void UpdateMotion();
// False without a motion manager.
bool IsGyroAvailable();
// Empties the queue and zeroes the last acceleration.
void ClearAccelerationEvents();
// One accelerometer sample taken at `timestamp` seconds.
void PushAccelerationEvent(float x, float y, float z, double timestamp);

// (x, y) as the content shows it: orientation 2 (-x, -y), 3 (-y, x), 4 (y, -x), else as is.
void CompensateForOrientation(int32_t orientation, float& x, float& y);
// The attitude (x, y, z, w) turned about z as the content orientation turns.
void CompensateAttitudeForOrientation(int32_t orientation, float q[4]);

// The device's orientation, starting its orientation notifications first when needed.
int64_t GetOrientation();
void StopOrientationNotifications();

// ---- answers (tests)
size_t GetAccelerationEventCount();
// Event `index`; false outside the queue.
bool GetAccelerationEvent(size_t index, AccelerationEvent& out);
void GetLastAcceleration(float out[3]);
const MotionValues& GetMotionValues();
// The motion manager, or null.
class CMMotionManager* GetShellMotionManager();
// Releases the manager and empties everything (tests).
void ResetMotionSensorsForTests();
