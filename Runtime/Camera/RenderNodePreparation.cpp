#include "Runtime/Camera/RenderNodePreparation.h"
// Render node preparation: producers, range jobs and the combine step.

#include <algorithm>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/InstalledService.h"

struct RenderNodePreparation
{
    struct Range
    {
        RenderNodeRangeContext context;
        PagedBuffer buffer;
        dynamic_array<std::pair<int32_t, int32_t>> deferred{kMemTempJobAlloc}; // (list, position)
        uint32_t written = 0;
    };

    RenderNodeQueue* queue = nullptr;
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    const SceneNode* sources[kRenderNodeVisibleListCount] = {};
    uint32_t startCount = 0;
    int32_t flags = 0;
    int32_t rangeCount = 0;
    BlockRange blocks[kRenderNodeMaxRanges];
    Range ranges[kRenderNodeMaxRanges];
    JobFence fence;
};

namespace RenderNodePreparationDetail
{
struct Producers
{
    RenderNodeProducer mainThread = nullptr;
    RenderNodeProducer job = nullptr;
};
// Filled at start-up, read by jobs afterwards.
Producers g_Producers[kRendererTypeCount];

BaseRenderer& CurrentRenderer(const RenderNodeRangeContext& range)
{
    return *range.Current().renderer;
}

// The default main-thread producer: each renderer of the run builds its own node.
void DefaultMainThreadProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        const BaseRenderer::NodeSource source{0.0f, range.writeIndex, &GetRangePagedBuffer(range), nullptr};
        // The slot may hold a node moved away by the combine step: it starts clean.
        range.nodes[range.writeIndex] = RenderNode();
        const int32_t index = CurrentRenderer(range).AddAsRenderNode(range.nodes, source);
        if (index != -1)
            range.writeIndex = uint32_t(index) + 1;
        ++range.position;
    }
}

// The default job producer: the main thread builds every live renderer of the run.
void DefaultJobProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        if ((range.Current().flags & SceneNode::kRemovalPending) == 0)
            DeferRenderNode(range);
        ++range.position;
    }
}

RenderNodeProducer JobProducerOf(int32_t type)
{
    const Producers& producers = g_Producers[type];
    return producers.mainThread != nullptr && producers.job != nullptr ? producers.job : &DefaultJobProducer;
}

RenderNodeProducer MainThreadProducerOf(int32_t type)
{
    return g_Producers[type].mainThread != nullptr ? g_Producers[type].mainThread : &DefaultMainThreadProducer;
}

// Walks the part [start, start + count) of the concatenated lists.
void RangeJob(void* userData, unsigned rangeIndex)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
    RenderNodePreparation::Range& range = preparation.ranges[rangeIndex];
    const BlockRange& block = preparation.blocks[rangeIndex];
    int64_t listStart = 0;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
    {
        const RenderNodeVisibleList& list = preparation.lists[l];
        const int64_t from = std::max<int64_t>(block.startIndex - listStart, 0);
        const int64_t to = std::min<int64_t>(block.startIndex + block.rangeSize - listStart, list.count);
        listStart += list.count;
        if (from >= to)
            continue;
        RenderNodeRangeContext& context = range.context;
        context.listIndex = l;
        context.indices = list.indices;
        context.sourceNodes = preparation.sources[l];
        context.position = int32_t(from);
        context.end = int32_t(to);
        while (context.position < context.end)
            JobProducerOf(GetCurrentRendererType(context))(context);
    }
    range.written = range.context.writeIndex - preparation.startCount - uint32_t(block.startIndex);
}

// Closes the gaps the ranges left with nodes from the ends of later ranges.
void CombineJob(void* userData)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
    dynamic_array<RenderNode>& nodes = preparation.queue->GetNodes();
    uint32_t total = 0;
    for (int32_t r = 0; r < preparation.rangeCount; ++r)
        total += preparation.ranges[r].written;
    const uint32_t base = preparation.startCount;
    int32_t source = preparation.rangeCount - 1;
    for (int32_t r = 0; r < preparation.rangeCount; ++r)
    {
        RenderNodePreparation::Range& range = preparation.ranges[r];
        const uint32_t start = uint32_t(preparation.blocks[r].startIndex);
        uint32_t at = start + range.written;
        const uint32_t end = start + uint32_t(preparation.blocks[r].rangeSize);
        while (at < end && at < total)
        {
            while (source > r && preparation.ranges[source].written == 0)
                --source;
            if (source <= r)
                break;
            RenderNodePreparation::Range& from = preparation.ranges[source];
            nodes[base + at++] = nodes[size_t(base + uint32_t(preparation.blocks[source].startIndex) + --from.written)];
            ++range.written;
        }
    }
    preparation.queue->SetCommittedCount(preparation.startCount + total);
}
}

// ---- producers

const SceneNode& RenderNodeRangeContext::Current() const
{
    return sourceNodes[indices[position]];
}

void RegisterRenderNodeProducers(int32_t rendererType, RenderNodeProducer mainThread, RenderNodeProducer job)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    RenderNodePreparationDetail::g_Producers[rendererType] = {mainThread, job};
}

PagedBuffer& GetRangePagedBuffer(RenderNodeRangeContext& range)
{
    return range.preparation->ranges[range.rangeIndex].buffer;
}

void DeferRenderNode(RenderNodeRangeContext& range)
{
    range.preparation->ranges[range.rangeIndex].deferred.push_back({range.listIndex, range.position});
}

int32_t GetCurrentRendererType(const RenderNodeRangeContext& range)
{
    return range.Current().renderer->GetDrawSettings().GetRendererType();
}

// ---- preparation

RenderNodePreparation* PrepareRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeVisibleList* lists,
    const SceneNode* const* sources, uint32_t extraCount, int32_t flags, const JobFence& dependsOn)
{
    using namespace RenderNodePreparationDetail;
    int32_t total = 0;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
        total += lists[l].count;
    if (total == 0 && extraCount == 0)
        return nullptr;
    RenderNodePreparation* preparation = KELVO_NEW(RenderNodePreparation, kMemTempJobAlloc)();
    preparation->queue = &queue;
    preparation->flags = flags;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
    {
        preparation->lists[l] = lists[l];
        preparation->sources[l] = sources[l];
    }
    preparation->startCount = queue.GetCommittedCount();
    // Nodes from the committed ones on: ranges write at their block's start past them.
    queue.GetNodes().resize_initialized(preparation->startCount + uint32_t(total) + extraCount);
    preparation->rangeCount = total > 0 ? ConfigureBlockRanges(preparation->blocks, total, kRenderNodeMinimumRange) : 0;
    for (int32_t r = 0; r < kRenderNodeMaxRanges; ++r)
    {
        RenderNodePreparation::Range& range = preparation->ranges[r];
        range.buffer = PagedBuffer(queue.GetPageAllocator());
        const uint32_t first = r < preparation->rangeCount ? preparation->startCount + uint32_t(preparation->blocks[r].startIndex) : 0;
        range.context = RenderNodeRangeContext{queue.GetNodes().data(), first, 0, 0, 0, nullptr, nullptr, preparation, r};
    }
    if (preparation->rangeCount > 0)
        ScheduleJobForEachDepends(preparation->fence, &RangeJob, preparation, preparation->rangeCount, dependsOn, &CombineJob);
    return preparation;
}

bool FinishRenderNodeQueue(RenderNodePreparation* preparation)
{
    using namespace RenderNodePreparationDetail;
    if (preparation == nullptr)
        return false;
    SyncFence(preparation->fence);
    RenderNodeQueue& queue = *preparation->queue;
    uint32_t next = queue.GetCommittedCount();
    for (int32_t r = 0; r < preparation->rangeCount; ++r)
    {
        RenderNodePreparation::Range& range = preparation->ranges[r];
        RenderNodeRangeContext& context = range.context;
        context.writeIndex = next;
        for (const auto& [list, position] : range.deferred)
        {
            context.listIndex = list;
            context.indices = preparation->lists[list].indices;
            context.sourceNodes = preparation->sources[list];
            context.position = position;
            context.end = position + 1;
            MainThreadProducerOf(GetCurrentRendererType(context))(context);
        }
        next = context.writeIndex;
    }
    queue.SetCommittedCount(next);
    queue.GetNodes().resize_uninitialized(next + queue.GetProjectorCount());
    const bool changed = next + queue.GetProjectorCount() != preparation->startCount;
    KELVO_DELETE(preparation, kMemTempJobAlloc);
    return changed;
}
