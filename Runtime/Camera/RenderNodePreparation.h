#pragma once
// Render node preparation: after culling, the visible entries of up to five visible lists are
// turned into render nodes in a RenderNodeQueue. The entries are split into up to 16 ranges
// (at least 128 entries each), one job per range; each job calls the job producer registered
// for each entry's renderer type. A producer that cannot build a renderer on a job (materials
// not ready, a type without a job producer) defers it; FinishRenderNodeQueue builds the
// deferred ones on the main thread after the jobs and places them after the job-built nodes.
//
// Range jobs write only their own range of nodes, paged buffer and deferred list; the combine
// step closes the gaps once all of them ran. Node order is therefore not the visible order.

#include <cstdint>
#include "Runtime/Threading/JobQueue.h"

class PagedBuffer;
class RenderNodeQueue;
struct RenderNode;
struct SceneNode;
struct RenderNodePreparation;
struct RenderNodeRangeContext;

constexpr int kRenderNodeVisibleListCount = 5;
constexpr int kRenderNodeMaxRanges = 16;
constexpr int kRenderNodeMinimumRange = 128;

// One visible list: indices into the node array of its source.
struct RenderNodeVisibleList
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
};

// Builds nodes for the run of entries of its own renderer type starting at the range's
// position, advancing the position past them and the write index past the nodes it wrote.
typedef void (*RenderNodeProducer)(RenderNodeRangeContext& range);

// ---- preparation flags
constexpr int32_t kRenderNodeAddProjectors = 1;
constexpr int32_t kRenderNodeComputeLightProbes = 2;

// Fills the type's producers (null: the defaults). Start-up, main thread.
void RegisterRenderNodeProducers(int32_t rendererType, RenderNodeProducer mainThread, RenderNodeProducer job);

// Null when there is nothing to prepare. Otherwise sizes the queue's nodes for every entry
// plus extraCount and schedules the range jobs (after dependsOn).
RenderNodePreparation* PrepareRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeVisibleList* lists,
    const SceneNode* const* sources, uint32_t extraCount, int32_t flags, const JobFence& dependsOn);
// Waits for the jobs, builds the deferred renderers, frees the preparation; true when the
// queue's committed count changed. Null gives false.
bool FinishRenderNodeQueue(RenderNodePreparation* preparation);

// What a producer works on: the range's place in the visible lists and its own node writes.
struct RenderNodeRangeContext
{
    RenderNode* nodes;
    uint32_t writeIndex;
    int32_t listIndex;
    int32_t position;
    int32_t end;
    const int32_t* indices;
    const SceneNode* sourceNodes;
    RenderNodePreparation* preparation;
    int32_t rangeIndex;

    // The scene node of the entry at the position.
    const SceneNode& Current() const;
};

// The range's paged buffer.
PagedBuffer& GetRangePagedBuffer(RenderNodeRangeContext& range);
// Job producers call it for an entry they cannot build: the main thread builds it later.
void DeferRenderNode(RenderNodeRangeContext& range);
// The renderer type of the current entry.
int32_t GetCurrentRendererType(const RenderNodeRangeContext& range);
