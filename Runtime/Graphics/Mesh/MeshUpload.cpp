// The mesh's device buffers: upload from the change bits, quads and strips turned into
// triangle lists after the mesh's own indices, dropping the CPU copy, and draw preparation.
// Main thread; with a threaded device the data handed over stays valid through an extra
// reference on the shared data, released by the device in command order.

#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace MeshUploadFile
{
void DeleteBuffer(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = nullptr;
}

// Deletes the buffer and gives back its compute id.
void DeleteBufferAndID(GfxDevice& device, GfxBuffer*& buffer)
{
    const ComputeBufferID id = buffer != nullptr ? buffer->GetDesc().id : 0;
    DeleteBuffer(device, buffer);
    if (id != 0)
        device.FreeComputeBufferID(id);
}

constexpr uint32_t kSkinnedChannels = ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelNormal)
    | ChannelBit(kVertexChannelTangent) | ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices);
constexpr uint32_t kBlendShapeChannels =
    ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelNormal) | ChannelBit(kVertexChannelTangent);

template<class Index>
void AppendConverted(dynamic_array<uint8_t>& bytes, dynamic_array<SubMesh>& subMeshes)
{
    for (SubMesh& subMesh : subMeshes)
    {
        if (subMesh.topology != kPrimitiveQuads && subMesh.topology != kPrimitiveTriangleStrip)
            continue;
        subMesh.convertedFirstByte = uint32_t(bytes.size());
        subMesh.convertedIndexCount = 0;
        if (subMesh.indexCount == 0)
            continue;
        dynamic_array<Index> source(kMemTempAlloc);
        source.resize_uninitialized(subMesh.indexCount);
        const uint64_t end = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * sizeof(Index);
        if (end > bytes.size())
            continue;
        std::memcpy(source.data(), bytes.data() + subMesh.firstByte, size_t(subMesh.indexCount) * sizeof(Index));
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        if (subMesh.topology == kPrimitiveQuads)
        {
            for (size_t q = 0; q + 4 <= source.size(); q += 4)
                for (size_t k : {0, 1, 2, 0, 2, 3})
                    triangles.push_back(source[q + k]);
        }
        else
            AppendStripAsTriangles(source.data(), source.size(), triangles);
        subMesh.convertedFirstByte = uint32_t(bytes.size());
        subMesh.convertedIndexCount = uint32_t(triangles.size());
        for (uint32_t value : triangles)
        {
            const Index narrow = Index(value);
            const size_t at = bytes.size();
            bytes.resize_uninitialized(at + sizeof(Index));
            std::memcpy(bytes.data() + at, &narrow, sizeof(Index));
        }
    }
}

bool SameDescription(const GfxBuffer* buffer, const GfxBufferDesc& desc)
{
    return buffer != nullptr && buffer->GetDesc().size == desc.size && buffer->GetDesc().target == desc.target
        && buffer->GetDesc().usage == desc.usage && buffer->GetDesc().stride == desc.stride
        && buffer->GetDesc().usageBits == desc.usageBits && buffer->GetDesc().id == desc.id;
}

// Fills a buffer of the description: in place when the existing one matches and is dynamic,
// else a new one.
void FillBuffer(GfxDevice& device, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data, uint32_t staysValid,
    const char* name)
{
    if (SameDescription(buffer, desc) && desc.usage != kGfxBufferUsageStatic)
    {
        device.UpdateBuffer(buffer, data, staysValid);
        return;
    }
    // An id kept in the description lives on in the new buffer.
    if (buffer != nullptr && buffer->GetDesc().id != desc.id)
        DeleteBufferAndID(device, buffer);
    else
        DeleteBuffer(device, buffer);
    buffer = device.CreateGfxBuffer(desc);
    buffer->m_ComputeBindingID = desc.id;
    device.InitializeBuffer(buffer, data, staysValid);
    device.SetBufferName(buffer, name);
}
}

void Mesh::MakeBuffersUnique()
{
    if (m_Buffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    MeshBuffers* copy = KELVO_NEW(MeshBuffers, GetMemoryLabel())();
    copy->label = GetMemoryLabel();
    copy->indexBuffer = m_Buffers->indexBuffer;
    std::memcpy(copy->vertexBuffers, m_Buffers->vertexBuffers, sizeof(copy->vertexBuffers));
    std::memcpy(copy->strides, m_Buffers->strides, sizeof(copy->strides));
    copy->format = m_Buffers->format;
    if (m_Buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KELVO_DELETE(m_Buffers, GetMemoryLabel());
    m_Buffers = copy;
}

void Mesh::UploadBuffers()
{
    using namespace MeshUploadFile;
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const Vector3f center = m_LocalAABB.m_Center;
    const float squared = center.x * center.x + center.y * center.y + center.z * center.z;
    if (!std::isfinite(squared))
    {
        const Vector3f low = m_LocalAABB.GetMin(), high = m_LocalAABB.GetMax();
        ErrorStringObjectMsg(GetInstanceID(),
            "Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to "
            "errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is "
            "exported without any errors.",
            GetName(), low.x, low.y, low.z, high.x, high.y, high.z);
        m_LocalAABB = AABB{};
        Clear(true);
        return;
    }
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    bool haveConverted = false;
    if ((m_ChangeFlags & kIndicesChanged) && !m_SharedData->indexBuffer.empty())
    {
        bool anyConverted = false;
        for (const SubMesh& subMesh : m_SharedData->subMeshes)
            anyConverted |= subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
        if (anyConverted)
        {
            converted = m_SharedData->indexBuffer;
            UnshareMeshData();
            if (m_SharedData->indexFormat == kMeshIndexFormat32)
                AppendConverted<uint32_t>(converted, m_SharedData->subMeshes);
            else
                AppendConverted<uint16_t>(converted, m_SharedData->subMeshes);
            haveConverted = true;
        }
    }
    SharedMeshData* held = AcquireSharedMeshData();
    MakeBuffersUnique();
    const GfxBufferUsage mode = (m_ChangeFlags & kDynamic) ? kGfxBufferUsageDynamic : kGfxBufferUsageStatic;
    if (m_ChangeFlags & kVerticesChanged)
    {
        const VertexData& data = m_SharedData->vertices;
        const GraphicsCaps* caps = GetGraphicsCaps();
        const bool computeSkinned = caps != nullptr && caps->hasComputeSkinning && data.HasChannel(kVertexChannelBlendIndices);
        const bool gpuBlendShapes = caps != nullptr && caps->hasGPUBlendShapes && !m_Shapes.channels.empty()
            && !m_Shapes.vertices.empty();
        for (int s = 0; s < MeshBuffers::kStreamCount; ++s)
        {
            const StreamInfo& stream = data.GetStream(s);
            GfxBuffer*& buffer = m_Buffers->vertexBuffers[s];
            if (stream.channelMask == 0 || data.GetVertexCount() == 0 || data.GetDataPtr() == nullptr)
            {
                DeleteBufferAndID(device, buffer);
                m_Buffers->strides[s] = 0;
                continue;
            }
            GfxBufferDesc desc;
            desc.size = uint64_t(data.GetVertexCount()) * stream.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = mode;
            desc.stride = stream.stride;
            desc.usageBits = kGfxBufferUsageBitVertex;
            if (buffer != nullptr && buffer->GetDesc().id != 0)
            {
                desc.usageBits |= kGfxBufferUsageBitComputeAccess;
                desc.id = buffer->GetDesc().id;
            }
            if (desc.id == 0 && computeSkinned && (stream.channelMask & kSkinnedChannels))
            {
                desc.usageBits |= kGfxBufferUsageBitComputeAccess;
                desc.id = device.CreateComputeBufferID();
            }
            if (gpuBlendShapes && (stream.channelMask & kBlendShapeChannels))
                desc.usageBits |= kGfxBufferUsageBitBlendShapeTarget;
            FillBuffer(device, buffer, desc, data.GetDataPtr() + stream.offset, 1, GetName());
            m_Buffers->strides[s] = stream.stride;
        }
        m_Buffers->format = MeshVertexFormatManager::GetMeshVertexFormat(data.GetChannels());
    }
    if (m_ChangeFlags & kIndicesChanged)
    {
        const uint32_t stride = m_SharedData->GetIndexStride();
        const dynamic_array<uint8_t>& source = haveConverted ? converted : m_SharedData->indexBuffer;
        if (source.size() / stride > 0)
        {
            GfxBufferDesc desc;
            desc.size = (source.size() / stride) * stride;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = mode;
            desc.stride = stride;
            desc.usageBits = kGfxBufferUsageBitIndex;
            FillBuffer(device, m_Buffers->indexBuffer, desc, source.data(), haveConverted ? 0 : 1, GetName());
        }
        else
            DeleteBuffer(device, m_Buffers->indexBuffer);
    }
    device.ReleaseSharedMeshData(held);
    m_ChangeFlags &= uint8_t(~(kVerticesChanged | kIndicesChanged));
    DeleteSkinBuffers();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    InvalidateSkin();
    if (const GraphicsCaps* caps = GetGraphicsCaps())
    {
        ChannelFormats formats;
        uint32_t changed = 0;
        AdjustChannelFormatsForDevice(*caps, GetVertexData(), formats, changed);
        if (changed != 0)
            ResizeVertices(GetVertexCount(), GetChannelMask(), changed, formats, GetStreamLayout(GetChannelMask()));
    }
    if (m_ChangeFlags & (kVerticesChanged | kIndicesChanged))
        UploadBuffers();
    if (m_IsReadable || GetVertexData().HasChannel(kVertexChannelBlendIndices))
        return;
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->vertices.FreeBytes();
    if (!m_KeepIndices)
        m_SharedData->indexBuffer.clear_dealloc();
    m_SharedData->RefreshBatchView();
}

void Mesh::UnloadGPUData()
{
    using namespace MeshUploadFile;
    MakeBuffersUnique();
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        DeleteBuffer(device, m_Buffers->indexBuffer);
        for (GfxBuffer*& buffer : m_Buffers->vertexBuffers)
            DeleteBufferAndID(device, buffer);
        DeleteBufferAndID(device, m_BlendShapeBuffer);
    }
    DeleteSkinBuffers();
    m_Buffers->format = nullptr;
    m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
}

bool Mesh::PrepareDrawBuffers(DrawBuffersStreams& out, uint32_t channelMask)
{
    if ((m_IsReadable || m_KeepVertices) && (m_ChangeFlags & (kVerticesChanged | kIndicesChanged)))
        UploadBuffers();
    out = DrawBuffersStreams();
    if (m_Buffers->format == nullptr || GetVertexCount() == 0 || !IsGfxDevice())
        return false;
    out.indexBuffer = m_Buffers->indexBuffer;
    for (int s = 0; s < MeshBuffers::kStreamCount && m_Buffers->vertexBuffers[s] != nullptr; ++s)
    {
        out.buffers[s] = m_Buffers->vertexBuffers[s];
        out.strides[s] = m_Buffers->strides[s];
        out.streamCount = s + 1;
    }
    GfxDevice& device = GetGfxDevice();
    const uint32_t available = m_Buffers->format->GetAvailableChannels();
    AddDefaultVertexStream(device, out, GetVertexCount(), channelMask, available);
    out.declaration = m_Buffers->format->GetVertexDeclaration(device, channelMask, nullptr);
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t index, bool patchFlag) const
{
    return ::GetSubMeshDrawRange(GetSubMesh(index), patchFlag);
}

DrawBuffersRange GetSubMeshDrawRange(const SubMeshData& subMesh, bool patchFlag)
{
    DrawBuffersRange range{};
    range.topology = subMesh.topology;
    range.firstIndex = subMesh.firstByte; // a byte offset, as the devices take it
    range.indexCount = subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    if ((!patchFlag && subMesh.topology == kPrimitiveQuads) || (patchFlag && subMesh.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndex = subMesh.convertedFirstByte;
        range.indexCount = subMesh.convertedIndexCount;
    }
    return range;
}
