#include "scriptapi/core/CurveKeys.h"

#include "Platform/ScriptRuntime/Reflection.h"

KELVO_REFLECT(KelvoEngine::Keyframe)
{
    KELVO_FIELD(m_Time);
    KELVO_FIELD(m_Value);
    KELVO_FIELD(m_InTangent);
    KELVO_FIELD(m_OutTangent);
    KELVO_FIELD(m_WeightedMode);
    KELVO_FIELD(m_InWeight);
    KELVO_FIELD(m_OutWeight);
}
KELVO_REFLECT(KelvoEngine::GradientColorKey)
{
    KELVO_FIELD(color);
    KELVO_FIELD(time);
}
