#include "Platform/iOS/AdSupport/ASIdentifierManager.h"
#include "Platform/iOS/Host/HostDevice.h"

ASIdentifierManager* ASIdentifierManager::sharedManager()
{
    static ASIdentifierManager s_Manager;
    return IOSHost::GetDeviceProfile().advertisingFramework ? &s_Manager : nullptr;
}

std::string ASIdentifierManager::advertisingIdentifierUUIDString() const
{
    return IOSHost::GetDeviceProfile().advertisingIdentifier;
}

bool ASIdentifierManager::isAdvertisingTrackingEnabled() const
{
    return IOSHost::GetDeviceProfile().advertisingTrackingEnabled;
}
