#pragma once
// LightmapSettings: the per-scene manager (slot 22 of the manager table) that names a scene's
// baked lighting: its lightmaps, its light probes, the lightmaps mode, the GI settings, the
// shadow-mask flag and the mapping of renderers to real-time GI systems. At run time it also
// keeps which lightmaps each loaded scene contributed, so additively loaded scenes merge in and
// unload again.
//
// Rendering never reads the settings object: it acquires the reference-counted
// LightmapSharedData (GPU ids of every lightmap and the few values shaders need). Every
// change first makes that record unique, so a record a render job holds never changes under
// it (copy on write). Main thread only; the count is atomic.
//
// Stored form (version 11), after the LevelGameManager fields: m_EnlightenSceneMapping (five
// arrays: m_Renderers, m_Systems, m_Probesets, m_SystemAtlases, m_TerrainChunks),
// m_LightProbes, m_Lightmaps (LightmapData, version 2: m_Lightmap, m_DirLightmap,
// m_ShadowMask), aligned, m_LightmapsMode, aligned, m_GISettings (version 2, aligned at its
// end), m_UseShadowmask. A scene mapping whose indices leave its arrays is refused on load
// (logged, mapping emptied): look-ups index these arrays without further checks.

#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightingTransfer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class LightProbes;
class Texture2D;

// The built-in textures lighting falls back on, found through the built-in resources. The
// default object knows none (instance id 0, GPU id 0); start-up installs the real one.
class BuiltinLightingTextures
{
public:
    static constexpr const char* kSpotCookieName = "Soft.psd";
    static constexpr const char* kBlackTextureName = "KelvoBlack";

    virtual ~BuiltinLightingTextures() = default;
    // The instance id of the built-in 2D texture of that name, 0 when there is none.
    virtual int32_t FindTexture2D(const char* name) { return 0; }
    // The GPU id of the built-in 4x4 black texture "KelvoBlack".
    virtual TextureID GetBlackTextureID() { return 0; }
};
BuiltinLightingTextures& GetBuiltinLightingTextures();
// Installs the source (null: the default) and returns the previous one (null for the default).
BuiltinLightingTextures* SetBuiltinLightingTextures(BuiltinLightingTextures* textures);

struct LightmapData
{
    static constexpr int32_t kVersion = 2;
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The global-illumination switches and scales of the loaded scenes, held in the lightmap
// settings' shared record. Memory order below; stored (version 2) as m_BounceScale,
// m_IndirectOutputScale, m_AlbedoBoost, m_EnvironmentLightingMode, m_EnableBakedLightmaps,
// m_EnableRealtimeLightmaps, align (20 bytes). The first two fields are not stored. A binary
// write stores a baked environment (mode 1) as realtime (0) when baked lightmaps are off.
// Version 1 said "m_DynamicEnv" (true: realtime) instead of the mode.
struct GISettings
{
    static constexpr int32_t kVersion = 2;
    static constexpr uint32_t kEnvironmentRealtime = 0, kEnvironmentBaked = 1;
    static constexpr int32_t kLightmapBakeTypeRealtime = 4;

    int32_t m_UpdateBudget = 8; // milliseconds the realtime GI runtime may spend per update pass
    float m_RealtimeParameter = 1.0f; // read by the realtime GI runtime with the two scales
    float m_BounceScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    uint32_t m_EnvironmentLightingMode = kEnvironmentRealtime;
    float m_IndirectOutputScale = 1.0f;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    // The render pipeline supports realtime lightmaps (asked anew on every call) and
    // m_EnableRealtimeLightmaps is set.
    bool IsRealtimeGIEnabled() const;
    // IsRealtimeGIEnabled, and the environment is lit in realtime or baked lightmaps are off.
    bool IsEnvironmentLightingRealtime() const;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The render pipeline's answer to "does it support this lightmap bake type". The default
// answers false; the script bridge installs the one that asks the pipeline's script code.
class RenderPipelineLightmapSupport
{
public:
    virtual ~RenderPipelineLightmapSupport() = default;
    virtual bool IsLightmapBakeTypeSupported(int32_t bakeType) { return false; }
};
RenderPipelineLightmapSupport& GetRenderPipelineLightmapSupport();
// Installs the answer (null: the default) and returns the previous one (null for the default).
RenderPipelineLightmapSupport* SetRenderPipelineLightmapSupport(RenderPipelineLightmapSupport* support);

// Which span of a list one loaded scene contributed: range A (first, count) and range B.
struct SceneIndexRange
{
    int32_t scene = 0;
    int32_t firstA = 0;
    int32_t countA = 0;
    int32_t firstB = 0;
    int32_t countB = 0;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSceneMapping
{
    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemNewDelete};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemNewDelete};
    dynamic_array<Hash128> m_Probesets{kMemNewDelete};
    dynamic_array<SceneIndexRange> m_SceneRanges{kMemNewDelete}; // not stored
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemNewDelete};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemNewDelete};
    // (renderer instance id, index into m_Renderers), sorted by id, first occurrence only.
    dynamic_array<std::pair<int32_t, int32_t>> m_RendererLookup{kMemNewDelete};

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Clear();
    // Whether every stored index stays inside the arrays it names.
    bool IsConsistent() const;
    void RebuildRendererLookup();
};

// GPU ids of one lightmap: colour, directional, shadow mask.
struct LightmapTextureEntry
{
    TextureID color = 0;
    TextureID directional = 0;
    TextureID shadowMask = 0;
    bool operator==(const LightmapTextureEntry&) const = default;
};

// The reference-counted record rendering reads. Created with a count of 1.
class LightmapSharedData
{
public:
    LightmapSharedData() = default;
    LightmapSharedData(const LightmapSharedData& other);
    LightmapSharedData& operator=(const LightmapSharedData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record when the last holder releases it.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    int32_t m_GIWorkflow = 1;
    int32_t m_LightmapsMode = 1; // 0 "Non-Directional", 1 "Directional"
    bool m_HasShadowMask = false;
    dynamic_array<LightmapTextureEntry> m_Lightmaps{kMemDefault};
    dynamic_array<LightmapTextureEntry> m_RealtimeLightmaps{kMemDefault};
    GISettings m_GISettings;

private:
    ~LightmapSharedData() = default;
    std::atomic<int32_t> m_RefCount{1};
};

class LightmapSettings final : public LevelGameManager
{
    KELVO_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
public:
    static constexpr int32_t kVersion = 11;
    // The total lightmap count stays below this: indices 0xFFFE and 0xFFFF mean "none".
    static constexpr int32_t kMaxLightmaps = 0xFFFD;
    static constexpr const char* kAppendLimitError = "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ";
    static constexpr const char* kRefusedMappingError = "The real-time GI scene mapping indexes outside its arrays; it is not used.";

    LightmapSettings(MemLabelId label, CreationMode mode);

    void ResetToDefaults() override;
    void CheckConsistency() override {}
    void OnAfterLoad(AfterLoadMode mode) override;

    LightmapSharedData& GetSharedData();
    // The record with its count raised by one: the caller releases it.
    LightmapSharedData* AcquireSharedData();
    void MakeSharedDataUnique();
    void RebuildLightmapTextureTable();
    void SetRealtimeLightmapTextures(const LightmapTextureEntry* entries, size_t count);

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    void AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    // -1 when the scene contributed nothing; otherwise low word the first index that moved
    // (-1 when none did), high word minus the removed count (0 when none moved).
    int64_t RemoveSceneLightmaps(int32_t scene);
    void AssignSceneRanges(int32_t scene);
    const dynamic_array<SceneIndexRange>& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }

    // Null (id 0) detaches the probes.
    void SetLightProbes(PPtr<LightProbes> probes);
    int32_t GetLightProbesID() const { return m_LightProbes.GetInstanceID(); }
    // The resolved light probes, or null.
    LightProbes* GetLightProbes() const;
    // The light probes resolve and hold at least one probe position (tetrahedron).
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    const GISettings& GetGISettingsForReading() const { return m_SharedData->m_GISettings; }
    // The GI settings for changing (the shared record is made unique first).
    GISettings& GetGISettings();
    // Takes over the other scene's light probes, lightmaps, scene ranges and scene mapping,
    // rebuilds the texture table and copies the other's real-time table.
    void CopyFrom(const LightmapSettings& other);
    // The decode values of the first lightmap's colour texture, or of a missing texture.
    Vector4f GetLightmapDecodeValues() const;
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    EnlightenSceneMapping& GetEnlightenSceneMappingForEditing() { return m_EnlightenSceneMapping; }

    // (5 or 1 for a half-float output format code 22, 1/2.2 or 1 in linear colour space, 0, 0).
    static Vector4f GetRealtimeLightmapDecodeValues(int32_t realtimeOutputFormat);

protected:
    ~LightmapSettings() override;

private:
    template<class TransferFunction>
    void TransferOldVersions(TransferFunction& transfer);
    void NormalizeWorkflow();

    LightmapSharedData* m_SharedData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps{kMemNewDelete};
    dynamic_array<SceneIndexRange> m_SceneLightmapRanges{kMemNewDelete};
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

LightmapSettings* GetLightmapSettingsPtr();
// The current GI settings for changing: the lightmap settings' shared record is made private
// first, so a record a frame holds never changes. Null without lightmap settings. Valid until
// the settings replace their shared record.
GISettings* GetGISettings();

// Appends every live Terrain component that belongs to a scene (not persistent), for the
// lightmap index remapping of unloaded scenes.
void CollectSceneTerrains(dynamic_array<Object*>& terrains);
