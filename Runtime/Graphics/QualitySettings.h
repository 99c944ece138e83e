#pragma once
// QualitySettings: the project-wide manager (slot 11 of the manager table) with the named
// quality levels, lowest first, and the index of the current one. Changing the level saves
// the index under the preference "KelvoGraphicsQuality" and pushes the level's texture,
// level-of-detail and streaming choices to their owners (QualityLevelTargets); every other
// field is read from the current level by the code that uses it. Main thread only.
//
// Stored form: root "Base" of type "QualitySettings", version 5: m_CurrentQuality ("int"),
// m_QualitySettings ("vector" of "QualitySetting", aligned), m_StrippedMaximumLODLevel
// ("int"). A QualitySetting (version 2) stores its fields in declaration order below: name
// (string), ints, floats and 1-byte bools, shadowCascade4Split as a compact Vector3f,
// softVegetation with meta flag 1; aligned after billboardsFaceCameraPosition,
// streamingMipmapsAddAllCameras, asyncUploadPersistentBuffer and
// resolutionScalingFixedDPIFactor.
//
// Older data (tolerant read): version 4 and older took the current level from
// m_DefaultMobileQuality and renamed a six-level list to the preset names; version 3 and
// older held six records "Fastest" .. "Fantastic" over the presets instead of a list (version
// 2 and older without shadow projection); a level of version 1 held "syncToVBL" instead of
// vSyncCount.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// One quality level. A record made without data holds the "Very Low" preset's values.
struct QualitySetting
{
    static constexpr int32_t kVersion = 2;

    core::string name{"Very Low"};
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1; // the master texture limit: mip levels dropped
    int32_t anisotropicTextures = 0; // 0 off, 1 per texture, 2 forced
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Clamps every field into its range (see QualitySettings::CheckConsistency).
    void CheckConsistency();
};

// The owners of what a level applies. The default object has none of them: it applies
// nothing but the streaming settings, answers no level-of-detail manager and no VR device.
class QualityLevelTargets
{
public:
    virtual ~QualityLevelTargets() = default;
    // ---- texture system
    virtual void SetAnisotropicMode(int32_t mode) {}
    // Reloads textures when the limit changes.
    virtual void SetMasterTextureLimit(int32_t limit) {}
    // ---- level-of-detail manager
    virtual bool HasLODManager() const { return false; }
    virtual void SetLODBias(float bias) {}
    virtual void SetMaximumLODLevel(int32_t level) {}
    // ---- texture streaming (the default object hands these to the texture streaming manager
    // when there is one; without one it answers 0 renderers per frame)
    virtual void SetStreamingActive(bool active);
    virtual void SetStreamingMemoryBudget(float megabytes);
    virtual int32_t GetStreamingRenderersPerFrame() const;
    virtual void SetStreamingRenderersPerFrame(int32_t count);
    // ---- screen
    // The screen manager asks for its current resolution again (the back buffer is recreated).
    virtual void RequestCurrentResolution() {}
    virtual bool HasVRDevice() const { return false; }
    virtual void SetVRDevicePendingChange() {}
};
QualityLevelTargets& GetQualityLevelTargets();
// Installs targets (null: the default) and returns the previous ones (null for the default).
QualityLevelTargets* SetQualityLevelTargets(QualityLevelTargets* targets);

class QualitySettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(QualitySettings, GlobalGameManager)
public:
    static constexpr int32_t kVersion = 5;
    static constexpr int32_t kPresetCount = 6;
    static constexpr int32_t kPresetHigh = 3;
    static constexpr const char* kPresetNames[kPresetCount] = {
        "Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    // The preference the chosen level is saved under.
    static constexpr const char* kQualityPreferenceKey = "KelvoGraphicsQuality";

    QualitySettings(MemLabelId label, CreationMode mode);

    // The preset of that index (0 "Very Low" .. 5 "Ultra").
    static QualitySetting MakePreset(int32_t index);

    // ---- object lifecycle
    // The six presets, current level 5.
    void ResetToDefaults() override;
    // An empty list gains the "High" preset; every level is clamped into range (cascades and
    // blend weights 1, 2 or 4; anti-aliasing 0, 2, 4 or 8; lodBias at least 0.01; ...); the
    // current index into the list.
    void CheckConsistency() override;
    // The saved level (the preference, defaulting to the current index) becomes current and
    // is applied without a screen check.
    void OnAfterLoad(AfterLoadMode mode) override;

    // ---- levels
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    // Stores the index clamped into the list; nothing is saved or applied (content tools).
    void SetCurrentIndex(int32_t index) { m_CurrentQuality = ClampIndex(index); }
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)]; }
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    dynamic_array<QualitySetting>& GetLevelsForEditing() { return m_QualitySettings; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }
    // Clamps the index into the list, stores and saves it, then applies the level with the
    // old index as the previous one: the native side of QualitySettings.SetQualityLevel.
    void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
    // Pushes the current level to its targets. With checkScreen, and when the previous level
    // (an index into the list) differs in anti-aliasing or vSync, the screen asks for its
    // resolution again and a VR device is told of the change; without it, never.
    void ApplySettings(int32_t previousIndex, bool checkScreen);

    // ---- shadow distance of the current level
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // A negative distance stores 0.
    void SetShadowDistance(float distance);

protected:
    ~QualitySettings() override = default;

private:
    template<class TransferFunction>
    void TransferOldLevels(TransferFunction& transfer);
    int32_t ClampIndex(int32_t index) const;

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// Slot 11 of the manager table; null when not loaded.
QualitySettings* GetQualitySettingsPtr();
QualitySettings& GetQualitySettings();
