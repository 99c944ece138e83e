#pragma once
// RenderNode and RenderNodeQueue: what culling produces for each visible renderer of a camera
// (or light) and what the render loops draw from. The render-node preparation fills the
// nodes (BaseRenderer.h's node filling); the batching and instancing code reads them.
//
// The queue owns the memory its nodes use: side arrays (materials, property-sheet entries,
// per-type data) come from its pages, and Cleanup gives back every reference the filling took.
// The queue outlives the jobs that read it: a job scheduled over its nodes is announced with
// AddReaderFence, and the queue waits for every such fence before it lets go of its nodes.
// Main thread (or the thread that renders the queue); jobs only read.

#include <cstdint>
#include "Runtime/Camera/RendererDrawSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;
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

// A node's custom property sheet and the key copied from it when the node was set up: the
// sheet's content hash shifted left by one (bit 0 clear), and its layout hash.
struct RenderNodeCustomProperties
{
    const ShaderPropertySheet* sheet;
    uint32_t key;
    uint32_t layoutHash = 0;
};

// One material slot of a node: the material's shared record (one reference) and its custom
// render queue (-1: the shader's).
struct RenderNodeMaterial
{
    SharedMaterialData* data;
    int32_t customRenderQueue;
};

// Barycentric weights of the four probes of the tetrahedron holding the sample point.
struct LightProbeSample
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t tetrahedronIndex = -1;
    uint8_t valid = 0;
};

// Called for a node when its queue is cleaned, before its references are released.
typedef void (*RenderNodeCleanupCallback)(const RenderNodeQueue& queue, uint32_t nodeIndex);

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
        kFlagMotionVectors = 1 << 4, // draw with motionVectorDrawCallback in motion-vector passes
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

    // ---- filled from a renderer (BaseRenderer.h)
    // Bits of referenceFlags: what Cleanup must give back.
    static constexpr uint8_t kHoldsCustomProperties = 1;
    static constexpr uint8_t kHoldsMaterials = 2;
    // Bit 0 of customPropertiesHash: the custom properties are one entry per material.
    static constexpr uint32_t kCustomPropertiesArray = 1;

    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    RendererDrawSettings drawSettings;
    uint32_t nodeKind = 0; // 0 for nodes made from renderers
    int32_t layer = 0;
    int32_t materialCount = 0;
    uint32_t meshID = 0; // 0: none
    uint8_t lodMask = 0;
    uint8_t referenceFlags = 0;
    int32_t customPropertiesCount = 0; // entries customProperties holds (1 for a single sheet)
    uint32_t customPropertiesHash = 0; // kCustomPropertiesArray, or the single sheet's key
    uint32_t customPropertiesLayoutHash = 0; // the single sheet's; 0 for an array
    int16_t proxyVolumeIndex = -1;
    int16_t anchorProbeIndex = -1;
    int16_t anchorProbeImportance = -1;
    AABB probeBounds;
    LightProbeSample lightProbeSample;
    RenderNodeMaterial* materials = nullptr; // materialCount entries in the queue's pages, or null
    RenderNodeCleanupCallback cleanupCallback = nullptr;
    uint32_t drawFlags = 0;
    BaseRenderer* renderer = nullptr; // borrowed; valid until the queue is cleaned
    // Draws the node for a motion-vector pass (with last frame's vertices); null: drawCallback.
    RenderNodeDrawCallback motionVectorDrawCallback = nullptr;

    // ---- read by the render loops
    // Kind 2: a callback node, drawn through its draw callback at its own render queue.
    static constexpr uint32_t kNodeKindCallback = 2;
    int32_t callbackRenderQueue = 0;
    uint32_t secondaryOrder = 0; // a draw order within equal sort keys; 0 for most nodes
};

// A sorting group's place in the sort: the nodes of the group sort at its centre and key.
struct RenderNodeSortingGroup
{
    Vector3f center;
    uint32_t sortingKey = 0;
};

class RenderNodeQueue
{
public:
    RenderNodeQueue();
    // Nodes and pages (the allocator is named "RenderNodeQueue") under the label.
    explicit RenderNodeQueue(MemLabelId label);
    // Waits for every reader fence, then Cleanup(false).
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

    // ---- filling and cleaning
    PageAllocator& GetPageAllocator() { return m_Pages; }
    uint32_t GetCommittedCount() const { return m_CommittedCount; }
    void SetCommittedCount(uint32_t count) { m_CommittedCount = count; }
    uint32_t GetProjectorCount() const { return m_ProjectorCount; }

    // ---- what the render loops read besides the nodes
    // Sorting groups by index (a node's group index is its sortingGroup >> 12).
    dynamic_array<RenderNodeSortingGroup>& GetSortingGroups() { return m_SortingGroups; }
    const dynamic_array<RenderNodeSortingGroup>& GetSortingGroups() const { return m_SortingGroups; }
    // The callback nodes: one range of nodes in ascending render-queue order.
    uint32_t GetCallbackNodeFirst() const { return m_CallbackFirst; }
    uint32_t GetCallbackNodeCount() const { return m_CallbackCount; }
    void SetCallbackNodeRange(uint32_t first, uint32_t count)
    {
        m_CallbackFirst = first;
        m_CallbackCount = count;
    }
    void SetProjectorCount(uint32_t count) { m_ProjectorCount = count; }
    // For each node in order: its cleanup callback, then its held sheets and material records
    // released. Then the node count goes to 0 (keepMemory: the capacity stays), every page is
    // freed and both counts are 0. The caller has waited for the readers.
    void Cleanup(bool keepMemory);

private:
    void ReleaseNodeReferences(RenderNode& node);

    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    uint32_t m_CommittedCount = 0;
    uint32_t m_ProjectorCount = 0;
    dynamic_array<RenderNodeSortingGroup> m_SortingGroups;
    uint32_t m_CallbackFirst = 0;
    uint32_t m_CallbackCount = 0;
    mutable dynamic_array<JobFence> m_ReaderFences;
};
