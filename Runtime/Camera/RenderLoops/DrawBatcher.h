#pragma once
// DrawBatcher and the per-object built-in state trackers every render-loop job draws through.
//
// The batcher collects consecutive draws that share a pass and a node draw function and hands
// them to that function together; a draw the pass, the node or the shader keeps from batching
// goes alone. The trackers keep the per-object built-in values (SH, lightmap scale-offset, LOD
// fade, probes occlusion, reflection probes, main light colour) on the device, skip writes that
// change nothing, and flush the pending batch before a value changes under it.
//
// One batcher and one tracker set per job, on the job's thread; only the device's built-in
// block is shared, and the jobs of one loop run one after the other on this platform.

#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class Shader;
class ShaderPass;
class ShaderPassContext;
class SharedMaterialData;
typedef ShaderPassContext GlobalShaderState;

// The engine's built-in keyword positions the batcher and the trackers switch.
constexpr int32_t kKeywordLightProbeSH = 16;
constexpr int32_t kKeywordLODFadeCrossfade = 24;
constexpr int32_t kKeywordInstancingOn = 25;
constexpr int32_t kKeywordProceduralInstancingOn = 26;

// What consecutive draws must share to go into one batch.
struct DrawKey
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderPass* pass = nullptr;
    // Sub-shader index in bits 0-14, odd negative scale in bit 15, LOD fading in bit 16.
    uint32_t flags = 0;
    uint32_t lightmapIndices = 0;
    int32_t stencilRef = 0;
};
// 0 when the draws can share a batch; otherwise the first field that differs (1-based).
int32_t CompareDrawKeys(const DrawKey& a, const DrawKey& b);
// The same without the stencil reference.
int32_t CompareDrawKeysMaterial(const DrawKey& a, const DrawKey& b);

class DrawBatcher
{
public:
    static constexpr uint32_t kInitialPendingCapacity = 128;
    // Node draw-flag bits the batcher reads.
    static constexpr uint32_t kNodeAllowsInstancing = 1u << 1;
    static constexpr uint32_t kNodeAsksProceduralInstancing = 1u << 2;

    DrawBatcher(GfxDevice& device, const RenderNodeQueue& nodes, bool dynamicBatching, bool instancingRequested,
        bool immediate);
    ~DrawBatcher();
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Applies the pass with the material (the pending draws go first); false when it failed.
    bool SetPass(GlobalShaderState& state, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
        int32_t passIndex, uint32_t nodeDrawFlags, bool noDynamicBatching);
    void AddDraw(uint32_t nodeIndex, uint32_t subMesh);
    // Sets the pass and draws the node at once.
    void DrawSingle(GlobalShaderState& state, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
        int32_t passIndex, uint32_t nodeIndex, uint32_t subMesh);
    void Flush();
    void Finish() { Flush(); }

    bool HasPendingDraws() const { return m_PendingCount != 0; }
    bool IsInstanced() const { return m_Instanced; }
    GfxDevice& GetDevice() const { return m_Device; }
    const RenderNodeQueue& GetNodes() const { return m_Nodes; }

    // Counters for the loop's tests and statistics.
    uint32_t passSetups = 0;
    uint32_t submits = 0; // calls of node draw functions
    uint32_t drawsSubmitted = 0;

private:
    void Submit();

    GfxDevice& m_Device;
    const RenderNodeQueue& m_Nodes;
    bool m_DynamicBatching;
    bool m_InstancingAllowed;
    bool m_Immediate;
    int32_t m_PassKey = -1;
    bool m_PassMayBatch = false;
    int32_t m_DisableBatching = 0;
    bool m_Instanced = false;
    bool m_NoDynamicBatching = false;
    RenderNodeDrawCallback m_DrawFunction = nullptr;
    uint32_t m_NodeFlags = 0;
    RenderBatchItem* m_Pending;
    uint32_t m_PendingCount = 0;
    uint32_t m_PendingCapacity = 0;
};

// The reflection-probe values of one object, compared byte for byte.
struct ReflectionProbeState
{
    struct Probe
    {
        Vector3f boxCenter;
        Vector3f boxHalfSize;
        TextureID cube = 0;
        Vector4f hdr{0.0f, 0.0f, 0.0f, 0.0f};
        Vector4f position{0.0f, 0.0f, 0.0f, 0.0f};
    };
    Probe probes[2];
    float blend = 0.0f;
};

// The seven SH vectors of one object.
struct ProbeSHValues
{
    Vector4f values[7];
    // Seven zero vectors except SHC.w = 1.
    static ProbeSHValues Default();
};

// The per-object built-in values of one job. Each setter flushes the batcher's pending draws
// before it changes a value.
class ObjectStateTrackers
{
public:
    explicit ObjectStateTrackers(DrawBatcher& batcher);

    // ---- initialisers (a new job)
    void InitProbeSHState(GlobalShaderState& state);
    void InitReflectionProbeState(const ReflectionProbeState& initial);
    void InitLightmapSTState();
    void InitLODFadeState(GlobalShaderState& state);
    void InitProbesOcclusionState();
    void InitMainLightColorState();
    void InitAll(GlobalShaderState& state);

    // ---- per object
    void SetLightProbeSHOnDevice(const ProbeSHValues& sh, bool lightProbeKeyword, GlobalShaderState& state);
    void SetReflectionProbeState(const ReflectionProbeState& probes);
    void SetLightmapSTForNode(const RenderNode& node);
    void SetLightmapMatrix(const RenderNode& node);
    void SetLODFade(float fade);
    void SetLODFadeDirect(float fade, GlobalShaderState& state);
    void SetProbesOcclusion(const Vector4f& occlusion);
    // `color` null: no main light.
    void SetMainLightColor(const Vector4f* color, float fade);

    // Device writes made so far, for tests and statistics.
    uint32_t writes = 0;

private:
    void BeforeChange();
    void WriteVector(int32_t index, const Vector4f& value);

    DrawBatcher& m_Batcher;
    ProbeSHValues m_SH;
    bool m_SHKeyword = false;
    ReflectionProbeState m_Probes;
    bool m_PreviousUsedDefaultLightmapST = false;
    float m_PreviousLODFade = 0.0f;
    Vector4f m_ProbesOcclusion{0.0f, 0.0f, 0.0f, 0.0f};
    float m_PreviousLightFade = 0.0f;
};

// Sets or clears LOD_FADE_CROSSFADE.
void SetLODFadeKeyword(GlobalShaderState& state, bool on);
// kelvo_LODFade for a fade value: (|x|, min(floor(16 |x|), 15) / 16, 0, 0).
Vector4f LODFadeVector(float fade);
// Whether a new LOD fade value needs no write after the previous one.
bool LODFadeUnchanged(float previous, float next);
