#include "scriptapi/core/QualitySettings.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
float QualitySettings::get_shadowDistance()
{
    return KELVO_ICALL(float(), "KelvoEngine.QualitySettings::get_shadowDistance()")();
}

void QualitySettings::set_shadowDistance(float value)
{
    KELVO_ICALL(void(float), "KelvoEngine.QualitySettings::set_shadowDistance(System.Single)")(value);
}

void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    KELVO_ICALL(void(int32_t, int32_t), "KelvoEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)")(index, applyExpensiveChanges ? 1 : 0);
}

int32_t QualitySettings::get_activeColorSpace()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.QualitySettings::get_activeColorSpace()")();
}
}

KELVO_REFLECT(KelvoEngine::QualitySettings) {}
