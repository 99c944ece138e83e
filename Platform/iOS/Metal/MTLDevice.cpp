#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostSymbols.h"

MTLDevice* MTLCreateSystemDefaultDevice()
{
    if (!IOSHost::GetDeviceProfile().metalDevice)
        return nullptr;
    static MTLDevice s_Device;
    return &s_Device;
}

namespace MTLDeviceDetail
{
const bool g_Registered = IOSHost::RegisterSymbol("MTLCreateSystemDefaultDevice",
    reinterpret_cast<void*>(&MTLCreateSystemDefaultDevice));
}
