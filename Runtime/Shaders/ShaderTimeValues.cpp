#include "Runtime/Shaders/ShaderTimeValues.h"

#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/BuiltinParamNames.h"

namespace ShaderTimeValuesDetail
{
constexpr float kPi = 3.14159265f;
const char* const kNames[6] = {"_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime", "kelvo_DeltaTime"};

float ClampDelta(float delta)
{
    return std::min(std::max(delta, 0.005f), 0.2f);
}
}

void ComputeShaderTimeValues(float t, float d, float s, Vector4f out[6])
{
    using namespace ShaderTimeValuesDetail;
    const float last = t - d;
    out[0] = Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t);
    out[1] = Vector4f(last / 20.0f, last, 2.0f * last, 3.0f * last);
    out[2] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    out[3] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    out[4] = Vector4f(std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi));
    const float dc = ClampDelta(d);
    const float sc = ClampDelta(s);
    out[5] = Vector4f(dc, 1.0f / dc, sc, 1.0f / sc);
}

void SetShaderTimeValues(float time)
{
    using namespace ShaderTimeValuesDetail;
    const TimeManager* manager = GetTimeManager();
    if (time < 0.0f)
        time = manager != nullptr ? static_cast<float>(manager->GetActiveTimes().time) : 0.0f;
    const float delta = manager != nullptr ? manager->GetDeltaTime() : 0.0f;
    const float smooth = manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f;
    Vector4f values[6];
    ComputeShaderTimeValues(time, delta, smooth, values);
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValuesForWriting();
    for (int i = 0; i < 6; ++i)
    {
        int32_t index = -1;
        if (FindBuiltinVector(kNames[i], &index))
            builtins.vectors[index] = values[i];
    }
}
