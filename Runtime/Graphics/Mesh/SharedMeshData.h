#pragma once
// SharedMeshData: the part of a mesh that renderers, batching jobs and the graphics device
// read while the mesh object itself may change: the sub-meshes, the CPU copy of the vertex
// and index data with its channel layout, and the flags that keep a mesh out of dynamic
// batching. Shared between threads by an atomic reference count; whoever takes a reference
// for a job hands it back through the device's ReleaseSharedMeshData once the job is done.
//
// This is the least form the batching code reads; the mesh system fills it.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SubMeshData
{
    uint32_t firstByte; // of the first index in the index data
    uint32_t indexCount;
    int32_t topology; // GfxPrimitiveType
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t notBatchable; // non-zero keeps the sub-mesh out of dynamic batching
};

struct SharedMeshData
{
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
};
