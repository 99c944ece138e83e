#include "Runtime/Graphics/ProceduralDraws.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Logging/LogAssert.h"

namespace ProceduralDrawsDetail
{
constexpr int32_t kMaxQuadsWith16BitIndices = 16384;

uint32_t ShaderCaps()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? caps->shaderCaps : 0;
}

bool HasNativeQuads()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasNativeQuads;
}

bool Has32BitIndices()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->has32BitIndexBuffers;
}

bool CheckInstancing(int32_t instanceCount)
{
    if (instanceCount >= 2 && (ShaderCaps() & kShaderCapsInstancing) == 0)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return false;
    }
    return true;
}

bool CheckIndirect(ComputeBufferID arguments)
{
    constexpr uint32_t kIndirectCaps = kShaderCapsInstancing | kShaderCapsCompute;
    if ((ShaderCaps() & kIndirectCaps) != kIndirectCaps)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return false;
    }
    if (arguments == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return false;
    }
    return true;
}

void Count(GfxDevice& device, uint64_t elements)
{
    GfxDeviceStats& stats = device.GetFrameStatsForWriting();
    stats.drawCalls += 1;
    stats.batches += 1;
    stats.triangles += elements;
    stats.vertices += elements;
}
}

using namespace ProceduralDrawsDetail;

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (!CheckInstancing(instanceCount))
        return;
    GfxDevice& device = GetGfxDevice();
    const uint64_t instances = uint64_t(instanceCount > 0 ? instanceCount : 1);
    if (topology != kPrimitiveQuads || HasNativeQuads() || IsTessellationActive(device))
    {
        device.DrawNullGeometry(topology, vertexCount, instanceCount);
        Count(device, uint64_t(vertexCount > 0 ? vertexCount : 0) * instances);
        return;
    }
    if (vertexCount < 4)
        return;
    const int32_t quads = vertexCount / 4;
    if (quads > kMaxQuadsWith16BitIndices && !Has32BitIndices())
    {
        ErrorString("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
        return;
    }
    GfxBuffer* indices = device.GetQuadIndexBuffer(quads);
    if (indices == nullptr)
    {
        ErrorString("Unable to create ProceduralQuad Index Buffer");
        return;
    }
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, quads * 6, instanceCount, 0);
    Count(device, uint64_t(quads) * 6 * instances);
}

void DrawProceduralIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t baseVertex)
{
    if (!CheckInstancing(instanceCount))
        return;
    GfxDevice& device = GetGfxDevice();
    device.DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
    Count(device, uint64_t(indexCount > 0 ? indexCount : 0) * uint64_t(instanceCount > 0 ? instanceCount : 1));
}

void DrawProceduralIndirect(int32_t topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (!CheckIndirect(arguments))
        return;
    if (topology == kPrimitiveQuads && !HasNativeQuads())
    {
        ErrorString("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, arguments, argumentsOffset);
    Count(device, 1);
}

void DrawProceduralIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
    uint32_t argumentsOffset)
{
    if (!CheckIndirect(arguments))
        return;
    GfxDevice& device = GetGfxDevice();
    device.DrawIndexedNullGeometryIndirect(topology, indexBuffer, arguments, argumentsOffset);
    Count(device, 1);
}
