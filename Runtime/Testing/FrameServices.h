#pragma once
// Frame services for tests: a virtual clock installed as the process's one clock (so the
// engine's real time, DateTime and Environment.TickCount follow it), and a time manager and
// a delayed-call manager of the test's own in the manager context. Install after the object
// core is up; Uninstall puts back the clock and the managers that were there before.

#include "Platform/ScriptRuntime/Clock.h"

class Object;
class TimeManager;
class DelayedCallManager;

namespace KelvoTesting
{
using VirtualClock = managed::VirtualClock;
// Where the tests' clock starts: not 0, so that the clock's offset must not matter.
constexpr double kVirtualClockStart = 10.0;

class FrameServices
{
public:
    // False when a manager could not be made (nothing is left installed then).
    bool Install();
    void Uninstall();

    VirtualClock clock{kVirtualClockStart};
    TimeManager* time = nullptr;
    // A test that destroys the manager itself sets this to null.
    DelayedCallManager* calls = nullptr;

private:
    managed::Clock* m_SavedClock = nullptr; // null for the system clock
    Object* m_SavedTime = nullptr;
    Object* m_SavedCalls = nullptr;
};

// Loads a time manager's four settings from their serialized form, as the project settings
// are loaded, then checks and finishes it as loading does (the settings are clamped there).
// False when the stream could not be read.
bool LoadTimeSettings(TimeManager& time, float fixedTimestep, float maximumDeltaTime, float timeScale = 1.0f,
    float maximumParticleDeltaTime = 0.03f);
}
