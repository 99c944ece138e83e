#pragma once
// The threaded device's dynamic vertex buffer. While the client records, a chunk lives in two
// staging arrays and goes to the worker as one command (vertex and index data in 4096-byte
// pieces); the worker takes a chunk of the concrete device's dynamic buffer, copies the data
// in and draws it when asked. Without recording every call goes to the concrete device's
// buffer. The client's thread only.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

// The chunk record the command carries (88 bytes, 8-aligned); the worker reads the strides,
// the released counts and the topology.
struct ThreadedDynamicVBOChunk
{
    uint8_t reserved[64];
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology; // -1: no chunk open
    uint32_t zero;
};
static_assert(sizeof(ThreadedDynamicVBOChunk) == 88);

class ThreadedDynamicVBO final : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);

    bool GetChunk(uint32_t stride, uint64_t maxVertices, uint32_t indexSize, uint64_t maxIndices, int32_t topology,
        DynamicVBOChunk& out) override;
    // Counts above those asked for are clamped to them.
    void ReleaseChunk(uint64_t vertexCount, uint64_t indexCount) override;
    // With an instance count above 1 the chunk goes as one range of that many instances.
    void DrawChunk(VertexDeclaration* declaration) override;
    // Recorded only for a sent chunk and at least one range; the ranges travel as a copy.
    void DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount) override;
    void ReleaseBuffers() override;

    const ThreadedDynamicVBOChunk& GetChunkRecord() const { return m_Chunk; }
    size_t GetStagedVertexBytes() const { return m_VertexStaging.size(); }
    size_t GetStagedIndexBytes() const { return m_IndexStaging.size(); }

private:
    GfxDeviceClient& m_Client;
    ThreadedDynamicVBOChunk m_Chunk{};
    std::vector<uint8_t> m_VertexStaging;
    std::vector<uint8_t> m_IndexStaging;
};
