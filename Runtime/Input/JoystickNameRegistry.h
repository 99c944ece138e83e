#pragma once
// JoystickNameRegistry: the names of the joysticks the engine knows. Names the platform
// reports come first (platformNames, dropped at most once a second so the platform can
// report again); names registered by the XR input layer follow (customNames, each with
// its connected flag). A joystick's number is its index in that combined list; the XR
// layer uses number + 1 as the joystick row of the input manager.
//
// One process-wide instance, a runtime static with empty area and object names.
// Main thread only.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct JoystickCustomName
{
    core::string name;
    bool connected = false;
};

class JoystickNameRegistry
{
public:
    explicit JoystickNameRegistry(MemLabelId label = kMemInput);

    // Null name: -1. A custom name equal to name gives its number; otherwise, with add, the
    // name is appended (connected) and its number returned; without add -1.
    int32_t GetOrAdd(const char* name, bool add);
    // Marks every custom entry of that name connected or not; false (nothing changed) when
    // none has it.
    bool SetConnected(const char* name, bool connected);
    // The names the platform reports (the platform layer refills them after a refresh).
    void SetPlatformNames(const dynamic_array<core::string>& names);

    const dynamic_array<core::string>& GetPlatformNames() const { return m_PlatformNames; }
    const dynamic_array<JoystickCustomName>& GetCustomNames() const { return m_CustomNames; }
    double GetLastRefresh() const { return m_LastRefresh; }

private:
    // Drops the platform names when more than a second of real time has passed since the
    // last refresh.
    void RefreshIfDue();

    double m_LastRefresh;
    dynamic_array<core::string> m_PlatformNames;
    dynamic_array<JoystickCustomName> m_CustomNames;
};

// The registry; null outside the engine's start-up window.
JoystickNameRegistry* GetJoystickNameRegistry();

// The XR input layer's joysticks. RegisterJoystickName: the name's joystick number, the name
// added connected when missing (GetOrAdd with add); -1 for a null name or outside the
// start-up window. SetJoystickConnected: SetConnected on the registry; an unknown name
// changes nothing.
int32_t RegisterJoystickName(const char* name);
void SetJoystickConnected(const char* name, bool connected);
