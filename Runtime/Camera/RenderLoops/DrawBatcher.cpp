#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace DrawBatcherDetail
{
struct TrackerIndices
{
    int32_t sh[7] = {BuiltinVectorIndex("kelvo_SHAr"), BuiltinVectorIndex("kelvo_SHAg"), BuiltinVectorIndex("kelvo_SHAb"),
        BuiltinVectorIndex("kelvo_SHBr"), BuiltinVectorIndex("kelvo_SHBg"), BuiltinVectorIndex("kelvo_SHBb"),
        BuiltinVectorIndex("kelvo_SHC")};
    int32_t lightmapST = BuiltinVectorIndex("kelvo_LightmapST");
    int32_t dynamicLightmapST = BuiltinVectorIndex("kelvo_DynamicLightmapST");
    int32_t lightmapMatrix = BuiltinMatrixIndex("kelvo_LightmapMatrix");
    int32_t lodFade = BuiltinVectorIndex("kelvo_LODFade");
    int32_t probesOcclusion = BuiltinVectorIndex("kelvo_ProbesOcclusion");
    int32_t lightColor = BuiltinVectorIndex("_LightColor0");
    int32_t specCube[2][4] = {{BuiltinVectorIndex("kelvo_SpecCube0_HDR"), BuiltinVectorIndex("kelvo_SpecCube0_BoxMin"),
                                  BuiltinVectorIndex("kelvo_SpecCube0_BoxMax"),
                                  BuiltinVectorIndex("kelvo_SpecCube0_ProbePosition")},
        {BuiltinVectorIndex("kelvo_SpecCube1_HDR"), BuiltinVectorIndex("kelvo_SpecCube1_BoxMin"),
            BuiltinVectorIndex("kelvo_SpecCube1_BoxMax"), BuiltinVectorIndex("kelvo_SpecCube1_ProbePosition")}};
    int32_t specCubeTexture[2] = {BuiltinTextureIndex("kelvo_SpecCube0"), BuiltinTextureIndex("kelvo_SpecCube1")};
};
// Resolved once the built-in names exist; until then every index is -1 (nothing written).
const TrackerIndices& Indices()
{
    static TrackerIndices s_Indices;
    static bool s_Resolved = false;
    if (!s_Resolved && BuiltinParamNames::IsCreated())
    {
        s_Indices = TrackerIndices();
        s_Resolved = true;
    }
    return s_Indices;
}

constexpr int32_t kSHCIndex = 6;
constexpr int32_t kTextureDimensionCube = 4;
constexpr float kLODFadeEpsilon = 1e-6f;
constexpr float kLightFadeEpsilon = 1e-6f;
constexpr float kOcclusionEpsilon = 1e-10f;

bool IsDefaultLightmapST(const RenderNode& node)
{
    const RendererDrawSettings& settings = node.drawSettings;
    const bool lightmapped = settings.realtimeLightmapIndex < LightmapIndices::kNoLightmapMin
        || settings.lightmapIndex < LightmapIndices::kNoLightmapMin;
    return !lightmapped || settings.staticBatchSubMeshCount != 0;
}

void SetKeyword(GlobalShaderState& state, int32_t keyword, bool on)
{
    if (on)
        state.keywords.Enable(keyword);
    else
        state.keywords.Disable(keyword);
}
}

using namespace DrawBatcherDetail;

int32_t CompareDrawKeysMaterial(const DrawKey& a, const DrawKey& b)
{
    if (a.material != b.material)
        return 1;
    if (a.shader != b.shader)
        return 2;
    if (a.pass != b.pass)
        return 3;
    if (a.flags != b.flags)
        return 4;
    if (a.lightmapIndices != b.lightmapIndices)
        return 5;
    return 0;
}

int32_t CompareDrawKeys(const DrawKey& a, const DrawKey& b)
{
    const int32_t material = CompareDrawKeysMaterial(a, b);
    if (material != 0)
        return material;
    return a.stencilRef != b.stencilRef ? 6 : 0;
}

// ---- DrawBatcher

DrawBatcher::DrawBatcher(GfxDevice& device, const RenderNodeQueue& nodes, bool dynamicBatching,
    bool instancingRequested, bool immediate)
    : m_Device(device), m_Nodes(nodes), m_DynamicBatching(dynamicBatching), m_Immediate(immediate)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    m_InstancingAllowed = instancingRequested && !immediate && caps != nullptr && caps->hasInstancing;
    m_PendingCapacity = kInitialPendingCapacity;
    m_Pending = static_cast<RenderBatchItem*>(
        KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderBatchItem) * m_PendingCapacity, alignof(RenderBatchItem)));
}

DrawBatcher::~DrawBatcher()
{
    KELVO_FREE(kMemTempJobAlloc, m_Pending);
}

bool DrawBatcher::SetPass(GlobalShaderState& state, const SharedMaterialData& material, Shader* shader,
    ShaderPass& pass, int32_t, uint32_t nodeDrawFlags, bool noDynamicBatching)
{
    Flush();
    m_Instanced = m_InstancingAllowed && (material.flags & SharedMaterialData::kFlagInstancingVariants) != 0
        && pass.usesInstancing && (nodeDrawFlags & kNodeAllowsInstancing) != 0;
    const bool procedural =
        m_InstancingAllowed && pass.usesProceduralInstancing && (nodeDrawFlags & kNodeAsksProceduralInstancing) != 0;
    SetKeyword(state, kKeywordInstancingOn, m_Instanced);
    SetKeyword(state, kKeywordProceduralInstancingOn, procedural && !m_Instanced);

    // The material's keywords join the context's for the application only.
    const ShaderKeywordSet saved = state.keywords;
    for (int w = 0; w < 4; ++w)
        state.keywords.words[w] |= material.keywords.words[w];
    m_PassKey = pass.Apply(int32_t(material.stateKey), material.properties, state, shader, nullptr, nullptr, nullptr);
    state.keywords = saved;
    ++passSetups;

    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    m_DisableBatching = form != nullptr ? form->disableBatching : 0;
    m_PassMayBatch = true;
    m_NoDynamicBatching = noDynamicBatching;
    return m_PassKey != -1;
}

void DrawBatcher::AddDraw(uint32_t nodeIndex, uint32_t subMesh)
{
    if (m_PassKey == -1)
        return;
    const RenderNode& node = m_Nodes.GetNode(nodeIndex);
    if (node.drawCallback != m_DrawFunction || node.flags != m_NodeFlags)
    {
        Submit();
        m_DrawFunction = node.drawCallback;
        m_NodeFlags = node.flags;
    }
    const bool nodeMayBatch =
        (node.flags & RenderNode::kFlagNeverBatchDynamically) == 0 && node.additionalStreamMesh == nullptr;
    const bool alone = m_Immediate || (!m_Instanced && !m_PassMayBatch) || !nodeMayBatch || m_DisableBatching == 1
        || (m_DisableBatching == 2 && node.lodFade != 0.0f);
    if (alone)
        Submit();
    if (m_PendingCount == m_PendingCapacity)
    {
        m_PendingCapacity *= 2;
        m_Pending = static_cast<RenderBatchItem*>(KELVO_REALLOC_ALIGNED(kMemTempJobAlloc, m_Pending,
            sizeof(RenderBatchItem) * m_PendingCapacity, alignof(RenderBatchItem)));
    }
    m_Pending[m_PendingCount++] = RenderBatchItem{nodeIndex, subMesh, {0, 0}};
    if (alone)
        Submit();
}

void DrawBatcher::DrawSingle(GlobalShaderState& state, const SharedMaterialData& material, Shader* shader,
    ShaderPass& pass, int32_t passIndex, uint32_t nodeIndex, uint32_t subMesh)
{
    const RenderNode& node = m_Nodes.GetNode(nodeIndex);
    SetPass(state, material, shader, pass, passIndex, node.drawFlags, true);
    if (m_PassKey == -1 || node.drawCallback == nullptr)
        return;
    const RenderBatchItem item{nodeIndex, subMesh, {0, 0}};
    SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    node.drawCallback(m_Nodes, &item, 1);
    ++submits;
    ++drawsSubmitted;
}

void DrawBatcher::Flush()
{
    Submit();
}

void DrawBatcher::Submit()
{
    if (m_PendingCount == 0)
        return;
    const uint32_t count = m_PendingCount;
    m_PendingCount = 0;
    if (m_DrawFunction == nullptr)
        return;
    if (count == 1 && !m_Instanced)
    {
        const RenderNode& node = m_Nodes.GetNode(m_Pending[0].nodeIndex);
        m_Device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    }
    m_DrawFunction(m_Nodes, m_Pending, count);
    ++submits;
    drawsSubmitted += count;
}

// ---- trackers

ProbeSHValues ProbeSHValues::Default()
{
    ProbeSHValues sh;
    for (Vector4f& v : sh.values)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    sh.values[kSHCIndex].w = 1.0f;
    return sh;
}

Vector4f LODFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    const float step = std::fmin(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, step, 0.0f, 0.0f);
}

bool LODFadeUnchanged(float previous, float next)
{
    if (previous == 0.0f && next == 0.0f)
        return true;
    if (previous < 0.0f && next < 0.0f)
        return std::fabs(previous - next) <= kLODFadeEpsilon;
    if (previous > 0.0f && next > 0.0f)
        return std::floor(16.0f * previous) == std::floor(16.0f * next);
    return false;
}

void SetLODFadeKeyword(GlobalShaderState& state, bool on)
{
    SetKeyword(state, kKeywordLODFadeCrossfade, on);
}

ObjectStateTrackers::ObjectStateTrackers(DrawBatcher& batcher) : m_Batcher(batcher), m_SH(ProbeSHValues::Default())
{
}

void ObjectStateTrackers::BeforeChange()
{
    if (!m_Batcher.IsInstanced())
        m_Batcher.Flush();
}

void ObjectStateTrackers::WriteVector(int32_t index, const Vector4f& value)
{
    WriteBuiltinVector(m_Batcher.GetDevice(), index, value);
    ++writes;
}

void ObjectStateTrackers::InitProbeSHState(GlobalShaderState& state)
{
    m_SH = ProbeSHValues::Default();
    for (int i = 0; i < 7; ++i)
        WriteVector(Indices().sh[i], m_SH.values[i]);
    m_SHKeyword = false;
    SetKeyword(state, kKeywordLightProbeSH, false);
}

void ObjectStateTrackers::SetLightProbeSHOnDevice(const ProbeSHValues& sh, bool lightProbeKeyword,
    GlobalShaderState& state)
{
    const bool valuesDiffer = std::memcmp(&sh, &m_SH, sizeof(sh)) != 0;
    if (!valuesDiffer && lightProbeKeyword == m_SHKeyword)
        return;
    BeforeChange();
    if (valuesDiffer)
    {
        m_SH = sh;
        for (int i = 0; i < 7; ++i)
            WriteVector(Indices().sh[i], sh.values[i]);
    }
    m_SHKeyword = lightProbeKeyword;
    SetKeyword(state, kKeywordLightProbeSH, lightProbeKeyword);
}

void ObjectStateTrackers::InitReflectionProbeState(const ReflectionProbeState& initial)
{
    std::memset(&m_Probes, 0xFF, sizeof(m_Probes)); // differs from any real state: the first set writes
    SetReflectionProbeState(initial);
}

void ObjectStateTrackers::SetReflectionProbeState(const ReflectionProbeState& probes)
{
    if (std::memcmp(&probes, &m_Probes, sizeof(probes)) == 0)
        return;
    BeforeChange();
    m_Probes = probes;
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeState::Probe& probe = probes.probes[p];
        const Vector3f low = probe.boxCenter - probe.boxHalfSize, high = probe.boxCenter + probe.boxHalfSize;
        WriteVector(Indices().specCube[p][0], probe.hdr);
        WriteVector(Indices().specCube[p][1], Vector4f(low.x, low.y, low.z, p == 0 ? probes.blend : 1.0f));
        WriteVector(Indices().specCube[p][2], Vector4f(high.x, high.y, high.z, 1.0f));
        WriteVector(Indices().specCube[p][3], probe.position);
        WriteBuiltinTexture(m_Batcher.GetDevice(), Indices().specCubeTexture[p], probe.cube, kTextureDimensionCube);
    }
}

void ObjectStateTrackers::InitLightmapSTState()
{
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    WriteVector(Indices().lightmapST, identity);
    WriteVector(Indices().dynamicLightmapST, identity);
    m_PreviousUsedDefaultLightmapST = true;
}

void ObjectStateTrackers::SetLightmapSTForNode(const RenderNode& node)
{
    if (IsDefaultLightmapST(node))
    {
        if (m_PreviousUsedDefaultLightmapST)
            return;
        BeforeChange();
        const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
        WriteVector(Indices().lightmapST, identity);
        WriteVector(Indices().dynamicLightmapST, identity);
        m_PreviousUsedDefaultLightmapST = true;
        return;
    }
    BeforeChange();
    WriteVector(Indices().lightmapST, node.drawSettings.lightmapScaleOffset);
    WriteVector(Indices().dynamicLightmapST, node.drawSettings.realtimeLightmapScaleOffset);
    m_PreviousUsedDefaultLightmapST = false;
}

void ObjectStateTrackers::SetLightmapMatrix(const RenderNode& node)
{
    Matrix4x4f matrix;
    if (!IsDefaultLightmapST(node) && node.drawSettings.lightmapIndex < LightmapIndices::kNoLightmapMin)
    {
        const Vector4f& st = node.drawSettings.lightmapScaleOffset;
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
    }
    const int32_t index = Indices().lightmapMatrix;
    if (index < 0)
        return;
    BeforeChange();
    m_Batcher.GetDevice().GetBuiltinParamValuesForWriting().matrices[index] = matrix;
    ++writes;
}

void ObjectStateTrackers::InitLODFadeState(GlobalShaderState& state)
{
    WriteVector(Indices().lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    m_PreviousLODFade = 0.0f;
    SetLODFadeKeyword(state, false);
}

void ObjectStateTrackers::SetLODFade(float fade)
{
    if (LODFadeUnchanged(m_PreviousLODFade, fade))
        return;
    BeforeChange();
    WriteVector(Indices().lodFade, LODFadeVector(fade));
    m_PreviousLODFade = fade;
}

void ObjectStateTrackers::SetLODFadeDirect(float fade, GlobalShaderState& state)
{
    WriteVector(Indices().lodFade, LODFadeVector(fade));
    m_PreviousLODFade = fade;
    SetLODFadeKeyword(state, fade > 0.0f);
}

void ObjectStateTrackers::InitProbesOcclusionState()
{
    m_ProbesOcclusion = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    WriteVector(Indices().probesOcclusion, m_ProbesOcclusion);
}

void ObjectStateTrackers::SetProbesOcclusion(const Vector4f& occlusion)
{
    float squared = 0.0f;
    for (int i = 0; i < 4; ++i)
        squared += (occlusion[i] - m_ProbesOcclusion[i]) * (occlusion[i] - m_ProbesOcclusion[i]);
    if (squared <= kOcclusionEpsilon)
        return;
    BeforeChange();
    m_ProbesOcclusion = occlusion;
    WriteVector(Indices().probesOcclusion, occlusion);
}

void ObjectStateTrackers::InitMainLightColorState()
{
    m_PreviousLightFade = 0.0f;
}

void ObjectStateTrackers::SetMainLightColor(const Vector4f* color, float fade)
{
    if (std::fabs(fade - m_PreviousLightFade) <= kLightFadeEpsilon)
        return;
    BeforeChange();
    const Vector4f faded = color != nullptr ? Vector4f(color->x * fade, color->y * fade, color->z * fade, color->w * fade)
                                            : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    WriteVector(Indices().lightColor, faded);
    const int32_t shc = Indices().sh[kSHCIndex];
    if (shc >= 0)
        m_Batcher.GetDevice().GetBuiltinParamValuesForWriting().vectors[shc].w = fade;
    m_SH.values[kSHCIndex].w = fade;
    m_PreviousLightFade = fade;
}

void ObjectStateTrackers::InitAll(GlobalShaderState& state)
{
    InitProbeSHState(state);
    InitReflectionProbeState(ReflectionProbeState());
    InitLightmapSTState();
    InitLODFadeState(state);
    InitProbesOcclusionState();
    InitMainLightColorState();
}
