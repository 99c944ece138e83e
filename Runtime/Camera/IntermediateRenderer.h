#pragma once
// Intermediate renderers: transient BaseRenderers for drawing that has no renderer component
// behind it (a mesh drawn by code for one frame, terrain and canvas batches). They live for
// one frame in an intermediate renderer list, which culling walks like the renderer scene's
// nodes, and are deleted when the list is cleared after rendering. A list belongs to the
// renderer scene (every camera draws it) or to one camera.
//
// MeshIntermediateRenderer draws one sub-mesh of a mesh with one material; its blocks come
// from the pool "MeshIntermediateRenderer". It holds the mesh by instance id, so a mesh
// destroyed before rendering simply gives no node. Main thread; lists refuse additions while
// culling runs.

#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

class IntermediateRenderer : public BaseRenderer
{
public:
    static constexpr float kTransformKindTolerance = 0.00001f;

    IntermediateRenderer();
    // Releases the property sheet reference.
    ~IntermediateRenderer() override;

    // Material and layer (above 31: 0); renderer flags 6-12 become the shadow mode, receive
    // shadows and visible; the matrix and its transform kind; bounds from finite local bounds
    // (both zero at the origin otherwise).
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialID, int32_t layer,
        uint32_t shadowCastingMode, bool receiveShadows);
    // One reference on the new sheet, the old one released; nothing for the same sheet.
    void SetPropertySheet(ShaderPropertySheet* sheet);
    // Deletes the renderer the way its kind was allocated.
    virtual void Delete();

    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_Material; }

private:
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
};

class IntermediateRendererList
{
public:
    IntermediateRendererList();
    // Deletes every renderer still listed.
    ~IntermediateRendererList();
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // False while culling runs: logs "Unable to add Renderer to the Scene after Culling..."
    // and leaves the renderer to its caller. Otherwise a node with the renderer, its layer,
    // the scene mask and its shadow mode, and its world bounds.
    bool Add(IntermediateRenderer& renderer, uint64_t sceneMask);
    // Deletes the renderers from `first` on and shortens the arrays to `first`.
    void ClearFrom(size_t first);
    void Clear() { ClearFrom(0); }
    void SetCullingInProgress(bool inProgress) { m_CullingCounter += inProgress ? 1 : -1; }

    size_t GetCount() const { return m_Nodes.size(); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    int32_t m_CullingCounter = 0;
};

// The lists of cameras, kept by the camera code. The default has none: renderers for a camera
// are refused.
class CameraIntermediateRendererLists
{
public:
    virtual ~CameraIntermediateRendererLists() = default;
    // The camera's list, made when missing; null when there is no such camera.
    virtual IntermediateRendererList* GetListOfCamera(int32_t cameraID) { return nullptr; }
};
CameraIntermediateRendererLists& GetCameraIntermediateRendererLists();
CameraIntermediateRendererLists* SetCameraIntermediateRendererLists(CameraIntermediateRendererLists* lists);

// Camera id 0: the renderer scene's list; otherwise that camera's. False when refused.
bool AddIntermediateRendererToCameraOrScene(IntermediateRenderer& renderer, int32_t cameraID, uint64_t sceneMask);

class MeshIntermediateRenderer final : public IntermediateRenderer
{
public:
    // A pooled renderer of the sub-mesh (out of range: 0) initialised and added to the camera's
    // or the scene's list, which owns it; null (the block given back) when the list refused it.
    static MeshIntermediateRenderer* Create(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialID, int32_t layer,
        uint32_t shadowCastingMode, bool receiveShadows, int32_t subMesh, uint64_t sceneMask, int32_t cameraID);

    void Delete() override;
    // No node (-1) once the mesh is gone; otherwise the base node with the mesh id and draw
    // flags 3.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;
    int32_t GetMeshInstanceID() const { return m_Mesh; }
    uint32_t GetSubMesh() const { return m_DrawSettings.staticBatchFirstSubMesh; }

private:
    MeshIntermediateRenderer() = default;
    void InitializeWithMesh(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialID, int32_t layer,
        uint32_t shadowCastingMode, bool receiveShadows, int32_t subMesh);

    int32_t m_Mesh = 0; // instance id; 0 without a mesh
};
