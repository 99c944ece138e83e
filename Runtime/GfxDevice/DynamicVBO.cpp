#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"

bool DynamicVBO::GetChunk(uint32_t stride, uint64_t maxVertices, uint32_t indexSize, uint64_t maxIndices,
    int32_t topology, DynamicVBOChunk& out)
{
    out = DynamicVBOChunk{};
    if (m_ChunkTaken || stride == 0 || indexSize != sizeof(uint16_t) || maxVertices > kMaxVertices)
        return false;
    m_Vertices.assign(static_cast<size_t>(maxVertices * stride), 0);
    m_Indices.assign(static_cast<size_t>(maxIndices), 0);
    m_Stride = stride;
    m_Topology = topology;
    m_VertexCount = m_IndexCount = 0;
    m_ChunkTaken = true;
    out.vertices = m_Vertices.data();
    out.indices = m_Indices.data();
    return true;
}

void DynamicVBO::ReleaseChunk(uint64_t vertexCount, uint64_t indexCount)
{
    if (!m_ChunkTaken)
        return;
    const uint64_t maxVertices = m_Stride == 0 ? 0 : m_Vertices.size() / m_Stride;
    m_VertexCount = vertexCount < maxVertices ? vertexCount : maxVertices;
    m_IndexCount = indexCount < m_Indices.size() ? indexCount : m_Indices.size();
    m_ChunkTaken = false;
}

GfxBuffer* DynamicVBO::EnsureBuffer(GfxBuffer* buffer, GfxBufferTarget target, uint32_t stride, uint64_t size)
{
    if (buffer != nullptr && buffer->GetBufferSize() >= size)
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

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    DrawBuffersRange range{};
    range.topology = m_Topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Topology;
    range.indexCount = static_cast<uint32_t>(m_IndexCount);
    range.vertexCount = static_cast<uint32_t>(m_VertexCount);
    range.instanceCount = m_InstanceCount;
    DrawChunkRanges(declaration, &range, 1);
}

void DynamicVBO::DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    if (m_ChunkTaken || m_VertexCount == 0 || rangeCount <= 0)
        return;
    m_VertexBuffer = EnsureBuffer(m_VertexBuffer, kGfxBufferTargetVertex, m_Stride, m_VertexCount * m_Stride);
    m_IndexBuffer = EnsureBuffer(m_IndexBuffer, kGfxBufferTargetIndex, sizeof(uint16_t),
        (m_IndexCount == 0 ? 1 : m_IndexCount) * sizeof(uint16_t));
    if (m_VertexBuffer == nullptr || m_IndexBuffer == nullptr)
        return;
    const GfxBufferRange vertexRange{0, static_cast<uint32_t>(m_VertexCount * m_Stride), m_Vertices.data()};
    m_Device.UpdateBufferRanges(m_VertexBuffer, &vertexRange, 1, 0, vertexRange.size, 0);
    const GfxBufferRange indexRange{0, static_cast<uint32_t>(m_IndexCount * sizeof(uint16_t)), m_Indices.data()};
    if (indexRange.size != 0)
        m_Device.UpdateBufferRanges(m_IndexBuffer, &indexRange, 1, 0, indexRange.size, 0);
    const VertexStream stream{m_VertexBuffer, m_Stride, 0};
    m_Device.DrawBuffers(m_IndexCount != 0 ? m_IndexBuffer : nullptr, sizeof(uint16_t), &stream, 1, ranges, rangeCount,
        declaration);
}

void DynamicVBO::ReleaseBuffers()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_IndexBuffer);
    m_VertexBuffer = m_IndexBuffer = nullptr;
}
