#pragma once
// Records of the threaded device's command stream that the client writes whole and the worker
// copies out whole (the fixed part of a command; the variable part follows it). Both sides
// include this header so the layouts cannot drift apart; sizes are part of the stream format.
//
// | record                     | command | size |
// |----------------------------|---------|------|
// | GeometryJobBuffersRecord   | 10047   | 104  |
// | DynamicGeometryJobRecord   | 10049   | 112  |
// | DynamicBatchBeginRecord    | 10051   | 48   |
// | DynamicBatchMeshRecord     | 10052   | 96   |
// | ReflectComputeRecord       | 10181   | 40   |
// | DrawBuffersIndirectRecord  | 10132   | 40   |

#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Matrix4x4.h"

struct ComputeProgramReflection;
struct ClientComputeProgramCell;
class GfxBuffer;
struct VertexChannelsInfo;
class VertexDeclaration;

// DrawGeometryJobBuffers: both chunks by value (a missing one has its flag 0), then the
// draw ranges follow (rangeCount x 32 bytes).
struct GeometryJobBuffersRecord
{
    GeometryBufferChunk vertexChunk;
    uint64_t vertexStride;
    GeometryBufferChunk indexChunk;
    int64_t indexStride;
    int32_t jobIndex;
    uint8_t hasVertexChunk, hasIndexChunk, zero[2];
    uint64_t rangeCount;
    VertexDeclaration* declaration;
};
static_assert(sizeof(GeometryJobBuffersRecord) == 104);

// ScheduleDynamicGeometryJob: the caller keeps `chunks` alive until the job ran (as it does
// for the concrete device, whose job writes into them).
struct DynamicGeometryJobRecord
{
    int32_t jobIndex;
    uint8_t hasVertexChunk, hasIndexChunk, zero[2];
    GeometryJobChunkFunc function;
    GeometryJobCombineFunc combine;
    GeometryJobFenceFunc fence;
    GeometryJobChunk* chunks;
    int32_t chunkCount, zero2;
    GeometryBufferChunk vertexChunk;
    GeometryBufferChunk indexChunk;
};
static_assert(sizeof(DynamicGeometryJobRecord) == 112);

struct DynamicBatchBeginRecord
{
    uint32_t channelWordA, channelWordB;
    uint64_t vertexStride;
    const VertexChannelsInfo* channels;
    uint64_t maxVertices, maxIndices;
    int32_t topology, zero;
};
static_assert(sizeof(DynamicBatchBeginRecord) == 48);

// The mesh's vertex and index memory stays the caller's until the batch ends.
struct DynamicBatchMeshRecord
{
    Matrix4x4f matrix;
    const uint8_t* vertices;
    uint32_t firstVertex, vertexCount;
    const uint16_t* indices;
    uint32_t indexCount, channelFlags;
};
static_assert(sizeof(DynamicBatchMeshRecord) == 96);

// ReflectComputeProgram: the program travels as its client cell; the reflection is filled
// before the worker signals completion.
struct ReflectComputeRecord
{
    ClientComputeProgramCell* cell;
    ComputeProgramReflection* reflection;
    void* extraA;
    void* extraB;
    uint8_t keepExisting;
    uint8_t zero[7];
};
static_assert(sizeof(ReflectComputeRecord) == 40);

// DrawBuffersIndirect; streamCount x 16 bytes of streams follow (8-aligned).
struct DrawBuffersIndirectRecord
{
    GfxBuffer* indexBuffer;
    int32_t streamCount, zero;
    VertexDeclaration* declaration;
    int32_t topology, argsBuffer;
    uint32_t argsOffset, zero2;
};
static_assert(sizeof(DrawBuffersIndirectRecord) == 40);
