#include "Runtime/Testing/FrameServices.h"

#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "serialize/BinaryTransfer.h"

namespace KelvoTesting
{
bool FrameServices::Install()
{
    m_SavedClock = managed::InstallClock(&clock);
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
    // A second Uninstall leaves whatever clock is installed by then.
    if (&managed::CurrentClock() == &clock)
        managed::InstallClock(m_SavedClock);
    m_SavedClock = nullptr;
}

bool LoadTimeSettings(TimeManager& time, float fixedTimestep, float maximumDeltaTime, float timeScale, float maximumParticleDeltaTime)
{
    // The stream order of the settings: fixed timestep, maximum allowed timestep, time scale,
    // maximum particle timestep.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (float value : {fixedTimestep, maximumDeltaTime, timeScale, maximumParticleDeltaTime})
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(float));
    }
    if (!ReadObjectFromBuffer(time, bytes, kNoTransferFlags))
        return false;
    time.CheckConsistency();
    time.OnAfterLoad(kAfterLoadFromFile);
    return true;
}
}
