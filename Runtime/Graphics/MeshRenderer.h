#pragma once
// MeshRenderer: draws the mesh its game object's MeshFilter hands it, with the materials of its
// Renderer base. It keeps resolved pointers to that mesh and to an optional second mesh whose
// vertex streams are bound after the main mesh's (m_AdditionalVertexStreams), and is a user of
// both so that their changes reach it ("OnDidModifyMeshBounds", "OnDidModifyMesh",
// "OnDidModifyMeshDelete"). A renderer with static batch info draws the submeshes firstSubMesh ..
// firstSubMesh + subMeshCount - 1 of a combined batch mesh.
//
// Every frame a visible mesh renderer becomes one render node carrying a MeshRenderData, which
// holds one reference on each SharedMeshData and MeshBuffers it names until the node's queue is
// cleaned. The transform pass of renderer type 1 keeps world matrices and bounds current; it runs
// per hierarchy on job workers and defers static-batch slices placed in another hierarchy to the
// main thread.
//
// Stored form: the Renderer fields, then "m_AdditionalVertexStreams" (PPtr<Mesh>). The shared
// mesh reference comes from the MeshFilter and is never stored. Main thread, except the transform
// job and the job producer of render nodes.

#include <cstdint>
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/Renderer.h"

class GfxBuffer;
class GfxDevice;
class Mesh;
class RenderNodeQueue;
struct MeshBuffers;
struct RenderBatchItem;
struct RenderNodeRangeContext;
struct SharedMeshData;

// What a mesh node keeps: the meshes' data and buffers of the frame, one reference each.
struct MeshRenderData
{
    SharedMeshData* meshData;
    SharedMeshData* additionalData; // null without an additional-streams mesh
    MeshBuffers* buffers;
    MeshBuffers* additionalBuffers; // null without an additional-streams mesh
    GfxBuffer* overrideVertexBuffer; // replaces stream 0 when set (skinned renderers)
    const VertexStream* extraStream; // appended when a caller asks for it

    // Takes one reference on each of the mesh's records (and the additional mesh's).
    static void Init(MeshRenderData& data, Mesh& mesh, Mesh* additionalMesh, GfxBuffer* overrideVertexBuffer,
        const VertexStream* extraStream);
    // Drops the references; the last holder frees a record with its own label.
    static void Release(MeshRenderData& data);
};
static_assert(sizeof(MeshRenderData) == 48);

// The index buffer and the streams of the data (the additional mesh's after the main mesh's, the
// extra stream last when asked), the layout for the channels and the override buffer in stream 0.
// False when neither an index buffer nor a stream results.
bool PrepareMeshBuffers(MeshDrawBuffers& out, GfxDevice& device, const MeshRenderData& data, uint32_t channelMask,
    bool withExtraStream);
// PrepareMeshBuffers, then the draw range of submesh min(index, count - 1) (a quads submesh is
// drawn through its triangle form unless tessellation is active). False when the buffers fail,
// the mesh has no submeshes or the range is empty.
bool PrepareSubMeshDraw(MeshDrawBuffers& out, GfxDevice& device, const MeshRenderData& data, uint32_t channelMask,
    uint32_t subMesh);
// Draws the items of a run of mesh nodes, each with its node's world matrix and properties.
void DrawMeshRendererNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count);
// The cleanup callback of mesh nodes: MeshRenderData::Release.
void ReleaseMeshRendererNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex);

// ---- render node producers of renderer type 1
void PrepareMeshRenderNodes(RenderNodeRangeContext& range);
void PrepareMeshRenderNodesJob(RenderNodeRangeContext& range);

class MeshRenderer final : public Renderer
{
    KELVO_DECLARE_OBJECT(MeshRenderer, Renderer)
public:
    MeshRenderer(MemLabelId label, CreationMode mode);

    // ---- class
    static void InitializeClass();
    static void CleanupClass();
    // The transform pass of renderer type 1 in the table; false (logged by the table) when it is
    // registered already or the dispatch is full.
    static bool RegisterTypeCallbacks(RendererTypeCallbacks& table);
    // Mesh renderers in the renderer scene now.
    static int32_t GetSceneMeshRendererCount();
    // The frame stamp the transform pass writes (the frame code advances it).
    static void SetTransformFrame(int32_t frame);
    static int32_t GetTransformFrame();

    // ---- Object
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;

    // ---- mesh
    // Stores the reference and resolves it (UpdateCachedMesh).
    void SetSharedMesh(int32_t meshID);
    int32_t GetSharedMesh() const { return m_SharedMesh.GetInstanceID(); }
    void SetAdditionalVertexStreams(int32_t meshID);
    int32_t GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    // Resolves both references; a change of mesh between two meshes clears the static batch
    // info. Then the local bounds.
    void UpdateCachedMesh();
    void UpdateLocalAABB();
    // Local bounds of the mesh as this renderer covers it; the stored static batch range is
    // clamped to the mesh's submeshes (an empty box when nothing is left of it).
    static AABB CalculateLocalAABB(const Renderer& renderer, const Mesh& mesh);
    void SetTreeWind(bool on) { m_TreeWind = on ? 1 : 0; }

    // ---- drawing
    // The cached mesh's id for a static batch slice, else 0.
    uint32_t GetStaticBatchIndex() const override;
    // One node for this renderer alone; -1 (0xFFFFFFFF) without a cached mesh.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;
    // Fills the mesh part of a node made from this renderer (data from `buffer`).
    bool FillMeshNode(RenderNode& node, PagedBuffer& buffer, bool withAdditionalStreams);

    // ---- message handlers
    void OnDidModifyMeshBounds() { UpdateLocalAABB(); }
    void OnDidModifyMesh() { UpdateLocalAABB(); }
    void OnDidModifyMeshDelete();

protected:
    ~MeshRenderer() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

private:
    void Relink(Mesh*& cached, Mesh* resolved, const Mesh* other);

    Mesh* m_CachedMesh = nullptr; // not owned; this renderer is among its users
    Mesh* m_CachedAdditionalMesh = nullptr; // not owned; likewise
    uint8_t m_TreeWind = 0;
    PPtr<Mesh> m_SharedMesh; // the filter's; never stored
    PPtr<Mesh> m_AdditionalVertexStreams;
};

// The MeshRenderer of a transform's game object, or null.
MeshRenderer* FindMeshRenderer(const Transform& transform);
