#pragma once
// DynamicVBO: the device's shared buffer for geometry written by the CPU each frame. A caller
// takes a chunk (room for a number of vertices and 16-bit indices), writes into it, releases
// it with the counts written and draws it. The threaded device's form stages the chunk and
// sends it to the worker (ThreadedDynamicVBO). This form stages the chunk in CPU memory and
// uploads it into two device buffers when drawn, growing them as needed; the buffers belong
// to the device and go with ReleaseBuffers. One chunk at a time; the device's thread.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

struct DynamicVBOChunk
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
};

class DynamicVBO
{
public:
    // 16-bit indices reach this many vertices.
    static constexpr uint64_t kMaxVertices = 0x10000;

    explicit DynamicVBO(GfxDevice& device) : m_Device(device) {}
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for maxVertices of `stride` bytes and maxIndices indices of indexSize bytes (2).
    // False, with no chunk, for a zero stride, an index size other than 2, more vertices than
    // 16-bit indices reach, or a chunk already taken.
    virtual bool GetChunk(uint32_t stride, uint64_t maxVertices, uint32_t indexSize, uint64_t maxIndices, int32_t topology,
        DynamicVBOChunk& out);
    // Ends the writing with the counts written (clamped to the chunk).
    virtual void ReleaseChunk(uint64_t vertexCount, uint64_t indexCount);
    // Uploads the released chunk and draws it with the chunk's topology (quads were written as
    // triangles by the caller) and the declaration. Nothing when it is empty.
    virtual void DrawChunk(VertexDeclaration* declaration);
    // Uploads the released chunk and draws the given ranges of it (vertex and index positions
    // inside the chunk). Nothing when it is empty or no range is given.
    virtual void DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount);
    // The instance count the base DrawChunk draws with (0 and 1: one instance).
    void SetInstanceCount(uint32_t count) { m_InstanceCount = count; }
    uint32_t GetInstanceCount() const { return m_InstanceCount; }
    // Deletes the device buffers (the device's destruction path).
    virtual void ReleaseBuffers();

    bool IsChunkTaken() const { return m_ChunkTaken; }

private:
    GfxBuffer* EnsureBuffer(GfxBuffer* buffer, GfxBufferTarget target, uint32_t stride, uint64_t size);

    GfxDevice& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Stride = 0;
    int32_t m_Topology = 0;
    uint64_t m_VertexCount = 0;
    uint64_t m_IndexCount = 0;
    bool m_ChunkTaken = false;
    uint32_t m_InstanceCount = 0;
    GfxBuffer* m_VertexBuffer = nullptr; // created through m_Device, deleted by ReleaseBuffers
    GfxBuffer* m_IndexBuffer = nullptr;
};
