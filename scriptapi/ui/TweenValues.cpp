#include "scriptapi/ui/TweenValues.h"

#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Mathf.h"

namespace KelvoEngine::UI
{
void ColorTween::TweenValue(float floatPercentage) const
{
    if (!ValidTarget())
        return;
    Color value = Color::Lerp(m_StartColor, m_TargetColor, floatPercentage);
    if (m_TweenMode == ColorTweenMode::Alpha)
    {
        value.r = m_StartColor.r;
        value.g = m_StartColor.g;
        value.b = m_StartColor.b;
    }
    else if (m_TweenMode == ColorTweenMode::RGB)
    {
        value.a = m_StartColor.a;
    }
    m_Target->Invoke(value);
}

void FloatTween::TweenValue(float floatPercentage) const
{
    if (!ValidTarget())
        return;
    m_Target->Invoke(Mathf::Lerp(m_StartValue, m_TargetValue, floatPercentage));
}
}

KELVO_REFLECT(KelvoEngine::UI::ColorTweenCallback) {}
KELVO_REFLECT(KelvoEngine::UI::FloatTweenCallback) {}
KELVO_REFLECT(KelvoEngine::UI::ColorTween)
{
    KELVO_FIELD(m_Target);
    KELVO_FIELD(m_StartColor);
    KELVO_FIELD(m_TargetColor);
    KELVO_FIELD(m_TweenMode);
    KELVO_FIELD(m_Duration);
    KELVO_FIELD(m_IgnoreTimeScale);
}
KELVO_REFLECT(KelvoEngine::UI::FloatTween)
{
    KELVO_FIELD(m_Target);
    KELVO_FIELD(m_StartValue);
    KELVO_FIELD(m_TargetValue);
    KELVO_FIELD(m_Duration);
    KELVO_FIELD(m_IgnoreTimeScale);
}
KELVO_REFLECT_ENUM_IN(KelvoEngine::UI::ColorTweenMode, KELVO_ASSEMBLY_NAME, {"All", KelvoEngine::UI::ColorTweenMode::All},
    {"RGB", KelvoEngine::UI::ColorTweenMode::RGB}, {"Alpha", KelvoEngine::UI::ColorTweenMode::Alpha});
