#include "Runtime/Input/TimeManager.h"

#include <cmath>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace TimeManagerFile
{
constexpr float kDefaultFixedTimestep = 0.02f;
// The step of the first advancing frame after a reset, a level load or a pause change.
constexpr float kFirstFrameStep = 0.02f;
constexpr float kMinimumStep = 1e-5f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;

float InverseOf(float deltaTime)
{
    return deltaTime > kMinimumStep ? 1.0f / deltaTime : 1.0f;
}
}

TimeManager::TimeManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTimes.deltaTime = TimeManagerFile::kDefaultFixedTimestep;
    ResetTime(IsWorldPlaying());
}

TimeManager::~TimeManager()
{
}

void TimeManager::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_FixedTimes.deltaTime = TimeManagerFile::kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumDeltaTime = 1.0f / 3.0f;
    m_MaximumParticleDeltaTime = 0.03f;
}

void TimeManager::ResetTime(bool playing)
{
    const float fixedTimestep = m_FixedTimes.deltaTime;

    m_DynamicTimes.time = m_DynamicTimes.lastTime = m_DynamicTimes.unscaledTime = 0.0;
    if (playing)
    {
        m_DynamicTimes.deltaTime = m_DynamicTimes.unscaledDeltaTime = TimeManagerFile::kFirstFrameStep;
        m_DynamicTimes.inverseDeltaTime = 1.0f / TimeManagerFile::kFirstFrameStep;
    }
    else
    {
        m_DynamicTimes.deltaTime = 0.0f;
        m_DynamicTimes.inverseDeltaTime = 0.0f;
    }
    m_DynamicTimes.smoothDeltaTime = m_DynamicTimes.smoothingWeight = 0.0f;

    m_FixedTimes.time = m_FixedTimes.lastTime = m_FixedTimes.unscaledTime = 0.0;
    m_FixedTimes.unscaledDeltaTime = fixedTimestep;
    m_FixedTimes.inverseDeltaTime = 1.0f / fixedTimestep;

    m_ActiveTimes = m_DynamicTimes;
    m_ActiveIsFixed = false;

    m_SkipNextUpdate = m_FirstFrameAfterReset = m_FirstFixedStep = true;
    m_FrameCount = m_RenderedFrameCount = 0;
    m_LevelLoadOffset = 0.0;

    m_ZeroTime = m_StartupRealtime = GetTimeSinceStartup();

    GetGlobalCallbacks().didResetTime.Invoke();
}

void TimeManager::Update()
{
    using namespace TimeManagerFile;
    ++m_FrameCount;
    ++m_RenderedFrameCount;

    const double now = GetTimeSinceStartup();
    const double sinceReset = now - m_StartupRealtime;
    m_DynamicTimes.unscaledDeltaTime = static_cast<float>(sinceReset - m_DynamicTimes.unscaledTime);
    m_DynamicTimes.unscaledTime = sinceReset;

    if (m_SkipNextUpdate)
    {
        m_SkipNextUpdate = false;
        return;
    }

    const double old = m_DynamicTimes.time;
    const bool firstFrame = m_FirstFrameAfterReset;
    double newTime;
    if (firstFrame)
        newTime = old + static_cast<double>(kFirstFrameStep * m_TimeScale);
    else
    {
        // zeroTime is re-based every frame, so this is the real time since the last advance.
        const double elapsed = (now - m_ZeroTime) - old;
        if (elapsed > static_cast<double>(m_MaximumDeltaTime))
            newTime = old + static_cast<double>(m_MaximumDeltaTime * m_TimeScale);
        else if (elapsed < static_cast<double>(kMinimumStep))
            newTime = old + static_cast<double>(kMinimumStep * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 1e-6f)
            newTime = now - m_ZeroTime; // exact: no drift from real time at scale 1
        else
            newTime = old + static_cast<double>(static_cast<float>(elapsed) * m_TimeScale);
    }

    m_DynamicTimes.lastTime = old;
    m_DynamicTimes.time = newTime;
    m_DynamicTimes.deltaTime = static_cast<float>(newTime - old);
    m_DynamicTimes.inverseDeltaTime = InverseOf(m_DynamicTimes.deltaTime);

    m_DynamicTimes.smoothingWeight = m_DynamicTimes.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / m_DynamicTimes.smoothingWeight;
    m_DynamicTimes.smoothDeltaTime = m_DynamicTimes.deltaTime * k + m_DynamicTimes.smoothDeltaTime * (1.0f - k);

    m_ActiveTimes = m_DynamicTimes;
    m_ActiveIsFixed = false;
    m_ZeroTime = now - m_DynamicTimes.time;

    if (firstFrame)
    {
        m_FirstFrameAfterReset = false;
        m_DynamicTimes.smoothingWeight = 0.0f;
    }
}

bool TimeManager::IsFixedStepDue() const
{
    return m_DynamicTimes.time >= m_FixedTimes.time + static_cast<double>(m_FixedTimes.deltaTime) || m_FirstFixedStep;
}

bool TimeManager::StepFixedTime()
{
    const bool due = m_DynamicTimes.time >= m_FixedTimes.time + static_cast<double>(m_FixedTimes.deltaTime);
    if (due)
    {
        m_FixedTimes.lastTime = m_FixedTimes.time;
        // The first step after a reset runs at fixed time 0.
        if (!m_FirstFixedStep)
            m_FixedTimes.time += static_cast<double>(m_FixedTimes.deltaTime);
    }
    else if (m_FirstFixedStep)
        m_FixedTimes.lastTime = m_FixedTimes.time;
    else
    {
        m_ActiveTimes = m_DynamicTimes;
        m_ActiveIsFixed = false;
        return false;
    }

    if (m_TimeScale != 0.0f)
    {
        // The real time at which this fixed time was reached.
        const double unscaled = m_DynamicTimes.unscaledTime + (m_FixedTimes.time - m_DynamicTimes.time) / static_cast<double>(m_TimeScale);
        // A scale too small for the division leaves the unscaled values as they are.
        if (std::isfinite(unscaled))
        {
            m_FixedTimes.unscaledDeltaTime = static_cast<float>(unscaled - m_FixedTimes.unscaledTime);
            m_FixedTimes.unscaledTime = unscaled;
        }
    }

    m_ActiveTimes = m_FixedTimes;
    m_ActiveIsFixed = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::SetTimeScale(float scale)
{
    // NaN fails every comparison and infinity would make the clock infinite: refuse both
    // with the range error.
    if (!(scale >= 0.0f) || !std::isfinite(scale))
    {
        ErrorStringMsg("Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
        return;
    }
    m_TimeScale = scale;
}

void TimeManager::NotifyLevelLoaded()
{
    m_LevelLoadOffset = -m_DynamicTimes.time;
    m_SkipNextUpdate = true;
    m_FirstFrameAfterReset = true;
}

void TimeManager::SetFirstFrameAfterPause()
{
    m_FirstFrameAfterReset = true;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeSinceStartup() - m_StartupRealtime;
}

void TimeManager::CheckConsistency()
{
    using namespace TimeManagerFile;
    Super::CheckConsistency();
    float& fixedTimestep = m_FixedTimes.deltaTime;
    if (fixedTimestep > kMaximumFixedTimestep)
        fixedTimestep = kMaximumFixedTimestep;
    // Written as "not at least" so that a NaN from damaged data is raised as well.
    if (!(fixedTimestep >= kMinimumFixedTimestep))
        fixedTimestep = kMinimumFixedTimestep;
    if (!(m_MaximumDeltaTime >= fixedTimestep))
        m_MaximumDeltaTime = fixedTimestep;
    if (!(m_MaximumParticleDeltaTime >= fixedTimestep))
        m_MaximumParticleDeltaTime = fixedTimestep;
    // A damaged scale would stop or poison the clock for good; the setter's rule applies.
    if (!(m_TimeScale >= 0.0f) || !std::isfinite(m_TimeScale))
    {
        ErrorStringMsg("Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
        m_TimeScale = 1.0f;
    }
}

void TimeManager::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    m_FixedTimes.smoothDeltaTime = m_FixedTimes.deltaTime;
    m_FixedTimes.inverseDeltaTime = 1.0f / m_FixedTimes.deltaTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference remap visits only the base: there are no references here.
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
        transfer.Transfer(m_FixedTimes.deltaTime, "Fixed Timestep");
        transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
        transfer.Transfer(m_TimeScale, "m_TimeScale");
        transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(TimeManager, kClassIDTimeManager, "Core");

TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetManagerFromContext(kManagerTimeManager));
}
