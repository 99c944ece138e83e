#include "Runtime/Graphics/LightmapSettings.h"

#include <algorithm>
#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Utilities/InstalledService.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace LightmapSettingsDetail
{
InstalledService<BuiltinLightingTextures> g_BuiltinTextures;
InstalledService<RenderPipelineLightmapSupport> g_PipelineLightmapSupport;

constexpr int32_t kLastVersionWithoutLightmapsMode = 3;
constexpr int32_t kLastVersionWithOldWorkflow = 1;
constexpr int32_t kLastVersionWithWideLightmapsMode = 8;
constexpr int32_t kLastVersionWithShadowMaskMode = 9;
constexpr int32_t kLastVersionWithShadowMaskFlag = 10;
constexpr int32_t kLastLightmapDataVersionWithIndirect = 1;
constexpr int32_t kLastGISettingsVersionWithDynamicEnv = 1;
constexpr int32_t kRetiredWorkflow = 2;
constexpr int32_t kHalfFloatOutputFormat = 22;
constexpr int kLinearColorSpace = 1;

// The GPU id of a lightmap texture, the black texture's when the reference does not resolve.
TextureID GpuTextureID(const PPtr<Texture2D>& texture, bool* resolved = nullptr)
{
    Texture2D* object = texture.Get();
    if (resolved != nullptr)
        *resolved = object != nullptr;
    return object != nullptr ? object->GetTextureID() : GetBuiltinLightingTextures().GetBlackTextureID();
}

bool SpanInside(int64_t first, int64_t count, size_t size)
{
    return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}
}

BuiltinLightingTextures& GetBuiltinLightingTextures()
{
    return LightmapSettingsDetail::g_BuiltinTextures.Get();
}

BuiltinLightingTextures* SetBuiltinLightingTextures(BuiltinLightingTextures* textures)
{
    return LightmapSettingsDetail::g_BuiltinTextures.Install(textures);
}

RenderPipelineLightmapSupport& GetRenderPipelineLightmapSupport()
{
    return LightmapSettingsDetail::g_PipelineLightmapSupport.Get();
}

RenderPipelineLightmapSupport* SetRenderPipelineLightmapSupport(RenderPipelineLightmapSupport* support)
{
    return LightmapSettingsDetail::g_PipelineLightmapSupport.Install(support);
}

bool GISettings::IsRealtimeGIEnabled() const
{
    return GetRenderPipelineLightmapSupport().IsLightmapBakeTypeSupported(kLightmapBakeTypeRealtime) && m_EnableRealtimeLightmaps;
}

bool GISettings::IsEnvironmentLightingRealtime() const
{
    return IsRealtimeGIEnabled() && (m_EnvironmentLightingMode == kEnvironmentRealtime || !m_EnableBakedLightmaps);
}

GISettings* GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

// ---- records ---------------------------------------------------------------------------

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(LightmapSettingsDetail::kLastLightmapDataVersionWithIndirect))
            transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
    }
}

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        // A baked environment needs baked lightmaps: without them it is stored as realtime.
        uint32_t mode = m_EnvironmentLightingMode;
        if (mode == kEnvironmentBaked && !m_EnableBakedLightmaps)
            mode = kEnvironmentRealtime;
        transfer.Transfer(mode, "m_EnvironmentLightingMode");
    }
    else
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(LightmapSettingsDetail::kLastGISettingsVersionWithDynamicEnv))
        {
            bool dynamicEnv = false;
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
            m_EnvironmentLightingMode = TransferDidRead(transfer) ? (dynamicEnv ? 0u : 1u) : 0u;
        }
    }
}

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::IsReading())
    {
        if (!IsConsistent())
        {
            ErrorString(LightmapSettings::kRefusedMappingError);
            Clear();
        }
        RebuildRendererLookup();
    }
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

bool EnlightenSceneMapping::IsConsistent() const
{
    using LightmapSettingsDetail::SpanInside;
    const size_t systems = m_Systems.size();
    for (const EnlightenRendererInformation& r : m_Renderers)
    {
        // -1: a renderer without a real-time system.
        if (r.systemId < -1 || (r.systemId >= 0 && static_cast<size_t>(r.systemId) >= systems))
            return false;
    }
    for (const EnlightenSystemInformation& s : m_Systems)
    {
        if (!SpanInside(s.rendererIndex, s.rendererSize, m_Renderers.size()))
            return false;
        if (s.atlasIndex < 0 || static_cast<size_t>(s.atlasIndex) >= m_SystemAtlases.size())
            return false;
    }
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
    {
        if (a.firstSystemId < 0 || static_cast<size_t>(a.firstSystemId) >= systems)
            return false;
    }
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (t.numChunksInX < 0 || t.numChunksInY < 0)
            return false;
        if (!SpanInside(t.firstSystemId, static_cast<int64_t>(t.numChunksInX) * t.numChunksInY, systems))
            return false;
    }
    return true;
}

void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(std::make_pair(m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i)));
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first == b.first; });
    m_RendererLookup.resize_uninitialized(static_cast<size_t>(last - m_RendererLookup.begin()));
}

// ---- shared data -----------------------------------------------------------------------

LightmapSharedData::LightmapSharedData(const LightmapSharedData& other)
    : m_GIWorkflow(other.m_GIWorkflow)
    , m_LightmapsMode(other.m_LightmapsMode)
    , m_HasShadowMask(other.m_HasShadowMask)
    , m_Lightmaps(other.m_Lightmaps)
    , m_RealtimeLightmaps(other.m_RealtimeLightmaps)
    , m_GISettings(other.m_GISettings)
{
}

void LightmapSharedData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// ---- settings --------------------------------------------------------------------------

LightmapSettings::LightmapSettings(MemLabelId label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_SharedData(new LightmapSharedData())
{
}

LightmapSettings::~LightmapSettings()
{
    m_SharedData->Release();
}

void LightmapSettings::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_UseShadowmask = true;
    MakeSharedDataUnique();
    m_SharedData->m_GISettings = GISettings();
}

void LightmapSettings::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    RebuildLightmapTextureTable();
}

LightmapSharedData& LightmapSettings::GetSharedData()
{
    return *m_SharedData;
}

LightmapSharedData* LightmapSettings::AcquireSharedData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

void LightmapSettings::MakeSharedDataUnique()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    LightmapSharedData* copy = new LightmapSharedData(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void LightmapSettings::RebuildLightmapTextureTable()
{
    using LightmapSettingsDetail::GpuTextureID;
    MakeSharedDataUnique();
    dynamic_array<LightmapTextureEntry>& table = m_SharedData->m_Lightmaps;
    table.clear();
    bool hasShadowMask = false;
    for (const LightmapData& data : m_Lightmaps)
    {
        LightmapTextureEntry entry;
        entry.color = GpuTextureID(data.m_Lightmap);
        entry.directional = GpuTextureID(data.m_DirLightmap);
        bool maskResolved = false;
        entry.shadowMask = GpuTextureID(data.m_ShadowMask, &maskResolved);
        hasShadowMask = hasShadowMask || maskResolved;
        table.push_back(entry);
    }
    m_SharedData->m_HasShadowMask = hasShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureEntry* entries, size_t count)
{
    MakeSharedDataUnique();
    m_SharedData->m_RealtimeLightmaps.assign(entries, entries + count);
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    m_SceneLightmapRanges.clear();
    RebuildLightmapTextureTable();
}

void LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return;
    const int64_t total = static_cast<int64_t>(m_Lightmaps.size()) + static_cast<int64_t>(lightmaps.size());
    if (total > kMaxLightmaps)
    {
        ErrorStringMsg(kAppendLimitError, static_cast<int>(lightmaps.size()), kMaxLightmaps);
        return;
    }
    SceneIndexRange range;
    range.scene = scene;
    range.firstA = static_cast<int32_t>(m_Lightmaps.size());
    range.countA = static_cast<int32_t>(lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_SceneLightmapRanges.push_back(range);
    RebuildLightmapTextureTable();
}

int64_t LightmapSettings::RemoveSceneLightmaps(int32_t scene)
{
    auto found = std::find_if(m_SceneLightmapRanges.begin(), m_SceneLightmapRanges.end(),
        [scene](const SceneIndexRange& r) { return r.scene == scene; });
    if (found == m_SceneLightmapRanges.end())
        return -1;
    const SceneIndexRange removed = *found;
    const size_t index = static_cast<size_t>(found - m_SceneLightmapRanges.begin());
    const bool wasLast = index + 1 == m_SceneLightmapRanges.size();
    const size_t first = std::min(static_cast<size_t>(removed.firstA), m_Lightmaps.size());
    const size_t end = std::min(first + static_cast<size_t>(removed.countA), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_SceneLightmapRanges.erase(m_SceneLightmapRanges.begin() + index);
    for (size_t i = index; i < m_SceneLightmapRanges.size(); ++i)
        m_SceneLightmapRanges[i].firstA -= removed.countA;
    RebuildLightmapTextureTable();
    if (wasLast)
        return static_cast<int64_t>(0xFFFFFFFFull);
    const uint32_t low = static_cast<uint32_t>(removed.firstA + removed.countA);
    const uint32_t high = static_cast<uint32_t>(-removed.countA);
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

void LightmapSettings::AssignSceneRanges(int32_t scene)
{
    EnlightenSceneMapping& mapping = m_EnlightenSceneMapping;
    mapping.m_SceneRanges.clear();
    if (!mapping.m_Systems.empty() || !mapping.m_Probesets.empty())
        mapping.m_SceneRanges.push_back(SceneIndexRange{scene, 0, static_cast<int32_t>(mapping.m_Systems.size()), 0,
            static_cast<int32_t>(mapping.m_Probesets.size())});
    if (!m_Lightmaps.empty())
    {
        m_SceneLightmapRanges.clear();
        m_SceneLightmapRanges.push_back(SceneIndexRange{scene, 0, static_cast<int32_t>(m_Lightmaps.size()), 0, 0});
    }
}

void LightmapSettings::SetLightProbes(PPtr<LightProbes> probes)
{
    m_LightProbes = probes;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.Get();
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetNumProbes() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->m_Data.GetNumTetrahedra() > 0;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    MakeSharedDataUnique();
    m_SharedData->m_LightmapsMode = mode;
}

GISettings& LightmapSettings::GetGISettings()
{
    MakeSharedDataUnique();
    return m_SharedData->m_GISettings;
}

void LightmapSettings::CopyFrom(const LightmapSettings& other)
{
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps = other.m_Lightmaps;
    m_SceneLightmapRanges = other.m_SceneLightmapRanges;
    m_EnlightenSceneMapping = other.m_EnlightenSceneMapping;
    RebuildLightmapTextureTable();
    m_SharedData->m_RealtimeLightmaps = other.m_SharedData->m_RealtimeLightmaps;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    Texture2D* texture = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Get();
    if (texture == nullptr)
        return GetTextureDecodeValues(kTexUsageDefault, false);
    const bool sRGBInLinear = GetActiveColorSpace() == LightmapSettingsDetail::kLinearColorSpace && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValues(texture->GetLightmapFormat(), sRGBInLinear);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues(int32_t realtimeOutputFormat)
{
    using namespace LightmapSettingsDetail;
    return Vector4f(realtimeOutputFormat == kHalfFloatOutputFormat ? 1.0f : 5.0f,
        GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.45454547f, 0.0f, 0.0f);
}

void LightmapSettings::NormalizeWorkflow()
{
    if (m_SharedData->m_GIWorkflow != LightmapSettingsDetail::kRetiredWorkflow)
        return;
    m_SharedData->m_GIWorkflow = 1;
    m_SharedData->m_GISettings.m_EnableBakedLightmaps = true;
    m_SharedData->m_GISettings.m_EnableRealtimeLightmaps = false;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
    {
        if (transfer.IsWritingBack())
            MakeSharedDataUnique();
    }
    else if constexpr (TransferFunction::IsReading())
        MakeSharedDataUnique();
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        TransferOldVersions(transfer);
    NormalizeWorkflow();
}

template<class TransferFunction>
void LightmapSettings::TransferOldVersions(TransferFunction& transfer)
{
    using namespace LightmapSettingsDetail;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutLightmapsMode))
        m_SharedData->m_LightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithOldWorkflow))
        m_SharedData->m_GIWorkflow = kRetiredWorkflow;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithWideLightmapsMode) && m_SharedData->m_LightmapsMode > 1)
        m_SharedData->m_LightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithShadowMaskMode))
    {
        int32_t shadowMaskMode = 0;
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        m_UseShadowmask = TransferDidRead(transfer) && shadowMaskMode > 0;
    }
    if (transfer.IsVersionSmallerOrEqual(kLastVersionWithShadowMaskFlag))
        transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
}

KELVO_IMPLEMENT_ENGINE_CLASS(LightmapSettings, kClassIDLightmapSettings, "Core");

LightmapSettings* GetLightmapSettingsPtr()
{
    return dynamic_kelvo_cast<LightmapSettings>(GetManagerFromContext(kManagerLightmapSettings));
}

void CollectSceneTerrains(dynamic_array<Object*>& terrains)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(&GetEngineClassType(kClassIDTerrain), found, true);
    for (Object* terrain : found)
    {
        if (!terrain->GetPersistentFlag())
            terrains.push_back(terrain);
    }
}
