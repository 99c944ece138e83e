#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

namespace DynamicVBOFile
{
// The stream a declaration reads the device's default vertex values from: the chunk is stream 0.
constexpr int kDefaultValuesStream = 1;
// Kind 0 of the device's default value buffers: 16-byte elements.
constexpr int32_t kDefaultValuesKind = 0;
}

bool DynamicVBO::EmulatesQuads(int32_t topology)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return topology == kPrimitiveQuads && (caps == nullptr || !caps->hasNativeQuads);
}

void DynamicVBO::ResetChunk()
{
    m_VertexStride = m_IndexStride = 0;
    m_MaxVertices = m_MaxIndices = 0;
    m_VertexCount = m_IndexCount = 0;
    m_Topology = -1;
    m_HasIndices = m_HasIndexChunk = m_EmulatingQuads = m_ChunkTaken = false;
    m_QuadIndexScratch.clear();
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint64_t maxVertices, uint32_t indexStride, uint64_t maxIndices,
    int32_t topology, DynamicVBOChunk& out)
{
    out = DynamicVBOChunk{};
    ResetChunk();
    const uint64_t vertexBytes = maxVertices * vertexStride;
    const uint64_t indexBytes = maxIndices * indexStride;
    const bool emulate = EmulatesQuads(topology);
    // Emulated quads are rebuilt as 16-bit indices: other strides cannot be read back.
    const bool refused = (emulate && indexStride != sizeof(uint16_t)) || maxVertices > kMaxChunkBytes
        || maxIndices > kMaxChunkBytes || vertexBytes > kMaxChunkBytes || indexBytes > kMaxChunkBytes;
    if (refused)
        return false;
    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_MaxVertices = m_VertexCount = maxVertices;
    m_MaxIndices = m_IndexCount = maxIndices;
    m_Topology = topology;
    m_HasIndices = maxIndices != 0;
    m_EmulatingQuads = emulate;
    m_ChunkTaken = true;
    if (emulate)
    {
        m_QuadIndexScratch.resize(size_t(maxIndices));
        out.indices = maxIndices != 0 ? m_QuadIndexScratch.data() : nullptr;
    }
    else if (indexBytes != 0)
    {
        m_Indices.resize(size_t(indexBytes));
        out.indices = reinterpret_cast<uint16_t*>(m_Indices.data());
        m_HasIndexChunk = true;
    }
    if (vertexBytes != 0)
    {
        m_Vertices.resize(size_t(vertexBytes));
        out.vertices = m_Vertices.data();
    }
    return true;
}

void DynamicVBO::ReleaseChunk(uint64_t vertexCount, uint64_t indexCount)
{
    if (!m_ChunkTaken)
    {
        m_VertexCount = m_IndexCount = 0;
        return;
    }
    // Never more than was handed out: a larger count would draw past the written memory.
    m_VertexCount = std::min(vertexCount, m_VertexStride != 0 ? m_MaxVertices : 0);
    m_IndexCount = std::min(indexCount, m_IndexStride != 0 ? m_MaxIndices : 0);
    if (m_EmulatingQuads)
        BuildQuadIndices();
    m_ChunkTaken = false;
}

void DynamicVBO::BuildQuadIndices()
{
    const bool fromCaller = !m_QuadIndexScratch.empty();
    const uint64_t count = fromCaller ? std::min<uint64_t>(m_IndexCount, kMaxQuadVertices) : m_VertexCount;
    const uint64_t quads = count / kQuadVertices;
    // Without a whole quad the chunk keeps an empty index chunk, which draws nothing.
    m_Indices.resize(size_t(quads * kQuadIndices * sizeof(uint16_t)));
    uint16_t* out = reinterpret_cast<uint16_t*>(m_Indices.data());
    const uint16_t* in = m_QuadIndexScratch.data();
    for (uint64_t q = 0; q < quads; ++q, out += kQuadIndices)
    {
        // Non-indexed chunks repeat the first block of indices, so they stay below 65536.
        const uint16_t base = uint16_t(q * kQuadVertices);
        const uint16_t a = fromCaller ? in[4 * q] : base, b = fromCaller ? in[4 * q + 1] : uint16_t(base + 1),
                       c = fromCaller ? in[4 * q + 2] : uint16_t(base + 2),
                       d = fromCaller ? in[4 * q + 3] : uint16_t(base + 3);
        const uint16_t triangles[kQuadIndices] = {a, b, c, a, c, d};
        std::memcpy(out, triangles, sizeof(triangles));
    }
    m_QuadIndexScratch.clear();
    m_IndexStride = sizeof(uint16_t);
    m_IndexCount = quads * kQuadIndices;
    m_HasIndexChunk = true;
    m_Topology = kPrimitiveTriangles;
}

GfxBuffer* DynamicVBO::EnsureBuffer(GfxBuffer* buffer, GfxBufferTarget target, uint32_t stride, uint64_t size)
{
    if (buffer != nullptr && buffer->GetBufferSize() >= size && buffer->GetDesc().stride == stride)
        return buffer;
    if (buffer != nullptr)
        m_Device.DeleteBuffer(buffer);
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = kGfxBufferUsageDynamic;
    desc.stride = stride;
    GfxBuffer* created = m_Device.CreateGfxBuffer(desc);
    if (created != nullptr)
        m_Device.InitializeBuffer(created, nullptr, 0);
    return created;
}

bool DynamicVBO::UploadChunk()
{
    const uint64_t vertexBytes = m_VertexCount * m_VertexStride;
    m_VertexBuffer = EnsureBuffer(m_VertexBuffer, kGfxBufferTargetVertex, m_VertexStride, vertexBytes);
    if (m_VertexBuffer == nullptr)
        return false;
    const GfxBufferRange vertexRange{0, uint32_t(vertexBytes), m_Vertices.data()};
    m_Device.UpdateBufferRanges(m_VertexBuffer, &vertexRange, 1, 0, vertexRange.size, 0);
    if (!m_HasIndexChunk)
        return true;
    const uint64_t indexBytes = m_IndexCount * m_IndexStride;
    m_IndexBuffer =
        EnsureBuffer(m_IndexBuffer, kGfxBufferTargetIndex, m_IndexStride, std::max<uint64_t>(indexBytes, 4));
    if (m_IndexBuffer == nullptr)
        return false;
    const GfxBufferRange indexRange{0, uint32_t(indexBytes), m_Indices.data()};
    if (indexRange.size != 0)
        m_Device.UpdateBufferRanges(m_IndexBuffer, &indexRange, 1, 0, indexRange.size, 0);
    return true;
}

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    using namespace DynamicVBOFile;
    if (m_ChunkTaken || m_VertexCount == 0 || (m_HasIndexChunk && m_IndexCount == 0) || !UploadChunk())
        return;
    VertexStream streams[2] = {{m_VertexBuffer, m_VertexStride, 0}, {}};
    int32_t streamCount = 1;
    DrawBuffersRange range{};
    range.topology = m_Topology;
    range.indexCount = uint32_t(m_IndexCount);
    range.vertexCount = uint32_t(m_VertexCount);
    range.instanceCount = m_InstanceCount;
    if (declaration != nullptr && declaration->streamUsed[kDefaultValuesStream])
    {
        uint64_t stride = 0;
        streams[1].buffer = m_Device.AcquireScratchBuffer(kDefaultValuesKind, m_VertexCount, stride);
        streams[1].stride = uint32_t(stride);
        streamCount = 2;
    }
    GfxBuffer* indices = m_HasIndexChunk ? m_IndexBuffer : nullptr;
    if (m_HasIndices || indices == nullptr)
        return m_Device.DrawBuffers(indices, int32_t(m_IndexStride), streams, streamCount, &range, 1, declaration);
    // Non-indexed emulated quads: batches that each reuse the start of the generated indices.
    for (uint64_t drawn = 0; drawn < m_VertexCount; drawn += kMaxQuadVertices)
    {
        const uint64_t batch = std::min<uint64_t>(m_VertexCount - drawn, kMaxQuadVertices);
        range.baseVertex = uint32_t(drawn);
        range.vertexCount = uint32_t(batch);
        range.indexCount = uint32_t(batch / kQuadVertices * kQuadIndices);
        if (range.indexCount != 0)
            m_Device.DrawBuffers(indices, int32_t(m_IndexStride), streams, streamCount, &range, 1, declaration);
    }
}

void DynamicVBO::DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    if (m_ChunkTaken || m_VertexCount == 0 || ranges == nullptr || rangeCount <= 0 || !UploadChunk())
        return;
    const VertexStream stream{m_VertexBuffer, m_VertexStride, 0};
    m_Device.DrawBuffers(m_HasIndexChunk && m_IndexCount != 0 ? m_IndexBuffer : nullptr, int32_t(m_IndexStride),
        &stream, 1, ranges, rangeCount, declaration);
}

void DynamicVBO::ReleaseBuffers()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_IndexBuffer);
    m_VertexBuffer = m_IndexBuffer = nullptr;
}
