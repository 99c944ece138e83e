#pragma once
// The Metal device as far as the shell reaches it today: whether the system gives one.
// The device profile decides (by default: no Metal device, so the shell takes OpenGL ES as
// on devices without Metal). The Metal device's recording stand-in extends this class.

#include <string>

class MTLDevice
{
public:
    virtual ~MTLDevice() = default;
    virtual std::string name() const { return "Host Metal Device"; }
};

// The system's default device, or null; the device lives to the end of the process. Also
// found by name ("MTLCreateSystemDefaultDevice", Platform/iOS/Host/HostSymbols.h).
MTLDevice* MTLCreateSystemDefaultDevice();
typedef MTLDevice* (*MTLCreateSystemDefaultDeviceFunction)();
