#include "Runtime/Camera/RenderSettings.h"

#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InstalledService.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace RenderSettingsDetail
{
InstalledService<RenderSettingsApplier> g_Applier;
InstalledService<RenderSettingsClassHooks> g_ClassHooks;

constexpr int32_t kLastVersionWithSingleAmbient = 1;
constexpr int32_t kLastVersionWithEquatorAsFlat = 4;
constexpr int32_t kLastVersionWithLinearIntensities = 5;
constexpr int32_t kLastVersionWithUnscaledAmbient = 6;
constexpr int32_t kLastVersionWithMixedShadowColor = 7;
constexpr int32_t kLastVersionWithoutRadianceProbe = 8;
constexpr int kLinearColorSpace = 1;

void OnActiveSceneChanged(int32_t, int32_t)
{
    GetRenderSettingsApplier().ApplyActiveSettings();
}

ColorRGBAf Scaled(const ColorRGBAf& c, float s)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}
}

RenderSettingsApplier& GetRenderSettingsApplier()
{
    return RenderSettingsDetail::g_Applier.Get();
}

RenderSettingsApplier* SetRenderSettingsApplier(RenderSettingsApplier* applier)
{
    return RenderSettingsDetail::g_Applier.Install(applier);
}

RenderSettingsClassHooks& GetRenderSettingsClassHooks()
{
    return RenderSettingsDetail::g_ClassHooks.Get();
}

RenderSettingsClassHooks* SetRenderSettingsClassHooks(RenderSettingsClassHooks* hooks)
{
    return RenderSettingsDetail::g_ClassHooks.Install(hooks);
}

RenderSettings::RenderSettings(MemLabelId label, CreationMode mode)
    : LevelGameManager(label, mode)
{
}

void RenderSettings::InitializeClass()
{
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    InitializeLightManager();
    GetRenderSettingsClassHooks().InitializeProbeManagers();
    GetRenderSettingsClassHooks().InitializeTextureServices();
    GetGlobalCallbacks().activeSceneChanged.Register(&RenderSettingsDetail::OnActiveSceneChanged);
}

void RenderSettings::PostInitializeClass()
{
    GetRenderSettingsClassHooks().CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    GetGlobalCallbacks().activeSceneChanged.Unregister(&RenderSettingsDetail::OnActiveSceneChanged);
    CleanupLightManager();
    GetRenderSettingsClassHooks().CleanupProbeManagers();
    GetRenderSettingsClassHooks().CleanupTextureServices();
    GetRenderSettingsClassHooks().ForgetBuiltinTextures();
}

void RenderSettings::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = 3;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>(GetBuiltinLightingTextures().FindTexture2D(BuiltinLightingTextures::kSpotCookieName));
    m_DefaultReflectionMode = kReflectionSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    m_AmbientProbe.Clear();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    m_Sun = PPtr<Light>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_UseRadianceAmbientProbe = false;
}

void RenderSettings::SetSkybox(Material* material)
{
    m_SkyboxMaterial = material;
    if (m_SkyboxMaterial.Get() == nullptr && m_DefaultReflectionMode != kReflectionCustom)
    {
        if (PPtr<Object>::Deref(m_GeneratedSkyboxReflection.GetInstanceID()) != nullptr)
            m_GeneratedSkyboxReflection = PPtr<Cubemap>();
        GetRenderSettingsApplier().UpdateDefaultReflection(*this);
    }
    GetRenderSettingsApplier().UpdateIndirectSpecularColor(*this);
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    GetRenderSettingsApplier().UpdateAmbientProbe(*this);
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    GetRenderSettingsApplier().ApplyFog(*this);
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    transfer.Transfer(m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        TransferOldVersions(transfer);
}

template<class TransferFunction>
void RenderSettings::TransferOldVersions(TransferFunction& transfer)
{
    using namespace RenderSettingsDetail;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithSingleAmbient))
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientFlat;
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithEquatorAsFlat) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithLinearIntensities))
    {
        if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = ShaderLinearToGamma(m_AmbientIntensity);
        m_ReflectionIntensity = ShaderLinearToGamma(m_ReflectionIntensity);
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithUnscaledAmbient))
    {
        m_AmbientSkyColor = Scaled(m_AmbientSkyColor, m_AmbientIntensity);
        m_AmbientEquatorColor = Scaled(m_AmbientEquatorColor, m_AmbientIntensity);
        m_AmbientGroundColor = Scaled(m_AmbientGroundColor, m_AmbientIntensity);
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithMixedShadowColor))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutRadianceProbe))
        m_UseRadianceAmbientProbe = false;
}

KELVO_IMPLEMENT_ENGINE_CLASS(RenderSettings, kClassIDRenderSettings, "Core");

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_kelvo_cast<RenderSettings>(GetManagerFromContext(kManagerRenderSettings));
}

RenderSettings& GetRenderSettings()
{
    return *static_cast<RenderSettings*>(GetManagerFromContext(kManagerRenderSettings));
}
