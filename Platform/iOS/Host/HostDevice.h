#pragma once
// The simulated device the platform stand-ins answer for: its system version, screen,
// refresh rate, processor count, and which optional platform pieces it has (data assets,
// the Metal framework and device). What a real device's newer system offers an old one
// lacks is derived from the version, as the platform's classes would answer "responds".
// The host player and tests change it before the shell starts; main thread.

#include <cstdint>
#include <string>
#include <vector>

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

    // ---- what the device tells about itself
    std::string machine = "iPhone9,1"; // the kernel's "hw.machine"
    std::string systemName = "iOS";
    std::string deviceName = "iPhone";
    std::string vendorIdentifier = "6F9619FF-8B86-D011-B42D-00C04FC964FF"; // identifierForVendor
    std::vector<std::string> appleLanguages = {"en-US"}; // the user defaults' "AppleLanguages"
    int displayGamut = 0; // the main screen's trait collection: 0 sRGB, 1 P3
    // The advertising framework, absent by default; its identifier and tracking switch.
    bool advertisingFramework = false;
    std::string advertisingIdentifier = "00000000-0000-0000-0000-000000000000";
    bool advertisingTrackingEnabled = false;
    // The network reachability flags of the zero address (SCNetworkReachabilityFlags), or
    // unavailable; reachable through a local network by default.
    bool reachabilityFlagsAvailable = true;
    uint32_t reachabilityFlags = 2;
    // The main screen's scale (points to pixels) and native scale; a native scale that is not
    // a number or 0 stands for a screen that does not tell it.
    double screenScale = 1.0;
    double nativeScale = 1.0;
    int userInterfaceIdiom = 0; // 0 phone, 1 pad
    int forceTouchCapability = 1; // the trait collection's: 0 unknown, 1 unavailable, 2 available
    // The OpenGL ES 2 profile: extensions an OpenGL ES 2 context does not list on this device
    // (EAGLContext hidesExtension), as an older GPU would lack them.
    std::vector<std::string> gles2HiddenExtensions;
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
