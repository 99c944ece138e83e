#pragma once
// SkinnedMeshRendererManager: keeps the transform information and bounds of skinned
// renderers up to date when their bones move although their own transform does not.
// Every registered renderer has a slot with tracking bits; once prepared, a slot holds a
// SkinnedBoneHierarchy: the part of the renderer's TransformHierarchy that holds its bones
// as nodes ordered parents first, so world, bone and skin matrices come straight from the
// hierarchy's entries in parallel jobs of whole hierarchies. Two hierarchy-change systems
// throw descriptions away when the tree's structure changes; the next update prepares
// them again. A slot without a description (invalid) is updated by the renderer's own
// main-thread path.
//
// Invariant: needsUpdateSet holds exactly the slots whose renderer has a root bone, is
// visible or updates when offscreen.
//
// Threads: registration, preparation, invalidation and the hierarchy-change callbacks run
// on the main thread; UpdateChangedBatch runs in the change-collection jobs and touches
// only its own hierarchies' renderers, its own tracking row and the shared list through
// an atomic index.

#include <atomic>
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/SkinnedRendererServices.h"
#include "Runtime/Memory/SlotPool.h"
#include "Runtime/Transform/TransformAccess.h"

struct TransformHierarchy;

// One prepared renderer: one allocation (Default label) holding the header and arrays.
struct SkinnedBoneHierarchy
{
    struct Box
    {
        Vector3f center;
        Vector3f extents;
    };

    bool animatorDriven;
    bool unscaledRoot; // the stored world matrix leaves the scale out
    bool multiBoneWeights; // bone weights per vertex in use is not 1
    bool anyBoneResolved;
    bool boundsFromBones; // world bounds from the per-bone boxes every update
    int32_t rootKey; // instance ID of the root transform's game object
    Transform* rootTransform; // that transform (holds the root system's interest)
    TransformHierarchy* hierarchy;
    uint32_t rendererIndex;
    uint32_t rootBoneIndex;
    uint32_t nodeCount; // node 0 is virtual
    uint32_t boneCount;
    uint32_t* nodeParents;
    uint32_t* nodeEntries;
    uint32_t* boneNodes; // 0 for a missing bone
    uint32_t boxCount;
    uint32_t* boxNodes;
    Box* boxes;
    Box localAABB;
};

class SkinnedMeshRendererManager
{
public:
    static constexpr int kRootHashSize = 1024;
    static constexpr int kMaxJobRows = 16;

    // Per-frame job record (CreateJobData .. FinishUpdate).
    // Starts with the header the renderer type table writes.
    struct JobData : RendererTypeJobData
    {
        MemLabelId label;
        ISkinnedMeshRenderer** listed; // renderers for the main-thread path
        uint32_t listCapacity;
        std::atomic<uint32_t> listCount;
        int32_t frame;
        bool tracking;
        uint32_t rowWords; // words per tracking row
        uint32_t* rows; // kMaxJobRows rows of rowWords
        bool rowUsed[kMaxJobRows];
    };

    // Registers the two hierarchy-change systems.
    SkinnedMeshRendererManager();
    // Unregisters them and frees every description.
    ~SkinnedMeshRendererManager();
    SkinnedMeshRendererManager(const SkinnedMeshRendererManager&) = delete;
    SkinnedMeshRendererManager& operator=(const SkinnedMeshRendererManager&) = delete;

    // ---- called by the renderer
    void AddRenderer(ISkinnedMeshRenderer& renderer);
    void RemoveRenderer(ISkinnedMeshRenderer& renderer);
    // Nothing for an unregistered renderer.
    void SetVisible(ISkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(ISkinnedMeshRenderer& renderer, bool on);
    void RefreshRenderer(ISkinnedMeshRenderer& renderer);
    // Throws the description away (the slot becomes invalid); nothing when unregistered.
    void InvalidateRenderer(ISkinnedMeshRenderer& renderer);
    void SetLocalAABB(ISkinnedMeshRenderer& renderer, const AABB& localAABB);
    // Marks a slot as never prepared.
    void SetExcluded(ISkinnedMeshRenderer& renderer, bool excluded);

    // World matrices of the first count bones. Prepared renderer: false when it has fewer
    // bones than count, else whether any bone was found. Unregistered or invalid: each
    // bone's local-to-world matrix (identity when missing), false when count is 0, the
    // renderer has fewer bones or none was found. Without bone transforms but with bind
    // poses: the animation module writes them; out must be 16-byte aligned, else "Skin
    // matrices must be 16-byte aligned" is logged and the result is false.
    bool CalculateBoneMatrices(ISkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count);
    // out[i] = root x bone i x bindPoses[i]; false as CalculateBoneMatrices.
    bool CalculateSkinMatrices(ISkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses,
        Matrix4x4f* out, int32_t count);

    // Refreshes the blend shape weight range, then skins (in slot order) the visible or
    // offscreen-updated renderers whose cloth presence matches; they are also appended to
    // out when given.
    void CollectRenderersToSkin(bool withoutCloth, dynamic_array<ISkinnedMeshRenderer*>* out);
    // Runs the cloth update of the same renderers that have cloth and lists them.
    void CollectClothRenderers(dynamic_array<ISkinnedMeshRenderer*>& out);
    // (0, 1) with the legacy clamp, else (-infinity, +infinity).
    const float* GetBlendShapeWeightRange() const { return m_BlendShapeWeightRange; }

    // ---- the renderer type (main thread)
    // Registers kRendererSkinnedMesh with the table (its update, job-data and finish callbacks
    // are this manager's) and takes the type's change system as the systems it sizes for.
    // False when the table refuses the type.
    bool RegisterRendererType(RendererTypeCallbacks& table);

    // ---- the renderer update pass (in this order each frame)
    // The value-change systems of the skinned renderer type: sizes the main-thread list.
    void SetRendererTypeSystems(uint64_t systems) { m_RendererTypeSystems = systems; }
    uint64_t GetRendererTypeSystems() const { return m_RendererTypeSystems; }
    void BeforeUpdate();
    JobData* CreateJobData(MemLabelId label);
    JobData* CreateSingleJobData(ISkinnedMeshRenderer& renderer, MemLabelId label);
    // A TransformChangeBatchCallback with the job data as user data.
    static void UpdateChangedBatch(void* jobData, int jobIndex, const TransformAccess* accesses, const uint64_t* changed, int count);
    void FinishUpdate(JobData* jobData, MemLabelId label);

    // ---- public for tests
    bool IsValid(const ISkinnedMeshRenderer& renderer) const;
    const SkinnedBoneHierarchy* GetDescription(const ISkinnedMeshRenderer& renderer) const;
    uint32_t GetInvalidCount() const { return m_InvalidSet.GetCount(); }
    bool IsInNeedsUpdateSet(uint32_t slot) const { return m_NeedsUpdateSet.Get(slot); }
    uint32_t GetNeedsUpdateCount() const { return m_NeedsUpdateSet.GetCount(); }
    uint32_t GetPendingCount() const { return m_PendingUpdateSet.GetCount(); }
    static int32_t GetRendererSystem() { return s_RendererSystem; }
    static int32_t GetRootSystem() { return s_RootSystem; }
    // Batches of the last UpdatePendingRenderers (0 when it had no valid renderers).
    int GetLastBatchCount() const { return m_LastBatchCount; }

    static void UpdateTransformInfoAndBounds(ISkinnedMeshRenderer& renderer, const SkinnedBoneHierarchy& description,
        ISkinnedRendererModule& module);
    static void MarkTransformInfoUpdated(ISkinnedMeshRenderer& renderer, int32_t frame, const Matrix4x4f& savedMatrix);

private:
    struct PendingBatch;
    static void PendingBatchJob(void* userData);
    static void OnRendererHierarchyChange(const TransformAccess* accesses, uint32_t count);
    static void OnRootHierarchyChange(const TransformAccess* accesses, uint32_t count);

    void RefreshNeedsUpdate(uint32_t slot);
    void PrepareRenderer(uint32_t slot);
    SkinnedBoneHierarchy* PrepareFromBones(ISkinnedMeshRenderer& renderer);
    void InsertDescription(uint32_t slot, SkinnedBoneHierarchy* description);
    void ReleaseDescription(uint32_t slot);
    void UnlinkFromChain(uint32_t slot, int32_t rootKey);
    bool ChainHasKey(int32_t rootKey) const;
    void UpdateMainThreadRenderer(ISkinnedMeshRenderer& renderer, int32_t frame);
    void UpdatePendingRenderers(const uint32_t* pendingWords, uint32_t wordCount, int32_t frame);
    bool IsSlotValid(int32_t slot) const;

    SlotPool m_Pool;
    SlotPoolBitColumn m_InvalidSet;
    SlotPoolBitColumn m_VisibleSet;
    SlotPoolBitColumn m_UpdateWhenOffscreenSet;
    SlotPoolBitColumn m_NeedsUpdateSet;
    SlotPoolBitColumn m_PendingUpdateSet;
    SlotPoolBitColumn m_ExcludedSet;
    SlotPoolDataColumn<ISkinnedMeshRenderer*> m_Renderers;
    SlotPoolDataColumn<SkinnedBoneHierarchy*> m_Descriptions;
    SlotPoolDataColumn<int32_t> m_NextInChain;
    int32_t m_RootHash[kRootHashSize];
    float m_BlendShapeWeightRange[2];
    uint64_t m_RendererTypeSystems;
    int m_LastBatchCount;

    static int32_t s_RendererSystem; // kHierarchySystemInvalidationRenderer
    static int32_t s_RootSystem; // kHierarchySystemInvalidationRoot
};

// The engine's manager (created by the skinned renderer module's start-up); null outside.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManagerPtr();
void SetSkinnedMeshRendererManagerInstance(SkinnedMeshRendererManager* manager);
