#pragma once
// SharedMeshData: the part of a mesh that renderers, batching jobs and the graphics device
// read while the mesh object itself may change: the sub-meshes, the CPU copy of the vertex
// and index data with its channel layout, and the flags that keep a mesh out of dynamic
// batching. Shared between threads by an atomic reference count; whoever takes a reference
// for a job hands it back through the device's ReleaseSharedMeshData once the job is done.
//
// The mesh owns the data (vertices, indexBuffer, subMeshes, bindPoses, the bone-weight caches,
// indexFormat); the flat fields before them are the view dynamic batching reads, refreshed by
// RefreshBatchView after every write. A block with a reference count above 1 is never written:
// the mesh copies it first (Mesh::UnshareMeshData).

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SubMeshData
{
    uint32_t firstByte; // of the first index in the index data
    uint32_t indexCount;
    int32_t topology; // GfxPrimitiveType
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t notBatchable; // non-zero keeps the sub-mesh out of dynamic batching
    AABB localAABB{}; // of the vertices its indices reach
    uint32_t baseVertex = 0; // added to every index when drawing
    // Where the triangle-list form of a quads or strip sub-mesh starts in the uploaded index
    // buffer, and its index count; not stored.
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
};
using SubMesh = SubMeshData;

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

enum MeshIndexFormat : uint32_t
{
    kMeshIndexFormat16 = 0,
    kMeshIndexFormat32 = 1,
};

struct SharedMeshData
{
    SharedMeshData() : SharedMeshData(kMemVertexData) {}
    explicit SharedMeshData(MemLabelId ownerLabel);
    SharedMeshData(const SharedMeshData&) = delete;
    SharedMeshData& operator=(const SharedMeshData&) = delete;
    // A copy of every field of source, reference count 1 (the mesh's unshare).
    void CopyFrom(const SharedMeshData& source);
    // The batching view from the mesh's data.
    void RefreshBatchView();
    uint32_t GetIndexStride() const { return indexFormat == kMeshIndexFormat32 ? 4 : 2; }

    dynamic_array<SubMeshData> subMeshes;
    const uint8_t* vertexData = nullptr; // the CPU copy; null when the mesh keeps none
    uint32_t stream0Stride = 0;
    const uint8_t* indexData = nullptr; // 16-bit indices
    uint32_t indexDataSize = 0; // bytes
    VertexChannelsInfo channels; // per channel: stream, offset, format, dimension
    uint32_t availableChannels = 0; // bit c: channel c is present
    uint8_t readable = 1;
    uint32_t notBatchable = 0;
    // What the mesh system binds for a channel mask (compared by identity); null when it
    // cannot provide the inputs.
    const void* vertexInputState = nullptr;
    std::atomic<int32_t> refCount{1};

    // ---- the mesh's data
    MemLabelId label;
    VertexData vertices;
    dynamic_array<uint8_t> indexBuffer; // every sub-mesh's indices back to back
    dynamic_array<Matrix4x4f> bindPoses;
    dynamic_array<int32_t> oneBoneWeights; // caches of Mesh::GetSkin, empty until asked
    dynamic_array<BoneWeights2> twoBoneWeights;
    dynamic_array<BoneWeights4> fourBoneWeights;
    uint32_t indexFormat = kMeshIndexFormat16;
};

// Drops one reference; the last one frees the block (with its own label). Any thread: the
// graphics device calls it, in command order, for the reference an upload handed it.
void ReleaseSharedMeshDataReference(SharedMeshData* data);
