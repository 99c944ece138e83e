#pragma once
// Immediate-mode drawing: engine code draws small amounts of geometry vertex by vertex
// (begin, attributes and vertices, end). One ImmediateModeState per device, created by the
// base device (label GfxDevice). Vertices are copied as 88-byte blocks straight into a chunk
// of the device's dynamic vertex buffer (at most 768 vertices) and drawn at the end of the
// primitive or when the chunk is full; a triangle strip continues into the next chunk with
// its last two vertices, every other type starts the next chunk empty.
//
// Vertex layout (stream 0, 32-bit floats, stride 88):
//
// | offset | size | meaning                          |
// |--------|------|----------------------------------|
// | 0      | 12   | position                         |
// | 12     | 12   | normal                           |
// | 24     | 16   | colour (white after a reset)     |
// | 40     | 48   | texture coordinates 0-3, 3 each  |
//
// The device's thread only (the threaded client records the calls instead).

#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;

struct ImmediateVertex
{
    static constexpr int kTexCoordUnits = 4;

    float position[3];
    float normal[3];
    float color[4];
    float texCoords[kTexCoordUnits][3];
};
static_assert(sizeof(ImmediateVertex) == 88);

class ImmediateModeState
{
public:
    // Vertices per chunk: 256 triangles, 192 quads, 384 lines.
    static constexpr int32_t kChunkVertices = 768;

    explicit ImmediateModeState(GfxDevice& device);

    // Ignored while a primitive is open. Otherwise opens a chunk for the type; the attributes
    // are reset (colour white, the rest 0) whether or not a chunk was obtained.
    void Begin(int32_t primitiveType, uint32_t channelMask);
    // Completes a vertex with the current attributes; nothing while no primitive is open.
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    // Units outside 0-3 are ignored.
    void TexCoord(int32_t unit, float x, float y, float z);
    // Releases the chunk and draws its whole primitives. Without a vertex program (and unless
    // the pass check is skipped) logs "GL.End requires material.SetPass before!" and draws
    // nothing. Nothing at all while no primitive is open.
    void End();
    // The attributes return to their construction values (the device's InvalidateState).
    void ResetCurrent();

    // Primitives that `vertexCount` vertices of the type make (0 for an unknown type).
    static int32_t PrimitiveCount(int32_t primitiveType, int32_t vertexCount);
    // The layout of ImmediateVertex for the channels in the mask (bit c: channel c).
    static VertexChannelsInfo LayoutForChannels(uint32_t channelMask);

    bool IsOpen() const { return m_WritePointer != nullptr; }
    const ImmediateVertex& GetCurrent() const { return m_Current; }
    void SetSkipPassCheck(bool skip) { m_SkipPassCheck = skip; }

private:
    bool OpenChunk();
    void Write(const ImmediateVertex& vertex);

    GfxDevice& m_Device;
    uint32_t m_ChannelMask = 0;
    uint8_t* m_WritePointer = nullptr; // into the dynamic vertex buffer's chunk; null while closed
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved; // the 767th vertex of a strip, for its continuation
    int32_t m_PrimitiveType = 0;
    int32_t m_VertexCount = 0;
    bool m_SkipPassCheck = false;
};
