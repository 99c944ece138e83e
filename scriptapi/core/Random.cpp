#include "scriptapi/core/Random.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
float Random::Range(float min, float max)
{
    return KELVO_ICALL(float(float, float), "KelvoEngine.Random::Range(System.Single,System.Single)")(min, max);
}

int32_t Random::Range(int32_t min, int32_t max)
{
    return KELVO_ICALL(int32_t(int32_t, int32_t), "KelvoEngine.Random::RandomRangeInt(System.Int32,System.Int32)")(min, max);
}

float Random::get_value()
{
    return KELVO_ICALL(float(), "KelvoEngine.Random::get_value()")();
}

Vector2 Random::get_insideUnitCircle()
{
    Vector2 result;
    KELVO_ICALL(void(Vector2*), "KelvoEngine.Random::GetRandomUnitCircle(KelvoEngine.Vector2&)")(&result);
    return result;
}

int32_t LayerMask::NameToLayer(const managed::Ref<System::String>& layerName)
{
    return KELVO_ICALL(int32_t(System::String*), "KelvoEngine.LayerMask::NameToLayer(System.String)")(layerName.Get());
}
}

KELVO_REFLECT(KelvoEngine::Random) {}
KELVO_REFLECT(KelvoEngine::LayerMask)
{
    KELVO_FIELD(m_Mask);
}
