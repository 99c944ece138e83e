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
        return;
    ErrorStringObjectMsg(GetInstanceID(), "Mesh '%s' has invalid stored data (%s); the mesh is left empty", GetName(), fault);
    m_SharedData->indexFormat = kMeshIndexFormat16;
    Clear(false);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A mesh holds no references.
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
        transfer.SetVersion(kSerializedVersion);
        UnshareMeshData();
        SharedMeshData& shared = *m_SharedData;
        transfer.Transfer(shared.subMeshes, "m_SubMeshes");
        transfer.Align();
        transfer.Transfer(m_Shapes, "m_Shapes");
        transfer.Transfer(shared.bindPoses, "m_BindPose");
        transfer.Align();
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes");
        transfer.Align();
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");
        transfer.Transfer(m_MeshCompression, "m_MeshCompression");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Transfer(m_KeepVertices, "m_KeepVertices");
        transfer.Transfer(m_KeepIndices, "m_KeepIndices");
        transfer.Align();
        int32_t indexFormat = int32_t(shared.indexFormat);
        transfer.Transfer(indexFormat, "m_IndexFormat");
        shared.indexFormat = uint32_t(indexFormat);
        transfer.Transfer(shared.indexBuffer, "m_IndexBuffer");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsSwapEndianess() && shared.indexFormat == kMeshIndexFormat32)
                for (size_t at = 0; at + 4 <= shared.indexBuffer.size(); at += 4)
                    std::reverse(shared.indexBuffer.data() + at, shared.indexBuffer.data() + at + 4);
            else if (transfer.IsSwapEndianess())
                for (size_t at = 0; at + 2 <= shared.indexBuffer.size(); at += 2)
                    std::swap(shared.indexBuffer[at], shared.indexBuffer[at + 1]);
        }
        transfer.Transfer(shared.vertices, "m_VertexData");
        CompressedMesh compressed;
        transfer.Transfer(compressed, "m_CompressedMesh");
        transfer.Transfer(m_LocalAABB, "m_LocalAABB");
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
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
