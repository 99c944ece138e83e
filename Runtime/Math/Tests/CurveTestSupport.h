#pragma once
// Shared by the curve tests: short ways to build keys and curves and to read key times.

#include <vector>

#include "Runtime/Math/AnimationCurve.h"

namespace CurveTestSupport
{
inline Keyframe MakeKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

inline AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    std::vector<Keyframe> list(keys);
    curve.SetKeys(list.data(), list.size());
    return curve;
}

inline std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}
}
