#include "Runtime/Scripting/MeshDrawSupport.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace MeshDrawSupportFile
{
constexpr int kFixedChannels = 3; // position, normal, tangent
constexpr uint8_t kFixedDimensions[kFixedChannels] = {3, 3, 4};
constexpr size_t kStackRanges = 62;

int ChannelBytes(const VertexChannelLayout& channel)
{
    return (channel.dimension & 0x0F) * GetVertexFormatSize(channel.format);
}
}

int GetVertexFormatSize(uint8_t format)
{
    static const int kSizes[] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[format] : 0;
}

bool IsVertexLayoutSupported(const VertexLayout& layout)
{
    using namespace MeshDrawSupportFile;
    int expectedOffset = 0;
    for (int c = 0; c < kFixedChannels; ++c)
    {
        if ((layout.channelMask & (1u << c)) == 0)
            continue;
        const VertexChannelLayout& channel = layout.channels[c];
        if (channel.stream != 0 || channel.format != 0 || (channel.dimension & 0x0F) != kFixedDimensions[c] || channel.offset != expectedOffset)
            return false;
        expectedOffset += kFixedDimensions[c] * 4;
    }
    int furtherBytes = 0;
    const VertexChannelLayout* previous = nullptr;
    for (int c = kFixedChannels; c < kVertexChannelCount; ++c)
    {
        if ((layout.channelMask & (1u << c)) == 0)
            continue;
        const VertexChannelLayout& channel = layout.channels[c];
        if (channel.stream != 0 || GetVertexFormatSize(channel.format) == 0)
            return false;
        if (previous != nullptr && channel.offset != previous->offset + ChannelBytes(*previous))
            return false;
        furtherBytes += ChannelBytes(channel);
        previous = &channel;
    }
    return furtherBytes % 4 == 0;
}

size_t BuildSubMeshDrawRanges(const SubMeshDrawInfo* subMeshes, size_t subMeshCount, const uint32_t* drawItems, size_t itemCount,
    bool deviceFlag, DrawBuffersRange* ranges)
{
    if (subMeshCount == 0)
        return 0;
    size_t count = 0;
    for (size_t item = 0; item < itemCount; ++item)
    {
        size_t index = drawItems[item] < subMeshCount ? drawItems[item] : subMeshCount - 1;
        const SubMeshDrawInfo& subMesh = subMeshes[index];
        DrawBuffersRange range;
        range.topology = subMesh.topology;
        range.firstIndex = subMesh.firstIndex;
        range.indexCount = subMesh.indexCount;
        range.baseVertex = subMesh.baseVertex;
        range.firstVertex = subMesh.firstVertex;
        range.vertexCount = subMesh.vertexCount;
        // Quads without native support, and strips with it, come from the triangle-list copy.
        if ((!deviceFlag && subMesh.topology == kMeshTopologyQuads) || (deviceFlag && subMesh.topology == kMeshTopologyTriangleStrip))
        {
            range.topology = kMeshTopologyTriangles;
            range.firstIndex = subMesh.triangulatedFirstIndex;
            range.indexCount = subMesh.triangulatedIndexCount;
        }
        if (count != 0)
        {
            DrawBuffersRange& previous = ranges[count - 1];
            // A merged range draws with one base vertex, so only ranges that share it merge.
            bool extend = previous.topology == range.topology &&
                (range.topology == kMeshTopologyTriangles || range.topology == kMeshTopologyQuads) &&
                range.firstIndex == previous.firstIndex + previous.indexCount && range.baseVertex == previous.baseVertex;
            if (extend)
            {
                uint32_t end = previous.firstVertex + previous.vertexCount;
                uint32_t rangeEnd = range.firstVertex + range.vertexCount;
                uint32_t first = range.firstVertex < previous.firstVertex ? range.firstVertex : previous.firstVertex;
                previous.indexCount += range.indexCount;
                previous.firstVertex = first;
                previous.vertexCount = (rangeEnd > end ? rangeEnd : end) - first;
                continue;
            }
        }
        ranges[count++] = range;
    }
    return count;
}

void DrawSubMeshes(MeshDrawDevice& device, const SubMeshDrawInfo* subMeshes, size_t subMeshCount, const uint32_t* drawItems, size_t itemCount)
{
    device.SetupMeshBuffers();
    bool deviceFlag = device.GetCapability(4) || device.GetCapability(5);
    DrawBuffersRange stackRanges[MeshDrawSupportFile::kStackRanges];
    DrawBuffersRange* ranges = stackRanges;
    if (itemCount > MeshDrawSupportFile::kStackRanges)
        ranges = static_cast<DrawBuffersRange*>(KELVO_MALLOC(kMemTempAlloc, itemCount * sizeof(DrawBuffersRange)));
    size_t count = BuildSubMeshDrawRanges(subMeshes, subMeshCount, drawItems, itemCount, deviceFlag, ranges);
    device.DrawBuffers(ranges, count);
    if (ranges != stackRanges)
        KELVO_FREE(kMemTempAlloc, ranges);
}

size_t BuildTriangulatedIndices(const uint16_t* indices, size_t indexCount, const SubMeshIndexRange& subMesh, uint32_t newBaseVertex,
    bool join, dynamic_array<uint16_t>& destination)
{
    if (indices == nullptr || subMesh.firstIndex > indexCount || subMesh.indexCount > indexCount - subMesh.firstIndex)
    {
        ErrorString("Sub-mesh index range lies outside the mesh's index data");
        return 0;
    }
    const uint16_t* source = indices + subMesh.firstIndex;
    size_t count = subMesh.indexCount;
    uint16_t* expanded = nullptr;
    if (subMesh.topology == kMeshTopologyQuads)
    {
        size_t quads = count / 4; // a trailing partial quad draws nothing
        expanded = static_cast<uint16_t*>(KELVO_MALLOC(kMemTempAlloc, (quads * 6 + 1) * sizeof(uint16_t)));
        for (size_t q = 0; q < quads; ++q)
        {
            const uint16_t* quad = source + q * 4;
            uint16_t* out = expanded + q * 6;
            out[0] = quad[0];
            out[1] = quad[1];
            out[2] = quad[2];
            out[3] = quad[0];
            out[4] = quad[2];
            out[5] = quad[3];
        }
        source = expanded;
        count = quads * 6;
    }
    int64_t offset = static_cast<int64_t>(newBaseVertex) - static_cast<int64_t>(subMesh.baseVertex);
    for (size_t i = 0; i < count; ++i)
    {
        int64_t moved = static_cast<int64_t>(source[i]) + offset;
        if (moved < 0 || moved > 0xFFFF)
        {
            // Wrapped 16-bit indices would draw other vertices than the mesh's.
            ErrorString("Triangulated index leaves the 16-bit index range");
            if (expanded != nullptr)
                KELVO_FREE(kMemTempAlloc, expanded);
            return 0;
        }
    }
    size_t before = destination.size();
    bool strip = subMesh.topology == kMeshTopologyTriangleStrip;
    if (strip && join && !destination.empty() && count != 0)
    {
        // Degenerate triangles join this strip to the one before.
        destination.push_back(destination.back());
        destination.push_back(static_cast<uint16_t>(source[0] + offset));
    }
    for (size_t i = 0; i < count; ++i)
        destination.push_back(static_cast<uint16_t>(source[i] + offset));
    if (strip && join && count % 2 == 1)
        destination.push_back(destination.back()); // keeps the next strip's winding
    if (expanded != nullptr)
        KELVO_FREE(kMemTempAlloc, expanded);
    return destination.size() - before;
}
