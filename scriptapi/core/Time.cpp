#include "scriptapi/core/Time.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
float Time::get_time()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_time()")();
}

float Time::get_timeSinceLevelLoad()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_timeSinceLevelLoad()")();
}

float Time::get_deltaTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_deltaTime()")();
}

float Time::get_fixedTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_fixedTime()")();
}

float Time::get_unscaledTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_unscaledTime()")();
}

float Time::get_unscaledDeltaTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_unscaledDeltaTime()")();
}

float Time::get_fixedDeltaTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_fixedDeltaTime()")();
}

float Time::get_smoothDeltaTime()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_smoothDeltaTime()")();
}

float Time::get_timeScale()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_timeScale()")();
}

void Time::set_timeScale(float value)
{
    KELVO_ICALL(void(float), "KelvoEngine.Time::set_timeScale(System.Single)")(value);
}

int32_t Time::get_frameCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Time::get_frameCount()")();
}

int32_t Time::get_renderedFrameCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Time::get_renderedFrameCount()")();
}

float Time::get_realtimeSinceStartup()
{
    return KELVO_ICALL(float(), "KelvoEngine.Time::get_realtimeSinceStartup()")();
}
}

KELVO_REFLECT(KelvoEngine::Time) {}
