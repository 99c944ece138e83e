#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client) : DynamicVBO(client), m_Client(client)
{
    m_Chunk.topology = -1;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint64_t maxVertices, uint32_t indexSize, uint64_t maxIndices,
    int32_t topology, DynamicVBOChunk& out)
{
    if (!m_Client.IsRecording())
        return m_Client.GetRealDevice()->GetDynamicVBO().GetChunk(stride, maxVertices, indexSize, maxIndices,
            topology, out);
    out = DynamicVBOChunk{};
    m_Chunk = ThreadedDynamicVBOChunk{};
    m_Chunk.vertexStride = stride;
    m_Chunk.indexStride = indexSize;
    m_Chunk.topology = topology;
    const uint64_t vertexBytes = maxVertices * stride;
    const uint64_t indexBytes = maxIndices * indexSize;
    // The worker's buffer would refuse it: emulated quads are rebuilt from 16-bit indices.
    const bool quadsRefused = EmulatesQuads(topology) && indexSize != sizeof(uint16_t);
    if (vertexBytes > 0x7FFFFFFF || indexBytes > 0x7FFFFFFF || quadsRefused)
    {
        m_Chunk = ThreadedDynamicVBOChunk{};
        m_Chunk.topology = -1;
        return false;
    }
    if (maxVertices != 0)
    {
        m_VertexStaging.resize(size_t(vertexBytes));
        out.vertices = m_VertexStaging.data();
    }
    if (maxIndices != 0)
    {
        m_IndexStaging.resize(size_t(indexBytes));
        out.indices = reinterpret_cast<uint16_t*>(m_IndexStaging.data());
    }
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(uint64_t vertexCount, uint64_t indexCount)
{
    if (!m_Client.IsRecording())
        return m_Client.GetRealDevice()->GetDynamicVBO().ReleaseChunk(vertexCount, indexCount);
    // Never more than was staged.
    const uint64_t stagedVertices = m_Chunk.vertexStride != 0 ? m_VertexStaging.size() / m_Chunk.vertexStride : 0;
    const uint64_t stagedIndices = m_Chunk.indexStride != 0 ? m_IndexStaging.size() / m_Chunk.indexStride : 0;
    m_Chunk.vertexCount = uint32_t(std::min(vertexCount, stagedVertices));
    m_Chunk.indexCount = uint32_t(std::min(indexCount, stagedIndices));
    const bool send = m_Chunk.vertexCount != 0 && (m_Chunk.indexCount != 0 || m_IndexStaging.empty());
    if (send)
    {
        m_Client.WriteId(kGfxCmd_DynVBOChunk);
        m_Client.WriteRecord(&m_Chunk, sizeof(m_Chunk), 8);
        m_Client.WriteChunked(m_VertexStaging.data(), m_Chunk.vertexCount * m_Chunk.vertexStride);
        if (m_Chunk.indexCount != 0)
            m_Client.WriteChunked(m_IndexStaging.data(), m_Chunk.indexCount * m_Chunk.indexStride);
        m_Client.Submit();
    }
    else
        m_Chunk.vertexCount = 0;
    std::vector<uint8_t>().swap(m_VertexStaging);
    std::vector<uint8_t>().swap(m_IndexStaging);
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (!m_Client.IsRecording())
    {
        // The instance count was given to this buffer: the concrete one draws with it.
        DynamicVBO& real = m_Client.GetRealDevice()->GetDynamicVBO();
        const uint32_t previous = real.GetInstanceCount();
        real.SetInstanceCount(GetInstanceCount());
        real.DrawChunk(declaration);
        real.SetInstanceCount(previous);
        return;
    }
    if (GetInstanceCount() > 1)
    {
        DrawBuffersRange range{};
        range.topology = m_Chunk.topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Chunk.topology;
        range.indexCount = m_Chunk.indexCount;
        range.vertexCount = m_Chunk.vertexCount;
        range.instanceCount = GetInstanceCount();
        return DrawChunkRanges(declaration, &range, 1);
    }
    m_Client.BeforeDrawCall();
    if (m_Chunk.vertexCount == 0)
        return;
    m_Client.WriteId(kGfxCmd_DynVBODraw);
    m_Client.WritePointer(declaration);
    m_Client.Submit();
}

void ThreadedDynamicVBO::DrawChunkRanges(VertexDeclaration* declaration, const DrawBuffersRange* ranges,
    int32_t rangeCount)
{
    if (!m_Client.IsRecording())
        return m_Client.GetRealDevice()->GetDynamicVBO().DrawChunkRanges(declaration, ranges, rangeCount);
    m_Client.BeforeDrawCall();
    if (m_Chunk.vertexCount == 0 || ranges == nullptr || rangeCount <= 0)
        return;
    m_Client.WriteId(kGfxCmd_DynVBODrawRanges);
    m_Client.WritePointer(declaration);
    m_Client.WriteWord(uint32_t(rangeCount));
    m_Client.WriteRecord(ranges, uint32_t(rangeCount) * uint32_t(sizeof(DrawBuffersRange)), 4);
    m_Client.Submit();
}

void ThreadedDynamicVBO::ReleaseBuffers()
{
    if (!m_Client.IsRecording())
    {
        if (GfxDevice* real = m_Client.GetRealDevice())
            real->GetDynamicVBO().ReleaseBuffers();
        return;
    }
    m_Client.WriteId(kGfxCmd_DynVBOReleaseThreadBuffers);
    m_Client.Submit();
}
