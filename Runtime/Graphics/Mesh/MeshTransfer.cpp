// The stored forms of VertexData and Mesh for every transfer kind (binary write and read,
// type-tree building, tolerant read, reference remapping). Stored data is checked before it
// is used: a vertex layout that does not fit its bytes, or sub-mesh ranges and indices past
// the data, are refused with an error and leave the object empty.

#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshLegacyRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/SwapEndianBytes.h"
#include "serialize/TransferBase.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

template<>
struct SerializeTraits<ChannelInfo> : SerializeTraitsPlainValue<ChannelInfo, 4>
{
    static const char* GetTypeString(const ChannelInfo* = nullptr) { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

template<>
struct SerializeTraits<SubMeshData> : SerializeTraitsPlainValue<SubMeshData, 48>
{
    static const char* GetTypeString(const SubMeshData* = nullptr) { return "SubMesh"; }
    template<class TransferFunction>
    static void Transfer(SubMeshData& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(data.topology, "topology");
        transfer.Transfer(data.baseVertex, "baseVertex");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        if constexpr (TransferFunction::IsReading())
        {
            // Version 1 said "is a triangle strip" instead of naming the topology.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                data.topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
        }
    }
};

// ---- VertexData

namespace MeshTransferFile
{
constexpr int32_t kVertexDataVersion = 2;

// The records a version-1 file stores: either six (or more) in the legacy order, or only the
// legacy mask.
template<class TransferFunction>
VertexChannelsInfo ReadStoredChannels(TransferFunction& transfer, const dynamic_array<ChannelInfo>& stored,
    bool haveChannels)
{
    VertexChannelsInfo channels;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        dynamic_array<ChannelInfo> legacy(stored, kMemTempAlloc);
        if (!haveChannels)
        {
            uint32_t legacyMask = 0;
            transfer.Transfer(legacyMask, "m_CurrentChannels");
            legacy.resize_initialized(6, ChannelInfo{});
            ChannelsFromLegacyMask(legacyMask, legacy.data());
        }
        RemapLegacyChannels(legacy.data(), uint32_t(legacy.size()), channels);
        return channels;
    }
    for (size_t c = 0; c < stored.size() && c < size_t(kMeshChannelCount); ++c)
        channels.channels[c] = stored[c];
    return channels;
}

template<class TransferFunction>
void SkipBytes(TransferFunction& transfer, int32_t byteCount)
{
    if (byteCount <= 0)
        return;
    dynamic_array<uint8_t> skipped(kMemTempAlloc);
    skipped.resize_uninitialized(size_t(byteCount));
    transfer.TransferTypelessData(skipped.size(), skipped.data());
}
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    using namespace MeshTransferFile;
    transfer.SetVersion(kVertexDataVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else if constexpr (!TransferFunction::IsReading())
    {
        uint32_t vertexCount = m_VertexCount;
        dynamic_array<ChannelInfo> channels(m_Channels.channels, m_Channels.channels + kMeshChannelCount, kMemTempAlloc);
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        transfer.Align();
        // A mesh that dropped its CPU copy stores its layout without bytes.
        int32_t byteCount = m_Data != nullptr ? int32_t(m_DataSize) : 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kHideInEditorMask);
        if (byteCount > 0)
            transfer.TransferTypelessData(size_t(byteCount), m_Data);
    }
    else
    {
        uint32_t vertexCount = m_VertexCount;
        transfer.Transfer(vertexCount, "m_VertexCount");
        dynamic_array<ChannelInfo> stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_Channels");
        const bool haveChannels = TransferDidRead(transfer) && !stored.empty();
        const VertexChannelsInfo channels = ReadStoredChannels(transfer, stored, haveChannels);
        transfer.Align();
        int32_t byteCount = 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kHideInEditorMask);
        VertexData read(m_OwnerLabel);
        // Zero bytes keep the layout without a CPU copy.
        const bool valid = byteCount >= 0
            && ValidateStoredVertexLayout(channels, byteCount == 0 ? 0 : vertexCount, uint64_t(byteCount));
        if (!valid)
        {
            SkipBytes(transfer, byteCount);
            Swap(read);
            return;
        }
        read.m_Channels = channels;
        read.m_VertexCount = vertexCount;
        read.UpdateStreams();
        if (byteCount > 0)
        {
            read.m_Data = AllocateData(read.m_DataSize);
            transfer.TransferTypelessData(size_t(byteCount), read.m_Data);
            if (transfer.IsSwapEndianess())
                read.SwapEndianness();
        }
        // Version 1 kept the tangent last: place it as the current layout does.
        if (transfer.IsVersionSmallerOrEqual(1) && read.m_Data != nullptr && read.HasChannel(kVertexChannelTangent))
        {
            VertexData placed(m_OwnerLabel, read, read.m_CurrentChannels, read.GetStreamLayout(), read.GetChannelFormats());
            read.Swap(placed);
        }
        Swap(read);
    }
}

template void VertexData::Transfer(BinaryWriteTransfer&);
template void VertexData::Transfer(BinaryReadTransfer&);
template void VertexData::Transfer(TypeTreeTransfer&);
template void VertexData::Transfer(TypeTreeReadTransfer&);
template void VertexData::Transfer(RemapReferencesTransfer&);

// ---- Mesh

namespace MeshTransferFile
{
constexpr int32_t kLastVersionWithSkin = 8;
constexpr int32_t kLastVersionWithVertexArrays = 5;
constexpr int32_t kLastVersionWithLooseIndexFormat = 10;

struct StoredVertexArrays
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector2f> uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<StoredColor32> colors{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }

    uint32_t ChannelMask() const
    {
        uint32_t mask = 0;
        mask |= vertices.empty() ? 0 : ChannelBit(kVertexChannelPosition);
        mask |= normals.empty() ? 0 : ChannelBit(kVertexChannelNormal);
        mask |= tangents.empty() ? 0 : ChannelBit(kVertexChannelTangent);
        mask |= colors.empty() ? 0 : ChannelBit(kVertexChannelColor);
        mask |= uv.empty() ? 0 : ChannelBit(kVertexChannelTexCoord0);
        mask |= uv1.empty() ? 0 : ChannelBit(kVertexChannelTexCoord0 + 1);
        return mask;
    }
};

// Copies min(count, vertex count) elements of elementSize bytes into a channel.
void CopyIntoChannel(const VertexData& data, int32_t channel, const void* source, size_t count, size_t elementSize)
{
    const ChannelCursor cursor = data.GetChannelCursor(channel, 0);
    if (cursor.pointer == nullptr)
        return;
    const size_t n = std::min(count, size_t(data.GetVertexCount()));
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (size_t v = 0; v < n; ++v)
        std::memcpy(cursor.pointer + v * cursor.stride, from + v * elementSize, elementSize);
}

template<class TransferFunction>
void SwapStoredIndices(TransferFunction& transfer, dynamic_array<uint8_t>& indexBuffer, uint32_t indexFormat)
{
    if (!transfer.IsSwapEndianess())
        return;
    const size_t stride = indexFormat == kMeshIndexFormat32 ? 4 : 2;
    for (size_t at = 0; at + stride <= indexBuffer.size(); at += stride)
        std::reverse(indexBuffer.data() + at, indexBuffer.data() + at + stride);
}

// Why stored blend shapes cannot be used with vertexCount vertices, or null.
const char* FindBlendShapeFault(const BlendShapeData& shapes, uint32_t vertexCount)
{
    for (const BlendShapeVertex& delta : shapes.vertices)
        if (delta.index >= vertexCount)
            return "a blend-shape vertex lies past the vertices";
    for (const MeshBlendShape& frame : shapes.shapes)
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
            return "a blend-shape frame lies past its vertices";
    for (const MeshBlendShapeChannel& channel : shapes.channels)
    {
        const int64_t first = channel.frameIndex, end = int64_t(channel.frameIndex) + channel.frameCount;
        if (first < 0 || channel.frameCount < 0 || end > int64_t(shapes.shapes.size()))
            return "a blend-shape channel's frames lie outside the shapes";
        if (end > int64_t(shapes.fullWeights.size()))
            return "a blend-shape channel's frames lie outside the full weights";
        // Frames are blended by dividing by the distance between full weights.
        for (int64_t f = first; f < end; ++f)
            if (shapes.fullWeights[size_t(f)] == 0.0f || (f > first && !(shapes.fullWeights[size_t(f)] > shapes.fullWeights[size_t(f - 1)])))
                return "blend-shape full weights are 0 or do not increase";
    }
    return nullptr;
}
}

void Mesh::CheckLoadedGeometry()
{
    const SharedMeshData& shared = *m_SharedData;
    const uint32_t stride = shared.GetIndexStride();
    const char* fault = nullptr;
    if (shared.indexFormat > kMeshIndexFormat32)
        fault = "unknown index format";
    for (const SubMesh& subMesh : shared.subMeshes)
    {
        if (fault != nullptr)
            break;
        if (uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * stride > shared.indexBuffer.size())
            fault = "a sub-mesh range lies past the index buffer";
    }
    if (fault == nullptr && !ValidateIndexRange(GetVertexCount()))
        fault = "an index lies past the vertices";
    if (fault == nullptr)
    {
        if (const char* shapeFault = MeshTransferFile::FindBlendShapeFault(m_Shapes, GetVertexCount()))
        {
            ErrorStringObjectMsg(GetInstanceID(), "Mesh '%s' has invalid blend shapes (%s); they are dropped", GetName(), shapeFault);
            m_Shapes.Clear();
        }
        return;
    }
    ErrorStringObjectMsg(GetInstanceID(), "Mesh '%s' has invalid stored data (%s); the mesh is left empty", GetName(), fault);
    m_SharedData->indexFormat = kMeshIndexFormat16;
    Clear(false);
}

void Mesh::ApplyStoredVertexArrays(const MeshTransferFile::StoredVertexArrays& arrays)
{
    using namespace MeshTransferFile;
    const uint32_t mask = arrays.ChannelMask();
    const uint32_t n = uint32_t(arrays.vertices.size());
    ResizeVertices(n, mask, mask, kDefaultChannelFormats, GetStreamLayout(mask));
    const VertexData& data = GetVertexData();
    CopyIntoChannel(data, kVertexChannelPosition, arrays.vertices.data(), arrays.vertices.size(), 12);
    CopyIntoChannel(data, kVertexChannelNormal, arrays.normals.data(), arrays.normals.size(), 12);
    CopyIntoChannel(data, kVertexChannelTexCoord0, arrays.uv.data(), arrays.uv.size(), 8);
    CopyIntoChannel(data, kVertexChannelTexCoord0 + 1, arrays.uv1.data(), arrays.uv1.size(), 8);
    CopyIntoChannel(data, kVertexChannelTangent, arrays.tangents.data(), arrays.tangents.size(), 16);
    if (data.GetChannel(kVertexChannelColor).format == kVertexFormatColor)
        CopyIntoChannel(data, kVertexChannelColor, arrays.colors.data(), arrays.colors.size(), 4);
}

void Mesh::ApplyStoredSkin(const MeshTransferFile::StoredBoneWeights4* skin, size_t count)
{
    if (count == 0)
        return;
    if (count != GetVertexCount())
    {
        ErrorStringObject("Serialized bone weights have unexpected size", GetInstanceID());
        return;
    }
    static_assert(sizeof(MeshTransferFile::StoredBoneWeights4) == sizeof(BoneWeights4));
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    weights.resize_uninitialized(count);
    std::memcpy(weights.data(), skin, count * sizeof(BoneWeights4));
    SetBoneWeights(weights.data(), uint32_t(weights.size()));
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    using namespace MeshTransferFile;
    Super::Transfer(transfer);
    // A mesh holds no references.
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
        constexpr bool kTolerant = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
        transfer.SetVersion(kSerializedVersion);
        UnshareMeshData();
        transfer.Transfer(m_SharedData->subMeshes, "m_SubMeshes");
        transfer.Align();
        transfer.Transfer(m_Shapes, "m_Shapes");
        transfer.Transfer(m_SharedData->bindPoses, "m_BindPose");
        transfer.Align();
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes");
        transfer.Align();
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");
        transfer.Transfer(m_MeshCompression, "m_MeshCompression");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Transfer(m_KeepVertices, "m_KeepVertices");
        transfer.Transfer(m_KeepIndices, "m_KeepIndices");
        transfer.Align();
        const bool compressed = m_MeshCompression != 0 && (uint32_t(transfer.GetFlags()) & kTransferDontCompress) == 0;
        int32_t indexFormat = int32_t(m_SharedData->indexFormat);
        transfer.Transfer(indexFormat, "m_IndexFormat");
        m_SharedData->indexFormat = uint32_t(indexFormat);
        CompressedMesh packed;
        if constexpr (!TransferFunction::IsReading())
        {
            if (compressed && !TransferFunction::IsBuildingTypeTree())
                packed.Compress(*this, GetMeshCompressionBitSizes(m_MeshCompression));
            // The compressed form stores the geometry only in m_CompressedMesh.
            dynamic_array<uint8_t> noIndices(kMemTempAlloc);
            VertexData noVertices(kMemTempAlloc);
            transfer.Transfer(compressed ? noIndices : m_SharedData->indexBuffer, "m_IndexBuffer");
            transfer.Align();
            transfer.Transfer(compressed ? noVertices : m_SharedData->vertices, "m_VertexData");
        }
        else
        {
            SharedMeshData& shared = *m_SharedData;
            dynamic_array<uint8_t> droppedIndices(kMemTempAlloc);
            transfer.Transfer(compressed ? droppedIndices : shared.indexBuffer, "m_IndexBuffer");
            transfer.Align();
            if (!compressed)
                SwapStoredIndices(transfer, shared.indexBuffer, shared.indexFormat);
            dynamic_array<StoredBoneWeights4> skin(kMemTempAlloc);
            if (kTolerant && transfer.IsVersionSmallerOrEqual(kLastVersionWithSkin))
                transfer.Transfer(skin, "m_Skin");
            if (compressed)
            {
                VertexData droppedVertices(kMemTempAlloc);
                transfer.Transfer(droppedVertices, "m_VertexData");
            }
            else if (kTolerant && transfer.IsVersionSmallerOrEqual(kLastVersionWithVertexArrays))
            {
                StoredVertexArrays arrays;
                arrays.Transfer(transfer);
                ApplyStoredVertexArrays(arrays);
            }
            else
                transfer.Transfer(shared.vertices, "m_VertexData");
            if (!compressed)
                ApplyStoredSkin(skin.data(), skin.size());
        }
        transfer.Transfer(packed, "m_CompressedMesh");
        if constexpr (TransferFunction::IsReading())
        {
            if (compressed && TransferDidRead(transfer))
            {
                if (kTolerant && transfer.IsVersionSmallerOrEqual(kLastVersionWithLooseIndexFormat) && m_SharedData->indexFormat > 1)
                    m_SharedData->indexFormat = kMeshIndexFormat16;
                packed.Decompress(*this);
            }
        }
        transfer.Transfer(m_LocalAABB, "m_LocalAABB");
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
        // Baked collision meshes are made again on the device that loads the mesh: never written.
        dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangle(kMemTempAlloc);
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(bakedTriangle, "m_BakedTriangleCollisionMesh");
        transfer.Align();
        transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
        transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");
        transfer.Align();
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
        if constexpr (TransferFunction::IsReading())
        {
            MeshCollisionBaker& baker = GetMeshCollisionBaker();
            if (!bakedConvex.empty())
                m_CollisionData.convexMesh = baker.CreateFromBytes(kCollisionMeshConvex, bakedConvex.data(), bakedConvex.size());
            if (!bakedTriangle.empty())
                m_CollisionData.triangleMesh =
                    baker.CreateFromBytes(kCollisionMeshTriangle, bakedTriangle.data(), bakedTriangle.size());
            CheckLoadedGeometry();
            InvalidateSkin();
            m_SharedData->fourBoneWeights.clear();
            m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
            m_SharedData->RefreshBatchView();
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Mesh, kClassIDMesh, "Core");
