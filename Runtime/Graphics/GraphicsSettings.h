#pragma once
// GraphicsSettings: the project-wide manager (slot 6 of the manager table) that names the
// shaders of the renderer's built-in effects, the shaders and variant collections every build
// keeps, each graphics tier's rendering choices, the built-in shader define bits of each
// shader compiler platform, and a few global switches. Loaded once with the project-wide
// managers, read by the render loops, lights and cameras; written only while loading.
//
// Stored form: root "Base" of type "GraphicsSettings", version 12 (the GlobalGameManager base
// adds nothing):
//
// | # | field                              | stored as                                        |
// |---|------------------------------------|--------------------------------------------------|
// | 1-8 | m_Deferred, m_DeferredReflections, m_ScreenSpaceShadows, m_LegacyDeferred,        |
// |   | m_DepthNormals, m_MotionVectors, m_LightHalo, m_LensFlare | "BuiltinShaderSettings": m_Mode, m_Shader |
// | 9 | m_AlwaysIncludedShaders            | "vector" of PPtr<Shader>, aligned                |
// | 10 | m_PreloadedShaders                | "vector" of PPtr<ShaderVariantCollection>, aligned |
// | 11 | m_SpritesDefaultMaterial          | PPtr<Material>                                   |
// | 12 | m_CustomRenderPipeline            | PPtr<MonoBehaviour>                              |
// | 13 | m_TransparencySortMode            | int                                              |
// | 14 | m_TransparencySortAxis            | Vector3f (compact)                               |
// | 15-17 | m_TierSettings_Tier1..3        | "TierGraphicsSettings", aligned after its bools  |
// | 18 | m_ShaderDefinesPerShaderCompiler  | "vector" of "PlatformShaderDefines", aligned     |
// | 19-21 | m_LightsUseLinearIntensity, m_LightsUseColorTemperature,                       |
// |   | m_LogWhenShaderIsCompiled          | bool, no alignment after the last                |
//
// Reading a light flag that differs from the current value makes every light recompute its
// colour (through GraphicsSettingsServices); a tolerant read of version 10 or older data
// clears both flags without a recompute.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class Material;
class MonoBehaviour;
class ShaderVariantCollection;

// What the settings ask of the lighting and material code. The default object has no lights
// and no collections: it does nothing.
class GraphicsSettingsServices
{
public:
    virtual ~GraphicsSettingsServices() = default;
    // Every existing light recomputes its final colour with this linear-intensity flag.
    virtual void RecomputeLightColors(bool linearIntensity) {}
    // ShaderVariantCollection::WarmUp of a loaded collection.
    virtual void WarmUpShaderVariants(Object& collection) {}
};
GraphicsSettingsServices& GetGraphicsSettingsServices();
// Installs services (null: the default) and returns the previous ones (null for the default).
GraphicsSettingsServices* SetGraphicsSettingsServices(GraphicsSettingsServices* services);

// One built-in effect: mode 0 switches it off, any other value uses m_Shader.
struct BuiltinShaderSettings
{
    static constexpr int32_t kModeOff = 0;
    static constexpr int32_t kModeBuiltin = 1;

    PPtr<Shader> m_Shader;
    int32_t m_Mode = kModeBuiltin;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The index other code asks built-in shader entries by (not the field order).
enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One word of built-in shader define bits, stored as "fixed_bitset": an "Array" of "data"
// words, written with the count 1. Stored data with another count keeps its first word (0
// for an empty array) and drops the rest, so the fields after it still read from their place.
struct ShaderDefineBits
{
    uint32_t word = 0;

    static const char* GetTypeString() { return "fixed_bitset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0; // a shader compiler platform
    ShaderDefineBits defines_Tier1;
    ShaderDefineBits defines_Tier2;
    ShaderDefineBits defines_Tier3;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class GraphicsSettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(GraphicsSettings, GlobalGameManager)
public:
    static constexpr int32_t kVersion = 12;
    // Stored data up to this version predates the two light flags.
    static constexpr int32_t kLastVersionWithoutLightFlags = 10;

    GraphicsSettings(MemLabelId label, CreationMode mode);

    // ---- object lifecycle
    // Modes back to 1, the preloaded collections emptied, tiers and switches cleared; the
    // shader references, the always-included list, the sprite material, the pipeline and the
    // define table stay.
    void ResetFromContext() override;

    // ---- class hooks
    // Creates the render manager and hooks the graphics start-up (graphicsInitialized): see
    // InitializeForGraphics. The clean-up unhooks and destroys the render manager, so it lives
    // exactly while this class is registered.
    static void InitializeClass();
    static void CleanupClass();

    // ---- built-in shaders
    // The entry of a kind; any value outside 0..7 answers m_Deferred.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind) const;
    // m_Mode of that entry: the native side of GraphicsSettings.GetShaderMode.
    int32_t GetBuiltinShaderMode(int32_t kind) const { return GetBuiltinShaderSettings(kind).m_Mode; }
    PPtr<MonoBehaviour> GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    int32_t GetCustomRenderPipelineID() const { return m_CustomRenderPipeline.GetInstanceID(); }
    // Makes materialSlot hold a material of the entry's shader: created once (hide flags 61),
    // given the shader when it holds another. Nothing without a shader; a shader whose active
    // sub-shader has fewer than requiredPasses passes (or none) logs "This custom render path
    // shader needs to have at least %i passes." and is not used.
    static void CheckCustomRenderPathShader(const BuiltinShaderSettings& entry, PPtr<Material>& materialSlot,
        int32_t requiredPasses);
    // 0 when ignoreSettings; otherwise the sprite material's instance id (no render pipeline
    // supplies its own here).
    int32_t GetDefaultSpriteMaterialID(bool ignoreSettings) const;

    // ---- graphics start-up
    // Registers WarmUpPreloadedShaders once in the managerAssetsLoaded list and selects the active
    // defines for the running device's shader compiler platform.
    void InitializeForGraphics();
    // Copies the define table entry of this platform into the active entry; without one the
    // active entry keeps what it holds.
    void SelectPlatformShaderDefines(uint32_t shaderCompilerPlatform);
    const PlatformShaderDefines& GetActiveDefines() const { return m_ActiveDefines; }
    // Warms every preloaded collection that loads; null references are skipped.
    void WarmUpPreloadedShaders();
    // Every light recomputes its colour with the flag (GraphicsSettingsServices).
    static void ApplyLightsUseLinearIntensity(bool linearIntensity);

    // ---- fields (read by the render loops, lights and cameras)
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline; // none: the built-in render loops
    TierGraphicsSettings m_TierSettings_Tier1;
    TierGraphicsSettings m_TierSettings_Tier2;
    TierGraphicsSettings m_TierSettings_Tier3;
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    bool m_LogWhenShaderIsCompiled = false;

protected:
    ~GraphicsSettings() override = default;

private:
    template<class TransferFunction>
    void TransferLightFlags(TransferFunction& transfer);

    PlatformShaderDefines m_ActiveDefines; // not stored
};

// Slot 6 of the manager table; null when not loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
// The same, for callers that need the manager to exist.
GraphicsSettings& GetGraphicsSettings();
