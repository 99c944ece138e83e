#include "Classes/MotionSensors.h"
#include <memory>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoMain.h"
#include "Classes/KelvoView.h"
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Threading/Mutex.h"

namespace MotionSensorsDetail
{
constexpr float kHalfSqrt2 = 0.70710677f;

struct AccelerationQueue
{
    Mutex mutex;
    AccelerationEvent events[kAccelerationEventCapacity];
    size_t count = 0;
    float lastAcceleration[3] = {0, 0, 0};
    double lastTimestamp = 0;
    uint32_t lastFrame = 0;
};

struct State
{
    std::unique_ptr<CMMotionManager> manager;
    std::unique_ptr<NSOperationQueue> queue; // made and released with the manager
    float gyroUpdateInterval = 0.0f;
    MotionValues values;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

AccelerationQueue& Queue()
{
    static AccelerationQueue s_Queue;
    return s_Queue;
}

int32_t ContentOrientation()
{
    KelvoAppController* app = GetAppController();
    KelvoView* view = app != nullptr ? app->engineView() : nullptr;
    return view != nullptr ? view->contentOrientation() : 0;
}

void StoreCompensated(int32_t orientation, double x, double y, double z, float out[3])
{
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    CompensateForOrientation(orientation, fx, fy);
    out[0] = fx;
    out[1] = fy;
    out[2] = static_cast<float>(z);
}
}

void SetMotionUpdatesEnabled(bool enabled)
{
    motionSensorsEnabled = enabled;
}

void StartMotionSensors(const PlayerSettings* settings)
{
    MotionSensorsDetail::State& state = MotionSensorsDetail::GetState();
    const bool created = state.manager == nullptr;
    if (created)
    {
        state.queue = std::make_unique<NSOperationQueue>();
        state.manager = std::make_unique<CMMotionManager>();
    }
    CMMotionManager& manager = *state.manager;
    if (motionSensorsEnabled)
    {
        if (manager.isGyroAvailable())
        {
            manager.gyroUpdateInterval = state.gyroUpdateInterval;
            manager.startGyroUpdates();
        }
        if (manager.isDeviceMotionAvailable())
        {
            manager.deviceMotionUpdateInterval = state.gyroUpdateInterval;
            manager.startDeviceMotionUpdates();
        }
    }
    const int32_t frequency = settings != nullptr ? settings->accelerometerFrequency : 0;
    if (created && manager.isAccelerometerAvailable() && frequency >= 1)
    {
        manager.accelerometerUpdateInterval = 1.0 / frequency;
        manager.startAccelerometerUpdates();
    }
}

void StopMotionSensors()
{
    MotionSensorsDetail::State& state = MotionSensorsDetail::GetState();
    if (state.manager != nullptr)
    {
        state.manager->stopGyroUpdates();
        state.manager->stopDeviceMotionUpdates();
        state.manager->stopAccelerometerUpdates();
    }
    state.manager.reset();
    state.queue.reset();
}

void CompensateForOrientation(int32_t orientation, float& x, float& y)
{
    // The content's axes against the device's, by the content orientation.
    struct Turn
    {
        float xFromX, xFromY, yFromX, yFromY;
    };
    static constexpr Turn kTurns[] = {
        {1, 0, 0, 1}, // portrait and any other value
        {-1, 0, 0, -1}, // 2: upside down
        {0, -1, 1, 0}, // 3: (-y, x)
        {0, 1, -1, 0}, // 4: (y, -x)
    };
    const Turn& turn = kTurns[orientation >= 2 && orientation <= 4 ? orientation - 1 : 0];
    const float inX = x, inY = y;
    x = turn.xFromX * inX + turn.xFromY * inY;
    y = turn.yFromX * inX + turn.yFromY * inY;
}

void CompensateAttitudeForOrientation(int32_t orientation, float q[4])
{
    using MotionSensorsDetail::kHalfSqrt2;
    float r[4] = {0, 0, 0, 1};
    if (orientation == 2)
        r[2] = 1, r[3] = 0;
    else if (orientation == 3)
        r[2] = kHalfSqrt2, r[3] = kHalfSqrt2;
    else if (orientation == 4)
        r[2] = -kHalfSqrt2, r[3] = kHalfSqrt2;
    else
        return;
    // r * q: the device's attitude, then the content's turn about z.
    const float x = r[3] * q[0] + r[0] * q[3] + r[1] * q[2] - r[2] * q[1];
    const float y = r[3] * q[1] - r[0] * q[2] + r[1] * q[3] + r[2] * q[0];
    const float z = r[3] * q[2] + r[0] * q[1] - r[1] * q[0] + r[2] * q[3];
    const float w = r[3] * q[3] - r[0] * q[0] - r[1] * q[1] - r[2] * q[2];
    q[0] = x, q[1] = y, q[2] = z, q[3] = w;
}

void UpdateAccelerometer()
{
    CMMotionManager* manager = MotionSensorsDetail::GetState().manager.get();
    const CMAccelerometerData* data = manager != nullptr ? manager->accelerometerData() : nullptr;
    if (data == nullptr)
        return;
    float x = static_cast<float>(data->acceleration.x), y = static_cast<float>(data->acceleration.y);
    CompensateForOrientation(MotionSensorsDetail::ContentOrientation(), x, y);
    PushAccelerationEvent(x, y, static_cast<float>(data->acceleration.z), data->timestamp);
}

void PushAccelerationEvent(float x, float y, float z, double timestamp)
{
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    const uint32_t frame = GetTouchFrameCounter();
    // The queue holds one frame's events.
    if (queue.lastFrame != frame)
        ClearAccelerationEvents();
    const float deltaTime = queue.lastTimestamp > 0.0 ? static_cast<float>(timestamp - queue.lastTimestamp) : 0.0f;
    if (queue.count < kAccelerationEventCapacity)
        queue.events[queue.count++] = AccelerationEvent{x, y, z, deltaTime};
    queue.lastAcceleration[0] = x;
    queue.lastAcceleration[1] = y;
    queue.lastAcceleration[2] = z;
    queue.lastTimestamp = timestamp;
    queue.lastFrame = frame;
}

void ClearAccelerationEvents()
{
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    queue.count = 0;
    queue.lastAcceleration[0] = queue.lastAcceleration[1] = queue.lastAcceleration[2] = 0.0f;
}

void UpdateMotion()
{
    using MotionSensorsDetail::StoreCompensated;
    MotionSensorsDetail::State& state = MotionSensorsDetail::GetState();
    const CMGyroData noGyro;
    CMDeviceMotion noMotion;
    noMotion.attitude.quaternion = CMQuaternion{0, 0, 0, 1};
    const CMGyroData* gyro = state.manager != nullptr ? state.manager->gyroData() : nullptr;
    const CMDeviceMotion* motion = state.manager != nullptr ? state.manager->deviceMotion() : nullptr;
    const CMGyroData& g = gyro != nullptr ? *gyro : noGyro;
    const CMDeviceMotion& m = motion != nullptr ? *motion : noMotion;
    const int32_t orientation = MotionSensorsDetail::ContentOrientation();
    MotionValues& values = state.values;
    StoreCompensated(orientation, g.rotationRate.x, g.rotationRate.y, g.rotationRate.z, values.gyroRotationRate);
    StoreCompensated(orientation, m.rotationRate.x, m.rotationRate.y, m.rotationRate.z, values.rotationRate);
    StoreCompensated(orientation, m.userAcceleration.x, m.userAcceleration.y, m.userAcceleration.z, values.userAcceleration);
    StoreCompensated(orientation, m.gravity.x, m.gravity.y, m.gravity.z, values.gravity);
    const CMQuaternion& q = m.attitude.quaternion;
    float attitude[4] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
    CompensateAttitudeForOrientation(orientation, attitude);
    std::copy(attitude, attitude + 4, values.attitude);
}

bool IsGyroAvailable()
{
    CMMotionManager* manager = MotionSensorsDetail::GetState().manager.get();
    return manager != nullptr && manager->isGyroAvailable();
}

int64_t GetOrientation()
{
    UIDevice& device = UIDevice::currentDevice();
    if (!device.isGeneratingDeviceOrientationNotifications())
        device.beginGeneratingDeviceOrientationNotifications();
    return device.orientation();
}

void StopOrientationNotifications()
{
    UIDevice& device = UIDevice::currentDevice();
    if (device.isGeneratingDeviceOrientationNotifications())
        device.endGeneratingDeviceOrientationNotifications();
}

size_t GetAccelerationEventCount()
{
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.count;
}

bool GetAccelerationEvent(size_t index, AccelerationEvent& out)
{
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    if (index >= queue.count)
        return false;
    out = queue.events[index];
    return true;
}

void GetLastAcceleration(float out[3])
{
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    std::copy(queue.lastAcceleration, queue.lastAcceleration + 3, out);
}

const MotionValues& GetMotionValues()
{
    return MotionSensorsDetail::GetState().values;
}

CMMotionManager* GetShellMotionManager()
{
    return MotionSensorsDetail::GetState().manager.get();
}

void ResetMotionSensorsForTests()
{
    StopMotionSensors();
    MotionSensorsDetail::GetState().values = MotionValues();
    MotionSensorsDetail::AccelerationQueue& queue = MotionSensorsDetail::Queue();
    Mutex::AutoLock lock(queue.mutex);
    ClearAccelerationEvents();
    queue.lastTimestamp = 0;
    queue.lastFrame = 0;
}
