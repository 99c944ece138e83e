#pragma once
// Test helper: a simulated device that has Metal, with the Metal profile given, for as long
// as the scope lives; the device and Metal profiles in force before come back afterwards.
// MTLCreateSystemDefaultDevice then answers a device made for this profile.

#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Metal/MTLDevice.h"

namespace KelvoTesting
{
class ScopedMetalProfile
{
public:
    explicit ScopedMetalProfile(const MTLHostProfile& profile = MTLHostProfile(), bool hasDevice = true)
        : m_Device(IOSHost::GetDeviceProfile()), m_Metal(MTLGetHostProfile())
    {
        IOSHost::DeviceProfile device = m_Device;
        device.metalDevice = hasDevice;
        IOSHost::SetDeviceProfile(device);
        MTLSetHostProfile(profile);
    }
    ~ScopedMetalProfile()
    {
        IOSHost::SetDeviceProfile(m_Device);
        MTLSetHostProfile(m_Metal);
    }
    ScopedMetalProfile(const ScopedMetalProfile&) = delete;
    ScopedMetalProfile& operator=(const ScopedMetalProfile&) = delete;

private:
    IOSHost::DeviceProfile m_Device;
    MTLHostProfile m_Metal;
};
}
