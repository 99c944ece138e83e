#pragma once
// Makes a test's device the current and the real one while the scope lives (the journal
// device does this itself; the GLES and Metal test devices do not).

#include "Runtime/GfxDevice/GfxDevice.h"

namespace KelvoTesting
{
class InstalledGfxDevice
{
public:
    explicit InstalledGfxDevice(GfxDevice* device)
        : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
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
