#include "Runtime/GfxDevice/metal/GfxDeviceMetalBase.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"

GfxBuffer* GfxDeviceMetalBase::CreateGfxBuffer(const GfxBufferDesc&)
{
    ErrorString("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::InitializeBuffer(GfxBuffer*, const void*, uint32_t)
{
    ErrorString("Can't initialize buffers from graphics jobs");
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer*, const void*, uint32_t)
{
    ErrorString("Can't initialize buffers from graphics jobs");
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*)
{
    ErrorString("Can't delete buffers from graphics jobs");
}

uint32_t GfxDeviceMetalBase::LargestVertexCount(const DrawBuffersRange* ranges, int32_t rangeCount)
{
    uint32_t largest = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
        largest = std::max(largest, ranges[i].vertexCount);
    return largest;
}

void GfxDeviceMetalBase::DrawStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
    bool instanced)
{
    DrawBuffersStereo(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration,
        LargestVertexCount(ranges, rangeCount), instanced ? 1 : 0);
}
