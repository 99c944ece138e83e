#pragma once
// Dynamic batching of render nodes: when a render loop draws a run of nodes that share one
// material pass, small meshes are merged on the fly. Worker jobs transform their vertices to
// world space and write them, with their indices, into the device's shared dynamic geometry
// buffers, and the group is drawn with one call. Static-batch members are drawn as one run
// through their node's draw callback; everything else node by node.
//
// Runs on the thread that renders the node queue. The batch jobs read the meshes' CPU data,
// kept alive by a reference taken per mesh and handed back through the device's
// ReleaseSharedMeshData after the draw; the job memory (label TempJobAlloc) is freed by the
// job's clean-up, not by the builder.

#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
struct SharedMeshData;

// What the render loop's batching settings say.
struct DynamicBatchingSettings
{
    uint8_t dynamicBatching = 1;
};

// Limits of one merged draw (16-bit indices) and of one job.
constexpr uint32_t kDynamicBatchMaxVertices = 65535;
constexpr uint32_t kDynamicBatchMaxIndices = 32000;
constexpr uint32_t kStaticBatchMaxIndices = 0x60000;
constexpr uint32_t kDynamicBatchMaxEntriesPerJob = 64;
constexpr uint32_t kDynamicBatchMaxJobsPerGroup = 88;
constexpr uint32_t kDynamicBatchMeshVertexLimit = 300;
constexpr uint32_t kDynamicBatchChannelVertexLimit = 900;

// Transform flags of a batch entry.
enum DynamicBatchTransformFlags : int32_t
{
    kBatchNormalAvailable = 1 << 0,
    kBatchTangentAvailable = 1 << 1,
    kBatchNormalFromScaledMesh = 1 << 2, // the mesh has normals the pass does not read
    kBatchNormalSynthesized = 1 << 3,
    kBatchColorSynthesized = 1 << 4,
    kBatchTexCoordSynthesized = 1 << 5,
    kBatchTangentSynthesized = 1 << 6,
    kBatchNormalizeNormals = 1 << 7, // scaled node
};

struct DynamicBatchEntry
{
    float worldMatrix[16];
    const uint16_t* indices; // null when the sub-mesh lies outside the index data
    const uint8_t* vertexData;
    int32_t indexCount;
    int32_t firstVertex;
    int32_t vertexCount;
    uint64_t sourceLayout; // see PackBatchSourceLayout
    int32_t transformFlags;
};

struct DynamicBatchJob
{
    int32_t topology;
    int32_t firstVertex; // in the group's vertex reservation
    int32_t availableChannels;
    int32_t vertexStride;
    int32_t entryCount;
    DynamicBatchEntry entries[kDynamicBatchMaxEntriesPerJob];
};

// The packed source layout of a mesh: bits 0-31 byte offset of the second stream's first
// wanted channel, 32-39 bytes of wanted channels in it, 40-47 its stride, 48-55 the stride of
// stream 0.
uint64_t PackBatchSourceLayout(uint32_t secondOffset, uint32_t secondBytes, uint32_t secondStride, uint32_t stride0);

// Draws every item of the list, batching where allowed.
void DrawRenderNodesBatched(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t itemCount,
    const DynamicBatchingSettings& settings, uint32_t channelMask);
// Channel bits 3-11 (colour and texture coordinates) filled from the lowest set one to the
// highest; the other bits kept.
uint32_t WidenBatchChannelMask(uint32_t channelMask);
// At most 300 vertices, a CPU copy that is readable, set channels x vertices at most 900 and
// neither not-batchable word set.
bool CanBatchDynamically(const SharedMeshData& mesh, uint32_t channelMask, uint32_t vertexCount,
    uint32_t subMeshNotBatchable);
// Builds the jobs for a run of at least two items and draws it.
void BuildDynamicBatch(GfxDevice& device, const RenderNodeQueue& queue, const RenderBatchItem* items,
    uint32_t itemCount, uint32_t requestedChannels, uint32_t availableChannels, const VertexChannelsInfo& firstLayout,
    int32_t topology);
// Writes vertexCount vertices from firstVertex, transformed to world space, in the batch layout;
// returns the count.
uint32_t CopyTransformedVertices(uint8_t* destination, const float* worldMatrix, const uint8_t* vertexData,
    uint32_t firstVertex, uint32_t vertexCount, uint64_t sourceLayout, int32_t transformFlags, int32_t passThrough);
// The index count an item adds to a batch group (strips are joined, quads become triangles).
uint32_t BatchIndexCount(int32_t topology, uint32_t indexCount, bool firstInGroup);
