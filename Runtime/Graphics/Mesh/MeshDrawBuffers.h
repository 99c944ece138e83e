#pragma once
// The seam through which draw code asks a mesh for what one device draw needs: its buffers
// prepared for a set of vertex channels (pending CPU changes uploaded first) and the draw range
// of a sub-mesh. Immediate draws, mesh render nodes and instanced draws of one mesh use it; the
// mesh system implements it. Called on the thread that renders.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The buffers, streams and declaration of one draw, and its range.
struct MeshDrawBuffers
{
    static constexpr int32_t kMaxStreams = 4;

    GfxBuffer* indexBuffer = nullptr; // null: not indexed
    int32_t indexStride = 2;
    VertexStream streams[kMaxStreams] = {};
    int32_t streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range = {};
};

// Vertex streams a caller adds to a mesh's own (additional per-renderer data).
struct MeshExtraStreams
{
    const VertexStream* streams = nullptr;
    int32_t count = 0;
};

class MeshDrawSource
{
public:
    virtual ~MeshDrawSource() = default;
    // Uploads pending CPU-side changes, then fills the buffers, streams and declaration for the
    // channels (and the extra streams, may be null). False when the mesh has no vertex buffer.
    virtual bool PrepareDrawBuffers(uint32_t channelMask, const MeshExtraStreams* extra, MeshDrawBuffers& out) = 0;
    virtual uint32_t GetSubMeshCount() const = 0;
    // The sub-mesh's range (index < GetSubMeshCount()); a quad sub-mesh gives its triangle-list
    // copy unless `tessellation` (a hull or domain program is active).
    virtual DrawBuffersRange GetSubMeshRange(uint32_t subMesh, bool tessellation) const = 0;
};

// Whether the device has a hull or domain program bound (quads then stay quads).
bool IsTessellationActive(GfxDevice& device);
// PrepareDrawBuffers, then out.range = the sub-mesh's range, the index clamped to the last
// sub-mesh. False when there are no buffers, no sub-meshes, or the range is empty.
bool PrepareSubMeshDraw(GfxDevice& device, MeshDrawSource& mesh, uint32_t subMesh, uint32_t channelMask,
    const MeshExtraStreams* extra, MeshDrawBuffers& out);
