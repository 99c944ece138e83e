#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Foundation/NSLog.h"

namespace HostDeviceDetail
{
IOSHost::DeviceProfile& Profile()
{
    static IOSHost::DeviceProfile s_Profile;
    return s_Profile;
}
}

namespace IOSHost
{
const DeviceProfile& GetDeviceProfile()
{
    return HostDeviceDetail::Profile();
}

void SetDeviceProfile(const DeviceProfile& profile)
{
    HostDeviceDetail::Profile() = profile;
}

bool SystemAtLeast(const char* version)
{
    return NSNumericCompare(GetDeviceProfile().systemVersion, version) >= 0;
}

bool HasDataAssets()
{
    return SystemAtLeast("9.0");
}

bool HasPreferredFramesPerSecond()
{
    return SystemAtLeast("10.0");
}

bool HasMaximumFramesPerSecond()
{
    return SystemAtLeast("10.3");
}

bool HasSafeAreaInsets()
{
    return SystemAtLeast("11.0");
}
}
