#pragma once
// The UI package's two tween values: ColorTween (a colour from start to target, all channels,
// colour only or alpha only) and FloatTween (a float from start to target). A value offers
// whether it has a target, its duration, whether it ignores the time scale, and applying a
// progress in [0, 1] to its target callback. Copied by value into the coroutine that runs it.

#include <cstdint>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Color.h"

namespace KelvoEngine::UI
{
// Receives the tweened colour.
class ColorTweenCallback : public managed::Delegate<void(Color)>
{
    KELVO_CLASS(ColorTweenCallback, managed::Delegate<void(Color)>)
};

// Receives the tweened value.
class FloatTweenCallback : public managed::Delegate<void(float)>
{
    KELVO_CLASS(FloatTweenCallback, managed::Delegate<void(float)>)
};

enum class ColorTweenMode : int32_t
{
    All = 0,
    RGB = 1,
    Alpha = 2,
};

struct ColorTween
{
    KELVO_STRUCT(ColorTween)

    managed::Ref<ColorTweenCallback> m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    ColorTweenMode m_TweenMode = ColorTweenMode::All;
    float m_Duration = 0.0f;
    bool m_IgnoreTimeScale = false;

    float get_duration() const { return m_Duration; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    bool ValidTarget() const { return !m_Target.IsNull(); }
    // Nothing without a target.
    void TweenValue(float floatPercentage) const;
};

struct FloatTween
{
    KELVO_STRUCT(FloatTween)

    managed::Ref<FloatTweenCallback> m_Target;
    float m_StartValue = 0.0f;
    float m_TargetValue = 0.0f;
    float m_Duration = 0.0f;
    bool m_IgnoreTimeScale = false;

    float get_duration() const { return m_Duration; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    bool ValidTarget() const { return !m_Target.IsNull(); }
    // The progress is clamped to [0, 1]; nothing without a target.
    void TweenValue(float floatPercentage) const;
};
}

KELVO_ENUM(KelvoEngine::UI::ColorTweenMode);
