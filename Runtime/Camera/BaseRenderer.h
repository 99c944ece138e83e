#pragma once
// BaseRenderer: what culling and drawing need of anything the scene render loops draw (the
// renderer components and the transient intermediate renderers), without touching the
// component: world and previous world matrices, world and local bounds, the draw settings
// every render node copies, and the renderer's custom property sheet.
//
// The node-filling functions turn a visible renderer into its RenderNode: the common part,
// the custom properties, the light-probe data and the materials. The materials come in a
// main-thread form (loads and builds what it needs) and a job form (only what is loaded and
// ready; CanSetupRenderNodeMaterialsInJob says whether it may be used). Side arrays come
// from the caller's paged buffer; every sheet and material record a node points at holds one
// reference, given back when its queue is cleaned.

#include <cstdint>
#include "Runtime/Camera/RendererDrawSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Math/Matrix4x4.h"

class Object;
class PagedBuffer;
class RendererSceneMember;
class ShaderPropertySheet;
struct RenderNode;

class BaseRenderer
{
public:
    // Lightmap kinds of SetLightmapIndex and SetLightmapScaleOffset.
    static constexpr int32_t kLightmapBaked = 0;
    static constexpr int32_t kLightmapRealtime = 1;
    // Indices from here on are never a lightmap.
    static constexpr int32_t kLightmapIndexLimit = 65535;

    // What a producer hands to AddAsRenderNode.
    struct NodeSource
    {
        float lodFade;
        uint32_t nodeIndex;
        PagedBuffer* buffer;
        const void* lightProbeContext;
    };

    // Draw settings at their initial values with `type` in flag bits 0-5; no sheet. The
    // matrices, bounds and transform kind are the derived class's to set.
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer() = default;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // ---- what each renderer class answers
    // Builds this renderer's node at source.nodeIndex in `nodes`; its index, or -1 for none.
    virtual int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) = 0;
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    // 0: no material in that slot.
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual uint32_t GetStaticBatchKey() const { return 0; }
    // The component the renderer scene tells about visibility; null for transient renderers.
    virtual RendererSceneMember* GetSceneMember() { return nullptr; }
    virtual int32_t GetRendererCategory() const { return 1; }

    // ---- sorting group: index in bits 12-31, order in bits 0-11
    uint32_t GetSortingGroupIndex() const { return m_DrawSettings.sortingGroup >> 12; }
    void SetSortingGroupIndex(uint32_t index) { m_DrawSettings.sortingGroup = (m_DrawSettings.sortingGroup & 0xFFFu) | index << 12; }
    uint32_t GetSortingGroupOrder() const { return m_DrawSettings.sortingGroup & 0xFFFu; }
    void SetSortingGroupOrder(uint32_t order) { m_DrawSettings.sortingGroup = (m_DrawSettings.sortingGroup & ~0xFFFu) | (order & 0xFFFu); }
    // Sorting key in the high word, sorting-group word in the low one.
    uint64_t GetSortingKeys() const { return uint64_t(m_DrawSettings.sortingKey) << 32 | m_DrawSettings.sortingGroup; }
    void SetSortingKeys(uint64_t keys)
    {
        m_DrawSettings.sortingKey = uint32_t(keys >> 32);
        m_DrawSettings.sortingGroup = uint32_t(keys);
    }

    // ---- lightmaps
    // -1 and values up to 65535 are stored (as 16 bits; -1 becomes none); anything else stores
    // none and logs "Lightmap index must be less than 65535".
    void SetLightmapIndex(int32_t index, int32_t which);
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which);

    // ---- state read by culling and node filling
    const RendererDrawSettings& GetDrawSettings() const { return m_DrawSettings; }
    RendererDrawSettings& GetDrawSettingsForWriting() { return m_DrawSettings; }
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_PreviousWorldMatrix;
    AABB m_WorldBounds;
    AABB m_LocalBounds;
    uint32_t m_TransformKind = 0; // bits 0-1 the scale class, bit 2 mirrored

protected:
    RendererDrawSettings m_DrawSettings;
    ShaderPropertySheet* m_CustomProperties = nullptr; // one reference, or null; the derived class's
};

// ---- node filling
// 0 all axes of unit length, 1 uniform scale, 2 non-uniform (the scale class of the matrix).
int32_t ComputeTransformKind(const Matrix4x4f& matrix, float tolerance);
// The common part: kind 0, mesh id 0, probe indices -1, draw flags 0, LOD mask 0, the
// renderer's matrices, bounds, transform kind, draw settings, layer and itself; the fade.
void InitRenderNodeFromRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade);
// Count above 1: an array of one entry per sheet from the buffer (hash bit 0 set); 0 or 1:
// the one sheet or none. Each sheet gains a reference.
void SetupRenderNodeCustomProperties(ShaderPropertySheet* const* sheets, int32_t count, PagedBuffer& buffer, RenderNode& node);
// One material entry per slot; a slot without a (loadable) material takes the default
// material with queue -1. Main thread: loads and builds.
void SetupRenderNodeMaterials(const BaseRenderer& renderer, PagedBuffer& buffer, RenderNode& node);
// The same with loaded, ready records only; call after CanSetupRenderNodeMaterialsInJob.
void SetupRenderNodeMaterialsInJob(const BaseRenderer& renderer, PagedBuffer& buffer, RenderNode& node);
// True when every slot names a loaded material whose record is ready, or is empty (id 0)
// while the default material's record is ready (the main thread makes it first).
bool CanSetupRenderNodeMaterialsInJob(const BaseRenderer& renderer);
// Clears the probe usage bits (13-17) and sets the probe indices to -1.
void ClearRenderNodeProbeUsage(RenderNode& node);
// Without light-probe data: the probe bounds are the world bounds, usage 2 without a proxy
// volume becomes 1, an interpolating usage leaves the tetrahedron -1 (and the hint with it).
// Usage 3 takes the hint as tetrahedron, weights 0, not valid.
void SetupRenderNodeLightProbes(int32_t probeAnchorID, int32_t* tetrahedronHint, int32_t proxyVolumeIndex,
    const void* lightProbeContext, RenderNode& node);
// The object of a loaded id, looked up under the object lock (safe on preparation jobs
// while the main thread creates objects); 0, unknown and unloaded ids give null. Never loads.
Object* FindLoadedObject(int32_t instanceID);
// Takes `bytes` from the buffer, on a new page (of at least 32 KB) when the current one
// lacks room; null when no page could be had.
void* AllocateFromPagedBuffer(PagedBuffer& buffer, uint32_t bytes);
