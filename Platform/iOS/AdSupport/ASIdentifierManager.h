#pragma once
// The advertising framework's identifier manager. The framework is optional: the manager
// exists only when the device profile has the framework (callers find it by name on a device,
// so the application does not link it).

#include <string>

class ASIdentifierManager
{
public:
    // The shared manager, or null without the framework.
    static ASIdentifierManager* sharedManager();
    // advertisingIdentifier's UUIDString.
    std::string advertisingIdentifierUUIDString() const;
    bool isAdvertisingTrackingEnabled() const;
};
