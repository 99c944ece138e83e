#pragma once
// SkinnedMeshRenderer: the renderer (type 2) that draws a mesh deformed by bones and blend
// shapes. It holds the mesh, the bone transforms, the root bone, the blend-shape weights, the
// skinning quality and the bounds settings, and owns the device buffers that receive the
// deformed stream 0: the output buffer (drawn in place of the mesh's stream 0) and the
// previous-frame buffer (bound as an extra stream for motion vectors). Which renderers are
// skinned in a frame is the SkinnedMeshRendererManager's choice; the renderer implements
// the manager's ISkinnedMeshRenderer and the renderer module (SkinnedRendererServices.h) is
// installed by InitializeClass.
//
// A renderer without bone transforms but with bind poses takes its skin matrices from the
// Animator above it, through the animation module (IAnimation): the binding holds the
// animator, one skeleton index per bind pose and the skeleton index of the root; it is
// dropped when the bones, the mesh or the animator change and when the renderer is
// deactivated.
//
// Stored form (version 2), after the Renderer fields:
// | field                  | type                     | default               |
// |------------------------|--------------------------|-----------------------|
// | m_Quality              | int                      | 0 (quality level's)   |
// | m_UpdateWhenOffscreen  | bool                     | false                 |
// | m_SkinnedMotionVectors | bool                     | true                  |
// | (align)                |                          |                       |
// | m_Mesh                 | PPtr<Mesh>               | none                  |
// | m_Bones                | vector of PPtr<Transform>| empty (then align)    |
// | m_BlendShapeWeights    | vector of float          | empty (then align)    |
// | m_RootBone             | PPtr<Transform>          | none                  |
// | m_AABB                 | AABB                     | zero box              |
// | m_DirtyAABB            | bool                     | true (then align)     |
// Older data: "m_LodMesh" reads as "m_Mesh", "m_Animation" as
// "m_DisableAnimationWhenOffscreen".
//
// Main thread, except the skinning jobs (which own their job records and a reference to the
// mesh data) and the manager's transform jobs (GetTransformInfo and the const queries).

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SkinnedRendererServices.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class ICloth;
class JobBatchDispatcher;
class Mesh;
class SkinnedMeshRendererManager;
struct SkinBoneData;
struct SkinningJobInfo;

class SkinnedMeshRenderer final : public Renderer, public ISkinnedMeshRenderer
{
    KELVO_DECLARE_OBJECT(SkinnedMeshRenderer, Renderer)
public:
    static constexpr int32_t kSerializedVersion = 2;
    // The binding kind of the blend-shape weights in the animation module.
    static constexpr int32_t kBlendShapeBindingKind = 20;
    // Modes of UpdateOutputBuffer.
    enum OutputBufferMode : uint32_t
    {
        kOutputForCPU = 0,
        kOutputGPUVertexSkinning = 1,
        kOutputComputeSkinning = 2,
        kOutputGPUBlendShapes = 4,
    };
    // PrepareSkinningJob flags.
    static constexpr uint32_t kPrepareIntoCPUArray = 1;
    // Weights at or below this magnitude leave a channel inactive.
    static constexpr float kActiveWeightThreshold = 0.0001f;
    // The usage bit of the output buffer when GPU blend shapes write it.
    static constexpr uint32_t kUsageBitGPUBlendShapes = 8;
    // Temporary buffers of the GPU blend-shape path.
    static constexpr uint32_t kTempBlendTargetComputeWritable = 24;
    static constexpr uint32_t kTempBlendTarget = 28;
    static constexpr uint32_t kTempSkinSource = 9;

    SkinnedMeshRenderer(MemLabelId label, CreationMode mode);

    // ---- class
    // Creates the manager (registering its renderer type when the table exists), installs the
    // renderer module, the mesh message handlers, the two field renames, the blend-shape
    // binding (only with an animation module) and the player-loop update.
    static void InitializeClass();
    static void CleanupClass();
    // The player-loop update: the manager's non-cloth skinning while a device runs and it
    // wants skinned meshes updated.
    static void UpdateAllSkinnedMeshes();
    // Skins the renderers (visible or updated offscreen, chosen by the manager).
    static void SkinMeshes(ISkinnedMeshRenderer* const* renderers, int32_t count, bool withoutCloth);
    // The player setting "gpuSkinning" and the device's GPU skinning capability.
    static bool GPUSkinningAvailable();

    // ---- Object
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    void ResetToDefaults() override;
    void OnDeactivated(int32_t mode) override;

    // ---- settings
    Mesh* GetMesh() const;
    // Tells the manager, stores the reference (0: none), then UpdateCachedMesh.
    void SetMesh(int32_t meshID);
    int32_t GetMeshID() const { return m_Mesh.GetInstanceID(); }
    // Tells the manager and copies the list; a non-empty list drops the animator binding.
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    void SetRootBone(int32_t transformID);
    // 0 (the quality level's), 1, 2 or 4; any other value logs "Invalid skin quality %d"
    // and is ignored.
    void SetQuality(int32_t quality);
    int32_t GetQuality() const { return m_Quality; }
    void SetUpdateWhenOffscreen(bool on);
    void SetSkinnedMotionVectors(bool on) { m_SkinnedMotionVectors = on; }
    void SetCloth(ICloth* cloth);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    // Stores the box as m_AABB, clears the dirty flag and tells the manager.
    void SetLocalAABB(const AABB& box);

    // ---- blend shapes
    // The weight when index < min(weight count, the mesh's channel count), else 0.
    float ReadBlendShapeWeight(int32_t index) const;
    // Grows the list to the channel count and stores the value; an index outside the mesh's
    // channels logs "Array index (%d) is out of bounds (size=%d)" and changes nothing.
    void WriteBlendShapeWeight(int32_t index, float value);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    // 0 without weights or shapes; the usable weight count when a full weight is negative;
    // else one past the last channel whose weight exceeds kActiveWeightThreshold in magnitude.
    int32_t CountActiveBlendShapes() const;

    // ---- skinning
    // min(quality, the mesh's blend-index components), the quality being the quality level's
    // "blendWeights" when m_Quality is 0 and useQualityLevel is set (4 otherwise). Three
    // bones are skinned as two.
    int32_t EffectiveBonesPerVertex(bool useQualityLevel) const;
    // The root bone when it resolves, else the rendering transform.
    Transform& ResolveRootBone() const;
    // With active blend shapes the device's GPU blend shapes; else whether the mesh has bind
    // poses and blend indices.
    bool SuitsGPUSkinning() const;
    // Fills count skin matrices (animator job or bone transforms); the fence of the job that
    // fills them goes to fence (empty when they are ready).
    bool ComputeSkinMatrices(JobFence& fence, Matrix4x4f* matrices, int32_t count, JobBatchDispatcher* batch);
    // The job record of this pass, or null: no mesh, submeshes or vertices, or "Bone weights
    // do not match bones." (logged with the instance id at every call).
    SkinningJobInfo* PrepareSkinningJob(uint32_t flags, JobBatchDispatcher* batch);
    static void SubmitCPUSkinningJobs(SkinningJobInfo* const* infos, SkinnedMeshRenderer* const* renderers, int32_t count);
    // Pose data may be null (no bones); its reference passes to the device (or is dropped
    // after "Failed to create compute skin pose buffer!" / "Failed to create GPU skin pose
    // buffer!").
    void SubmitGPUSkinning(SkinBoneData* pose, bool lastThisFrame);
    // Skins this renderer now (GPU or CPU path); false when nothing could be skinned.
    bool SkinNow();
    // Builds or keeps the output buffer for the mode bits (OutputBufferMode).
    void UpdateOutputBuffer(uint32_t mode);
    // Waits for the pending CPU skinning job, if any.
    void WaitOnSkinningFence();

    // ---- animator binding
    void BindToAnimator();
    void DropAnimatorBinding();
    Object* GetBoundAnimator() const { return m_Animator; }
    const dynamic_array<uint16_t>& GetBoneIndexMapping() const { return m_BoneIndexMapping; }

    // ---- drawing
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    // ---- ISkinnedMeshRenderer
    int32_t GetSkinnedSlot() const override { return m_SkinnedSlot; }
    void SetSkinnedSlot(int32_t slot) override { m_SkinnedSlot = slot; }
    const dynamic_array<PPtr<Transform>>& GetBones() const override { return m_Bones; }
    Transform* GetRootBoneTransform() const override;
    Transform& GetRendererTransform() const override { return Renderer::GetRendererTransform(); }
    bool GetUpdateWhenOffscreen() const override { return m_UpdateWhenOffscreen; }
    bool GetSkinnedMotionVectors() const override { return m_SkinnedMotionVectors; }
    AABB GetLocalAABB() const override { return m_AABB; }
    bool IsExcludedFromPreparation() const override { return false; }
    bool HasMesh() const override { return m_CachedMesh != nullptr; }
    bool HasCloth() const override { return m_Cloth != nullptr; }
    int32_t GetBindposeCount() const override;
    int32_t GetMeshBonesPerVertex() const override;
    int32_t GetBonesPerVertexInUse() const override { return EffectiveBonesPerVertex(true); }
    const MinMaxAABB* GetBoneBounds(int32_t boneCount) const override;
    SkinnedTransformInfo& GetTransformInfo() override { return m_TransformInfo; }
    int32_t GetBoundsNodeIndex() const override { return GetSceneHandle(); }
    void SwapSkinnedVertexBuffers() override;
    // The renderer's own update of its transform information and bounds (main thread).
    void UpdateTransformInfo() override;
    void UpdateCloth() override {}

    // ---- message handlers
    void OnDidModifyMesh();
    void OnDidModifyMeshDelete();

    // ---- public for tests
    GfxBuffer* GetOutputBuffer() const { return m_OutputBuffer; }
    GfxBuffer* GetPreviousFrameBuffer() const { return m_PreviousBuffer; }
    GfxBuffer* GetComputePoseBuffer() const { return m_ComputePoseBuffer; }
    int32_t GetCPUFenceId() const { return m_CPUFenceId; }
    bool GetSkinNowFlag() const { return m_SkinNow; }
    // Bone boxes of the mesh through the matrices, merged; false when there are none.
    bool ComputeBoneBounds(const Matrix4x4f* boneMatrices, int32_t count, MinMaxAABB& out) const;

protected:
    ~SkinnedMeshRenderer() override;

private:
    void UpdateCachedMesh();
    void UnlinkFromMesh();
    void DeleteOutputBuffers();
    // Deletes the device buffer and gives its compute id back.
    static void DeleteBufferAndID(GfxBuffer*& buffer);
    bool IsSkinnedMesh() const;
    bool ComputeAnimatorSkinMatrices(JobFence& fence, Matrix4x4f* matrices, int32_t count, JobBatchDispatcher* batch);
    bool UploadPose(SkinBoneData* pose, bool compute);
    void MarkManagerChanged();
    static void OnAnimatorEvent(void* userData, void* sender, int32_t eventKind);

    // Stored.
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB;
    bool m_DirtyAABB = true;

    // Runtime.
    Mesh* m_CachedMesh = nullptr; // not owned; this renderer is among its users
    Object* m_Animator = nullptr; // the bound animator; a listener of it while bound
    dynamic_array<uint16_t> m_BoneIndexMapping; // one skeleton index per bind pose
    uint16_t m_SkeletonRootIndex = 0;
    JobFence m_SkinMatrixFence; // the last skin-matrix job of the animator path
    GfxBuffer* m_OutputBuffer = nullptr; // device-owned; deleted by this renderer
    GfxBuffer* m_PreviousBuffer = nullptr; // likewise
    SkinPoseBuffer* m_GPUPoseBuffer = nullptr; // likewise
    GfxBuffer* m_ComputePoseBuffer = nullptr; // likewise
    int32_t m_CPUFenceId = -1; // geometry-job slot of the pending CPU skinning job
    dynamic_array<uint8_t> m_CPUVertices; // skinning output for cloth
    ICloth* m_Cloth = nullptr; // not owned; set by the cloth component
    bool m_SkinNow = false;
    uint32_t m_ChannelMask = 0; // the mesh's channels at the last preparation
    int32_t m_SkinnedSlot = -1;
    SkinnedTransformInfo m_TransformInfo;
};

// The SkinnedMeshRenderer of a transform's game object, or null.
SkinnedMeshRenderer* FindSkinnedMeshRenderer(const Transform& transform);
