#pragma once
// Frame services for tests: a virtual clock behind GetTimeSinceStartup, and a time
// manager and a delayed-call manager of the test's own in the manager context. Install
// after the object core is up; Uninstall puts back what the context held before.

class Object;
class TimeManager;
class DelayedCallManager;

namespace KelvoTesting
{
struct VirtualClock
{
    double now = 10.0; // not 0: the clock's offset must not matter
    static double Read(void* userData);
};

class FrameServices
{
public:
    // False when a manager could not be made (nothing is left installed then).
    bool Install();
    void Uninstall();

    VirtualClock clock;
    TimeManager* time = nullptr;
    // A test that destroys the manager itself sets this to null.
    DelayedCallManager* calls = nullptr;

private:
    Object* m_SavedTime = nullptr;
    Object* m_SavedCalls = nullptr;
};
}
