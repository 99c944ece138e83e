#pragma once
// RenderSettings: the per-scene manager (slot 21 of the manager table) with the scene's fog,
// ambient lighting, default reflection, halo and flare settings, skybox material and sun
// light. Every scene has one; the active scene's instance is the one rendering uses
// (GetRenderSettings). Main thread only.
//
// Stored form: root "Base" of type "RenderSettings", version 9, the 28 fields below in
// declaration order, aligned after m_Fog and after m_AmbientMode; the ambient probe as
// "SphericalHarmonicsL2" of 27 floats. Older data (tolerant read):
//   version 1 and older: "m_AmbientLight" fills the three ambient colours, mode flat (3);
//   version 4 and older in flat mode: the sky colour is the equator colour;
//   version 5 and older: the reflection intensity (and, outside gradient mode in linear
//     colour space, the ambient intensity) move from linear to gamma space;
//   version 6 and older: the three ambient colours are premultiplied by the intensity;
//   version 7 and older: "m_MixedShadowColor" is the subtractive shadow colour;
//   version 8 and older: no radiance ambient probe.
// Stored names "m_Ambient" and "m_AmbientSkyboxAmount" read as "m_AmbientLight" and
// "m_AmbientIntensity".

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightingTransfer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Cubemap;
class Light;
class Material;
class Texture2D;

// What applying the settings to rendering does (fog, ambient probe, default reflection,
// indirect specular colour). The default object does nothing; the lit forward path installs
// the real one.
class RenderSettingsApplier
{
public:
    virtual ~RenderSettingsApplier() = default;
    virtual void ApplyFog(class RenderSettings&) {}
    virtual void UpdateAmbientProbe(class RenderSettings&) {}
    virtual void UpdateDefaultReflection(class RenderSettings&) {}
    virtual void UpdateIndirectSpecularColor(class RenderSettings&) {}
    // Another scene became active: apply its settings (GetRenderSettings).
    virtual void ApplyActiveSettings() {}
};
RenderSettingsApplier& GetRenderSettingsApplier();
// Installs an applier (null: the default) and returns the previous one (null for the default).
RenderSettingsApplier* SetRenderSettingsApplier(RenderSettingsApplier* applier);

// The managers and texture services that start and stop with the render settings' class,
// besides the light manager: the reflection-probe and proxy-volume managers and the
// texture services. The default object has none; their subsystems install the real one.
class RenderSettingsClassHooks
{
public:
    virtual ~RenderSettingsClassHooks() = default;
    virtual void InitializeProbeManagers() {}
    virtual void CleanupProbeManagers() {}
    virtual void InitializeTextureServices() {}
    virtual void CleanupTextureServices() {}
    // Post-initialisation: the built-in default textures; cleanup forgets them.
    virtual void CreateBuiltinTextures() {}
    virtual void ForgetBuiltinTextures() {}
};
RenderSettingsClassHooks& GetRenderSettingsClassHooks();
// Installs the hooks (null: the default) and returns the previous ones (null for the default).
RenderSettingsClassHooks* SetRenderSettingsClassHooks(RenderSettingsClassHooks* hooks);

class RenderSettings final : public LevelGameManager
{
    KELVO_DECLARE_OBJECT(RenderSettings, LevelGameManager)
public:
    static constexpr int32_t kVersion = 9;
    static constexpr float kDefaultHaloStrength = 0.5f;
    static constexpr float kDefaultFlareStrength = 1.0f;
    static constexpr float kDefaultFlareFadeSpeed = 3.0f;
    enum AmbientMode : int32_t
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    enum DefaultReflectionMode : int32_t
    {
        kReflectionSkybox = 0,
        kReflectionCustom = 1,
    };

    RenderSettings(MemLabelId label, CreationMode mode);

    // Registers the stored-name conversions, starts the light manager, the probe managers
    // and the texture services (RenderSettingsClassHooks), then registers the
    // active-scene-changed callback. Cleanup undoes it in the same order.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // The defaults of a new scene.
    void ResetToDefaults() override;

    // Stores the material; when the skybox no longer resolves outside the custom reflection
    // mode a generated skybox reflection that still exists is dropped and the default
    // reflection updated; the indirect specular colour is recomputed in every case.
    void SetSkybox(Material* material);
    // Stores the colour, then the ambient probe is recomputed.
    void SetAmbientSkyColor(const ColorRGBAf& color);
    // Stores the flag, then fog is applied again.
    void SetUseFog(bool fog);

    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    int32_t m_FogMode = 3;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    ColorRGBAf m_AmbientEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
    ColorRGBAf m_AmbientGroundColor{0.047f, 0.043f, 0.035f, 1.0f};
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    ColorRGBAf m_SubtractiveShadowColor{0.42f, 0.478f, 0.627f, 1.0f};
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = kDefaultHaloStrength;
    float m_FlareStrength = kDefaultFlareStrength;
    float m_FlareFadeSpeed = kDefaultFlareFadeSpeed;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int32_t m_DefaultReflectionMode = kReflectionSkybox;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_UseRadianceAmbientProbe = false;

    // The probe rendering uses (derived from the mode and colours); not stored.
    SphericalHarmonicsL2 m_AmbientProbeInUse;

protected:
    ~RenderSettings() override = default;

private:
    template<class TransferFunction>
    void TransferOldVersions(TransferFunction& transfer);
};

// The active scene's settings (manager slot 21), or null.
RenderSettings* GetRenderSettingsPtr();
RenderSettings& GetRenderSettings();
