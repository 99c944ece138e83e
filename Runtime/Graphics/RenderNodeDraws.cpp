#include "Runtime/Graphics/RenderNodeDraws.h"

#include <algorithm>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace RenderNodeDrawsDetail
{
// Transform types of immediate draws; neither flips the winding.
constexpr uint32_t kTransformTypePositionRotation = 0;
constexpr uint32_t kTransformTypeMatrix = 1;
// Range arrays of fewer nodes than this live on the stack.
constexpr uint32_t kStackRangeCount = 63;
constexpr uint8_t kFormatFloat = 0, kFormatColor = 2;

VertexChannelsInfo LineLayout(bool withNormalsAndTangents)
{
    VertexChannelsInfo info{};
    uint8_t offset = 0;
    info.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, offset, kFormatFloat, 3};
    offset += 12;
    if (withNormalsAndTangents)
    {
        info.channels[VertexChannelsInfo::kChannelNormal] = ChannelInfo{0, offset, kFormatFloat, 3};
        offset += 12;
        info.channels[VertexChannelsInfo::kChannelNormal + 1] = ChannelInfo{0, offset, kFormatFloat, 4};
        offset += 16;
    }
    info.channels[VertexChannelsInfo::kChannelColor] = ChannelInfo{0, offset, kFormatColor, 4};
    offset += 4;
    info.channels[VertexChannelsInfo::kChannelTexCoord0] = ChannelInfo{0, offset, kFormatFloat, 2};
    return info;
}

const LineRenderNodeData* LineDataOf(const RenderNode& node)
{
    const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.rendererData);
    return data != nullptr && data->chunkBuffer != nullptr ? data : nullptr;
}

DrawBuffersRange LineRange(const LineRenderNodeData& data)
{
    const uint32_t stride = data.withNormalsAndTangents ? kLitLineVertexStride : kLineVertexStride;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = data.firstVertex;
    range.vertexCount = (data.vertexDataSize + stride - 1) / stride;
    return range;
}

void DrawPrepared(GfxDevice& device, const MeshDrawBuffers& buffers)
{
    device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount, &buffers.range,
        1, buffers.declaration);
}

void DrawWithWorldMatrix(uint32_t channels, MeshDrawSource& mesh, const Matrix4x4f& world, uint32_t transformType,
    int32_t subMesh)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(world, transformType);
    if (subMesh < 0)
    {
        for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
            DrawMeshSubMesh(channels, mesh, s, nullptr);
    }
    else
        DrawMeshSubMesh(channels, mesh, uint32_t(subMesh), nullptr);
    device.SetWorldMatrix(saved);
}
}

using namespace RenderNodeDrawsDetail;

VertexDeclaration* GetLineVertexDeclaration(GfxDevice& device, bool withNormalsAndTangents)
{
    // The two layouts never change: build them once.
    static const VertexChannelsInfo s_Plain = LineLayout(false);
    static const VertexChannelsInfo s_Lit = LineLayout(true);
    return device.GetVertexDeclaration(withNormalsAndTangents ? s_Lit : s_Plain);
}

void DrawMeshImmediate(uint32_t channels, MeshDrawSource& mesh, const Vector3f& position, const Quaternionf& rotation,
    int32_t subMesh)
{
    Matrix4x4f world;
    world.SetTR(position, rotation);
    DrawWithWorldMatrix(channels, mesh, world, kTransformTypePositionRotation, subMesh);
}

void DrawMeshImmediate(uint32_t channels, MeshDrawSource& mesh, const Matrix4x4f& matrix, int32_t subMesh)
{
    DrawWithWorldMatrix(channels, mesh, matrix, kTransformTypeMatrix, subMesh);
}

void DrawMeshSubMesh(uint32_t channels, MeshDrawSource& mesh, uint32_t subMesh, const MeshExtraStreams* extra)
{
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers buffers;
    if (PrepareSubMeshDraw(device, mesh, subMesh, channels, extra, buffers))
        DrawPrepared(device, buffers);
}

void ApplyRenderNodeCustomProperties(GfxDevice& device, const RenderNode& node, uint32_t subMesh)
{
    if (node.customProperties == nullptr)
        return;
    const bool perSubMesh = (node.flags & RenderNode::kFlagCustomPropertiesPerSubMesh) != 0;
    const RenderNodeCustomProperties& entry = node.customProperties[perSubMesh ? subMesh - node.firstSubMesh : 0];
    if (entry.sheet != nullptr)
        device.SetShaderPropertiesCopied(*entry.sheet);
}

void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, uint32_t subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.rendererData);
    if (data == nullptr || data->mesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers buffers;
    if (!PrepareSubMeshDraw(device, *data->mesh, subMesh, channels, nullptr, buffers))
        return;
    ApplyRenderNodeCustomProperties(device, node, subMesh);
    DrawPrepared(device, buffers);
}

void ReleaseMeshRenderNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    MeshRenderNodeData* data =
        const_cast<MeshRenderNodeData*>(static_cast<const MeshRenderNodeData*>(queue.GetNode(nodeIndex).rendererData));
    if (data == nullptr)
        return;
    for (MeshRenderDataPart*& part : data->parts)
    {
        if (part != nullptr)
            part->Release();
        part = nullptr;
    }
}

void DrawLineRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineRenderNodeData* data = LineDataOf(node);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f());
    ApplyRenderNodeCustomProperties(device, node, 0);
    const DrawBuffersRange range = LineRange(*data);
    data->chunkBuffer->DrawChunkRanges(GetLineVertexDeclaration(device, data->withNormalsAndTangents), &range, 1);
}

void DrawLineRenderNodeBatch(const RenderNodeQueue& queue, const RenderNodeDrawPair* pairs, uint32_t count, uint32_t)
{
    if (count == 0)
        return;
    const LineRenderNodeData* first = LineDataOf(queue.GetNode(pairs[0].nodeIndex));
    if (first == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f());
    DrawBuffersRange stackRanges[kStackRangeCount - 1];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    if (count >= kStackRangeCount)
    {
        heapRanges.resize_uninitialized(count);
        ranges = heapRanges.data();
    }
    uint32_t rangeCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(pairs[i].nodeIndex);
        const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.rendererData);
        if (data == nullptr)
            continue;
        ApplyRenderNodeCustomProperties(device, node, pairs[i].subMeshIndex);
        LineRenderNodeData sized = *data;
        sized.withNormalsAndTangents = first->withNormalsAndTangents; // the first node's stride serves all
        ranges[rangeCount++] = LineRange(sized);
    }
    first->chunkBuffer->DrawChunkRanges(GetLineVertexDeclaration(device, first->withNormalsAndTangents), ranges,
        int32_t(rangeCount));
}
