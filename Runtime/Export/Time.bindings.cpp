// Internal-call bodies of KelvoEngine.Time: the time manager's clocks, narrowed to floats.
// Before the time manager exists every clock reads 0 and the scale is not stored.

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"

namespace TimeBindings
{
// Reads one value of the time manager, or the type's zero without one.
template<class R, class F>
R Read(F read)
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? read(*time) : R();
}

float GetTime()
{
    return Read<float>([](const TimeManager& t) { return static_cast<float>(t.GetActiveTimes().time); });
}

float GetTimeSinceLevelLoad()
{
    return Read<float>([](const TimeManager& t) { return t.GetTimeSinceLevelLoad(); });
}

float GetDeltaTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetDeltaTime(); });
}

float GetFixedTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetFixedTime(); });
}

float GetUnscaledTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetUnscaledTime(); });
}

float GetUnscaledDeltaTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetUnscaledDeltaTime(); });
}

float GetFixedDeltaTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetFixedDeltaTime(); });
}

float GetSmoothDeltaTime()
{
    return Read<float>([](const TimeManager& t) { return t.GetSmoothDeltaTime(); });
}

float GetTimeScale()
{
    return Read<float>([](const TimeManager& t) { return t.GetTimeScale(); });
}

// The time manager refuses a negative scale with its logged error.
void SetTimeScale(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}

int32_t GetFrameCount()
{
    return Read<int32_t>([](const TimeManager& t) { return t.GetFrameCount(); });
}

int32_t GetRenderedFrameCount()
{
    return Read<int32_t>([](const TimeManager& t) { return t.GetRenderedFrameCount(); });
}

float GetRealtimeSinceStartup()
{
    return Read<float>([](const TimeManager& t) { return static_cast<float>(t.GetRealtimeSinceStartup()); });
}
}

KELVO_BINDING("KelvoEngine.Time", "get_time", TimeBindings::GetTime);
KELVO_BINDING("KelvoEngine.Time", "get_timeSinceLevelLoad", TimeBindings::GetTimeSinceLevelLoad);
KELVO_BINDING("KelvoEngine.Time", "get_deltaTime", TimeBindings::GetDeltaTime);
KELVO_BINDING("KelvoEngine.Time", "get_fixedTime", TimeBindings::GetFixedTime);
KELVO_BINDING("KelvoEngine.Time", "get_unscaledTime", TimeBindings::GetUnscaledTime);
KELVO_BINDING("KelvoEngine.Time", "get_unscaledDeltaTime", TimeBindings::GetUnscaledDeltaTime);
KELVO_BINDING("KelvoEngine.Time", "get_fixedDeltaTime", TimeBindings::GetFixedDeltaTime);
KELVO_BINDING("KelvoEngine.Time", "get_smoothDeltaTime", TimeBindings::GetSmoothDeltaTime);
KELVO_BINDING("KelvoEngine.Time", "get_timeScale", TimeBindings::GetTimeScale);
KELVO_BINDING("KelvoEngine.Time", "set_timeScale", TimeBindings::SetTimeScale);
KELVO_BINDING("KelvoEngine.Time", "get_frameCount", TimeBindings::GetFrameCount);
KELVO_BINDING("KelvoEngine.Time", "get_renderedFrameCount", TimeBindings::GetRenderedFrameCount);
KELVO_BINDING("KelvoEngine.Time", "get_realtimeSinceStartup", TimeBindings::GetRealtimeSinceStartup);
