#pragma once
// Mesh-drawing routines that live beside the script bindings: the vertex-layout predicate,
// the merging of sub-mesh draw ranges into one device call, and the conversion of quad and
// strip index lists into triangle lists.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

constexpr int kVertexChannelCount = 14;

struct VertexChannelLayout
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format; // 0 float32, 1 float16, 2 colour, 3 unorm8, 4 snorm8, 5 unorm16, ...
    uint8_t dimension; // the low four bits are the component count
};

struct VertexLayout
{
    VertexChannelLayout channels[kVertexChannelCount];
    uint32_t channelMask;
};

// Bytes of one component of a vertex format (0 for an unknown format).
int GetVertexFormatSize(uint8_t format);
// Position, normal and tangent (when present) are 3, 3 and 4 floats from offset 0 of stream 0
// without gaps; the further channels follow each other in stream 0 and add up to a multiple
// of 4 bytes.
bool IsVertexLayoutSupported(const VertexLayout& layout);

// A sub-mesh as the draw call sees it; indices are 16-bit and counted in indices. The
// triangulated range is the sub-mesh's triangle-list copy (for quads and strips).
struct SubMeshDrawInfo
{
    int32_t topology;
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t triangulatedFirstIndex;
    uint32_t triangulatedIndexCount;
};

// What the draw call needs of the graphics device.
class MeshDrawDevice
{
public:
    virtual ~MeshDrawDevice() = default;
    virtual void SetupMeshBuffers() = 0;
    // Capability queries 4 and 5 answer whether quads are drawn natively.
    virtual bool GetCapability(int query) = 0;
    virtual void DrawBuffers(const DrawBuffersRange* ranges, size_t count) = 0;
};

// The ranges of the draw items (sub-mesh indices; one past the last means the last) in item
// order, adjacent compatible ranges merged; `ranges` holds at least `itemCount` entries.
// Returns the number of ranges.
size_t BuildSubMeshDrawRanges(const SubMeshDrawInfo* subMeshes, size_t subMeshCount, const uint32_t* drawItems, size_t itemCount,
    bool deviceFlag, DrawBuffersRange* ranges);
// One device call for all items: up to 62 ranges on the stack, more from TempAlloc.
void DrawSubMeshes(MeshDrawDevice& device, const SubMeshDrawInfo* subMeshes, size_t subMeshCount, const uint32_t* drawItems, size_t itemCount);

struct SubMeshIndexRange
{
    int32_t topology;
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t baseVertex;
};

// Appends the sub-mesh's indices to `destination` as a triangle list (quads a b c d become
// a b c a c d) or, for strips, as a strip joined to what `destination` holds when `join` is
// set; the vertex offset (newBaseVertex - the sub-mesh's base vertex) is added to every index.
// Returns the number of indices written; 0 (logged) when the range lies outside the index
// data or an index would leave the 16-bit range.
size_t BuildTriangulatedIndices(const uint16_t* indices, size_t indexCount, const SubMeshIndexRange& subMesh, uint32_t newBaseVertex,
    bool join, dynamic_array<uint16_t>& destination);
