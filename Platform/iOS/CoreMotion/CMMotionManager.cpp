#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include <algorithm>
#include <vector>
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/ScriptRuntime/Clock.h"

namespace CMMotionManagerDetail
{
IOSHost::MotionHardware g_Hardware;

std::vector<CMMotionManager*>& LiveManagers()
{
    // Never destroyed: managers held by other statics leave it while the process exits.
    static std::vector<CMMotionManager*>* const s_Managers = new std::vector<CMMotionManager*>();
    return *s_Managers;
}

// Hands the sample to the handler on its queue, unless the manager is gone by then.
template<class Data, class Handler>
void Dispatch(NSOperationQueue* queue, const Handler& handler, const Data& data, const std::shared_ptr<bool>& alive)
{
    if (queue == nullptr || !handler)
        return;
    std::weak_ptr<bool> weak = alive;
    queue->addOperationWithBlock([weak, handler, data] {
        if (weak.lock() != nullptr)
            handler(&data, nullptr);
    });
}
}

CMMotionManager::CMMotionManager() : m_Alive(std::make_shared<bool>(true))
{
    CMMotionManagerDetail::LiveManagers().push_back(this);
}

CMMotionManager::~CMMotionManager()
{
    auto& live = CMMotionManagerDetail::LiveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool CMMotionManager::isAccelerometerAvailable() const
{
    return CMMotionManagerDetail::g_Hardware.accelerometer;
}

bool CMMotionManager::isGyroAvailable() const
{
    return CMMotionManagerDetail::g_Hardware.gyroscope;
}

bool CMMotionManager::isDeviceMotionAvailable() const
{
    return CMMotionManagerDetail::g_Hardware.deviceMotion;
}

void CMMotionManager::startAccelerometerUpdates()
{
    m_AccelActive = isAccelerometerAvailable();
    m_AccelQueue = nullptr;
    m_AccelHandler = nullptr;
}

void CMMotionManager::startAccelerometerUpdatesToQueue(NSOperationQueue& queue, AccelerometerHandler handler)
{
    startAccelerometerUpdates();
    m_AccelQueue = &queue;
    m_AccelHandler = std::move(handler);
}

void CMMotionManager::stopAccelerometerUpdates()
{
    m_AccelActive = false;
    m_AccelQueue = nullptr;
    m_AccelHandler = nullptr;
}

void CMMotionManager::startGyroUpdates()
{
    m_GyroActive = isGyroAvailable();
    m_GyroQueue = nullptr;
    m_GyroHandler = nullptr;
}

void CMMotionManager::startGyroUpdatesToQueue(NSOperationQueue& queue, GyroHandler handler)
{
    startGyroUpdates();
    m_GyroQueue = &queue;
    m_GyroHandler = std::move(handler);
}

void CMMotionManager::stopGyroUpdates()
{
    m_GyroActive = false;
    m_GyroQueue = nullptr;
    m_GyroHandler = nullptr;
}

void CMMotionManager::startDeviceMotionUpdates()
{
    m_MotionActive = isDeviceMotionAvailable();
    m_MotionQueue = nullptr;
    m_MotionHandler = nullptr;
}

void CMMotionManager::startDeviceMotionUpdatesToQueue(NSOperationQueue& queue, DeviceMotionHandler handler)
{
    startDeviceMotionUpdates();
    m_MotionQueue = &queue;
    m_MotionHandler = std::move(handler);
}

void CMMotionManager::stopDeviceMotionUpdates()
{
    m_MotionActive = false;
    m_MotionQueue = nullptr;
    m_MotionHandler = nullptr;
}

void CMMotionManager::DeliverAccelerometer(const CMAccelerometerData& data)
{
    if (!m_AccelActive)
        return;
    m_Accel = data;
    m_HasAccel = true;
    CMMotionManagerDetail::Dispatch(m_AccelQueue, m_AccelHandler, data, m_Alive);
}

void CMMotionManager::DeliverGyro(const CMGyroData& data)
{
    if (!m_GyroActive)
        return;
    m_Gyro = data;
    m_HasGyro = true;
    CMMotionManagerDetail::Dispatch(m_GyroQueue, m_GyroHandler, data, m_Alive);
}

void CMMotionManager::DeliverDeviceMotion(const CMDeviceMotion& data)
{
    if (!m_MotionActive)
        return;
    m_Motion = data;
    m_HasMotion = true;
    CMMotionManagerDetail::Dispatch(m_MotionQueue, m_MotionHandler, data, m_Alive);
}

const IOSHost::MotionHardware& IOSHost::GetMotionHardware()
{
    return CMMotionManagerDetail::g_Hardware;
}

void IOSHost::SetMotionHardware(const MotionHardware& hardware)
{
    CMMotionManagerDetail::g_Hardware = hardware;
}

double IOSHost::SystemUptime()
{
    return managed::CurrentClock().SecondsSinceStart();
}

void IOSHost::InjectAccelerometerSample(const CMAccelerometerData& data)
{
    const std::vector<CMMotionManager*> live = CMMotionManagerDetail::LiveManagers();
    for (CMMotionManager* manager : live)
        manager->DeliverAccelerometer(data);
}

void IOSHost::InjectGyroSample(const CMGyroData& data)
{
    const std::vector<CMMotionManager*> live = CMMotionManagerDetail::LiveManagers();
    for (CMMotionManager* manager : live)
        manager->DeliverGyro(data);
}

void IOSHost::InjectDeviceMotionSample(const CMDeviceMotion& data)
{
    const std::vector<CMMotionManager*> live = CMMotionManagerDetail::LiveManagers();
    for (CMMotionManager* manager : live)
        manager->DeliverDeviceMotion(data);
}

size_t IOSHost::LiveMotionManagerCount()
{
    return CMMotionManagerDetail::LiveManagers().size();
}
