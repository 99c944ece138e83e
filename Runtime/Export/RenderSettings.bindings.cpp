// Internal-call bodies of KelvoEngine.RenderSettings: the active scene's fog values, its
// ambient (sky) colour and its skybox material. Without render settings the reads give 0
// (null) and the writes do nothing.

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Shaders/Material.h"

namespace RenderSettingsBindings
{
int32_t GetFog()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr && settings->m_Fog ? 1 : 0;
}

float GetFogStartDistance()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_LinearFogStart : 0.0f;
}

float GetFogEndDistance()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_LinearFogEnd : 0.0f;
}

float GetFogDensity()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_FogDensity : 0.0f;
}

void GetFogColor(ColorRGBAf* out)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    *out = settings != nullptr ? settings->m_FogColor : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GetAmbientLight(ColorRGBAf* out)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    *out = settings != nullptr ? settings->m_AmbientSkyColor : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

void SetAmbientLight(ColorRGBAf* value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetAmbientSkyColor(*value);
}

// Null when the skybox does not resolve to a material.
ScriptingObjectPtr GetSkybox()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return Scripting::GetOrCreateScriptingWrapper(settings != nullptr ? settings->m_SkyboxMaterial.Get() : nullptr);
}

void SetSkybox(System::Object* material)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetSkybox(dynamic_kelvo_cast<Material>(Scripting::NativeFromWrapper(material)));
}
}

KELVO_BINDING("KelvoEngine.RenderSettings", "get_fog", RenderSettingsBindings::GetFog);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_fogStartDistance", RenderSettingsBindings::GetFogStartDistance);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_fogEndDistance", RenderSettingsBindings::GetFogEndDistance);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_fogColor_Injected", RenderSettingsBindings::GetFogColor);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_fogDensity", RenderSettingsBindings::GetFogDensity);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_ambientLight_Injected", RenderSettingsBindings::GetAmbientLight);
KELVO_BINDING("KelvoEngine.RenderSettings", "set_ambientLight_Injected", RenderSettingsBindings::SetAmbientLight);
KELVO_BINDING("KelvoEngine.RenderSettings", "get_skybox", RenderSettingsBindings::GetSkybox);
KELVO_BINDING("KelvoEngine.RenderSettings", "set_skybox", RenderSettingsBindings::SetSkybox);
