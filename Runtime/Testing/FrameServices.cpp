#include "Runtime/Testing/FrameServices.h"

#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

namespace KelvoTesting
{
double VirtualClock::Read(void* userData)
{
    return static_cast<VirtualClock*>(userData)->now;
}

bool FrameServices::Install()
{
    SetTimeSinceStartupClock(&VirtualClock::Read, &clock);
    m_SavedTime = GetManagerFromContext(kManagerTimeManager);
    m_SavedCalls = GetManagerFromContext(kManagerDelayedCallManager);
    time = static_cast<TimeManager*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &TimeManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    calls = static_cast<DelayedCallManager*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &DelayedCallManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    if (time == nullptr || calls == nullptr)
    {
        Uninstall();
        return false;
    }
    time->ResetToDefaults();
    time->OnAfterLoad(kAfterLoadCreatedByCode);
    StoreManagerInContext(kManagerTimeManager, time);
    StoreManagerInContext(kManagerDelayedCallManager, calls);
    return true;
}

void FrameServices::Uninstall()
{
    if (calls != nullptr)
        Object::DestroyAndFree(calls);
    if (time != nullptr)
        Object::DestroyAndFree(time);
    calls = nullptr;
    time = nullptr;
    StoreManagerInContext(kManagerTimeManager, m_SavedTime);
    StoreManagerInContext(kManagerDelayedCallManager, m_SavedCalls);
    SetTimeSinceStartupClock(nullptr, nullptr);
}
}
