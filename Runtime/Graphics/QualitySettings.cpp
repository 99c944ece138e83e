#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>
#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Utilities/InstalledService.h"
#include "Runtime/Utilities/SavedPreferences.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace QualitySettingsDetail
{
InstalledService<QualityLevelTargets> g_Targets;

// The names of the six records stored before the list existed, lowest first.
const char* const kOldLevelNames[QualitySettings::kPresetCount] = {
    "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
constexpr int32_t kLastVersionWithDefaultQualities = 4;
constexpr int32_t kLastVersionWithOldLevels = 3;
constexpr int32_t kLastVersionWithoutShadowProjection = 2;
constexpr int32_t kLastLevelVersionWithSyncToVBL = 1;
constexpr float kMinimumLODBias = 0.01f;

// Rounds a count down to 1, 2 or 4 after clamping it to 1..4.
int32_t ClampToOneTwoFour(int32_t value)
{
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

int32_t ClampAntiAliasing(int32_t value)
{
    if (value <= 1)
        return 0;
    if (value <= 3)
        return 2;
    if (value <= 7)
        return 4;
    return 8;
}
}

void QualityLevelTargets::SetStreamingActive(bool active)
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->SetActive(active);
}

void QualityLevelTargets::SetStreamingMemoryBudget(float megabytes)
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->SetMemoryBudget(megabytes);
}

int32_t QualityLevelTargets::GetStreamingRenderersPerFrame() const
{
    const TextureStreamingManager* streaming = GetTextureStreamingManagerPtr();
    return streaming != nullptr ? streaming->GetRenderersPerFrame() : 0;
}

void QualityLevelTargets::SetStreamingRenderersPerFrame(int32_t count)
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->SetRenderersPerFrame(count);
}

QualityLevelTargets& GetQualityLevelTargets()
{
    return QualitySettingsDetail::g_Targets.Get();
}

QualityLevelTargets* SetQualityLevelTargets(QualityLevelTargets* targets)
{
    return QualitySettingsDetail::g_Targets.Install(targets);
}

// ---- one level -----------------------------------------------------------------------

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kTransferAsCompactValue);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kHideInEditorMask);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(streamingMipmapsActive, "streamingMipmapsActive");
    transfer.Transfer(streamingMipmapsAddAllCameras, "streamingMipmapsAddAllCameras");
    transfer.Align();
    transfer.Transfer(streamingMipmapsMemoryBudget, "streamingMipmapsMemoryBudget");
    transfer.Transfer(streamingMipmapsRenderersPerFrame, "streamingMipmapsRenderersPerFrame");
    transfer.Transfer(streamingMipmapsMaxLevelReduction, "streamingMipmapsMaxLevelReduction");
    transfer.Transfer(streamingMipmapsMaxFileIORequests, "streamingMipmapsMaxFileIORequests");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(asyncUploadPersistentBuffer, "asyncUploadPersistentBuffer");
    transfer.Align();
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(QualitySettingsDetail::kLastLevelVersionWithSyncToVBL))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = TransferDidRead(transfer) && syncToVBL ? 1 : 0;
        }
    }
}

void QualitySetting::CheckConsistency()
{
    using namespace QualitySettingsDetail;
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampToOneTwoFour(shadowCascades);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    shadowDistance = std::max(shadowDistance, 0.0f);
    shadowNearPlaneOffset = std::max(shadowNearPlaneOffset, 0.0f);
    blendWeights = ClampToOneTwoFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    vSyncCount = std::clamp(vSyncCount, 0, 4);
    if (!(lodBias > kMinimumLODBias))
        lodBias = kMinimumLODBias;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
    streamingMipmapsRenderersPerFrame = std::max(streamingMipmapsRenderersPerFrame, 1);
    streamingMipmapsMaxLevelReduction = std::clamp(streamingMipmapsMaxLevelReduction, 1, 7);
    streamingMipmapsMaxFileIORequests = std::max(streamingMipmapsMaxFileIORequests, 1);
}

// ---- the manager -----------------------------------------------------------------------

QualitySettings::QualitySettings(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_QualitySettings(kMemNewDelete)
{
}

QualitySetting QualitySettings::MakePreset(int32_t index)
{
    // The columns "Very Low" .. "Ultra"; every other field keeps the new record's value.
    struct Column
    {
        int32_t pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int32_t shadowmask, blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, highEnd; // highEnd: soft vegetation, realtime probes, billboards
        float lodBias;
        int32_t raycastBudget;
    };
    static const Column kColumns[kPresetCount] = {
        {0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    const Column& c = kColumns[std::clamp(index, 0, kPresetCount - 1)];
    QualitySetting level;
    level.name = kPresetNames[std::clamp(index, 0, kPresetCount - 1)];
    level.pixelLightCount = c.pixelLights;
    level.shadows = c.shadows;
    level.shadowResolution = c.shadowResolution;
    level.shadowCascades = c.cascades;
    level.shadowDistance = c.shadowDistance;
    level.shadowmaskMode = c.shadowmask;
    level.blendWeights = c.blendWeights;
    level.textureQuality = c.textureQuality;
    level.anisotropicTextures = c.aniso;
    level.antiAliasing = c.antiAliasing;
    level.vSyncCount = c.vSync;
    level.softParticles = c.softParticles;
    level.softVegetation = c.highEnd;
    level.realtimeReflectionProbes = c.highEnd;
    level.billboardsFaceCameraPosition = c.highEnd;
    level.lodBias = c.lodBias;
    level.particleRaycastBudget = c.raycastBudget;
    return level;
}

void QualitySettings::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_QualitySettings.clear();
    for (int32_t i = 0; i < kPresetCount; ++i)
        m_QualitySettings.push_back(MakePreset(i));
    m_CurrentQuality = kPresetCount - 1;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakePreset(kPresetHigh));
    for (QualitySetting& level : m_QualitySettings)
        level.CheckConsistency();
    m_CurrentQuality = ClampIndex(m_CurrentQuality);
}

void QualitySettings::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    if (m_QualitySettings.empty())
        return; // nothing to apply before the consistency check gave the list a level
    m_CurrentQuality = ClampIndex(GetSavedPreferences().GetInt(core::string(kQualityPreferenceKey), m_CurrentQuality));
    ApplySettings(-1, false);
}

int32_t QualitySettings::ClampIndex(int32_t index) const
{
    return std::clamp(index, 0, std::max(GetLevelCount() - 1, 0));
}

void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    const int32_t old = m_CurrentQuality;
    m_CurrentQuality = ClampIndex(index);
    GetSavedPreferences().SetInt(core::string(kQualityPreferenceKey), m_CurrentQuality);
    ApplySettings(old, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool checkScreen)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    QualityLevelTargets& targets = GetQualityLevelTargets();
    targets.SetAnisotropicMode(level.anisotropicTextures);
    targets.SetMasterTextureLimit(level.textureQuality);
    if (targets.HasLODManager())
    {
        targets.SetLODBias(level.lodBias);
        int32_t maximum = level.maximumLODLevel;
        if (IsWorldPlaying() && m_StrippedMaximumLODLevel > maximum)
            maximum = m_StrippedMaximumLODLevel;
        targets.SetMaximumLODLevel(maximum);
    }
    targets.SetStreamingActive(level.streamingMipmapsActive);
    targets.SetStreamingMemoryBudget(level.streamingMipmapsMemoryBudget);
    if (targets.GetStreamingRenderersPerFrame() != level.streamingMipmapsRenderersPerFrame)
        targets.SetStreamingRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);

    // A previous index outside the list names no level to compare with.
    if (!checkScreen || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousIndex)];
    if (previous.antiAliasing == level.antiAliasing && previous.vSyncCount == level.vSyncCount)
        return;
    targets.RequestCurrentResolution();
    if (targets.HasVRDevice())
        targets.SetVRDevicePendingChange();
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (m_QualitySettings.empty())
        return;
    m_QualitySettings[static_cast<size_t>(m_CurrentQuality)].shadowDistance = std::max(distance, 0.0f);
}

// ---- stored form -----------------------------------------------------------------------

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        TransferOldLevels(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

template<class TransferFunction>
void QualitySettings::TransferOldLevels(TransferFunction& transfer)
{
    using namespace QualitySettingsDetail;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithDefaultQualities))
    {
        int32_t standalone = 3, mobile = 2;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
        m_CurrentQuality = mobile;
        if (GetLevelCount() == kPresetCount)
        {
            for (int32_t i = 0; i < kPresetCount; ++i)
                m_QualitySettings[static_cast<size_t>(i)].name = kPresetNames[i];
        }
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithOldLevels))
    {
        const bool noShadowProjection = transfer.IsVersionSmallerOrEqual(kLastVersionWithoutShadowProjection);
        dynamic_array<QualitySetting> levels(kMemNewDelete);
        for (int32_t i = 0; i < kPresetCount; ++i)
        {
            levels.push_back(MakePreset(i));
            transfer.Transfer(levels.back(), kOldLevelNames[i]);
            if (noShadowProjection)
                levels.back().shadowProjection = 0;
        }
        m_QualitySettings = std::move(levels);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(QualitySettings, kClassIDQualitySettings, "Core");

QualitySettings* GetQualitySettingsPtr()
{
    return dynamic_kelvo_cast<QualitySettings>(GetManagerFromContext(kManagerQualitySettings));
}

QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerFromContext(kManagerQualitySettings));
}
