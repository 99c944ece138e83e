#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InstalledService.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace LightDetail
{
InstalledService<LightGIRuntimeLink> g_GIRuntimeLink;
InstalledService<LightHaloFlareManagers> g_HaloFlareManagers;

constexpr int kLinearColorSpace = 1;
constexpr int32_t kCubeDimension = 4;
constexpr int32_t kHaloKindLight = 1;
// Bit 0 of the after-load mode: loaded from a file, where the transform is not final yet.
constexpr int32_t kAfterLoadFromFileBit = 1;

constexpr int32_t kLastVersionWithoutCookieSize = 2;
constexpr int32_t kLastVersionWithHalfIntensity = 5;
constexpr int32_t kLastVersionWithLightmappedFlag = 6;
constexpr int32_t kLastVersionWithoutTemperature = 7;
constexpr int32_t kLastBakingOutputVersionWithMask = 1;

// Bits of the old "lightmapBakeMask", tested in this order.
constexpr int32_t kOldMaskRealtimeGI = 1 << 0;
constexpr int32_t kOldMaskBaked = 1 << 1;
constexpr int32_t kOldMaskShadowmask = 1 << 2;
constexpr int32_t kOldMaskSubtractive = 1 << 3;
constexpr int32_t kOldMaskIndirectOnly = 1 << 17;

bool IsAreaLight(int32_t type)
{
    return type == kLightRectangleArea || type == kLightDiscArea;
}

uint8_t PackChannel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

ColorRGBAf ToGammaRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(ShaderLinearToGamma(c.r), ShaderLinearToGamma(c.g), ShaderLinearToGamma(c.b), c.a);
}

bool LightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->m_LightsUseLinearIntensity;
}
}

LightGIRuntimeLink& GetLightGIRuntimeLink()
{
    return LightDetail::g_GIRuntimeLink.Get();
}

LightGIRuntimeLink* SetLightGIRuntimeLink(LightGIRuntimeLink* link)
{
    return LightDetail::g_GIRuntimeLink.Install(link);
}

LightHaloFlareManagers& GetLightHaloFlareManagers()
{
    return LightDetail::g_HaloFlareManagers.Get();
}

LightHaloFlareManagers* SetLightHaloFlareManagers(LightHaloFlareManagers* managers)
{
    return LightDetail::g_HaloFlareManagers.Install(managers);
}

// ---- records -----------------------------------------------------------------------------

void InitShadowSettings(ShadowSettings& settings)
{
    settings = ShadowSettings();
}

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
}

template<class TransferFunction>
void LightmapBakeMode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmapBakeType, "lightmapBakeType");
    transfer.Transfer(mixedLightingMode, "mixedLightingMode");
}

template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmapBakeMode, "lightmapBakeMode");
    transfer.Transfer(isBaked, "isBaked");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(LightDetail::kLastBakingOutputVersionWithMask))
        {
            int32_t mask = 0;
            transfer.Transfer(mask, "lightmapBakeMask");
            ApplyOldBakeMask(mask);
        }
    }
}

void LightBakingOutput::ApplyOldBakeMask(int32_t mask)
{
    using namespace LightDetail;
    isBaked = false;
    probeOcclusionLightIndex = -1;
    occlusionMaskChannel = -1;
    lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
    if (mask & kOldMaskRealtimeGI)
    {
        const bool indirectOnly = (mask & kOldMaskIndirectOnly) != 0;
        lightmapBakeMode.lightmapBakeType = indirectOnly ? kLightBakeMixed : kLightBakeRealtime;
        if (indirectOnly)
            lightmapBakeMode.mixedLightingMode = kMixedIndirectOnly;
        isBaked = true;
    }
    else if (mask & kOldMaskBaked)
    {
        lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
        isBaked = true;
    }
    else if (mask & (kOldMaskShadowmask | kOldMaskSubtractive))
    {
        lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
        lightmapBakeMode.mixedLightingMode = (mask & kOldMaskShadowmask) ? kMixedShadowmask : kMixedSubtractive;
        isBaked = true;
    }
}

// ---- falloff table -----------------------------------------------------------------------

FalloffTableRef::FalloffTableRef(const FalloffTableRef& other)
    : m_Table(other.m_Table)
{
    if (m_Table != nullptr)
        m_Table->Retain();
}

void FalloffTableRef::Acquire()
{
    KelvoInputLightFalloffTable* table = GetLightGIRuntimeLink().GetInputLightFalloffTable();
    if (table == nullptr)
        return;
    table->Retain();
    Release();
    m_Table = table;
}

void FalloffTableRef::Release()
{
    if (m_Table == nullptr)
        return;
    m_Table->Release();
    m_Table = nullptr;
}

// ---- shared data -------------------------------------------------------------------------

SharedLightData::SharedLightData(MemLabelId label)
    : ThreadSharedObject(label)
{
    UpdateDerived();
}

SharedLightData::SharedLightData(MemLabelId label, const SharedLightData& other)
    : ThreadSharedObject(label)
    , m_OwnerInstanceID(other.m_OwnerInstanceID)
    , m_Color(other.m_Color)
    , m_CullingMask(other.m_CullingMask)
    , m_Type(other.m_Type)
    , m_Intensity(other.m_Intensity)
    , m_Range(other.m_Range)
    , m_AreaSize(other.m_AreaSize)
    , m_SpotAngle(other.m_SpotAngle)
    , m_CookieSize(other.m_CookieSize)
    , m_CotanHalfSpotAngle(other.m_CotanHalfSpotAngle)
    , m_InvCosHalfSpotAngle(other.m_InvCosHalfSpotAngle)
    , m_RenderMode(other.m_RenderMode)
    , m_BakingOutput(other.m_BakingOutput)
    , m_Lightmapping(other.m_Lightmapping)
    , m_LightShadowCasterMode(other.m_LightShadowCasterMode)
    , m_HasCookie(other.m_HasCookie)
    , m_DrawHalo(other.m_DrawHalo)
    , m_Cookie(other.m_Cookie)
    , m_CookieTextureID(other.m_CookieTextureID)
    , m_CookieDimension(other.m_CookieDimension)
    , m_ColorTemperature(other.m_ColorTemperature)
    , m_UseColorTemperature(other.m_UseColorTemperature)
    , m_Shadows(other.m_Shadows)
    , m_RenderRecord(other.m_RenderRecord)
    , m_FinalColor(other.m_FinalColor)
    , m_AreaRange(other.m_AreaRange)
    , m_LocalToWorld(other.m_LocalToWorld)
    , m_WorldToLocal(other.m_WorldToLocal)
    , m_BounceIntensity(other.m_BounceIntensity)
    , m_FalloffTable(other.m_FalloffTable)
{
}

void SharedLightData::ResetToDefaults()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_RenderMode = 0;
    m_Lightmapping = kLightBakeRealtime;
    m_LightShadowCasterMode = 0;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    InitShadowSettings(m_Shadows);
    m_LocalToWorld.SetIdentity();
    m_WorldToLocal.SetIdentity();
    m_BounceIntensity = 1.0f;
    UpdateDerived();
    m_FalloffTable.Acquire();
}

void SharedLightData::Validate(int32_t lightInstanceID)
{
    if (Texture* cookie = m_Cookie.Get())
    {
        const bool isCube = cookie->GetDimension() == LightDetail::kCubeDimension;
        if (isCube != (m_Type == kLightPoint))
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject(Light::kSquareCookieError, lightInstanceID);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, static_cast<int32_t>(kLightTypeLast));
    if (m_Lightmapping != kLightBakeMixed && m_Lightmapping != kLightBakeBaked && m_Lightmapping != kLightBakeRealtime)
        m_Lightmapping = kLightBakeRealtime;
    if (LightDetail::IsAreaLight(m_Type))
        m_Lightmapping = kLightBakeBaked;
    m_Range = std::max(m_Range, 0.0f);
    m_Intensity = std::max(m_Intensity, 0.0f);
    m_AreaSize.x = std::max(m_AreaSize.x, 0.0f);
    m_AreaSize.y = std::max(m_AreaSize.y, 0.0f);
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    m_Shadows.m_NearPlane = std::min(std::max(m_Shadows.m_NearPlane, std::min(0.01f * m_Range, 0.1f)), 10.0f);
    m_Shadows.m_Strength = std::clamp(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_BounceIntensity = std::max(m_BounceIntensity, 0.0f);
}

void SharedLightData::ComputeFinalColor(bool linearIntensity)
{
    const float intensity = m_Intensity;
    if (linearIntensity)
    {
        const ColorRGBAf tint = m_UseColorTemperature ? ColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        m_FinalColor = ColorRGBAf(tint.r * ShaderGammaToLinear(m_Color.r) * intensity,
            tint.g * ShaderGammaToLinear(m_Color.g) * intensity, tint.b * ShaderGammaToLinear(m_Color.b) * intensity,
            tint.a * m_Color.a * intensity);
        return;
    }
    m_FinalColor = ColorRGBAf(ShaderGammaToLinear(intensity * m_Color.r), ShaderGammaToLinear(intensity * m_Color.g),
        ShaderGammaToLinear(intensity * m_Color.b), intensity * m_Color.a);
}

void SharedLightData::UpdateDerived()
{
    ComputeFinalColor(LightDetail::LightsUseLinearIntensity());
    const float halfAngle = (m_SpotAngle * 0.5f / 360.0f) * 2.0f * 3.1415927f;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);
    // Below an intensity of 0.005 the formula has no real value: the reach is then 0.
    const float reachSquared = std::max(m_Intensity / 0.005f - 1.0f, 0.0f);
    m_AreaRange = std::sqrt(reachSquared) * std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f;
    PrecalcVertexLightRecord(*this, m_RenderRecord);
}

void SharedLightData::SetTransformMatrices(const Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void SharedLightData::UpdateCookieBinding()
{
    Texture* cookie = m_Cookie.Get();
    m_CookieTextureID = cookie != nullptr ? static_cast<int32_t>(cookie->GetTextureID()) : 0;
    m_CookieDimension = cookie != nullptr ? cookie->GetDimension() : 0;
}

int32_t SharedLightData::GetEffectiveBakeType() const
{
    if (LightDetail::IsAreaLight(m_Type))
        return kLightBakeBaked;
    return m_BakingOutput.isBaked ? m_BakingOutput.lightmapBakeMode.lightmapBakeType : kLightBakeRealtime;
}

void PrecalcVertexLightRecord(const SharedLightData& data, VertexLightRecord& record)
{
    const ColorRGBAf& c = data.m_FinalColor;
    const ColorRGBAf color = GetActiveColorSpace() == LightDetail::kLinearColorSpace ? c : LightDetail::ToGammaRGB(c);
    record.color = Vector4f(color.r, color.g, color.b, color.a);
    record.type = data.m_Type;
    record.range = LightDetail::IsAreaLight(data.m_Type) ? data.m_AreaRange : data.m_Range;
    if (data.m_Type < 0 || data.m_Type > kLightTypeLast)
    {
        ErrorStringObject(Light::kUnsupportedTypeError, data.m_OwnerInstanceID);
        return;
    }
    if (LightDetail::IsAreaLight(data.m_Type))
        return;
    const Vector3f forward = data.m_LocalToWorld.GetAxisZ();
    const Vector3f position = data.m_LocalToWorld.GetPosition();
    const bool directional = data.m_Type == kLightDirectional;
    record.position = directional ? Vector4f(forward.x, forward.y, forward.z, 0.0f) : Vector4f(position.x, position.y, position.z, 1.0f);
    record.spotDirection = data.m_Type == kLightSpot ? Vector4f(forward.x, forward.y, forward.z, 0.0f) : Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    record.attenuation = directional ? 0.0f : 25.0f / (data.m_Range * data.m_Range);
    record.spotAngle = data.m_Type == kLightSpot ? data.m_SpotAngle : -1.0f;
}

void RecomputeFinalColorOfAllLights(bool linearIntensity)
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindObjectsOfType(&Light::GetTypeStatic(), lights);
    for (Object* light : lights)
        static_cast<Light*>(light)->RecomputeFinalColor(linearIntensity);
}

// ---- light -------------------------------------------------------------------------------

const char* const Light::kAnimatedProperties[] = {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a", "m_CookieSize",
    "m_DrawHalo", "m_Intensity", "m_Range", "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias",
    "m_Shadows.m_NearPlane", "m_SpotAngle", "m_ColorTemperature"};
static_assert(sizeof(Light::kAnimatedProperties) / sizeof(Light::kAnimatedProperties[0]) == Light::kAnimatedPropertyCount);

Light::Light(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_ManagerNode(this)
    , m_Data(KELVO_NEW(SharedLightData, label)(label))
{
    // A new light is enabled; without a game object this registers nothing yet.
    SetEnabled(true);
}

Light::~Light()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void Light::InitializeClass()
{
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
}

void Light::CleanupClass() {}

void Light::ResetToDefaults()
{
    Super::ResetToDefaults();
    UnshareLightData();
    m_Data->ResetToDefaults();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_Data->Validate(GetInstanceID());
}

void Light::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    UnshareLightData();
    m_Data->m_OwnerInstanceID = GetInstanceID();
    if ((mode & LightDetail::kAfterLoadFromFileBit) == 0 && IsLitInScene())
        m_Data->SetTransformMatrices(static_cast<Transform&>(*GetGameObject().GetTransformComponent()));
    RefreshDerived();
    m_Data->UpdateCookieBinding();
    if (LightManager* manager = GetLightManagerPtr())
        manager->NotifyLightChanged(*this);
}

void Light::ReleaseMainThreadResources()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
}

void Light::RegisterWithManager()
{
    UnshareLightData();
    if (Kelvo::Component* transform = GetGameObject().GetTransformComponent())
        m_Data->SetTransformMatrices(static_cast<Transform&>(*transform));
    if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && !m_ManagerNode.IsLinked())
        manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::UnregisterFromManager()
{
    if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_ManagerNode.IsLinked())
        manager->RemoveLight(*this);
    m_ManagerNode.Unlink();
    if (m_HaloHandle != 0)
        GetLightHaloFlareManagers().RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetLightHaloFlareManagers().RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

SharedLightData* Light::AcquireLightData()
{
    m_Data->Retain();
    return m_Data;
}

SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_Data;
}

void Light::UnshareLightData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    const MemLabelId label = GetMemoryLabel();
    SharedLightData* copy = KELVO_NEW(SharedLightData, label)(label, *m_Data);
    m_Data->Release();
    m_Data = copy;
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_Data->m_Color = color;
    NotifyChanged();
    RefreshDerived();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_Data->m_Intensity = std::max(intensity, 0.0f);
    NotifyChanged();
    RefreshDerived();
}

void Light::SetShadowStrength(float strength)
{
    UnshareLightData();
    m_Data->m_Shadows.m_Strength = std::clamp(strength, 0.0f, 1.0f);
    NotifyChanged();
}

void Light::SetType(int32_t type)
{
    UnshareLightData();
    m_Data->m_Type = type;
    NotifyChanged();
    RefreshDerived();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_Data->m_Range = std::max(range, 0.0f);
    NotifyChanged();
    RefreshDerived();
}

void Light::SetSpotAngle(float degrees)
{
    UnshareLightData();
    m_Data->m_SpotAngle = degrees;
    m_Data->Validate(GetInstanceID());
    NotifyChanged();
    RefreshDerived();
}

void Light::SetDrawHalo(bool drawHalo)
{
    UnshareLightData();
    m_Data->m_DrawHalo = drawHalo;
    NotifyChanged();
    UpdateHalo();
}

void Light::SetCookie(PPtr<Texture> cookie)
{
    UnshareLightData();
    m_Data->m_Cookie = cookie;
    m_Data->UpdateCookieBinding();
    NotifyChanged();
    RefreshDerived();
}

void Light::SetFlare(PPtr<Flare> flare)
{
    m_Flare = flare;
    UpdateFlare();
}

void Light::NotifyChanged()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->NotifyLightChanged(*this);
}

void Light::RefreshDerived()
{
    UnshareLightData();
    m_Data->m_HasCookie = m_Data->m_Cookie.Get() != nullptr;
    m_Data->UpdateDerived();
    UpdateHalo();
    UpdateFlare();
}

void Light::RecomputeFinalColor(bool linearIntensity)
{
    UnshareLightData();
    m_Data->ComputeFinalColor(linearIntensity);
}

void Light::EnsureTransformCurrent()
{
    LightManager* manager = GetLightManagerPtr();
    if (manager != nullptr && !manager->IsTransformUnchanged(*this))
        manager->UpdateChangedLights();
}

void Light::UpdateTransform()
{
    Kelvo::Component* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    if (transform == nullptr)
        return;
    UnshareLightData();
    m_Data->SetTransformMatrices(static_cast<Transform&>(*transform));
    m_Data->UpdateDerived();
}

bool Light::IsLitInScene() const
{
    return GetGameObjectPtr() != nullptr && IsActive() && GetEnabled() && GetGameObject().GetTransformComponent() != nullptr;
}

void Light::UpdateHalo()
{
    LightHaloFlareManagers& managers = GetLightHaloFlareManagers();
    if (!m_Data->m_DrawHalo || !IsLitInScene())
    {
        if (m_HaloHandle != 0)
            managers.RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->m_HaloStrength : RenderSettings::kDefaultHaloStrength;
    if (m_HaloHandle == 0)
        m_HaloHandle = managers.AddHalo();
    if (m_HaloHandle == 0)
        return;
    const Vector4f& c = m_Data->m_RenderRecord.color;
    ColorRGBAf color(c.x, c.y, c.z, c.w);
    if (GetActiveColorSpace() == LightDetail::kLinearColorSpace)
        color = LightDetail::ToGammaRGB(color);
    const float scale = ShaderLinearToGamma(strength);
    const ColorRGBA32 packed(LightDetail::PackChannel(color.r * scale), LightDetail::PackChannel(color.g * scale),
        LightDetail::PackChannel(color.b * scale), LightDetail::PackChannel(color.a * scale));
    const SharedLightData& d = *m_Data;
    const float extent = LightDetail::IsAreaLight(d.m_Type) ? (d.m_AreaSize.y > d.m_AreaSize.x ? d.m_AreaSize.y : d.m_AreaSize.x) : d.m_Range;
    managers.UpdateHalo(m_HaloHandle, static_cast<Transform&>(*GetGameObject().GetTransformComponent()), packed,
        GetGameObject().GetLayerMask(), *this, strength * extent);
}

void Light::UpdateFlare()
{
    LightHaloFlareManagers& managers = GetLightHaloFlareManagers();
    if (PPtr<Object>::Deref(m_Flare.GetInstanceID()) == nullptr || !IsLitInScene())
    {
        if (m_FlareHandle != -1)
            managers.RemoveFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    EnsureTransformCurrent();
    if (m_FlareHandle == -1)
        m_FlareHandle = managers.AddFlare();
    if (m_FlareHandle == -1)
        return;
    const Vector4f& c = m_Data->m_RenderRecord.color;
    ColorRGBAf color(c.x, c.y, c.z, c.w);
    if (GetActiveColorSpace() == LightDetail::kLinearColorSpace)
        color = LightDetail::ToGammaRGB(color);
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float brightness = settings != nullptr ? settings->m_FlareStrength : RenderSettings::kDefaultFlareStrength;
    const float fadeSpeed = settings != nullptr ? settings->m_FlareFadeSpeed : RenderSettings::kDefaultFlareFadeSpeed;
    managers.UpdateFlare(m_FlareHandle, m_Flare.GetInstanceID(), static_cast<Transform&>(*GetGameObject().GetTransformComponent()),
        m_Data->m_Type == kLightDirectional, color, GetGameObject().GetLayerMask(), kFlareIgnoreLayers, brightness, fadeSpeed);
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    bool writes = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        writes = transfer.IsWritingBack();
    if (writes)
        UnshareLightData();
    SharedLightData& d = *m_Data;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    transfer.Transfer(d.m_CullingMask, "m_CullingMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_LightShadowCasterMode, "m_LightShadowCasterMode");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize", kTransferAsCompactValue);
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        TransferOldVersions(transfer);
    if (writes)
        d.m_FalloffTable.Acquire();
}

template<class TransferFunction>
void Light::TransferOldVersions(TransferFunction& transfer)
{
    using namespace LightDetail;
    SharedLightData& d = *m_Data;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutCookieSize))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithHalfIntensity))
    {
        d.m_Intensity *= 2.0f;
        if (GetActiveColorSpace() == kLinearColorSpace)
            d.m_Intensity = ShaderLinearToGamma(d.m_Intensity);
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithLightmappedFlag))
    {
        bool lightmapped = false;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        LightBakingOutput& out = d.m_BakingOutput;
        out.probeOcclusionLightIndex = -1;
        out.occlusionMaskChannel = -1;
        out.isBaked = lightmapped;
        out.lightmapBakeMode.lightmapBakeType = lightmapped ? kLightBakeBaked : kLightBakeRealtime;
        if (!lightmapped)
            out.lightmapBakeMode.mixedLightingMode = kMixedSubtractive;
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutTemperature))
    {
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Light, kClassIDLight, "Core");
