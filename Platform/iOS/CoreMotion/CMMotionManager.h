#pragma once
// CMMotionManager: the device's accelerometer, gyroscope and fused device motion as the shell
// and the new input system's sensors read them. Each sensor is available or not (the host's
// motion hardware says); updates run between start and stop, with an interval in seconds.
// A manager started without a queue keeps the latest sample for polling (accelerometerData,
// gyroData, deviceMotion: null until a sample arrived while updates ran); one started with a
// queue also hands every sample to its handler on that queue. Samples carry the timestamp the
// host gave them (seconds of system uptime). The host injects samples (IOSHost::Motion*);
// each reaches every manager whose updates of that sensor are running.
// Main thread only (handlers on the main queue run on the main run loop).

#include <functional>
#include <memory>

class NSOperationQueue;

struct CMAcceleration
{
    double x = 0, y = 0, z = 0; // g
};

struct CMRotationRate
{
    double x = 0, y = 0, z = 0; // radians per second
};

struct CMQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};

struct CMAccelerometerData
{
    CMAcceleration acceleration;
    double timestamp = 0;
};

struct CMGyroData
{
    CMRotationRate rotationRate;
    double timestamp = 0;
};

struct CMAttitude
{
    CMQuaternion quaternion;
};

struct CMDeviceMotion
{
    CMAttitude attitude;
    CMRotationRate rotationRate;
    CMAcceleration gravity;
    CMAcceleration userAcceleration;
    double timestamp = 0;
};

class CMMotionManager
{
public:
    typedef std::function<void(const CMAccelerometerData*, const void* error)> AccelerometerHandler;
    typedef std::function<void(const CMGyroData*, const void* error)> GyroHandler;
    typedef std::function<void(const CMDeviceMotion*, const void* error)> DeviceMotionHandler;

    CMMotionManager();
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    // ---- availability (the host's hardware)
    bool isAccelerometerAvailable() const;
    bool isGyroAvailable() const;
    bool isDeviceMotionAvailable() const;

    // ---- intervals, seconds
    double accelerometerUpdateInterval = 0.01;
    double gyroUpdateInterval = 0.01;
    double deviceMotionUpdateInterval = 0.01;

    // ---- updates; starting an unavailable sensor does nothing
    void startAccelerometerUpdates();
    void startAccelerometerUpdatesToQueue(NSOperationQueue& queue, AccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return m_AccelActive; }
    void startGyroUpdates();
    void startGyroUpdatesToQueue(NSOperationQueue& queue, GyroHandler handler);
    void stopGyroUpdates();
    bool isGyroActive() const { return m_GyroActive; }
    void startDeviceMotionUpdates();
    void startDeviceMotionUpdatesToQueue(NSOperationQueue& queue, DeviceMotionHandler handler);
    void stopDeviceMotionUpdates();
    bool isDeviceMotionActive() const { return m_MotionActive; }

    // ---- the latest samples; null before the first
    const CMAccelerometerData* accelerometerData() const { return m_HasAccel ? &m_Accel : nullptr; }
    const CMGyroData* gyroData() const { return m_HasGyro ? &m_Gyro : nullptr; }
    const CMDeviceMotion* deviceMotion() const { return m_HasMotion ? &m_Motion : nullptr; }

    // ---- host side: a sample arrives
    void DeliverAccelerometer(const CMAccelerometerData& data);
    void DeliverGyro(const CMGyroData& data);
    void DeliverDeviceMotion(const CMDeviceMotion& data);

private:
    bool m_AccelActive = false, m_GyroActive = false, m_MotionActive = false;
    bool m_HasAccel = false, m_HasGyro = false, m_HasMotion = false;
    CMAccelerometerData m_Accel;
    CMGyroData m_Gyro;
    CMDeviceMotion m_Motion;
    NSOperationQueue* m_AccelQueue = nullptr; // not owned: the caller keeps its queue while updates run
    NSOperationQueue* m_GyroQueue = nullptr;
    NSOperationQueue* m_MotionQueue = nullptr;
    AccelerometerHandler m_AccelHandler;
    GyroHandler m_GyroHandler;
    DeviceMotionHandler m_MotionHandler;
    std::shared_ptr<bool> m_Alive; // queued handler calls check it
};

namespace IOSHost
{
// The device's motion hardware; all three present by default.
struct MotionHardware
{
    bool accelerometer = true;
    bool gyroscope = true;
    bool deviceMotion = true;
};
const MotionHardware& GetMotionHardware();
void SetMotionHardware(const MotionHardware& hardware);

// The system's uptime in seconds (the sample timestamps' base): the process clock's reading.
double SystemUptime();

// A sample for every manager whose updates of that sensor run.
void InjectAccelerometerSample(const CMAccelerometerData& data);
void InjectGyroSample(const CMGyroData& data);
void InjectDeviceMotionSample(const CMDeviceMotion& data);
// The managers alive now (tests).
size_t LiveMotionManagerCount();
}
