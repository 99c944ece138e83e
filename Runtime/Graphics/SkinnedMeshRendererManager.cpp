#include "Runtime/Graphics/SkinnedMeshRendererManager.h"

#include <math.h>
#include <algorithm>
#include "PlatformDependent/dOvivuZivove/VertexKernels.h"
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatVector.h"
#include "Runtime/Math/SVD.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

int32_t SkinnedMeshRendererManager::s_RendererSystem = -1;
int32_t SkinnedMeshRendererManager::s_RootSystem = -1;

namespace
{
SkinnedMeshRendererManager* s_Manager = nullptr;

constexpr int kStackMatrices = 31;

uint32_t RootBucket(int32_t rootKey)
{
    return JenkinsIntegerHash(static_cast<uint32_t>(rootKey)) & (SkinnedMeshRendererManager::kRootHashSize - 1);
}

uint32_t AlignUp(uint32_t size)
{
    return (size + 15u) & ~15u;
}

// Node matrices: M[0] = start, M[i] = M[parent of i] x TRS of node i's entry.
void CalculateNodeMatrices(const SkinnedBoneHierarchy& d, const Matrix4x4f& start, Matrix4x4f* out)
{
    out[0] = start;
    const TransformTRS* trs = d.hierarchy->localTransforms;
    for (uint32_t i = 1; i < d.nodeCount; ++i)
    {
        const TransformTRS& local = trs[d.nodeEntries[i]];
        Matrix4x4f localMatrix;
        localMatrix.SetTRS(local.position, local.rotation, local.scale);
        MultiplyMatrices4x4(out[d.nodeParents[i]], localMatrix, out[i]);
    }
}

// Node matrices on the stack up to kStackMatrices, from TempAlloc above.
class NodeMatrixBuffer
{
public:
    explicit NodeMatrixBuffer(uint32_t count)
        : m_Heap(count > kStackMatrices ? static_cast<Matrix4x4f*>(KELVO_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Matrix4x4f), 16)) : nullptr)
    {
    }
    ~NodeMatrixBuffer() { KELVO_FREE(kMemTempAlloc, m_Heap); }
    NodeMatrixBuffer(const NodeMatrixBuffer&) = delete;
    NodeMatrixBuffer& operator=(const NodeMatrixBuffer&) = delete;
    Matrix4x4f* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    Matrix4x4f m_Stack[kStackMatrices];
    Matrix4x4f* m_Heap;
};

// The inverse of the root's rotation-and-scale: each axis first divided by the root mean
// square axis length; a near-singular normalised basis goes through the pseudo-inverse.
Matrix3x3f InverseRootRotationScale(const Matrix4x4f& root)
{
    Vector3f axes[3] = {root.GetAxisX(), root.GetAxisY(), root.GetAxisZ()};
    const float mean = (SqrMagnitude(axes[0]) + SqrMagnitude(axes[1]) + SqrMagnitude(axes[2])) * (1.0f / 3.0f);
    const float normalize = mean < 1e-30f ? 0.0f : rsqrtApprox(mean) * 1.0019569f;
    for (Vector3f& axis : axes)
        axis = axis * normalize;
    Matrix3x3f inverse;
    const Vector3f c0 = Cross(axes[1], axes[2]);
    const float determinant = Dot(axes[0], c0);
    if (fabsf(determinant) <= 1e-6f)
    {
        float3x3 basis;
        basis.c0 = float4(axes[0].x, axes[0].y, axes[0].z, 0.0f);
        basis.c1 = float4(axes[1].x, axes[1].y, axes[1].z, 0.0f);
        basis.c2 = float4(axes[2].x, axes[2].y, axes[2].z, 0.0f);
        const float3x3 pseudo = svdInverse(basis);
        const float4* columns[3] = {&pseudo.c0, &pseudo.c1, &pseudo.c2};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                inverse.Get(r, c) = (*columns[c])[r] * normalize;
        return inverse;
    }
    // Rows of the inverse are the cross products over the determinant.
    const Vector3f rows[3] = {c0, Cross(axes[2], axes[0]), Cross(axes[0], axes[1])};
    const float scale = normalize / determinant;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse.Get(r, c) = rows[r][c] * scale;
    return inverse;
}

Vector3f Multiply3x3(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
        m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

Vector3f MultiplyAbs3x3(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(fabsf(m.Get(0, 0)) * v.x + fabsf(m.Get(0, 1)) * v.y + fabsf(m.Get(0, 2)) * v.z,
        fabsf(m.Get(1, 0)) * v.x + fabsf(m.Get(1, 1)) * v.y + fabsf(m.Get(1, 2)) * v.z,
        fabsf(m.Get(2, 0)) * v.x + fabsf(m.Get(2, 1)) * v.y + fabsf(m.Get(2, 2)) * v.z);
}

// out[i] = node matrix of bone i (start matrix first), times bindPoses[i] when given;
// false when the renderer has fewer bones than count, else whether any bone was found.
bool CalculatePreparedBoneMatrices(const SkinnedBoneHierarchy& d, const Matrix4x4f& start, const Matrix4x4f* bindPoses,
    Matrix4x4f* out, int32_t count)
{
    if (count < 0 || d.boneCount < static_cast<uint32_t>(count))
        return false;
    if (!d.hierarchy->fence.IsEmpty())
        SyncFence(d.hierarchy->fence);
    NodeMatrixBuffer nodes(d.nodeCount);
    CalculateNodeMatrices(d, start, nodes.Get());
    for (int32_t i = 0; i < count; ++i)
    {
        if (bindPoses != nullptr)
            MultiplyMatrices4x4(nodes.Get()[d.boneNodes[i]], bindPoses[i], out[i]);
        else
            out[i] = nodes.Get()[d.boneNodes[i]];
    }
    return d.anyBoneResolved;
}

bool IsBoneDriven(const ISkinnedMeshRenderer& renderer)
{
    return !renderer.GetBones().empty() || renderer.GetBindposeCount() == 0;
}

// The animation module writes the matrices of a renderer without bone transforms.
bool RequestAnimatorMatrices(ISkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    if ((reinterpret_cast<uintptr_t>(out) & 15u) != 0)
    {
        ErrorString("Skin matrices must be 16-byte aligned");
        return false;
    }
    return GetSkinnedRendererModule().RequestAnimatorSkinMatrices(renderer, out, count);
}
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManagerPtr()
{
    return s_Manager;
}

void SetSkinnedMeshRendererManagerInstance(SkinnedMeshRendererManager* manager)
{
    s_Manager = manager;
}

// ---- construction

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
    : m_Pool()
    , m_InvalidSet(m_Pool, true)
    , m_VisibleSet(m_Pool, false)
    , m_UpdateWhenOffscreenSet(m_Pool, false)
    , m_NeedsUpdateSet(m_Pool, false)
    , m_PendingUpdateSet(m_Pool, false)
    , m_ExcludedSet(m_Pool, false)
    , m_Renderers(m_Pool, nullptr, nullptr)
    , m_Descriptions(m_Pool, nullptr, nullptr)
    , m_NextInChain(m_Pool, -1, -1)
    , m_BlendShapeWeightRange{0.0f, 1.0f}
    , m_RendererTypeSystems(0)
    , m_LastBatchCount(0)
{
    std::fill(m_RootHash, m_RootHash + kRootHashSize, -1);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    s_RendererSystem = dispatch.RegisterSystem("SkinnedMeshRendererManager::kHierarchySystemInvalidationRenderer",
        kHierarchyChangeAccessMoved, OnRendererHierarchyChange);
    s_RootSystem = dispatch.RegisterSystem("SkinnedMeshRendererManager::kHierarchySystemInvalidationRoot",
        kHierarchyChangeAccessMoved | kHierarchyChangeChildren | kHierarchyChangeParent | kHierarchyChangeDestroyed,
        OnRootHierarchyChange);
}

SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch != nullptr)
    {
        dispatch->UnregisterSystem(s_RendererSystem);
        dispatch->UnregisterSystem(s_RootSystem);
    }
    s_RendererSystem = -1;
    s_RootSystem = -1;
    for (uint32_t slot = 0; slot < m_Pool.GetUsedCount(); ++slot)
    {
        if (m_Descriptions[slot] != nullptr)
            KELVO_FREE(kMemDefault, m_Descriptions[slot]);
        m_Descriptions[slot] = nullptr;
        if (m_Renderers[slot] != nullptr)
            m_Renderers[slot]->SetSkinnedSlot(-1);
    }
}

// ---- registration

bool SkinnedMeshRendererManager::IsSlotValid(int32_t slot) const
{
    return slot >= 0 && !m_InvalidSet.Get(static_cast<uint32_t>(slot));
}

bool SkinnedMeshRendererManager::IsValid(const ISkinnedMeshRenderer& renderer) const
{
    return IsSlotValid(renderer.GetSkinnedSlot());
}

const SkinnedBoneHierarchy* SkinnedMeshRendererManager::GetDescription(const ISkinnedMeshRenderer& renderer) const
{
    const int32_t slot = renderer.GetSkinnedSlot();
    return slot >= 0 ? m_Descriptions[static_cast<uint32_t>(slot)] : nullptr;
}

void SkinnedMeshRendererManager::RefreshNeedsUpdate(uint32_t slot)
{
    const ISkinnedMeshRenderer* renderer = m_Renderers[slot];
    const bool needs = (renderer != nullptr && renderer->GetRootBoneTransform() != nullptr) || m_VisibleSet.Get(slot) ||
        m_UpdateWhenOffscreenSet.Get(slot);
    m_NeedsUpdateSet.Set(slot, needs);
}

void SkinnedMeshRendererManager::AddRenderer(ISkinnedMeshRenderer& renderer)
{
    if (renderer.GetSkinnedSlot() >= 0)
        return;
    const uint32_t slot = m_Pool.AllocateSlot();
    if (slot == SlotPool::kInvalidSlot)
        return;
    m_Renderers[slot] = &renderer;
    renderer.SetSkinnedSlot(static_cast<int32_t>(slot));
    m_UpdateWhenOffscreenSet.Set(slot, renderer.GetUpdateWhenOffscreen());
    RefreshNeedsUpdate(slot);
}

void SkinnedMeshRendererManager::RemoveRenderer(ISkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot < 0)
        return;
    InvalidateRenderer(renderer);
    m_Pool.FreeSlot(static_cast<uint32_t>(slot));
    renderer.SetSkinnedSlot(-1);
}

void SkinnedMeshRendererManager::SetVisible(ISkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot < 0)
        return;
    m_VisibleSet.Set(static_cast<uint32_t>(slot), visible);
    RefreshNeedsUpdate(static_cast<uint32_t>(slot));
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(ISkinnedMeshRenderer& renderer, bool on)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot < 0)
        return;
    InvalidateRenderer(renderer);
    m_UpdateWhenOffscreenSet.Set(static_cast<uint32_t>(slot), on);
    RefreshNeedsUpdate(static_cast<uint32_t>(slot));
}

void SkinnedMeshRendererManager::RefreshRenderer(ISkinnedMeshRenderer& renderer)
{
    SetUpdateWhenOffscreen(renderer, renderer.GetUpdateWhenOffscreen());
}

void SkinnedMeshRendererManager::InvalidateRenderer(ISkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot < 0)
        return;
    m_InvalidSet.Set(static_cast<uint32_t>(slot), true);
    ReleaseDescription(static_cast<uint32_t>(slot));
    // The root bone may have been set or cleared.
    RefreshNeedsUpdate(static_cast<uint32_t>(slot));
}

void SkinnedMeshRendererManager::SetLocalAABB(ISkinnedMeshRenderer& renderer, const AABB& localAABB)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (!IsSlotValid(slot))
        return;
    SkinnedBoneHierarchy* d = m_Descriptions[static_cast<uint32_t>(slot)];
    d->localAABB = SkinnedBoneHierarchy::Box{localAABB.m_Center, localAABB.m_Extent};
}

void SkinnedMeshRendererManager::SetExcluded(ISkinnedMeshRenderer& renderer, bool excluded)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot >= 0)
        m_ExcludedSet.Set(static_cast<uint32_t>(slot), excluded);
}

// ---- descriptions

bool SkinnedMeshRendererManager::ChainHasKey(int32_t rootKey) const
{
    for (int32_t s = m_RootHash[RootBucket(rootKey)]; s >= 0; s = m_NextInChain[static_cast<uint32_t>(s)])
    {
        if (m_Descriptions[static_cast<uint32_t>(s)]->rootKey == rootKey)
            return true;
    }
    return false;
}

void SkinnedMeshRendererManager::InsertDescription(uint32_t slot, SkinnedBoneHierarchy* d)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const bool rootAlreadyWatched = ChainHasKey(d->rootKey);
    m_Descriptions[slot] = d;
    if (!rootAlreadyWatched)
    {
        const TransformAccess root = d->rootTransform->GetTransformAccessNoSync();
        dispatch.SetSystemInterested(*root.hierarchy, static_cast<int32_t>(root.index), s_RootSystem, true);
    }
    dispatch.SetSystemInterested(*d->hierarchy, static_cast<int32_t>(d->rendererIndex), s_RendererSystem, true);
    int32_t& head = m_RootHash[RootBucket(d->rootKey)];
    m_NextInChain[slot] = head;
    head = static_cast<int32_t>(slot);
    m_InvalidSet.Set(slot, false);
}

void SkinnedMeshRendererManager::UnlinkFromChain(uint32_t slot, int32_t rootKey)
{
    int32_t* link = &m_RootHash[RootBucket(rootKey)];
    while (*link >= 0 && *link != static_cast<int32_t>(slot))
        link = &m_NextInChain[static_cast<uint32_t>(*link)];
    if (*link == static_cast<int32_t>(slot))
        *link = m_NextInChain[slot];
    m_NextInChain[slot] = -1;
}

void SkinnedMeshRendererManager::ReleaseDescription(uint32_t slot)
{
    SkinnedBoneHierarchy* d = m_Descriptions[slot];
    if (d == nullptr)
        return;
    UnlinkFromChain(slot, d->rootKey);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    if (!ChainHasKey(d->rootKey))
    {
        const TransformAccess root = d->rootTransform->GetTransformAccessNoSync();
        if (root.hierarchy != nullptr)
            dispatch.SetSystemInterested(*root.hierarchy, static_cast<int32_t>(root.index), s_RootSystem, false);
    }
    const TransformAccess own = m_Renderers[slot]->GetRendererTransform().GetTransformAccessNoSync();
    if (own.hierarchy != nullptr)
        dispatch.SetSystemInterested(*own.hierarchy, static_cast<int32_t>(own.index), s_RendererSystem, false);
    m_Descriptions[slot] = nullptr;
    KELVO_FREE(kMemDefault, d);
}

void SkinnedMeshRendererManager::PrepareRenderer(uint32_t slot)
{
    ISkinnedMeshRenderer* renderer = m_Renderers[slot];
    if (renderer == nullptr || m_ExcludedSet.Get(slot) || renderer->IsExcludedFromPreparation())
        return;
    // Renderers driven by the animation module keep the main-thread path until that
    // module provides its skinning requests.
    if (!IsBoneDriven(*renderer))
        return;
    SkinnedBoneHierarchy* d = PrepareFromBones(*renderer);
    if (d != nullptr)
        InsertDescription(slot, d);
}

SkinnedBoneHierarchy* SkinnedMeshRendererManager::PrepareFromBones(ISkinnedMeshRenderer& renderer)
{
    Transform& own = renderer.GetRendererTransform();
    const TransformAccess ownAccess = own.GetTransformAccess();
    TransformHierarchy* h = ownAccess.hierarchy;
    Transform* rootBone = renderer.GetRootBoneTransform();
    Transform& rootBoneTransform = rootBone != nullptr ? *rootBone : own;
    if (h == nullptr || rootBoneTransform.GetHierarchyNoSync() != h)
        return nullptr;

    const dynamic_array<PPtr<Transform>>& bonePtrs = renderer.GetBones();
    const uint32_t boneCount = static_cast<uint32_t>(bonePtrs.size());
    dynamic_array<Transform*> bones(boneCount, nullptr, kMemTempAlloc);
    bool anyResolved = false;
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        Transform* bone = bonePtrs[i].Get();
        if (bone != nullptr && bone->GetHierarchyNoSync() != h)
            return nullptr; // a bone in another tree: stays on the main-thread path
        bones[i] = bone;
        anyResolved |= bone != nullptr;
    }

    // The lowest ancestor of the root bone (or itself) that holds every bone.
    Transform* root = &rootBoneTransform;
    for (uint32_t i = 0; i < boneCount && root != nullptr; ++i)
    {
        while (bones[i] != nullptr && root != nullptr && bones[i] != root && !bones[i]->IsChildOf(*root))
            root = root->GetParent();
    }
    if (root == nullptr)
        return nullptr;

    // Nodes: each resolved bone's chain up to an existing node or the top of the tree,
    // appended top down so that parents always have lower numbers.
    dynamic_array<int32_t> nodeOfEntry(h->capacity, -1, kMemTempAlloc);
    dynamic_array<uint32_t> parents(kMemTempAlloc), entries(kMemTempAlloc), boneNodes(boneCount, 0u, kMemTempAlloc);
    parents.push_back(0);
    entries.push_back(0);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        if (bones[i] == nullptr)
            continue;
        chain.clear();
        int32_t entry = static_cast<int32_t>(bones[i]->GetTransformAccessNoSync().index);
        while (entry >= 0 && nodeOfEntry[entry] < 0)
        {
            chain.push_back(entry);
            entry = h->parentIndices[entry];
        }
        uint32_t parentNode = entry >= 0 ? static_cast<uint32_t>(nodeOfEntry[entry]) : 0u;
        for (size_t k = chain.size(); k-- > 0;)
        {
            const uint32_t node = static_cast<uint32_t>(entries.size());
            nodeOfEntry[chain[k]] = static_cast<int32_t>(node);
            parents.push_back(parentNode);
            entries.push_back(static_cast<uint32_t>(chain[k]));
            parentNode = node;
        }
        boneNodes[i] = static_cast<uint32_t>(nodeOfEntry[bones[i]->GetTransformAccessNoSync().index]);
    }

    const bool hasMesh = renderer.HasMesh();
    const bool meshSkinned = renderer.GetMeshBonesPerVertex() > 0;
    const bool boundsFromBones = renderer.GetUpdateWhenOffscreen() && (meshSkinned || !hasMesh);
    const MinMaxAABB* boneBounds = boundsFromBones ? renderer.GetBoneBounds(static_cast<int32_t>(boneCount)) : nullptr;
    uint32_t boxCount = 0;
    for (uint32_t i = 0; boneBounds != nullptr && i < boneCount; ++i)
    {
        const MinMaxAABB& b = boneBounds[i];
        boxCount += !(b.m_Min == Vector3f(INFINITY, INFINITY, INFINITY) || b.m_Max == Vector3f(-INFINITY, -INFINITY, -INFINITY));
    }

    const uint32_t nodeCount = static_cast<uint32_t>(entries.size());
    const uint32_t headerSize = AlignUp(sizeof(SkinnedBoneHierarchy));
    const uint32_t nodeBytes = AlignUp(nodeCount * 4u);
    const uint32_t boneBytes = AlignUp(boneCount * 4u);
    const uint32_t boxNodeBytes = AlignUp(boxCount * 4u);
    const uint32_t total = headerSize + 2 * nodeBytes + boneBytes + boxNodeBytes + boxCount * sizeof(SkinnedBoneHierarchy::Box);
    char* memory = static_cast<char*>(KELVO_MALLOC_ALIGNED(kMemDefault, total, 16));
    SkinnedBoneHierarchy* d = new (memory) SkinnedBoneHierarchy();
    char* cursor = memory + headerSize;
    d->nodeParents = reinterpret_cast<uint32_t*>(cursor);
    cursor += nodeBytes;
    d->nodeEntries = reinterpret_cast<uint32_t*>(cursor);
    cursor += nodeBytes;
    d->boneNodes = reinterpret_cast<uint32_t*>(cursor);
    cursor += boneBytes;
    d->boxNodes = reinterpret_cast<uint32_t*>(cursor);
    cursor += boxNodeBytes;
    d->boxes = reinterpret_cast<SkinnedBoneHierarchy::Box*>(cursor);

    d->animatorDriven = false;
    d->unscaledRoot = !hasMesh || meshSkinned || renderer.HasCloth();
    d->multiBoneWeights = renderer.GetBonesPerVertexInUse() != 1;
    d->anyBoneResolved = anyResolved;
    d->boundsFromBones = boundsFromBones;
    d->rootKey = root->GetGameObjectInstanceID();
    d->rootTransform = root;
    d->hierarchy = h;
    d->rendererIndex = ownAccess.index;
    d->rootBoneIndex = rootBoneTransform.GetTransformAccessNoSync().index;
    d->nodeCount = nodeCount;
    d->boneCount = boneCount;
    std::copy(parents.begin(), parents.end(), d->nodeParents);
    std::copy(entries.begin(), entries.end(), d->nodeEntries);
    std::copy(boneNodes.begin(), boneNodes.end(), d->boneNodes);
    d->boxCount = 0;
    for (uint32_t i = 0; boneBounds != nullptr && i < boneCount; ++i)
    {
        const MinMaxAABB& b = boneBounds[i];
        if (b.m_Min == Vector3f(INFINITY, INFINITY, INFINITY) || b.m_Max == Vector3f(-INFINITY, -INFINITY, -INFINITY))
            continue;
        d->boxNodes[d->boxCount] = boneNodes[i];
        d->boxes[d->boxCount] = SkinnedBoneHierarchy::Box{b.GetCenter(), b.GetExtent()};
        ++d->boxCount;
    }
    const AABB local = renderer.GetLocalAABB();
    d->localAABB = SkinnedBoneHierarchy::Box{local.m_Center, local.m_Extent};
    return d;
}

// ---- hierarchy-change callbacks

void SkinnedMeshRendererManager::OnRendererHierarchyChange(const TransformAccess* accesses, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    ISkinnedRendererModule& module = GetSkinnedRendererModule();
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        ISkinnedMeshRenderer* renderer = transform != nullptr ? module.FindSkinnedRenderer(*transform) : nullptr;
        if (renderer != nullptr)
            s_Manager->InvalidateRenderer(*renderer);
    }
}

void SkinnedMeshRendererManager::OnRootHierarchyChange(const TransformAccess* accesses, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    SkinnedMeshRendererManager& m = *s_Manager;
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        if (transform == nullptr)
            continue;
        const int32_t key = transform->GetGameObjectInstanceID();
        int32_t* link = &m.m_RootHash[RootBucket(key)];
        while (*link >= 0)
        {
            const uint32_t slot = static_cast<uint32_t>(*link);
            SkinnedBoneHierarchy* d = m.m_Descriptions[slot];
            if (d->rootKey != key)
            {
                link = &m.m_NextInChain[slot];
                continue;
            }
            *link = m.m_NextInChain[slot];
            m.m_NextInChain[slot] = -1;
            m.m_InvalidSet.Set(slot, true);
            const TransformAccess own = m.m_Renderers[slot]->GetRendererTransform().GetTransformAccessNoSync();
            if (own.hierarchy != nullptr)
                dispatch.SetSystemInterested(*own.hierarchy, static_cast<int32_t>(own.index), s_RendererSystem, false);
            m.m_Descriptions[slot] = nullptr;
            KELVO_FREE(kMemDefault, d);
        }
        dispatch.SetSystemInterested(*accesses[i].hierarchy, static_cast<int32_t>(accesses[i].index), s_RootSystem, false);
    }
}

// ---- matrices

bool SkinnedMeshRendererManager::CalculateBoneMatrices(ISkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (!IsBoneDriven(renderer))
        return RequestAnimatorMatrices(renderer, out, count);
    if (IsSlotValid(slot))
        return CalculatePreparedBoneMatrices(*m_Descriptions[static_cast<uint32_t>(slot)], Matrix4x4f(), nullptr, out, count);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    if (count <= 0 || bones.size() < static_cast<size_t>(count))
        return false;
    bool anyFound = false;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* bone = bones[i].Get();
        out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f();
        anyFound |= bone != nullptr;
    }
    return anyFound;
}

bool SkinnedMeshRendererManager::CalculateSkinMatrices(ISkinnedMeshRenderer& renderer, const Matrix4x4f& root,
    const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (IsBoneDriven(renderer) && IsSlotValid(slot))
        return CalculatePreparedBoneMatrices(*m_Descriptions[static_cast<uint32_t>(slot)], root, bindPoses, out, count);
    if (!CalculateBoneMatrices(renderer, out, count))
        return false;
    ComposeMatrixArrays4x4(root, out, bindPoses, out, count);
    return true;
}

// ---- transform information and bounds

void SkinnedMeshRendererManager::UpdateTransformInfoAndBounds(ISkinnedMeshRenderer& renderer, const SkinnedBoneHierarchy& d,
    ISkinnedRendererModule& module)
{
    const TransformHierarchy& h = *d.hierarchy;
    const int32_t rootIndex = static_cast<int32_t>(d.rootBoneIndex);
    Matrix4x4f rootWorld;
    CalculateLocalToWorldMatrix(h, rootIndex, rootWorld);
    const int32_t type = CalculateTransformType(h, rootIndex);

    SkinnedTransformInfo& info = renderer.GetTransformInfo();
    if (type != kNoScaleTransform && !d.unscaledRoot)
    {
        info.worldMatrix = rootWorld;
        info.transformType = type;
    }
    else
    {
        CalculateLocalToWorldMatrixNoScale(h, rootIndex, info.worldMatrix);
        info.transformType = type & kOddNegativeScaleTransform;
    }
    if (d.multiBoneWeights)
        info.transformType |= kNonUniformScaleTransform;

    MinMaxAABB world;
    if (d.boundsFromBones && d.boxCount > 0)
    {
        NodeMatrixBuffer nodes(d.nodeCount);
        CalculateNodeMatrices(d, Matrix4x4f(), nodes.Get());
        for (uint32_t b = 0; b < d.boxCount; ++b)
        {
            const AABB box = TransformAABB(AABB(d.boxes[b].center, d.boxes[b].extents), nodes.Get()[d.boxNodes[b]]);
            world.Encapsulate(MinMaxAABB(box));
        }
    }
    if (!world.IsEmpty())
    {
        // Bounds from the bones, taken back into the root bone's frame.
        const Matrix3x3f inverse = InverseRootRotationScale(rootWorld);
        info.worldAABB = world.ToAABB();
        info.localAABB = AABB(Multiply3x3(inverse, info.worldAABB.m_Center - rootWorld.GetPosition()),
            MultiplyAbs3x3(inverse, info.worldAABB.m_Extent));
    }
    else
    {
        // Also when no bone box contributed: an inverted union would turn into NaN bounds.
        info.localAABB = AABB(d.localAABB.center, d.localAABB.extents);
        info.worldAABB = TransformAABB(info.localAABB, rootWorld);
    }
    const int32_t node = renderer.GetBoundsNodeIndex();
    if (node >= 0)
        module.WriteSceneBounds(node, info.worldAABB);
}

void SkinnedMeshRendererManager::MarkTransformInfoUpdated(ISkinnedMeshRenderer& renderer, int32_t frame, const Matrix4x4f& savedMatrix)
{
    SkinnedTransformInfo& info = renderer.GetTransformInfo();
    if (info.frameStamp == frame)
        return;
    info.previousWorldMatrix = info.frameStamp == -1 ? info.worldMatrix : savedMatrix;
    info.frameStamp = frame;
    if (renderer.GetSkinnedMotionVectors())
        renderer.SwapSkinnedVertexBuffers();
}

void SkinnedMeshRendererManager::UpdateMainThreadRenderer(ISkinnedMeshRenderer& renderer, int32_t frame)
{
    const Matrix4x4f saved = renderer.GetTransformInfo().worldMatrix;
    renderer.UpdateTransformInfo();
    MarkTransformInfoUpdated(renderer, frame, saved);
    const int32_t node = renderer.GetBoundsNodeIndex();
    if (node >= 0)
        GetSkinnedRendererModule().WriteSceneBounds(node, renderer.GetTransformInfo().worldAABB);
}

// ---- per-frame update

void SkinnedMeshRendererManager::BeforeUpdate()
{
    if (m_NeedsUpdateSet.GetCount() == 0)
        return;
    const uint32_t* words = m_NeedsUpdateSet.GetWords();
    for (uint32_t slot = 0; slot < m_Pool.GetUsedCount(); ++slot)
    {
        if ((words[slot >> 5] >> (slot & 31)) & 1u)
            m_PendingUpdateSet.Set(slot, true);
    }
}

namespace
{
SkinnedMeshRendererManager::JobData* AllocateJobData(MemLabelId label, uint32_t listCapacity, uint32_t rowWords, int32_t frame)
{
    typedef SkinnedMeshRendererManager::JobData JobData;
    const uint32_t headerSize = AlignUp(sizeof(JobData));
    const uint32_t listBytes = AlignUp(listCapacity * sizeof(ISkinnedMeshRenderer*));
    const uint32_t rowBytes = rowWords * 4u * SkinnedMeshRendererManager::kMaxJobRows;
    char* memory = static_cast<char*>(KELVO_MALLOC_ALIGNED(label, headerSize + listBytes + rowBytes, 16));
    JobData* data = new (memory) JobData();
    data->label = label;
    data->listed = reinterpret_cast<ISkinnedMeshRenderer**>(memory + headerSize);
    data->listCapacity = listCapacity;
    data->listCount.store(0, std::memory_order_relaxed);
    data->frame = frame;
    data->tracking = rowWords > 0;
    data->rowWords = rowWords;
    data->rows = rowWords > 0 ? reinterpret_cast<uint32_t*>(memory + headerSize + listBytes) : nullptr;
    std::fill(data->rowUsed, data->rowUsed + SkinnedMeshRendererManager::kMaxJobRows, false);
    return data;
}
}

namespace SkinnedRendererTypeCallbacks
{
RendererTypeJobData* CreateBatch(void*, int)
{
    return s_Manager->CreateJobData(kMemTempJobAlloc);
}

RendererTypeJobData* CreateSingle(void*, IRendererTypeMember& member, int)
{
    ISkinnedMeshRenderer* renderer = GetSkinnedRendererModule().FindSkinnedRenderer(member.GetRendererTransform());
    SkinnedMeshRendererManager::JobData* data = renderer != nullptr
        ? s_Manager->CreateSingleJobData(*renderer, kMemTempJobAlloc)
        : AllocateJobData(kMemTempJobAlloc, 1, 0, GetSkinnedRendererModule().GetFrameCount());
    data->renderer = &member;
    return data;
}

void Finish(RendererTypeJobData* jobData, int)
{
    SkinnedMeshRendererManager::JobData* data = static_cast<SkinnedMeshRendererManager::JobData*>(jobData);
    s_Manager->FinishUpdate(data, data->label);
}
}

bool SkinnedMeshRendererManager::RegisterRendererType(RendererTypeCallbacks& table)
{
    if (!table.Register(kRendererSkinnedMesh, 0, &UpdateChangedBatch, &SkinnedRendererTypeCallbacks::CreateBatch,
            &SkinnedRendererTypeCallbacks::CreateSingle, &SkinnedRendererTypeCallbacks::Finish))
        return false;
    SetRendererTypeSystems(uint64_t(1) << table.GetSystem(kRendererSkinnedMesh));
    return true;
}

SkinnedMeshRendererManager::JobData* SkinnedMeshRendererManager::CreateJobData(MemLabelId label)
{
    for (uint32_t slot = 0; slot < m_Pool.GetUsedCount() && m_InvalidSet.GetCount() > 0; ++slot)
    {
        if (m_InvalidSet.Get(slot) && m_Renderers[slot] != nullptr)
            PrepareRenderer(slot);
    }
    // Jobs append every reported renderer that is unregistered or invalid, so the list is
    // sized for every transform the collection can report, not only the invalid slots.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const size_t reportable = dispatch != nullptr ? dispatch->CountChangedUpperBound(m_RendererTypeSystems) : 0;
    const uint32_t capacity = static_cast<uint32_t>(reportable) + m_InvalidSet.GetCount();
    const uint32_t rowWords = m_PendingUpdateSet.GetCount() > 0 ? (m_Pool.GetUsedCount() + 31u) / 32u : 0u;
    return AllocateJobData(label, capacity, rowWords, GetSkinnedRendererModule().GetFrameCount());
}

SkinnedMeshRendererManager::JobData* SkinnedMeshRendererManager::CreateSingleJobData(ISkinnedMeshRenderer& renderer, MemLabelId label)
{
    const int32_t slot = renderer.GetSkinnedSlot();
    if (slot >= 0 && m_InvalidSet.Get(static_cast<uint32_t>(slot)))
        PrepareRenderer(static_cast<uint32_t>(slot));
    return AllocateJobData(label, 1, 0, GetSkinnedRendererModule().GetFrameCount());
}

void SkinnedMeshRendererManager::UpdateChangedBatch(void* jobData, int jobIndex, const TransformAccess* accesses, const uint64_t*, int count)
{
    JobData& data = *static_cast<JobData*>(jobData);
    SkinnedMeshRendererManager& m = *s_Manager;
    ISkinnedRendererModule& module = GetSkinnedRendererModule();
    uint32_t* row = data.tracking ? data.rows + static_cast<size_t>(jobIndex) * data.rowWords : nullptr;
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        ISkinnedMeshRenderer* renderer = transform != nullptr ? module.FindSkinnedRenderer(*transform) : nullptr;
        if (renderer == nullptr)
            continue; // a reported transform without a skinned renderer
        const int32_t slot = renderer->GetSkinnedSlot();
        if (!m.IsSlotValid(slot))
        {
            const uint32_t at = data.listCount.fetch_add(1, std::memory_order_relaxed);
            if (at < data.listCapacity)
                data.listed[at] = renderer;
            continue;
        }
        const Matrix4x4f saved = renderer->GetTransformInfo().worldMatrix;
        UpdateTransformInfoAndBounds(*renderer, *m.m_Descriptions[static_cast<uint32_t>(slot)], module);
        MarkTransformInfoUpdated(*renderer, data.frame, saved);
        if (row == nullptr || static_cast<uint32_t>(slot) >= data.rowWords * 32u)
            continue;
        if (!data.rowUsed[jobIndex])
        {
            std::fill(row, row + data.rowWords, 0u);
            data.rowUsed[jobIndex] = true;
        }
        row[slot >> 5] |= 1u << (slot & 31);
    }
}

void SkinnedMeshRendererManager::FinishUpdate(JobData* jobData, MemLabelId label)
{
    if (jobData == nullptr)
        return;
    const uint32_t listed = std::min(jobData->listCount.load(std::memory_order_acquire), jobData->listCapacity);
    for (uint32_t i = 0; i < listed; ++i)
        UpdateMainThreadRenderer(*jobData->listed[i], jobData->frame);
    if (jobData->tracking)
    {
        const uint32_t wordCount = jobData->rowWords;
        dynamic_array<uint32_t> pending(wordCount, 0u, kMemTempAlloc);
        const uint32_t* pendingWords = m_PendingUpdateSet.GetWords();
        for (uint32_t w = 0; w < wordCount; ++w)
        {
            uint32_t word = pendingWords[w];
            for (int r = 0; r < kMaxJobRows; ++r)
            {
                if (jobData->rowUsed[r])
                    word &= ~jobData->rows[static_cast<size_t>(r) * wordCount + w];
            }
            pending[w] = word;
        }
        for (uint32_t slot = 0; slot < m_Pool.GetUsedCount(); ++slot)
            m_PendingUpdateSet.Set(slot, false);
        UpdatePendingRenderers(pending.data(), wordCount, jobData->frame);
    }
    jobData->~JobData();
    KELVO_FREE(label, jobData);
}

struct SkinnedMeshRendererManager::PendingBatch
{
    ISkinnedMeshRenderer* const* renderers;
    SkinnedBoneHierarchy* const* descriptions;
    int count;
    int32_t frame;
};

void SkinnedMeshRendererManager::PendingBatchJob(void* userData)
{
    const PendingBatch& batch = *static_cast<const PendingBatch*>(userData);
    ISkinnedRendererModule& module = GetSkinnedRendererModule();
    for (int i = 0; i < batch.count; ++i)
    {
        ISkinnedMeshRenderer& renderer = *batch.renderers[i];
        const Matrix4x4f saved = renderer.GetTransformInfo().worldMatrix;
        UpdateTransformInfoAndBounds(renderer, *batch.descriptions[i], module);
        MarkTransformInfoUpdated(renderer, batch.frame, saved);
    }
}

void SkinnedMeshRendererManager::UpdatePendingRenderers(const uint32_t* pendingWords, uint32_t wordCount, int32_t frame)
{
    m_LastBatchCount = 0;
    dynamic_array<ISkinnedMeshRenderer*> mainThread(kMemTempAlloc);
    dynamic_array<uint32_t> validSlots(kMemTempAlloc);
    for (uint32_t w = 0; w < wordCount; ++w)
    {
        for (uint32_t bits = pendingWords[w]; bits != 0; bits &= bits - 1)
        {
            const uint32_t slot = w * 32u + static_cast<uint32_t>(__builtin_ctz(bits));
            if (slot >= m_Pool.GetUsedCount() || m_Renderers[slot] == nullptr)
                continue;
            if (m_InvalidSet.Get(slot))
                mainThread.push_back(m_Renderers[slot]);
            else
                validSlots.push_back(slot);
        }
    }

    // Whole hierarchies per batch: sorted by hierarchy, then cut without splitting one.
    const int count = static_cast<int>(validSlots.size());
    std::stable_sort(validSlots.begin(), validSlots.end(),
        [this](uint32_t a, uint32_t b) { return m_Descriptions[a]->hierarchy < m_Descriptions[b]->hierarchy; });
    dynamic_array<ISkinnedMeshRenderer*> renderers(static_cast<size_t>(count), nullptr, kMemTempAlloc);
    dynamic_array<SkinnedBoneHierarchy*> descriptions(static_cast<size_t>(count), nullptr, kMemTempAlloc);
    dynamic_array<TransformHierarchy*> hierarchies(static_cast<size_t>(count), nullptr, kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        renderers[i] = m_Renderers[validSlots[i]];
        descriptions[i] = m_Descriptions[validSlots[i]];
        hierarchies[i] = descriptions[i]->hierarchy;
    }
    BlockRange ranges[kMaxJobRows];
    PendingBatch batches[kMaxJobRows];
    JobFence batchFences[kMaxJobRows];
    const int batchCount = count > 0 ? SplitSortedIntoBatches(hierarchies.data(), count, kMaxJobRows, ranges) : 0;
    JobBatchDispatcher dispatcher;
    dynamic_array<JobFence> dependencies(static_cast<size_t>(count), JobFence(), kMemTempAlloc);
    for (int b = 0; b < batchCount; ++b)
    {
        const int start = static_cast<int>(ranges[b].startIndex);
        const int length = static_cast<int>(ranges[b].rangeSize);
        batches[b] = PendingBatch{renderers.data() + start, descriptions.data() + start, length, frame};
        const int fenceCount = CollectHierarchyFences(hierarchies.data() + start, length, dependencies.data());
        JobFence combined;
        if (fenceCount > 0)
            dispatcher.CombineFences(combined, dependencies.data(), fenceCount);
        dispatcher.ScheduleJob(batchFences[b], PendingBatchJob, &batches[b], combined);
    }
    dispatcher.KickJobs();
    m_LastBatchCount = batchCount;

    for (ISkinnedMeshRenderer* renderer : mainThread)
        UpdateMainThreadRenderer(*renderer, frame);
    SyncFences(batchFences, batchCount);
}

// ---- skinning lists

void SkinnedMeshRendererManager::CollectRenderersToSkin(bool withoutCloth, dynamic_array<ISkinnedMeshRenderer*>* out)
{
    ISkinnedRendererModule& module = GetSkinnedRendererModule();
    if (module.GetLegacyClampBlendShapeWeights())
    {
        m_BlendShapeWeightRange[0] = 0.0f;
        m_BlendShapeWeightRange[1] = 1.0f;
    }
    else
    {
        m_BlendShapeWeightRange[0] = -INFINITY;
        m_BlendShapeWeightRange[1] = INFINITY;
    }
    dynamic_array<ISkinnedMeshRenderer*> gathered(kMemTempAlloc);
    for (uint32_t slot = 0; slot < m_Pool.GetUsedCount(); ++slot)
    {
        ISkinnedMeshRenderer* renderer = m_Renderers[slot];
        if (renderer == nullptr || !(m_VisibleSet.Get(slot) || m_UpdateWhenOffscreenSet.Get(slot)))
            continue;
        if (renderer->HasCloth() != !withoutCloth)
            continue;
        gathered.push_back(renderer);
    }
    if (gathered.empty())
        return;
    module.SkinRenderers(gathered.data(), static_cast<int32_t>(gathered.size()), withoutCloth);
    if (out != nullptr)
        out->assign(gathered.begin(), gathered.end());
}

void SkinnedMeshRendererManager::CollectClothRenderers(dynamic_array<ISkinnedMeshRenderer*>& out)
{
    out.clear();
    for (uint32_t slot = 0; slot < m_Pool.GetUsedCount(); ++slot)
    {
        ISkinnedMeshRenderer* renderer = m_Renderers[slot];
        if (renderer == nullptr || !(m_VisibleSet.Get(slot) || m_UpdateWhenOffscreenSet.Get(slot)) || !renderer->HasCloth())
            continue;
        renderer->UpdateCloth();
        out.push_back(renderer);
    }
}
