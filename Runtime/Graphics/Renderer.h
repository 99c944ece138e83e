#pragma once
// Renderer: the abstract component base of every drawable component on a game object. It owns
// what they share: the material list, the stored renderer settings (shadows, probes, lightmaps,
// sorting, static batching), membership in the renderer scene, the transform-info bookkeeping
// through the renderer type table, the became-visible/invisible notifications and the default
// way a visible renderer becomes a render node. Subclasses supply geometry and override hooks.
//
// Invariants: subMeshCount never exceeds the material count; the per-material sheet array is
// empty or one entry per material; the scene handle is -1 exactly while the renderer is not in
// the renderer scene, and the scene node, the type table's interest and the class map's count
// exist exactly while it is not -1.
//
// Services of modules that may be absent (probe anchors, light-probe proxy volumes, sorting
// groups, texture streaming, animation bindings) are reached through
// RendererServices, whose default object answers none.
//
// Stored form, after the component's fields (the five transfers all emit it):
//
// | #  | field                          | type               | meta      | storage          |
// |----|--------------------------------|--------------------|-----------|------------------|
// | 1  | m_Enabled                      | bool               | 1         | renderer byte    |
// | 2  | m_CastShadows                  | UInt8              | 0         | flags bits 6-7   |
// | 3  | m_ReceiveShadows               | UInt8              | 0x100     | flags bit 8      |
// | 4  | m_DynamicOccludee              | UInt8              | 0x100     | flags bit 18     |
// | 5  | m_MotionVectors                | UInt8              | 0         | flags bits 10-11 |
// | 6  | m_LightProbeUsage              | UInt8              | 0         | flags bits 15-17 |
// | 7  | m_ReflectionProbeUsage         | UInt8              | 0         | flags bits 13-14 |
// |    | align                          |                    |           |                  |
// | 8  | m_RenderingLayerMask           | unsigned int       | 0         | settings         |
// | 9  | m_RendererPriority             | int                | 0         | settings         |
// | 10 | m_LightmapIndex                | UInt16             | 0x800001  | settings         |
// | 11 | m_LightmapIndexDynamic         | UInt16             | 0x800001  | settings         |
// | 12 | m_LightmapTilingOffset         | Vector4f           | 0x800001  | settings         |
// | 13 | m_LightmapTilingOffsetDynamic  | Vector4f           | 0x800001  | settings         |
// | 14 | m_Materials                    | vector of PPtr<Material>, aligned | 0 | renderer |
// | 15 | m_StaticBatchInfo              | StaticBatchInfo    | 1         | settings         |
// | 16 | m_StaticBatchRoot              | PPtr<Transform>    | 1         | renderer         |
// | 17 | m_ProbeAnchor                  | PPtr<Transform>    | 0         | renderer         |
// | 18 | m_LightProbeVolumeOverride     | PPtr<GameObject>   | 0         | renderer         |
// |    | align                          |                    |           |                  |
// | 19 | m_SortingLayerID               | int                | 0x800001  | renderer         |
// | 20 | m_SortingLayer                 | SInt16             | 1         | renderer         |
// | 21 | m_SortingOrder                 | SInt16             | 1         | renderer, align  |
//
// The packed bytes are masked to their bit widths on read. Main thread only; property sheets
// are shared with render nodes through their atomic reference counts.

#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class LODGroup;
class Material;
class Renderer;
class Transform;
struct TransformAccess;

// The stored pair of a static batch slice: "StaticBatchInfo" holding two "UInt16".
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

// The seams to modules that may not be there; every answer of the default object means none.
class RendererServices
{
public:
    virtual ~RendererServices() = default;
    // ---- probe anchors (the registry counts registrations; id 0 is ignored)
    virtual void RegisterProbeAnchor(int32_t transformID) {}
    virtual void UnregisterProbeAnchor(int32_t transformID) {}
    // Index of the light-probe proxy volume component on the game object; -1 without one.
    virtual int32_t GetLightProbeProxyVolumeIndex(const GameObject& gameObject) const { return -1; }
    // ---- sorting groups
    virtual void UpdateSortingGroup(Renderer& renderer) {}
    // ---- texture streaming: the renderer's index in the streaming list, -1 when not listed
    // (the default object hands both to the texture streaming manager when there is one)
    virtual int32_t AddStreamingRenderer(Renderer& renderer);
    virtual void RemoveStreamingRenderer(Renderer& renderer, int32_t index);
    // ---- animation bindings of the renderer classes
    virtual void RegisterAnimationBindings() {}
    virtual void UnregisterAnimationBindings() {}
};
// The installed services; the default object until SetRendererServices installs others.
RendererServices& GetRendererServices();
// Null puts the default object back. Returns the previous one.
RendererServices* SetRendererServices(RendererServices* services);

class Renderer : public Kelvo::Component, public BaseRenderer, public RendererSceneMember, public IRendererTypeMember
{
    KELVO_DECLARE_OBJECT(Renderer, Kelvo::Component)
public:
    // Event kinds raised on the object's listener list.
    static constexpr int32_t kEventBecameVisible = 0;
    static constexpr int32_t kEventBecameInvisible = 1;
    // Hide flags of the internal identity transform's game object.
    static constexpr uint32_t kIdentityHideFlags = 125;
    // Bits of the packed stored bytes.
    static constexpr uint32_t kShadowCastingMask = 3u << RendererDrawSettings::kShadowCastingShift;
    static constexpr uint32_t kMotionVectorMask = 3u << RendererDrawSettings::kMotionVectorShift;
    static constexpr uint32_t kReflectionProbeMask = 3u << RendererDrawSettings::kReflectionProbeShift;
    // Light-probe usage that selects a proxy volume.
    static constexpr uint32_t kLightProbeUsageProxyVolume = 2;
    // Per-material sheet lists up to this many entries are built on the stack.
    static constexpr int32_t kStackSheetEntries = 249;
    static constexpr uint32_t kNoSortingGroupID = 0xFFFFF;

    // The class is abstract: the factory's two-argument form makes nothing of it.
    Renderer(MemLabelId label, CreationMode mode, RendererType type = kRendererUnknown);

    // ---- class
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    // The hidden "InternalIdentityTransform"; null before PostInitializeClass.
    static Transform* GetIdentityTransform();
    // The hierarchy-change system id (-1 until registered or when the dispatcher was full).
    static int32_t GetParentHierarchySystem();
    // How many renderers of the game object are in the scene (0 when none).
    static int32_t GetSceneRendererCount(int32_t gameObjectID);

    // ---- Object and component
    // Leaves the LOD group and the renderer scene (or drops a queued addition): a renderer
    // destroyed without deactivation must not leave a node that culling then reads.
    void ReleaseMainThreadResources() override;
    // Joins or leaves the scene as the settings say; a renderer that stays registered moves
    // its probe-anchor registration from the anchor it registered to the current one.
    void OnAfterLoad(AfterLoadMode mode) override;
    void CheckConsistency() override;
    void ResetFromContext() override;
    void OnHandledMessageMaskChanged(uint32_t mask) override;
    void OnDeactivated(int32_t mode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // ---- the renderer's own virtual operations
    virtual void RendererBecameVisible();
    virtual void RendererBecameInvisible();
    virtual void OnAddedToScene();
    virtual void OnRemovedFromScene();
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    int32_t GetMaterialID(int32_t index) const override { return m_Materials[size_t(index)].GetInstanceID(); }
    virtual void SetIsRenderable(bool renderable);
    // The index must be below the material count (callers grow the list first).
    virtual void SetMaterial(int32_t instanceID, int32_t index);
    virtual void OnSortingChanged();
    // Non-zero for a renderer that draws a slice of a static batch (the mesh renderer).
    virtual uint32_t GetStaticBatchIndex() const { return 0; }
    uint32_t GetStaticBatchKey() const override { return GetStaticBatchIndex(); }

    // ---- scene membership (RendererSceneMember and the renderer type table)
    BaseRenderer& GetBaseRenderer() override { return *this; }
    RendererSceneMember* GetSceneMember() override { return this; }
    int32_t GetSceneHandle() const override { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) override { m_SceneHandle = handle; }
    uint64_t GetSceneMask() const override;
    // Joins the scene (the scene calls it again for a queued addition).
    void AddToScene() override;
    void RemoveFromScene();
    void BecameVisible() override { RendererBecameVisible(); }
    void BecameInvisible() override { RendererBecameInvisible(); }
    void WillRenderObject() override;
    int32_t GetRendererTypeIndex() const override { return m_DrawSettings.GetRendererType(); }
    Transform& GetRendererTransform() const override;
    int32_t GetRendererSceneHandle() const override { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    void UpdateSceneMembership();
    void RefreshSceneState();
    // The scripting view: the visible bit, and only while registered.
    bool IsVisibleInScene() const { return (m_DrawSettings.rendererFlags & RendererDrawSettings::kVisibleBit) != 0 && IsInScene(); }

    // ---- materials and property sheets
    // Nothing when count is the current one; else resizes (new slots null), trims or grows a
    // non-empty sheet array with it, clamps subMeshCount and, when registered, marks bounds.
    void SetMaterialCount(int32_t count);
    // The renderer's own copy of the slot's material (made once), growing the list when index
    // is past it; null when no material could be had.
    Material* GetInstantiatedMaterial(int32_t index, bool quiet);
    // Null slots (past the array or unset) fall back to the custom properties.
    void SetPerMaterialProperties(int32_t index, ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetPerMaterialProperties(int32_t index) const;
    // Nothing when the custom properties hold the same content; else they are made unique and
    // get the sheet's values. Null clears them.
    void SetPropertyBlock(const ShaderPropertySheet* sheet);
    ShaderPropertySheet& GetOrCreateCustomProperties();
    // Fills the custom-properties part of a node: the single sheet, or one entry per slot (on
    // the stack up to kStackSheetEntries, else in temporary memory).
    void SetupPerMaterialProperties(PagedBuffer& buffer, RenderNode& node) const;

    // ---- static batching
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    uint16_t GetFirstSubMesh() const { return m_DrawSettings.staticBatchFirstSubMesh; }
    uint16_t GetSubMeshCount() const { return m_DrawSettings.staticBatchSubMeshCount; }
    bool IsStaticBatched() const { return m_DrawSettings.staticBatchSubMeshCount != 0; }
    void SetStaticBatchRoot(int32_t transformID) { m_StaticBatchRoot = PPtr<Transform>(transformID); }
    int32_t GetStaticBatchRootID() const { return m_StaticBatchRoot.GetInstanceID(); }
    // The game object's transform; for a static batch slice the batch root when it is loaded,
    // else the internal identity transform.
    Transform& GetRenderingTransform() const;
    Matrix4x4f GetRenderingMatrix() const;

    // ---- transform info (brought up to date first)
    void UpdateTransformInfo();
    const AABB& GetWorldAABB();
    const AABB& GetLocalAABB();
    // When registered, the next transform pass recomputes matrices and bounds.
    void BoundsChanged();
    int32_t GetTransformStamp() const { return m_TransformStamp; }
    void SetTransformStamp(int32_t stamp) { m_TransformStamp = stamp; }

    // ---- settings
    void SetShadowCastingMode(uint32_t mode);
    uint32_t GetShadowCastingMode() const { return (m_DrawSettings.rendererFlags & kShadowCastingMask) >> RendererDrawSettings::kShadowCastingShift; }
    bool GetReceiveShadows() const { return (m_DrawSettings.rendererFlags & RendererDrawSettings::kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool on);
    uint32_t GetLightProbeUsage() const { return m_DrawSettings.GetLightProbeUsage(); }
    void SetLightProbeUsage(uint32_t usage) { m_DrawSettings.SetLightProbeUsage(usage); }
    uint32_t GetReflectionProbeUsage() const { return (m_DrawSettings.rendererFlags & kReflectionProbeMask) >> RendererDrawSettings::kReflectionProbeShift; }
    void SetReflectionProbeUsage(uint32_t usage);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingLayer(int16_t layer);
    // The tag manager's unique id of the sorting layer value; 0 outside its table.
    int32_t GetSortingLayerID() const;
    // -1 and 0 without a LOD group.
    void GetLODInfo(int32_t& lodGroupIndex, uint8_t& lodMask) const;
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    int32_t GetProbeAnchorID() const { return m_ProbeAnchor.GetInstanceID(); }
    void SetProbeAnchor(int32_t transformID);
    int32_t GetLightProbeVolumeOverrideID() const { return m_LightProbeVolumeOverride.GetInstanceID(); }
    void SetLightProbeVolumeOverride(int32_t gameObjectID) { m_LightProbeVolumeOverride = PPtr<GameObject>(gameObjectID); }
    int32_t GetStreamingIndex() const { return m_StreamingIndex; }
    // The texture streaming manager moves renderers between indices.
    void SetStreamingIndex(int32_t index) { m_StreamingIndex = index; }
    // The proxy volume index a node of this renderer gets: -1 unless the light-probe usage
    // selects a proxy volume.
    int32_t GetLightProbeProxyVolumeIndex() const;

    // ---- handlers of the class's message and system registrations
    void OnLayersChanged();
    static void OnParentHierarchyChanged(const TransformAccess* changed, uint32_t count);
    static void OnRootMovedToScene(GameObject* gameObject, int32_t previousScene);

protected:
    ~Renderer() override;
    // Each stored transfer's common part; subclasses append their own fields after it.
    template<class TransferFunction>
    void TransferRendererFields(TransferFunction& transfer);
    void UpdateLODInfoInNode();
    void UpdateSceneHandleInNode();
    SceneNode* GetSceneNode();

    dynamic_array<PPtr<Material>> m_Materials;

private:
    bool ShouldBeInScene() const;
    void MarkTransformChanged();
    void CopyFlagsIntoNode();
    void ReleasePerMaterialSheets(size_t from);
    void ApplySubMeshLimit(int32_t count);

    int32_t m_SceneHandle = -1;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialSheets; // one reference each, or null
    PPtr<Transform> m_StaticBatchRoot;
    int32_t m_ProbeHint = -1;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<Transform> m_PreviousProbeAnchor; // the anchor before the last read transfer
    // The anchor id this renderer holds a registration of (0: none), so a move releases
    // exactly what was registered.
    int32_t m_RegisteredProbeAnchor = 0;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    LODGroup* m_LODGroup = nullptr; // set and cleared by the LOD group
    int32_t m_StreamingIndex = -1;
    uint8_t m_Enabled = 1;
    uint8_t m_Renderable = 1;
    int32_t m_TransformStamp = -1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};
