#pragma once
// Draws without vertex data (the script API's Graphics.DrawProcedural and
// Graphics.DrawProceduralIndirect): plain, indexed, indirect and indexed indirect. They check
// what the device can do, emulate quads through the device's shared quad index buffer where
// quads are not drawn natively, and count each draw in the device's frame statistics.
// The thread that renders.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Logs "Can't do instanced Graphics.DrawProcedural" for 2 or more instances without instancing
// support. Quads without native support are drawn as indexed triangles: fewer than 4 vertices
// draw nothing; more than 16384 quads without 32-bit indices log "Too much quads for
// DrawProcedural (platform does not support 32bits index buffer)"; a missing index buffer logs
// "Unable to create ProceduralQuad Index Buffer".
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// The same instancing check, then one indexed draw.
void DrawProceduralIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t baseVertex);
// Log "Can't do indirect Graphics.DrawProcedural" without instancing and compute support,
// "Graphics.DrawProceduralIndirect with invalid buffer" for a missing arguments buffer (0), and
// (plain form) "DrawProceduralIndirect can't draw quads if platform does not support quad
// topology"; each draws nothing then.
void DrawProceduralIndirect(int32_t topology, ComputeBufferID arguments, uint32_t argumentsOffset);
void DrawProceduralIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
    uint32_t argumentsOffset);
