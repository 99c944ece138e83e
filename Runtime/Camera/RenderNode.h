#pragma once
// RenderNode and RenderNodeQueue: what culling produces for each visible renderer of a camera
// (or light) and what the render loops draw from. This is the least form the batching and
// instancing code reads; the render-node preparation fills it.
//
// The queue outlives the jobs that read it: a job scheduled over its nodes is announced with
// AddReaderFence, and the queue waits for every such fence before it lets go of its nodes.
// Main thread (or the thread that renders the queue); jobs only read.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderNodeQueue;
class ShaderPropertySheet;
struct SharedMeshData;

// One item of a run the render loop hands to a batch-draw callback.
struct RenderBatchItem
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
    uint32_t words[2];
};
static_assert(sizeof(RenderBatchItem) == 16);

// Draws `count` items of one node kind (one item, or a run of one static batch).
typedef void (*RenderNodeDrawCallback)(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count);

// A node's custom property sheet and the key copied from it when the node was set up.
struct RenderNodeCustomProperties
{
    const ShaderPropertySheet* sheet;
    uint32_t key;
};

// The renderer data a sprite renderer keeps with its node.
struct SpriteRendererNodeData
{
    float color[4];
    uint8_t flipX;
    uint8_t flipY;
};

struct RenderNode
{
    enum RendererType : uint8_t
    {
        kRendererMesh = 1,
        kRendererSprite = 5,
        kRendererFirstOtherMeshType = 12, // this and above carry a mesh too
    };
    enum Flags : uint8_t
    {
        kFlagScaled = 1 << 1, // handed to the vertex transform
        kFlagNeverBatchDynamically = 1 << 2,
        kFlagCustomPropertiesPerSubMesh = 1 << 3,
    };

    // The transform-type bit of a mirroring (odd negative) scale.
    static constexpr uint32_t kTransformNegativeScale = 1u << 2;

    Matrix4x4f worldMatrix;
    uint32_t transformType = 0; // kTransformNegativeScale and the scale kinds
    uint8_t rendererType = 0; // 6 bits, RendererType
    uint8_t flags = 0;
    uint16_t staticBatchMarker = 0; // non-zero: part of a static batch
    uint32_t staticBatchRoot = 0;
    SharedMeshData* mesh = nullptr;
    SharedMeshData* additionalStreamMesh = nullptr; // nodes with one are never batched
    RenderNodeDrawCallback drawCallback = nullptr;
    uint32_t renderingLayerMask = 0;
    float lodFade = 0.0f;
    // One entry, or with kFlagCustomPropertiesPerSubMesh one per sub-mesh from firstSubMesh.
    const RenderNodeCustomProperties* customProperties = nullptr;
    uint32_t firstSubMesh = 0;
    const void* rendererData = nullptr; // SpriteRendererNodeData for sprite renderers
    const ShaderPropertySheet* rendererProperties = nullptr; // per-renderer sheet; null when none
    int32_t instanceID = 0;
};

class RenderNodeQueue
{
public:
    RenderNodeQueue();
    // Waits for every reader fence first.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderNode>& GetNodes() const { return m_Nodes; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    // A job that reads the queue; the queue waits for it before it is freed.
    void AddReaderFence(const JobFence& fence) const;
    size_t GetReaderFenceCount() const { return m_ReaderFences.size(); }
    void WaitForReaders();

private:
    dynamic_array<RenderNode> m_Nodes;
    mutable dynamic_array<JobFence> m_ReaderFences;
};
