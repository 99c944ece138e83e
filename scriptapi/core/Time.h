#pragma once
// KelvoEngine.Time: the game clock's values, each one internal call into the time manager.
// Seconds as floats, the two frame counts as ints. Main thread.

#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class Time : public System::Object
{
    KELVO_CLASS(Time, System::Object)
public:
    static float get_time();
    static float get_timeSinceLevelLoad();
    static float get_deltaTime();
    static float get_fixedTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_smoothDeltaTime();
    static float get_timeScale();
    // A negative scale is refused by the engine with a logged error; the scale stays.
    static void set_timeScale(float value);
    static int32_t get_frameCount();
    static int32_t get_renderedFrameCount();
    static float get_realtimeSinceStartup();
};
}
