#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
// The skinned mesh renderer: settings, blend-shape weights, the animator binding, bounds, the
// stored form, the class set-up and the renderer module the manager calls.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderingSettingsSource.h"
#include "Runtime/Graphics/SkinnedMeshRendererManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "serialize/NameConversionRegistry.h"

namespace SkinnedMeshRendererFile
{
constexpr int32_t kStackMatrices = 31;
const char kBlendShapePrefix[] = "blendShape.";

// The renderer module the manager calls: renderers found through their game objects, the
// player settings, the frame counter, the renderer scene's bounds, and skinning.
class RendererModule final : public ISkinnedRendererModule
{
public:
    ISkinnedMeshRenderer* FindSkinnedRenderer(Transform& transform) const override
    {
        return FindSkinnedMeshRenderer(transform);
    }
    bool GetLegacyClampBlendShapeWeights() const override
    {
        return GetRenderingSettingsSource().GetLegacyClampBlendShapeWeights();
    }
    int32_t GetFrameCount() const override
    {
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetFrameCount() : 0;
    }
    void WriteSceneBounds(int32_t nodeIndex, const AABB& worldBounds) override
    {
        GetRendererScene().GetBounds()[nodeIndex] = worldBounds;
    }
    bool RequestAnimatorSkinMatrices(ISkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count) override
    {
        JobFence fence;
        if (!static_cast<SkinnedMeshRenderer&>(renderer).ComputeSkinMatrices(fence, out, count, nullptr))
            return false;
        if (!fence.IsEmpty())
            SyncFence(fence);
        return true;
    }
    void SkinRenderers(ISkinnedMeshRenderer* const* renderers, int32_t count, bool withoutCloth) override
    {
        SkinnedMeshRenderer::SkinMeshes(renderers, count, withoutCloth);
    }
};

RendererModule g_Module;
SkinnedMeshRendererManager* g_OwnedManager = nullptr; // made by InitializeClass (label Renderer)

// The animation module's access to the blend-shape weights: paths "blendShape.<channel name>".
class BlendShapeBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        const SkinnedMeshRenderer* renderer = Target(bound);
        return renderer != nullptr ? renderer->ReadBlendShapeWeight(bound.customBindingIndex) : 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        if (SkinnedMeshRenderer* renderer = Target(bound))
            renderer->WriteBlendShapeWeight(bound.customBindingIndex, value);
    }
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& path, bool isObjectReferenceCurve, GenericBinding& out) const override
    {
        if (isObjectReferenceCurve || path.size() < sizeof(kBlendShapePrefix) - 1 ||
            std::memcmp(path.c_str(), kBlendShapePrefix, sizeof(kBlendShapePrefix) - 1) != 0)
            return false;
        out.attribute = ComputeCRC32(path.c_str(), path.size());
        out.isObjectReferenceCurve = false;
        return true;
    }
    int32_t BindCurve(const GenericBinding& binding, BoundCurve& bound) const override
    {
        bound.customBindingIndex = -1;
        SkinnedMeshRenderer* renderer = Target(bound, false);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr || binding.isObjectReferenceCurve)
            return -1;
        const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
        for (size_t i = 0; i < channels.size(); ++i)
        {
            const core::string path = core::string(kBlendShapePrefix) + channels[i].name;
            if (ComputeCRC32(path.c_str(), path.size()) == binding.attribute)
                bound.customBindingIndex = int32_t(i);
        }
        return bound.customBindingIndex;
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }

private:
    static SkinnedMeshRenderer* Target(const BoundCurve& bound, bool needIndex = true)
    {
        if (needIndex && bound.customBindingIndex < 0)
            return nullptr;
        return dynamic_kelvo_cast<SkinnedMeshRenderer>(bound.targetObject);
    }
};

BlendShapeBinding g_BlendShapeBinding;
bool g_BindingRegistered = false;

// Matrices on the stack up to kStackMatrices, from TempAlloc above.
class MatrixBuffer
{
public:
    explicit MatrixBuffer(int32_t count)
        : m_Heap(count > kStackMatrices
                  ? static_cast<Matrix4x4f*>(KELVO_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(Matrix4x4f), 16))
                  : nullptr)
    {
    }
    ~MatrixBuffer() { KELVO_FREE(kMemTempAlloc, m_Heap); }
    MatrixBuffer(const MatrixBuffer&) = delete;
    MatrixBuffer& operator=(const MatrixBuffer&) = delete;
    Matrix4x4f* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    alignas(16) Matrix4x4f m_Stack[kStackMatrices];
    Matrix4x4f* m_Heap;
};

// The box in the root's frame: corners taken back through the root's inverse.
AABB InverseTransformAABB(const AABB& world, const Matrix4x4f& rootWorld)
{
    Matrix4x4f inverse;
    if (!InvertMatrixFull(rootWorld, inverse))
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return TransformAABB(world, inverse);
}
}

using namespace SkinnedMeshRendererFile;

SkinnedMeshRenderer* FindSkinnedMeshRenderer(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// ---- construction and class

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, CreationMode mode)
    : Renderer(label, mode, kRendererSkinnedMesh)
    , m_Bones(label)
    , m_BlendShapeWeights(label)
    , m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_BoneIndexMapping(label)
    , m_CPUVertices(kMemDynamicArray)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);
    UnlinkFromMesh();
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageHandler<&SkinnedMeshRenderer::OnDidModifyMesh>(kOnDidModifyMesh);
    RegisterMessageHandler<&SkinnedMeshRenderer::OnDidModifyMeshDelete>(kOnDidModifyMeshDelete);
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    if (GetSkinnedMeshRendererManagerPtr() == nullptr)
    {
        g_OwnedManager = KELVO_NEW(SkinnedMeshRendererManager, kMemRenderer)();
        SetSkinnedMeshRendererManagerInstance(g_OwnedManager);
        if (RendererTypeCallbacks* table = GetRendererTypeCallbacksPtr(); table != nullptr && !table->IsRegistered(kRendererSkinnedMesh))
            g_OwnedManager->RegisterRendererType(*table);
    }
    SetSkinnedRendererModule(&g_Module);
    if (IAnimation* animation = GetIAnimation())
    {
        animation->RegisterIAnimationBinding(GetTypeStatic(), kBlendShapeBindingKind, &g_BlendShapeBinding);
        g_BindingRegistered = true;
    }
}

void SkinnedMeshRenderer::CleanupClass()
{
    if (g_BindingRegistered)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->UnregisterIAnimationBinding(GetTypeStatic(), kBlendShapeBindingKind);
        g_BindingRegistered = false;
    }
    SetSkinnedRendererModule(nullptr);
    if (g_OwnedManager != nullptr)
    {
        if (GetSkinnedMeshRendererManagerPtr() == g_OwnedManager)
            SetSkinnedMeshRendererManagerInstance(nullptr);
        KELVO_DELETE(g_OwnedManager, kMemRenderer);
    }
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr();
    if (manager == nullptr || !IsGfxDevice() || !GetGfxDevice().NeedsSkinnedMeshUpdate())
        return;
    manager->CollectRenderersToSkin(true, nullptr);
}

bool SkinnedMeshRenderer::GPUSkinningAvailable()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return GetRenderingSettingsSource().GetGPUSkinning() && caps != nullptr && caps->hasGPUSkinning;
}

void SkinnedMeshRenderer::MarkManagerChanged()
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->InvalidateRenderer(*this);
}

// ---- Object

void SkinnedMeshRenderer::ResetToDefaults()
{
    MarkManagerChanged();
    Super::ResetToDefaults();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_Mesh = PPtr<Mesh>();
    m_Bones.clear();
    m_BlendShapeWeights.clear();
    m_RootBone = PPtr<Transform>();
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->RefreshRenderer(*this);
    DeleteBufferAndID(m_PreviousBuffer);
}

void SkinnedMeshRenderer::OnDeactivated(int32_t mode)
{
    Super::OnDeactivated(mode);
    DropAnimatorBinding();
}

void SkinnedMeshRenderer::ReleaseMainThreadResources()
{
    UnlinkFromMesh();
    DropAnimatorBinding();
    DeleteOutputBuffers();
    Super::ReleaseMainThreadResources();
}

void SkinnedMeshRenderer::DeleteOutputBuffers()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_GPUPoseBuffer != nullptr)
        device.DeleteSkinPoseBuffer(m_GPUPoseBuffer);
    m_GPUPoseBuffer = nullptr;
    WaitOnSkinningFence();
    for (GfxBuffer** buffer : {&m_ComputePoseBuffer, &m_OutputBuffer, &m_PreviousBuffer})
        DeleteBufferAndID(*buffer);
}

void SkinnedMeshRenderer::DeleteBufferAndID(GfxBuffer*& buffer)
{
    if (buffer == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const ComputeBufferID id = buffer->GetDesc().id;
    device.DeleteBuffer(buffer);
    if (id != 0)
        device.FreeComputeBufferID(id);
    buffer = nullptr;
}

// ---- mesh

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return dynamic_kelvo_cast<Mesh>(Object::IDToPointer(m_Mesh.GetInstanceID()));
}

void SkinnedMeshRenderer::SetMesh(int32_t meshID)
{
    MarkManagerChanged();
    m_Mesh = PPtr<Mesh>(meshID);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UnlinkFromMesh()
{
    if (m_CachedMesh != nullptr)
        m_CachedMesh->RemoveUser(*this);
    m_CachedMesh = nullptr;
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        // The pending job reads the old mesh's data through its own reference; the wait keeps
        // the output buffer from being rebuilt under it.
        WaitOnSkinningFence();
        UnlinkFromMesh();
        m_CachedMesh = mesh;
        if (mesh != nullptr)
            mesh->AddUser(*this);
        BoundsChanged();
    }
    DropAnimatorBinding();
}

void SkinnedMeshRenderer::OnDidModifyMesh()
{
    MarkManagerChanged();
}

void SkinnedMeshRenderer::OnDidModifyMeshDelete()
{
    MarkManagerChanged();
    // The mesh unlinks its users itself.
    m_CachedMesh = nullptr;
}

int32_t SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int32_t(m_CachedMesh->GetBindPoses().size()) : 0;
}

int32_t SkinnedMeshRenderer::GetMeshBonesPerVertex() const
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->GetVertexData().HasChannel(kVertexChannelBlendIndices))
        return 0;
    return int32_t(m_CachedMesh->GetVertexData().GetChannel(kVertexChannelBlendIndices).dimension & 0x0F);
}

const MinMaxAABB* SkinnedMeshRenderer::GetBoneBounds(int32_t boneCount) const
{
    if (m_CachedMesh == nullptr || boneCount <= 0)
        return nullptr;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetBoneBounds();
    return boxes.size() == size_t(boneCount) ? boxes.data() : nullptr;
}

bool SkinnedMeshRenderer::IsSkinnedMesh() const
{
    return GetBindposeCount() > 0 && m_CachedMesh->GetVertexData().HasChannel(kVertexChannelBlendIndices);
}

// ---- settings

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    MarkManagerChanged();
    m_Bones.assign(bones.begin(), bones.end());
    if (!m_Bones.empty())
        DropAnimatorBinding();
}

void SkinnedMeshRenderer::SetRootBone(int32_t transformID)
{
    MarkManagerChanged();
    m_RootBone = PPtr<Transform>(transformID);
    BoundsChanged();
}

void SkinnedMeshRenderer::SetQuality(int32_t quality)
{
    if (quality != 0 && quality != 1 && quality != 2 && quality != 4)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Invalid skin quality %d", quality);
        return;
    }
    m_Quality = quality;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool on)
{
    m_UpdateWhenOffscreen = on;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->SetUpdateWhenOffscreen(*this, on);
}

void SkinnedMeshRenderer::SetCloth(ICloth* cloth)
{
    MarkManagerChanged();
    m_Cloth = cloth;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->SetLocalAABB(*this, box);
}

Transform* SkinnedMeshRenderer::GetRootBoneTransform() const
{
    return m_RootBone.Get();
}

Transform& SkinnedMeshRenderer::ResolveRootBone() const
{
    Transform* root = m_RootBone.Get();
    return root != nullptr ? *root : GetRenderingTransform();
}

int32_t SkinnedMeshRenderer::EffectiveBonesPerVertex(bool useQualityLevel) const
{
    const int32_t components = GetMeshBonesPerVertex();
    int32_t quality = m_Quality;
    if (quality == 0)
    {
        const QualitySettings* settings = useQualityLevel ? GetQualitySettingsPtr() : nullptr;
        quality = settings != nullptr && settings->GetLevelCount() > 0 ? settings->GetCurrent().blendWeights : 4;
    }
    const int32_t bones = std::min(quality, components);
    // No kernel takes three influences: three-component indices are skinned with two.
    return bones == 3 ? 2 : bones;
}

// ---- blend shapes

float SkinnedMeshRenderer::ReadBlendShapeWeight(int32_t index) const
{
    const int32_t channels = m_CachedMesh != nullptr ? int32_t(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    if (index < 0 || index >= std::min(int32_t(m_BlendShapeWeights.size()), channels))
        return 0.0f;
    return m_BlendShapeWeights[size_t(index)];
}

void SkinnedMeshRenderer::WriteBlendShapeWeight(int32_t index, float value)
{
    const int32_t channels = m_CachedMesh != nullptr ? int32_t(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    if (index < 0 || index >= channels)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Array index (%d) is out of bounds (size=%d)", index, channels);
        return;
    }
    if (m_BlendShapeWeights.size() < size_t(channels))
        m_BlendShapeWeights.resize_initialized(size_t(channels), 0.0f);
    m_BlendShapeWeights[size_t(index)] = value;
}

int32_t SkinnedMeshRenderer::CountActiveBlendShapes() const
{
    if (m_BlendShapeWeights.empty() || m_CachedMesh == nullptr)
        return 0;
    const BlendShapeData& shapes = m_CachedMesh->GetBlendShapeData();
    if (shapes.channels.empty() || shapes.vertices.empty())
        return 0;
    const int32_t usable = std::min(int32_t(m_BlendShapeWeights.size()), int32_t(shapes.channels.size()));
    for (float full : shapes.fullWeights)
        if (full < 0.0f)
            return usable;
    for (int32_t i = usable; i-- > 0;)
        if (std::fabs(m_BlendShapeWeights[size_t(i)]) > kActiveWeightThreshold)
            return i + 1;
    return 0;
}

bool SkinnedMeshRenderer::SuitsGPUSkinning() const
{
    if (CountActiveBlendShapes() >= 1)
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        return caps != nullptr && caps->hasGPUBlendShapes;
    }
    return m_CachedMesh != nullptr && IsSkinnedMesh();
}

// ---- animator binding

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, void*, int32_t eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        static_cast<SkinnedMeshRenderer*>(userData)->DropAnimatorBinding();
}

void SkinnedMeshRenderer::DropAnimatorBinding()
{
    if (m_Animator == nullptr && m_BoneIndexMapping.empty())
        return;
    if (m_Animator != nullptr)
        m_Animator->RemoveListener(&OnAnimatorEvent, this);
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);
    m_BoneIndexMapping.clear();
    m_Animator = nullptr;
    MarkManagerChanged();
}

void SkinnedMeshRenderer::BindToAnimator()
{
    DropAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const int32_t poses = int32_t(mesh->GetBindPoses().size());
    if (int32_t(mesh->GetBoneNameHashes().size()) != poses)
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Object* animator = nullptr;
    Transform* animatorTransform = nullptr;
    for (Transform* t = GetGameObject().QueryComponent<Transform>(); t != nullptr && animator == nullptr; t = t->GetParent())
    {
        animator = animation->GetAnimatorOf(t->GetGameObject());
        animatorTransform = t;
    }
    if (animator == nullptr)
        return;
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);
    uint16_t rootIndex = 0;
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    if (animatorTransform != &own)
    {
        uint32_t hash = mesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            const core::string path = own.GetTransformPath(animatorTransform);
            hash = ComputeCRC32(path.c_str(), path.size());
        }
        if (hash == 0 || !animation->GetSkeletonIndexOfHash(*animator, hash, rootIndex))
            return;
    }
    m_SkeletonRootIndex = rootIndex;
    m_BoneIndexMapping.resize_initialized(size_t(poses), 0);
    if (!animation->MapBoneHashesToSkeleton(*animator, mesh->GetBoneNameHashes().data(), poses, m_BoneIndexMapping.data()))
        m_BoneIndexMapping.clear();
    m_Animator = animator;
    animator->AddListener(&OnAnimatorEvent, this);
}

bool SkinnedMeshRenderer::ComputeAnimatorSkinMatrices(JobFence& fence, Matrix4x4f* matrices, int32_t count,
    JobBatchDispatcher*)
{
    if (m_BoneIndexMapping.empty())
        BindToAnimator();
    IAnimation* animation = GetIAnimation();
    if (m_BoneIndexMapping.empty() || m_Animator == nullptr || animation == nullptr ||
        count > int32_t(m_BoneIndexMapping.size()))
        return false;
    if ((reinterpret_cast<uintptr_t>(matrices) & 15u) != 0)
        ErrorString("Skin matrices must be 16-byte aligned");
    SkinMatrixJobRequest request;
    request.animator = m_Animator;
    request.boneIndices = m_BoneIndexMapping.data();
    request.boneCount = count;
    request.rootIndex = m_SkeletonRootIndex;
    request.bindPoses = m_CachedMesh->GetBindPoses().data();
    request.root = &ResolveRootBone();
    request.output = matrices;
    JobFence* slot = animation->GetAnimatorJobFence(*m_Animator);
    const JobFence dependsOn = slot != nullptr ? *slot : JobFence();
    JobFence scheduled;
    if (!animation->ScheduleSkinMatrixJob(request, dependsOn, scheduled))
        return false;
    m_SkinMatrixFence = scheduled;
    if (slot != nullptr)
        *slot = scheduled;
    fence = scheduled;
    return true;
}

bool SkinnedMeshRenderer::ComputeSkinMatrices(JobFence& fence, Matrix4x4f* matrices, int32_t count, JobBatchDispatcher* batch)
{
    fence = JobFence();
    if (m_CachedMesh == nullptr || count <= 0)
        return false;
    if (m_Bones.empty() && !m_CachedMesh->GetBindPoses().empty())
        return ComputeAnimatorSkinMatrices(fence, matrices, count, batch);
    const Matrix4x4f root = ResolveRootBone().GetWorldToLocalMatrixNoScale();
    const Matrix4x4f* poses = m_CachedMesh->GetBindPoses().data();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        return manager->CalculateSkinMatrices(*this, root, poses, matrices, count);
    if (m_Bones.size() < size_t(count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)].Get();
        const Matrix4x4f world = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f();
        Matrix4x4f relative;
        MultiplyMatrices4x4(root, world, relative);
        MultiplyMatrices4x4(relative, poses[i], matrices[i]);
    }
    return true;
}

// ---- transform information and bounds

bool SkinnedMeshRenderer::ComputeBoneBounds(const Matrix4x4f* boneMatrices, int32_t count, MinMaxAABB& out) const
{
    out = MinMaxAABB();
    const MinMaxAABB* boxes = GetBoneBounds(count);
    if (boxes == nullptr)
        return false;
    const Vector3f empty(INFINITY, INFINITY, INFINITY);
    for (int32_t i = 0; i < count; ++i)
    {
        if (boxes[i].m_Min == empty || boxes[i].m_Max == -empty)
            continue;
        MinMaxAABB moved;
        TransformAABB(boxes[i], boneMatrices[i], moved);
        out.Encapsulate(moved);
    }
    return !out.IsEmpty();
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    SkinnedTransformInfo& info = m_TransformInfo;
    Transform& root = ResolveRootBone();
    const bool skinned = (m_CachedMesh != nullptr && IsSkinnedMesh()) || m_Cloth != nullptr;
    if (skinned)
    {
        // Skin matrices are relative to the unscaled root, so the node is drawn with it.
        info.worldMatrix = root.GetLocalToWorldMatrixNoScale();
        info.transformType = root.GetTransformType() & kOddNegativeScaleTransform;
    }
    else
    {
        info.worldMatrix = root.GetLocalToWorldMatrix();
        info.transformType = root.GetTransformType();
    }
    if (EffectiveBonesPerVertex(true) != 1)
        info.transformType |= kNonUniformScaleTransform;

    const int32_t boneCount = GetBindposeCount();
    if (m_UpdateWhenOffscreen && skinned && boneCount > 0)
    {
        MatrixBuffer matrices(boneCount);
        MinMaxAABB world;
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr();
        if (manager != nullptr && manager->CalculateBoneMatrices(*this, matrices.Get(), boneCount) &&
            ComputeBoneBounds(matrices.Get(), boneCount, world))
        {
            info.worldAABB = world.ToAABB();
            info.localAABB = InverseTransformAABB(info.worldAABB, info.worldMatrix);
            return;
        }
    }
    if (m_DirtyAABB && m_CachedMesh != nullptr)
    {
        if (!IsSkinnedMesh())
            SetLocalAABB(m_CachedMesh->GetLocalAABB());
        else
        {
            MatrixBuffer matrices(boneCount);
            MinMaxAABB local;
            SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr();
            bool done = manager != nullptr && manager->CalculateBoneMatrices(*this, matrices.Get(), boneCount);
            if (done)
            {
                const Matrix4x4f inverseRoot = root.GetWorldToLocalMatrixNoScale();
                for (int32_t i = 0; i < boneCount; ++i)
                {
                    const Matrix4x4f world = matrices.Get()[i];
                    MultiplyMatrices4x4(inverseRoot, world, matrices.Get()[i]);
                }
                done = ComputeBoneBounds(matrices.Get(), boneCount, local);
            }
            if (done)
                SetLocalAABB(local.ToAABB());
            else
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }
    info.localAABB = m_AABB;
    info.worldAABB = TransformAABB(m_AABB, info.worldMatrix);
}

void SkinnedMeshRenderer::SwapSkinnedVertexBuffers()
{
    std::swap(m_OutputBuffer, m_PreviousBuffer);
}

// ---- visibility and scene

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_SkinNow = true;
    if (m_UpdateWhenOffscreen || m_RootBone.Get() != nullptr)
        BoundsChanged();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    Super::OnAddedToScene();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    Super::OnRemovedFromScene();
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
        manager->RemoveRenderer(*this);
}

// ---- stored form

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Align();
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB");
    transfer.Align();
}

KELVO_IMPLEMENT_ENGINE_CLASS(SkinnedMeshRenderer, kClassIDSkinnedMeshRenderer, "Core");
