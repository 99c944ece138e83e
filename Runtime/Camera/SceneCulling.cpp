#include "Runtime/Camera/SceneCulling.h"
// Scene node culling in block jobs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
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
