#pragma once
// The simulated device the platform stand-ins answer for: its system version, screen,
// refresh rate, processor count, and which optional platform pieces it has (data assets,
// the Metal framework and device). What a real device's newer system offers an old one
// lacks is derived from the version, as the platform's classes would answer "responds".
// The host player and tests change it before the shell starts; main thread.

#include <string>

namespace IOSHost
{
struct DeviceProfile
{
    std::string systemVersion = "16.0";
    int screenWidth = 1334; // pixels of the main screen, portrait width first
    int screenHeight = 750;
    int maximumFramesPerSecond = 60;
    int processorCount = 2;
    bool metalFramework = true; // "/System/Library/Frameworks/Metal.framework" loads
    bool metalDevice = false; // MTLCreateSystemDefaultDevice gives a device
};

// The profile in force (a default device until the host sets one).
const DeviceProfile& GetDeviceProfile();
void SetDeviceProfile(const DeviceProfile& profile);

// What the profile's system answers: each is "at least" the version that brought it.
bool SystemAtLeast(const char* version);
bool HasDataAssets(); // 9.0
bool HasPreferredFramesPerSecond(); // 10.0: CADisplayLink setPreferredFramesPerSecond:
bool HasMaximumFramesPerSecond(); // 10.3: UIScreen maximumFramesPerSecond
bool HasSafeAreaInsets(); // 11.0: UIView safeAreaInsets
}
