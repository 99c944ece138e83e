#include "Runtime/Camera/CullingOutput.h"
// The culling family's bodies: culling results, scene node culling, the culling driver, the
// renderer scene and the drawing helpers (one header each).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

VisibleRendererCallbackList& GetVisibleRendererCallbacks(int kind)
{
    return GetGlobalCallbacks().visibleRenderers[kind];
}

void DispatchRendererKind(VisibleRendererCallbackList& callbacks, BaseRenderer* const* renderers, int count, const CullingViewInfo& view)
{
    // The list marks itself as being invoked: entries removed by a callback are only
    // cleared until the walk ends, then compacted in order.
    callbacks.Invoke(renderers, count, view);
}

void DispatchVisibleRenderers(const dynamic_array<BaseRenderer*> (&renderersByKind)[kVisibleRendererKindCount], const CullingViewInfo& view)
{
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
    {
        const dynamic_array<BaseRenderer*>& renderers = renderersByKind[kind];
        if (renderers.empty())
            continue;
        DispatchRendererKind(GetVisibleRendererCallbacks(kind), renderers.data(), static_cast<int>(renderers.size()), view);
    }
}

CullingOutput::CullingOutput()
    : workBuffers{}
    , occlusionData(nullptr)
    , visibleByKind{
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc)}
    , sharedReferences(kMemTempJobAlloc)
    , useSharedFlags{false, false}
    , lights(kMemTempJobAlloc)
    , terrainCulling(nullptr)
    , extraBuffer(nullptr)
    , sharedCullingData(nullptr)
    , enabledFlags{true, true}
    , shadowDistance(-1.0f)
    , visibleNodes{dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc),
          dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc),
          dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc)}
    , willRenderRenderers(kMemTempJobAlloc)
{
    static_assert(kVisibleRendererKindCount == 14, "one initialiser per renderer kind");
}

CullingOutput::~CullingOutput()
{
    // Jobs may still write any buffer below: nothing is freed before they are done.
    SyncFences();
    if (sharedCullingData != nullptr)
    {
        sharedCullingData->Release();
        sharedCullingData = nullptr;
    }
    IUmbra* umbra = GetIUmbra();
    if (occlusionData != nullptr && umbra != nullptr)
        umbra->ReleaseOcclusionData(occlusionData);
    occlusionData = nullptr;
    for (LightEntry& light : lights)
    {
        for (void*& buffer : light.workBuffers)
        {
            KELVO_FREE(kMemTempJobAlloc, buffer);
            buffer = nullptr;
        }
        if (light.occlusionData != nullptr && umbra != nullptr)
            umbra->ReleaseOcclusionData(light.occlusionData);
        light.occlusionData = nullptr;
    }
    for (void*& buffer : workBuffers)
    {
        KELVO_FREE(kMemTempJobAlloc, buffer);
        buffer = nullptr;
    }
    ITerrainManager* terrain = GetITerrainManager();
    if (terrain != nullptr)
        terrain->ReleaseCullingHandle(terrainCulling);
    terrainCulling = nullptr;
    KELVO_FREE(kMemTempJobAlloc, extraBuffer);
    extraBuffer = nullptr;
    ReleaseSharedReferences(sharedReferences);
}

void CullingOutput::SyncFences()
{
    JobFence* const order[kMainFenceCount] = {&mainFences[1], &mainFences[0], &mainFences[3], &mainFences[2]};
    for (JobFence* fence : order)
    {
        if (!fence->IsEmpty())
            SyncFence(*fence);
    }
    for (JobFence& fence : furtherFences)
    {
        if (!fence.IsEmpty())
            SyncFence(fence);
    }
    if (!finalFence.IsEmpty())
        SyncFence(finalFence);
    for (LightEntry& light : lights)
    {
        if (!light.fence.IsEmpty())
            SyncFence(light.fence);
    }
}

void CullingOutput::CopySharedReferences(const CullingOutput& from, CullingOutput& to)
{
    if (&from == &to)
        return;
    ReleaseSharedReferences(to.sharedReferences);
    to.sharedReferences.assign(from.sharedReferences.begin(), from.sharedReferences.end());
    for (SharedCullingObject* reference : to.sharedReferences)
    {
        if (reference != nullptr)
            reference->Retain();
    }
    to.useSharedFlags[0] = from.useSharedFlags[0];
    to.useSharedFlags[1] = from.useSharedFlags[1];
}

void CullingOutput::ReleaseSharedReferences(dynamic_array<SharedCullingObject*>& references)
{
    for (SharedCullingObject* reference : references)
    {
        if (reference != nullptr)
            reference->Release();
    }
    references.clear_dealloc();
}

// ======== scene node culling (SceneCulling.h)

namespace SceneCullingDetail
{
constexpr uint32_t kShadowsOnly = 3;

// One list's culling: freed by its combine step.
struct ListJob
{
    const SceneCullingContext* context;
    const SceneCullingParameters* parameters;
    const SceneNodeList* list;
    int32_t listIndex;
    dynamic_array<int32_t>* output;
    BlockRange ranges[16];
    int32_t rangeCount;
};

bool CastsForCamera(const SceneNode& node)
{
    return (node.flags >> SceneNode::kShadowCastingShift) != kShadowsOnly;
}

// Keeps the indices whose bounds pass the frustum; the new count.
int32_t FrustumCull(const ListJob& job, int32_t* indices, int32_t count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (IsInsideFrustum(job.list->bounds[indices[i]], job.context->planes, job.context->planeCount))
            indices[kept++] = indices[i];
    }
    return kept;
}

// The dynamic list under occlusion: dynamic occludees go through the occlusion test, the
// others through the frustum alone; the result is sorted again.
int32_t CullDynamicWithOcclusion(const ListJob& job, int32_t* indices, int32_t count)
{
    dynamic_array<int32_t> frustumOnly(kMemTempJobAlloc);
    int32_t occludees = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (job.list->nodes[indices[i]].dynamicOccludee != 0)
            indices[occludees++] = indices[i];
        else
            frustumOnly.push_back(indices[i]);
    }
    job.parameters->occlusion->CullBoxes(job.list->bounds, indices, occludees);
    const int32_t others = FrustumCull(job, frustumOnly.data(), int32_t(frustumOnly.size()));
    std::copy(frustumOnly.begin(), frustumOnly.begin() + others, indices + occludees);
    std::sort(indices, indices + occludees + others);
    return occludees + others;
}

void BlockJob(void* userData, unsigned rangeIndex)
{
    ListJob& job = *static_cast<ListJob*>(userData);
    const bool occlusion = job.parameters->useOcclusion && job.parameters->occlusion != nullptr;
    if (occlusion && job.listIndex == kSceneNodeListStatic)
        return;
    BlockRange& range = job.ranges[rangeIndex];
    int32_t* out = job.output->data() + range.startIndex;
    int32_t count = 0;
    for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const SceneNode& node = job.list->nodes[i];
        if (CastsForCamera(node) && IsSceneNodeVisible(node, *job.context))
            out[count++] = int32_t(i);
    }
    if (!occlusion)
        count = FrustumCull(job, out, count);
    else if (job.listIndex == kSceneNodeListDynamic)
        count = CullDynamicWithOcclusion(job, out, count);
    else
        job.parameters->occlusion->CullBoxes(job.list->bounds, out, count);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (IsWithinLayerCullDistance(job.list->bounds[out[i]], job.list->nodes[out[i]], *job.context))
            out[kept++] = out[i];
    }
    if (job.context->customFilter != nullptr)
        job.context->customFilter(job.list->nodes, job.list->bounds, out, kept, job.context->customFilterUserData);
    range.rangesTotal = kept; // the survivors of this block
}

void CombineJob(void* userData)
{
    ListJob* job = static_cast<ListJob*>(userData);
    dynamic_array<int32_t>& output = *job->output;
    if (job->parameters->useOcclusion && job->parameters->occlusion != nullptr && job->listIndex == kSceneNodeListStatic)
    {
        // The occlusion query filled the list; the node tests still apply.
        size_t kept = 0;
        for (int32_t index : output)
        {
            const SceneNode& node = job->list->nodes[index];
            if (CastsForCamera(node) && IsSceneNodeVisible(node, *job->context) &&
                IsWithinLayerCullDistance(job->list->bounds[index], node, *job->context))
                output[kept++] = index;
        }
        output.resize_uninitialized(kept);
    }
    else
    {
        int64_t total = 0;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const BlockRange& range = job->ranges[r];
            std::copy(output.begin() + range.startIndex, output.begin() + range.startIndex + range.rangesTotal,
                output.begin() + total);
            total += range.rangesTotal;
        }
        output.resize_uninitialized(size_t(total));
    }
    KELVO_DELETE(job, kMemTempJobAlloc);
}
}

// ---- the node tests

bool IsSceneNodeVisible(const SceneNode& node, const SceneCullingContext& context)
{
    if ((context.cullingMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
        return false;
    if ((node.sceneMask & context.sceneCullingMask) == 0 || node.renderer == nullptr)
        return false;
    if ((node.flags & SceneNode::kRemovalPending) != 0)
        return false;
    const uint32_t group = node.flags & SceneNode::kLODGroupMask;
    if (group == 0 || context.lodActiveMasks == nullptr)
        return true;
    return (context.lodActiveMasks[node.lodDataIndex][group] & node.lodMask) != 0;
}

bool IsWithinLayerCullDistance(const AABB& bounds, const SceneNode& node, const SceneCullingContext& context)
{
    const float value = context.layerCullDistances[uint32_t(node.layer) & 31u];
    if (context.layerCullMode == kLayerCullSpherical)
        return value == 0.0f || SqrMagnitude(bounds.m_Center - context.cameraPosition) <= value * value;
    if (context.layerCullMode == kLayerCullPlanar)
    {
        const Vector3f& n = context.planarCullNormal;
        const Vector3f& e = bounds.m_Extent;
        return value + Dot(n, bounds.m_Center) + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z >= 0.0f;
    }
    return true;
}

bool IsInsideFrustum(const AABB& bounds, const Plane* planes, int32_t planeCount)
{
    for (int32_t p = 0; p < planeCount; ++p)
    {
        const Vector3f& n = planes[p].normal;
        const float reach = std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
        if (Dot(n, bounds.m_Center) + planes[p].distance + reach < 0.0f)
            return false;
    }
    return true;
}

int32_t CountNonEmptyNodeLists(const SceneNodeList (&lists)[kSceneNodeListCount])
{
    int32_t count = 0;
    for (const SceneNodeList& list : lists)
        count += list.count != 0 ? 1 : 0;
    return count;
}

int32_t GetSceneCullingBlockCount(int32_t nodeCount)
{
    return CalculateJobCount(nodeCount, kSceneCullingMinimumBlock);
}

void ScheduleSceneNodeCulling(JobFence& fence, CullingOutput& output, const SceneCullingParameters& parameters,
    const SceneCullingContext& context)
{
    using namespace SceneCullingDetail;
    JobBatchDispatcher dispatcher;
    const JobFence dependsOn = fence;
    JobFence listFences[kSceneNodeListCount];
    int32_t scheduled = 0;
    const bool occlusion = parameters.useOcclusion && parameters.occlusion != nullptr;
    for (int32_t l = 0; l < kSceneNodeListCount; ++l)
    {
        const SceneNodeList& list = parameters.lists[l];
        if (list.count <= 0)
            continue;
        ListJob* job = KELVO_NEW(ListJob, kMemTempJobAlloc)();
        job->context = &context;
        job->parameters = &parameters;
        job->list = &list;
        job->listIndex = l;
        job->output = &output.visibleNodes[l];
        // The static list under occlusion arrives filled by the occlusion query.
        if (!(occlusion && l == kSceneNodeListStatic))
            job->output->resize_uninitialized(size_t(list.count));
        const int32_t blocks = occlusion && l == kSceneNodeListStatic ? 1 : GetSceneCullingBlockCount(list.count);
        job->rangeCount = ConfigureBlockRangesWithJobCount(job->ranges, list.count, blocks);
        dispatcher.ScheduleJobForEach(listFences[scheduled++], &BlockJob, job, job->rangeCount, &CombineJob, dependsOn);
    }
    if (scheduled > 0)
        dispatcher.CombineFences(fence, listFences, scheduled);
}

// ======== the culling driver (CullScene.h)

namespace CullSceneDetail
{
constexpr int kNodeCullingFence = 0;
constexpr int kCollectionFence = 1;

// The collection job's input: freed by the job.
struct Collection
{
    CullingOutput* result;
    const SceneCullingParameters* parameters;
    bool typeHasCallbacks[kVisibleRendererKindCount];
};

void CollectRenderers(void* userData)
{
    Collection* collection = static_cast<Collection*>(userData);
    CullingOutput& result = *collection->result;
    for (int l = 0; l < kSceneNodeListCount; ++l)
    {
        const SceneNodeList& list = collection->parameters->lists[l];
        for (int32_t index : result.visibleNodes[l])
        {
            const SceneNode& node = list.nodes[index];
            if ((node.flags & SceneNode::kHasWillRenderObject) != 0)
                result.willRenderRenderers.push_back(node.renderer);
            const int kind = node.renderer->GetDrawSettings().GetRendererType();
            if (kind < kVisibleRendererKindCount && collection->typeHasCallbacks[kind])
                result.visibleByKind[kind].push_back(node.renderer);
        }
    }
    KELVO_DELETE(collection, kMemTempJobAlloc);
}

void SendWillRenderObject(const CullingOutput& result)
{
    dynamic_array<RendererSceneMember*> members(kMemTempAlloc);
    for (BaseRenderer* renderer : result.willRenderRenderers)
    {
        if (RendererSceneMember* member = renderer->GetSceneMember())
            members.push_back(member);
    }
    GetRendererScene().SendWillRenderObject(members.data(), int32_t(members.size()));
}
}

void CullScene(CullingOutput& result, const SceneCullingParameters& parameters, const SceneCullingContext& context)
{
    using namespace CullSceneDetail;
    JobFence& nodeCulling = result.mainFences[kNodeCullingFence];
    ScheduleSceneNodeCulling(nodeCulling, result, parameters, context);

    // Which types anyone listens for is read now, on the main thread that registers them.
    Collection* collection = KELVO_NEW(Collection, kMemTempJobAlloc)();
    collection->result = &result;
    collection->parameters = &parameters;
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
        collection->typeHasCallbacks[kind] = GetVisibleRendererCallbacks(kind).GetCount() != 0;
    ScheduleJobDepends(result.mainFences[kCollectionFence], &CollectRenderers, collection, nodeCulling);

    SyncFence(nodeCulling);
    const dynamic_array<int32_t>& statics = result.visibleNodes[kSceneNodeListStatic];
    const dynamic_array<int32_t>& dynamics = result.visibleNodes[kSceneNodeListDynamic];
    GetRendererScene().MarkVisible(statics.data(), int32_t(statics.size()), dynamics.data(), int32_t(dynamics.size()));

    SyncFence(result.mainFences[kCollectionFence]);
    SendWillRenderObject(result);
    if (RendererTypeCallbacks* types = GetRendererTypeCallbacksPtr())
        types->ProcessAllChanges(nullptr);
}

// ======== the renderer scene (RendererScene.h)

namespace RendererSceneDetail
{
RendererScene* g_Scene = nullptr; // label Renderer; made on first use

// Raises the culling counter for its life: notifications run script code that may add or
// remove renderers, which must then be queued.
class CullingScope
{
public:
    explicit CullingScope(RendererScene& scene) : m_Scene(scene) { m_Scene.SetCullingInProgress(true); }
    ~CullingScope() { m_Scene.SetCullingInProgress(false); }
    CullingScope(const CullingScope&) = delete;
    CullingScope& operator=(const CullingScope&) = delete;

private:
    RendererScene& m_Scene;
};
}

RendererSceneMember* RendererScene::MemberOf(SceneNode& node)
{
    return node.renderer != nullptr ? node.renderer->GetSceneMember() : nullptr;
}

RendererScene& GetRendererScene()
{
    using namespace RendererSceneDetail;
    if (g_Scene == nullptr)
        g_Scene = KELVO_NEW(RendererScene, kMemRenderer)();
    return *g_Scene;
}

void DestroyRendererScene()
{
    using namespace RendererSceneDetail;
    KELVO_DELETE(g_Scene, kMemRenderer);
    g_Scene = nullptr;
}

RendererScene::RendererScene()
    : m_IntermediateRenderers(KELVO_NEW(IntermediateRendererList, kMemRenderer)()), m_PendingAdditions(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray)
{
}

RendererScene::~RendererScene()
{
    KELVO_DELETE(m_IntermediateRenderers, kMemRenderer);
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear();
}

// ---- membership

int32_t RendererScene::AddRenderer(RendererSceneMember& renderer)
{
    if (IsCullingInProgress())
    {
        QueueAddition(renderer);
        return -1;
    }
    return AddNode(&renderer, renderer.GetBaseRenderer().GetLayer());
}

int32_t RendererScene::AddNode(RendererSceneMember* renderer, int32_t layer)
{
    SceneNode node;
    node.renderer = renderer != nullptr ? &renderer->GetBaseRenderer() : nullptr;
    node.layer = layer;
    if (renderer != nullptr)
        node.sceneMask = renderer->GetSceneMask();
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return int32_t(m_Nodes.size()) - 1;
}

RendererSceneMember* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    if (IsCullingInProgress())
        return QueueRemoval(handle);
    RendererSceneMember* removed = MemberOf(m_Nodes[size_t(handle)]);
    RemoveNow(handle);
    return removed;
}

void RendererScene::CancelPendingAddition(RendererSceneMember& renderer)
{
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer == &renderer)
        {
            addition.renderer = nullptr;
            return;
        }
    }
}

void RendererScene::SetCullingInProgress(bool inProgress)
{
    m_CullingCounter += inProgress ? 1 : -1;
    m_IntermediateRenderers->SetCullingInProgress(inProgress);
    KELVO_ASSERT(m_CullingCounter >= 0);
}

void RendererScene::QueueAddition(RendererSceneMember& renderer)
{
    PendingAddition* found = nullptr;
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer == &renderer)
            found = &addition;
    }
    if (found == nullptr)
    {
        m_PendingAdditions.push_back(PendingAddition{&renderer, 1});
        found = &m_PendingAdditions.back();
    }
    found->addEarly = 1;
    // Re-added after a removal in the same pass: the old node goes first.
    for (int32_t handle : m_PendingRemovals)
    {
        if (MemberOf(m_Nodes[size_t(handle)]) == &renderer)
            found->addEarly = 0;
    }
}

RendererSceneMember* RendererScene::QueueRemoval(int32_t handle)
{
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer != nullptr && addition.renderer->GetSceneHandle() == handle)
            addition.renderer = nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    node.flags |= SceneNode::kRemovalPending;
    if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
        m_PendingRemovals.push_back(handle);
    return MemberOf(node);
}

void RendererScene::RemoveNow(int32_t handle)
{
    if (handle < m_StaticCount)
    {
        // The static part keeps its order: the slot stays as a placeholder.
        m_Visibility[size_t(handle)] = 0;
        m_Nodes[size_t(handle)].renderer = nullptr;
        m_Nodes[size_t(handle)].flags &= ~SceneNode::kRemovalPending;
        return;
    }
    const size_t last = m_Nodes.size() - 1;
    if (size_t(handle) != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[size_t(handle)] = m_Nodes[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        if (RendererSceneMember* moved = MemberOf(m_Nodes[size_t(handle)]))
            moved->SetSceneHandle(handle);
    }
    m_Nodes.resize_uninitialized(last);
    m_Bounds.resize_uninitialized(last);
    m_Visibility.resize_uninitialized(last);
}

// ---- per frame

void RendererScene::MarkVisible(const int32_t* staticHandles, int32_t staticCount, const int32_t* dynamicHandles,
    int32_t dynamicCount)
{
    for (int32_t i = 0; i < staticCount; ++i)
        m_Visibility[size_t(staticHandles[i])] |= kVisibleNow;
    for (int32_t i = 0; i < dynamicCount; ++i)
        m_Visibility[size_t(dynamicHandles[i] + m_StaticCount)] |= kVisibleNow;
    RendererSceneDetail::CullingScope culling(*this);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != kVisibleNow)
            continue;
        m_Visibility[i] |= kNotifiedVisible;
        if (RendererSceneMember* member = MemberOf(m_Nodes[i]))
            member->BecameVisible();
    }
}

void RendererScene::NotifyBecameInvisible()
{
    {
        RendererSceneDetail::CullingScope culling(*this);
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            RendererSceneMember* member = MemberOf(m_Nodes[i]);
            if (m_Visibility[i] == kVisibleLastFrame && member != nullptr)
                member->BecameInvisible();
            m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleNow) << 1);
        }
    }
    ApplyPendingChanges();
}

void RendererScene::RunAdditions(uint8_t addEarly)
{
    for (size_t i = 0; i < m_PendingAdditions.size(); ++i)
    {
        const PendingAddition addition = m_PendingAdditions[i];
        if (addition.addEarly == addEarly && addition.renderer != nullptr)
            addition.renderer->AddToScene();
    }
}

void RendererScene::ApplyPendingChanges()
{
    if (IsCullingInProgress())
        return;
    RunAdditions(1);
    // Highest handle first: a swap-removal never moves a node whose removal is still pending.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        RemoveNow(m_PendingRemovals[i]);
    m_PendingRemovals.clear_dealloc();
    RunAdditions(0);
    m_PendingAdditions.clear_dealloc();
}

void RendererScene::SendWillRenderObject(RendererSceneMember* const* renderers, int32_t count)
{
    RendererSceneDetail::CullingScope culling(*this);
    for (int32_t i = 0; i < count; ++i)
        renderers[i]->WillRenderObject();
}

// ======== device matrix and pixel-rect helpers (DeviceMatrixHelpers.h)

namespace DeviceMatrixHelpersDetail
{
// Written and read by the rendering thread only.
Plane g_FrustumPlanes[kFrustumPlaneCount];
constexpr float kMinimumW = 0.0000001f;
constexpr float kMinimumDepth = 0.000001f;

// A true floor: subtracting a bias just below 1 before truncating rounds -2.0 to -3 (the
// difference rounds to a whole number in float), so the floor is taken first.
int32_t FloorToPixel(float value)
{
    return FloatToInt32Saturated(std::floor(value));
}

// Row r of m as four values.
Vector4f Row(const Matrix4x4f& m, int r)
{
    return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3));
}

float Apply(const Vector4f& row, const Vector3f& p)
{
    return row.x * p.x + row.y * p.y + row.z * p.z + row.w;
}

Plane PlaneOf(const Vector4f& a, const Vector4f& b, float sign)
{
    return Plane(Vector3f(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z), a.w + sign * b.w);
}

void Normalize(Plane& plane)
{
    const float length = Magnitude(plane.normal);
    plane.normal = plane.normal / length;
    plane.distance /= length;
}

void ExtractUnnormalised(const Matrix4x4f& m, Plane (&planes)[kFrustumPlaneCount])
{
    const Vector4f r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    planes[0] = PlaneOf(r3, r0, 1.0f);
    planes[1] = PlaneOf(r3, r0, -1.0f);
    planes[2] = PlaneOf(r3, r1, 1.0f);
    planes[3] = PlaneOf(r3, r1, -1.0f);
    planes[4] = PlaneOf(r3, r2, 1.0f);
    planes[5] = PlaneOf(r3, r2, -1.0f);
}
}

// ---- device set-ups

void SetupUnitOrthoMatrices(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}

void SetupUnitOrthoMatricesStereo(GfxDevice& device, float zNear, float zFar)
{
    device.SetWorldMatrix(Matrix4x4f());
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, 0, projection);
        device.SetStereoMatrix(eye, 1, Matrix4x4f());
    }
}

void SetupPixelOrtho(const Rectf& rect, GfxDevice& device, bool resetView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (resetView)
        device.SetViewMatrix(Matrix4x4f());
}

void SetupPixelOrthoForDisplay(GfxDevice& device)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const Rectf rect(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()));
    SetViewportFromRect(device, rect);
    SetupPixelOrtho(rect, device, true);
}

// ---- pixel rectangles

RectInt RoundRectToPixels(const Rectf& rect)
{
    using namespace DeviceMatrixHelpersDetail;
    RectInt result;
    result.x = FloorToPixel(rect.x + 0.5f);
    result.y = FloorToPixel(rect.y + 0.5f);
    // 64-bit differences: saturated edges must not overflow.
    const int64_t right = FloatToInt32Saturated(rect.x + rect.width + 0.5f);
    const int64_t top = FloatToInt32Saturated(rect.y + rect.height + 0.5f);
    result.width = int32_t(std::clamp<int64_t>(right - result.x, INT32_MIN, INT32_MAX));
    result.height = int32_t(std::clamp<int64_t>(top - result.y, INT32_MIN, INT32_MAX));
    return result;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RoundRectToPixels(rect));
}

// ---- points

bool WorldToScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& viewProjection,
    const Rectf& viewport, Vector3f& out)
{
    using namespace DeviceMatrixHelpersDetail;
    const float w = Apply(Row(viewProjection, 3), point);
    if (std::fabs(w) <= kMinimumW)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float x = Apply(Row(viewProjection, 0), point);
    const float y = Apply(Row(viewProjection, 1), point);
    out.x = viewport.x + (x / w + 1.0f) * viewport.width * 0.5f;
    out.y = viewport.y + (y / w + 1.0f) * viewport.height * 0.5f;
    out.z = -Dot(cameraToWorld.GetAxisZ(), point - cameraToWorld.GetPosition());
    return true;
}

bool ScreenToWorldPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& inverseViewProjection,
    const Rectf& viewport, Vector3f& out)
{
    using namespace DeviceMatrixHelpersDetail;
    const Matrix4x4f& inverse = inverseViewProjection;
    const Vector3f n((screen.x - viewport.x) * 2.0f / viewport.width - 1.0f,
        (screen.y - viewport.y) * 2.0f / viewport.height - 1.0f, 0.95f);
    out = Vector3f(0.0f, 0.0f, 0.0f);
    const Vector4f row3 = Row(inverse, 3);
    const float w = Apply(row3, n);
    if (std::fabs(w) <= kMinimumW)
        return false;
    const Vector3f p(Apply(Row(inverse, 0), n) / w, Apply(Row(inverse, 1), n) / w, Apply(Row(inverse, 2), n) / w);
    const Vector3f forward = cameraToWorld.GetAxisZ();
    const Vector3f d = p - cameraToWorld.GetPosition();
    const float s = -Dot(forward, d);
    if (std::fabs(s) < kMinimumDepth)
        return false;
    const bool orthographic = row3.x == 0.0f && row3.y == 0.0f && row3.z == 0.0f && row3.w == 1.0f;
    if (orthographic)
        out = p + forward * (s - screen.z);
    else
        out = cameraToWorld.GetPosition() + d * (screen.z / s);
    return true;
}

// ---- planes

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount])
{
    DeviceMatrixHelpersDetail::ExtractUnnormalised(matrix, planes);
    for (Plane& plane : planes)
        DeviceMatrixHelpersDetail::Normalize(plane);
}

void ExtractProjectionPlanesRobust(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount])
{
    DeviceMatrixHelpersDetail::ExtractUnnormalised(matrix, planes);
    for (int i = 0; i < kFrustumPlaneCount - 1; ++i)
        DeviceMatrixHelpersDetail::Normalize(planes[i]);
    Plane& far = planes[kFrustumPlaneCount - 1];
    float invLength = 0.0f;
    far.normal = NormalizeRobust(far.normal, invLength, 0.0f);
    far.distance *= invLength;
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    ExtractProjectionPlanes(viewProjection, DeviceMatrixHelpersDetail::g_FrustumPlanes);
}

const Plane (&GetDeviceFrustumPlanes())[kFrustumPlaneCount]
{
    return DeviceMatrixHelpersDetail::g_FrustumPlanes;
}

// ---- savers

GfxDeviceMatrixSaver::GfxDeviceMatrixSaver(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceMatrixSaver::~GfxDeviceMatrixSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    // Setting the view resets the world matrix: the world goes back last.
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateDeviceFrustumPlanes(m_Device);
}

GfxDeviceViewProjectionSaver::GfxDeviceViewProjectionSaver(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceViewProjectionSaver::~GfxDeviceViewProjectionSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceFrustumPlanes(m_Device);
}

GfxDeviceStereoMatrixSaver::GfxDeviceStereoMatrixSaver(GfxDevice& device)
    : m_Device(device), m_Saved(device.GetSinglePassStereoSupport().IsStereoEnabled())
{
    if (m_Saved)
        m_Device.SaveStereoMatrices();
}

GfxDeviceStereoMatrixSaver::~GfxDeviceStereoMatrixSaver()
{
    if (m_Saved)
        m_Device.RestoreStereoMatrices();
}
