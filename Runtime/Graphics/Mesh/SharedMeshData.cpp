#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

SharedMeshData::SharedMeshData(MemLabelId ownerLabel)
    : subMeshes(ownerLabel)
    , label(ownerLabel)
    , vertices(ownerLabel)
    , indexBuffer(ownerLabel)
    , bindPoses(ownerLabel)
    , oneBoneWeights(ownerLabel)
    , twoBoneWeights(ownerLabel)
    , fourBoneWeights(ownerLabel)
{
}

void SharedMeshData::CopyFrom(const SharedMeshData& source)
{
    subMeshes = source.subMeshes;
    readable = source.readable;
    notBatchable = source.notBatchable;
    vertexInputState = source.vertexInputState;
    VertexData copy(label, source.vertices, source.vertices.GetChannelMask(), source.vertices.GetStreamLayout(),
        source.vertices.GetChannelFormats());
    // The constructor converts only when sizes differ; an empty source keeps its layout.
    if (source.vertices.GetDataPtr() == nullptr)
        copy.FreeBytes();
    vertices.Swap(copy);
    indexBuffer = source.indexBuffer;
    bindPoses = source.bindPoses;
    oneBoneWeights = source.oneBoneWeights;
    twoBoneWeights = source.twoBoneWeights;
    fourBoneWeights = source.fourBoneWeights;
    indexFormat = source.indexFormat;
    RefreshBatchView();
}

void SharedMeshData::RefreshBatchView()
{
    vertexData = vertices.GetDataPtr();
    stream0Stride = vertices.GetStream(0).stride;
    channels = vertices.GetChannels();
    availableChannels = vertices.GetChannelMask();
    indexData = indexBuffer.empty() ? nullptr : indexBuffer.data();
    indexDataSize = uint32_t(indexBuffer.size());
    // Batching reads 16-bit indices only; a mesh that once had 32-bit ones stays out of it.
    if (indexFormat != kMeshIndexFormat16)
        notBatchable |= 1u;
}

void ReleaseSharedMeshDataReference(SharedMeshData* data)
{
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = data->label;
    KELVO_DELETE(data, label);
}
