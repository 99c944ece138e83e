#pragma once
// Immediate mesh draws and the draw callbacks of render nodes that carry a mesh or a line.
//
// DrawMeshImmediate draws one sub-mesh, or all, of a mesh right now with a world transform and
// the pass that is set, and puts the previous world matrix back. The node callbacks draw what
// mesh, tree, line and trail renderers put into the render queue; the node's rendererData is a
// MeshRenderNodeData or a LineRenderNodeData by renderer kind. The thread that renders.

#include <cstdint>
#include "Runtime/Utilities/SharedObject.h"

class DynamicVBO;
class GfxDevice;
class MeshDrawSource;
class RenderNodeQueue;
struct Matrix4x4f;
struct MeshExtraStreams;
struct Quaternionf;
struct RenderNode;
struct Vector3f;
struct VertexDeclaration;

// One reference-counted part of a mesh's render data; the last release destroys it.
class MeshRenderDataPart : public ThreadSharedObject<MeshRenderDataPart>
{
public:
    explicit MeshRenderDataPart(MemLabelId label) : ThreadSharedObject<MeshRenderDataPart>(label) {}
};

// What a mesh node keeps: the mesh to draw and its render data, four parts of which the first
// and the third are always present.
struct MeshRenderNodeData
{
    static constexpr int kPartCount = 4;
    MeshDrawSource* mesh = nullptr;
    MeshRenderDataPart* parts[kPartCount] = {}; // one reference each
};

// What a line or trail node keeps: its vertices are in the released chunk of `chunkBuffer`.
struct LineRenderNodeData
{
    DynamicVBO* chunkBuffer = nullptr; // null: nothing to draw
    uint32_t vertexDataSize = 0; // bytes
    bool withNormalsAndTangents = false; // the 52-byte layout instead of the 24-byte one
    uint32_t firstVertex = 0;
};

// (node index, sub-mesh index) of a batched line draw.
struct RenderNodeDrawPair
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
};

// Vertex strides of the two line layouts: position, colour, first texture coordinates (channel
// mask 25), and position, normal, tangent, colour, first texture coordinates (mask 31).
constexpr uint32_t kLineVertexStride = 24;
constexpr uint32_t kLitLineVertexStride = 52;
// The device's declaration of a line layout.
VertexDeclaration* GetLineVertexDeclaration(GfxDevice& device, bool withNormalsAndTangents);

// Draws the sub-mesh (-1: every sub-mesh in order) with the world matrix from position and
// rotation (transform type 0) or the given one (type 1), then restores the previous world matrix.
void DrawMeshImmediate(uint32_t channels, MeshDrawSource& mesh, const Vector3f& position, const Quaternionf& rotation,
    int32_t subMesh);
void DrawMeshImmediate(uint32_t channels, MeshDrawSource& mesh, const Matrix4x4f& matrix, int32_t subMesh);
// Prepares the mesh's buffers for the channels (and extra streams, may be null) and draws the
// sub-mesh (clamped to the last) with one range; nothing for an empty range or no buffers.
void DrawMeshSubMesh(uint32_t channels, MeshDrawSource& mesh, uint32_t subMesh, const MeshExtraStreams* extra);
// Hands the node's property sheet for the sub-mesh (the single one, or entry sub-mesh minus the
// node's first sub-mesh) to the device as per-draw overrides; nothing without one.
void ApplyRenderNodeCustomProperties(GfxDevice& device, const RenderNode& node, uint32_t subMesh);

// ---- render-node callbacks
void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, uint32_t subMesh);
// Drops one reference on each part of the node's mesh render data.
void ReleaseMeshRenderNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex);
// Identity world matrix, the node's properties, one triangle strip of ceil(size / stride)
// vertices from the node's first vertex.
void DrawLineRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels);
// One chunk draw with a range per node, stride and layout from the first node; the range array
// lives on the stack below 63 nodes and on the temporary allocator from 63 on.
void DrawLineRenderNodeBatch(const RenderNodeQueue& queue, const RenderNodeDrawPair* pairs, uint32_t count,
    uint32_t channels);
