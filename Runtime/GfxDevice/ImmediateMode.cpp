#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace ImmediateModeFile
{
ImmediateVertex ResetVertex()
{
    ImmediateVertex vertex;
    std::memset(&vertex, 0, sizeof(vertex));
    for (float& component : vertex.color)
        component = 1.0f;
    return vertex;
}

// Front cache 0 serves mesh vertex formats, immediate mode among them.
constexpr int kFrontCache = 0;
constexpr int32_t kVertexStage = 1;
}

ImmediateModeState::ImmediateModeState(GfxDevice& device)
    : m_Device(device), m_Current(ImmediateModeFile::ResetVertex()), m_Saved(ImmediateModeFile::ResetVertex())
{
}

int32_t ImmediateModeState::PrimitiveCount(int32_t primitiveType, int32_t n)
{
    switch (primitiveType)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n < 2 ? 0 : n - 2;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n == 0 ? 0 : n - 1;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

VertexChannelsInfo ImmediateModeState::LayoutForChannels(uint32_t channelMask)
{
    struct Field
    {
        int channel;
        uint8_t offset;
        uint8_t dimension;
    };
    static constexpr Field kFields[] = {
        {VertexChannelsInfo::kChannelPosition, 0, 3}, {VertexChannelsInfo::kChannelNormal, 12, 3},
        {VertexChannelsInfo::kChannelColor, 24, 4}, {VertexChannelsInfo::kChannelTexCoord0, 40, 3},
        {VertexChannelsInfo::kChannelTexCoord0 + 1, 52, 3}, {VertexChannelsInfo::kChannelTexCoord0 + 2, 64, 3},
        {VertexChannelsInfo::kChannelTexCoord0 + 3, 76, 3}};
    VertexChannelsInfo info;
    for (const Field& field : kFields)
    {
        if ((channelMask & (1u << field.channel)) != 0)
            info.channels[field.channel] = ChannelInfo{0, field.offset, 0, field.dimension};
    }
    return info;
}

bool ImmediateModeState::OpenChunk()
{
    DynamicVBOChunk chunk;
    if (!m_Device.GetDynamicVBO().GetChunk(sizeof(ImmediateVertex), kChunkVertices, sizeof(uint16_t), 0,
            m_PrimitiveType, chunk))
        return false;
    m_WritePointer = chunk.vertices;
    return true;
}

void ImmediateModeState::Begin(int32_t primitiveType, uint32_t channelMask)
{
    if (m_WritePointer != nullptr)
        return;
    m_ChannelMask = channelMask;
    m_PrimitiveType = primitiveType;
    m_SkipPassCheck = false;
    OpenChunk();
    ResetCurrent();
}

void ImmediateModeState::ResetCurrent()
{
    m_Current = ImmediateModeFile::ResetVertex();
}

void ImmediateModeState::Write(const ImmediateVertex& vertex)
{
    std::memcpy(m_WritePointer, &vertex, sizeof(ImmediateVertex));
    m_WritePointer += sizeof(ImmediateVertex);
    ++m_VertexCount;
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (m_WritePointer == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    Write(m_Current);
    if (m_VertexCount == kChunkVertices - 1 && m_PrimitiveType == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    if (m_VertexCount < kChunkVertices)
        return;
    // A full chunk: draw it and go on in a new one. A strip repeats its last two vertices so
    // it continues with the same winding; other types start empty.
    End();
    if (OpenChunk() && m_PrimitiveType == kPrimitiveTriangleStrip)
    {
        Write(m_Saved);
        Write(m_Current);
    }
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < ImmediateVertex::kTexCoordUnits; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeState::TexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit >= ImmediateVertex::kTexCoordUnits)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeState::End()
{
    if (m_WritePointer == nullptr)
        return;
    const int32_t primitives = PrimitiveCount(m_PrimitiveType, m_VertexCount);
    bool passSet = true;
    if (!m_SkipPassCheck && !m_Device.IsShaderActive(ImmediateModeFile::kVertexStage))
    {
        ErrorString("GL.End requires material.SetPass before!");
        passSet = false;
    }
    VertexDeclaration* declaration =
        m_Device.GetVertexDeclarationCached(LayoutForChannels(m_ChannelMask), ImmediateModeFile::kFrontCache);
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    vbo.ReleaseChunk(static_cast<uint64_t>(m_VertexCount), 0);
    if (primitives != 0 && passSet)
        vbo.DrawChunk(declaration);
    m_VertexCount = 0;
    m_WritePointer = nullptr;
}
