#pragma once
// Test support: a device installed as the process's current and real graphics device while the
// scope lives; the previous ones come back afterwards.

#include "Runtime/GfxDevice/GfxDevice.h"

namespace KelvoTesting
{
class InstalledGfxDevice
{
public:
    explicit InstalledGfxDevice(GfxDevice* device) : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(device);
    }
    ~InstalledGfxDevice()
    {
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    InstalledGfxDevice(const InstalledGfxDevice&) = delete;
    InstalledGfxDevice& operator=(const InstalledGfxDevice&) = delete;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};
}
