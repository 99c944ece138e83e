#pragma once
// DynamicVBO: the device's service for geometry written by the CPU every time it is drawn
// (sprites, GUI quads, billboards, immediate mode, dynamic batches). A caller takes a chunk
// (room for a number of vertices and indices), writes into it, releases it with the counts
// really written and draws it any number of times before the next chunk. The threaded
// device's client form (ThreadedDynamicVBO) records the chunk and replays it on the worker.
//
// This form stages a chunk in CPU memory and uploads it into two device buffers when drawn,
// growing them as needed; the buffers belong to the device and go with ReleaseBuffers, so no
// buffer object is made per draw. A chunk always starts at vertex 0 of its buffer.
//
// Quads on a device without native quads (GraphicsCaps::hasNativeQuads): the caller's quad
// indices go to a CPU scratch array and ReleaseChunk turns them (or, without indices, the
// vertices 0-3, 4-7 ...) into a 16-bit triangle list, 6 indices per quad; a trailing
// incomplete quad is dropped. At most kMaxQuadVertices caller indices are converted, and a
// non-indexed quad chunk is drawn in batches of kMaxQuadVertices vertices that all reuse the
// start of the generated indices, so they stay 16-bit.
//
// One chunk at a time; the thread that drives the device.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct VertexDeclaration;

// The memory of a chunk: vertices, and indices of the chunk's index stride (16-bit for every
// caller of GetChunk16). Null where nothing was asked for.
struct DynamicVBOChunk
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
};

class DynamicVBO
{
public:
    // A quad is 4 vertices drawn as 6 indices (two triangles).
    static constexpr uint32_t kQuadVertices = 4, kQuadIndices = 6;
    // Quad emulation draws at most this many vertices per draw and converts at most this many
    // caller indices.
    static constexpr uint32_t kMaxQuadVertices = 16384;
    // The largest chunk, in bytes of each kind.
    static constexpr uint64_t kMaxChunkBytes = 0x7FFFFFFF;

    explicit DynamicVBO(GfxDevice& device) : m_Device(device) {}
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // ---- one chunk
    // Forgets the previous chunk and takes room for maxVertices of vertexStride bytes and
    // maxIndices of indexStride bytes. False, with null pointers and no chunk (topology -1,
    // counts 0), when the memory cannot be had (more than kMaxChunkBytes of a kind) or quads
    // must be emulated with an index stride other than 2. A request for nothing succeeds with
    // null pointers.
    virtual bool GetChunk(uint32_t vertexStride, uint64_t maxVertices, uint32_t indexStride, uint64_t maxIndices,
        int32_t topology, DynamicVBOChunk& out);
    // GetChunk with 16-bit indices.
    bool GetChunk16(uint32_t vertexStride, uint64_t maxVertices, uint64_t maxIndices, int32_t topology,
        DynamicVBOChunk& out)
    {
        return GetChunk(vertexStride, maxVertices, sizeof(uint16_t), maxIndices, topology, out);
    }
    // Ends the writing with the counts written, each clamped to what GetChunk gave; builds the
    // triangle indices of emulated quads. Harmless without a chunk (also after a failed GetChunk).
    virtual void ReleaseChunk(uint64_t vertexCount, uint64_t indexCount);
    // Draws the released chunk with its topology and the declaration; a declaration that reads
    // stream 1 gets the device's default vertex values there. Nothing without vertices, or
    // with an index chunk but no indices.
    virtual void DrawChunk(VertexDeclaration* declaration);
    // Draws the given ranges of the released chunk (vertex and index positions inside the
    // chunk). Nothing when it is empty or no range is given.
    virtual void DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount);
    // The instance count DrawChunk draws with (0 and 1: one instance).
    void SetInstanceCount(uint32_t count) { m_InstanceCount = count; }
    uint32_t GetInstanceCount() const { return m_InstanceCount; }
    // Deletes the device buffers (the device's destruction path).
    virtual void ReleaseBuffers();

    bool IsChunkTaken() const { return m_ChunkTaken; }
    // The released chunk's topology (-1 without a chunk; triangles once quads were emulated)
    // and counts (the maxima while the chunk is taken).
    int32_t GetTopology() const { return m_Topology; }
    uint64_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetIndexCount() const { return m_IndexCount; }

    // Whether a chunk of the topology is drawn through quad emulation on this process's device.
    static bool EmulatesQuads(int32_t topology);

private:
    // Forgets the chunk: no memory, topology -1, counts 0.
    void ResetChunk();
    void BuildQuadIndices();
    // Copies the released chunk into the device buffers; false when they cannot be had.
    bool UploadChunk();
    GfxBuffer* EnsureBuffer(GfxBuffer* buffer, GfxBufferTarget target, uint32_t stride, uint64_t size);

    GfxDevice& m_Device;
    std::vector<uint8_t> m_Vertices; // the vertex memory handed out
    std::vector<uint8_t> m_Indices; // the index memory handed out, or the generated quad indices
    std::vector<uint16_t> m_QuadIndexScratch; // caller indices of emulated quads, until released
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
    uint64_t m_MaxVertices = 0;
    uint64_t m_MaxIndices = 0;
    uint64_t m_VertexCount = 0;
    uint64_t m_IndexCount = 0;
    int32_t m_Topology = -1;
    bool m_HasIndices = false; // the caller asked for indices
    bool m_HasIndexChunk = false; // the chunk has index memory (its own or generated)
    bool m_EmulatingQuads = false;
    bool m_ChunkTaken = false;
    uint32_t m_InstanceCount = 0;
    GfxBuffer* m_VertexBuffer = nullptr; // created through m_Device, deleted by ReleaseBuffers
    GfxBuffer* m_IndexBuffer = nullptr;
};
