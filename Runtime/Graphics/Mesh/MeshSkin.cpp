// The mesh's skin: bone weights per vertex for 1, 2 or 4 bones (cached, read in place when
// the blend stream already holds BoneWeights4 records), the bone-index check, bone bounds,
// storing bone weights, and the device copies of the weights and blend-shape deltas.

#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace MeshSkinFile
{
constexpr uint32_t kBlendMask = ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices);
// Per-vertex corner arrays of GetBoneBounds stay on the stack up to this many vertices
// (two arrays of 12 bytes per vertex, at most 1996 bytes each).
constexpr uint32_t kStackCorners = 1996 / sizeof(Vector3f);

// The blend stream already holds BoneWeights4 records: Float x 4 weights at 0, UInt32 x 4
// indices at 16, nothing else in the stream.
bool HasWeightRecordLayout(const VertexData& data)
{
    const ChannelInfo& weights = data.GetChannel(kVertexChannelBlendWeight);
    const ChannelInfo& indices = data.GetChannel(kVertexChannelBlendIndices);
    return weights.format == kVertexFormatFloat && (weights.dimension & 0x0F) == 4 && indices.format == kVertexFormatUInt32
        && (indices.dimension & 0x0F) == 4 && weights.stream == indices.stream && weights.offset == 0
        && indices.offset == 16 && data.GetStream(weights.stream).channelMask == kBlendMask
        && data.GetStream(weights.stream).stride == sizeof(BoneWeights4);
}

int32_t SkinSlot(int32_t bonesPerVertex)
{
    return bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2;
}

void DeleteWithID(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    const ComputeBufferID id = buffer->GetDesc().id;
    device.DeleteBuffer(buffer);
    if (id != 0)
        device.FreeComputeBufferID(id);
    buffer = nullptr;
}

// A device buffer filled now (the source is a cache that may change before the device reads).
GfxBuffer* MakeFilledBuffer(GfxDevice& device, GfxBufferDesc desc, const void* data, bool computeAccess, const char* name)
{
    if (computeAccess)
    {
        desc.usageBits |= kGfxBufferUsageBitComputeAccess;
        desc.id = device.CreateComputeBufferID();
    }
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    buffer->m_ComputeBindingID = desc.id;
    device.InitializeBuffer(buffer, data, 0);
    device.SetBufferName(buffer, name);
    return buffer;
}
}

void Mesh::DeleteSkinBuffers()
{
    if (!IsGfxDevice())
    {
        std::fill(std::begin(m_SkinBuffers), std::end(m_SkinBuffers), nullptr);
        return;
    }
    for (GfxBuffer*& buffer : m_SkinBuffers)
        MeshSkinFile::DeleteWithID(GetGfxDevice(), buffer);
}

void Mesh::InvalidateSkin()
{
    m_BoneBounds.clear();
    m_SharedData->oneBoneWeights.clear();
    m_SharedData->twoBoneWeights.clear();
    m_MaxBoneIndex = -1;
    DeleteSkinBuffers();
}

const void* Mesh::GetSkin(int32_t bonesPerVertex)
{
    using namespace MeshSkinFile;
    const uint32_t n = GetVertexCount();
    if (!GetVertexData().HasChannel(kVertexChannelBlendIndices) || n == 0)
        return nullptr;
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return nullptr;
    // A cache of another length belongs to vertices that have changed since.
    SharedMeshData* shared = m_SharedData;
    if (bonesPerVertex == 1 && shared->oneBoneWeights.size() == n)
        return shared->oneBoneWeights.data();
    if (bonesPerVertex == 2 && shared->twoBoneWeights.size() == n)
        return shared->twoBoneWeights.data();
    // Filling a cache writes the shared block: take a private one first.
    const bool inPlace = HasWeightRecordLayout(GetVertexData());
    if (bonesPerVertex != 4 || !(inPlace || shared->fourBoneWeights.size() == n))
        UnshareMeshData();
    shared = m_SharedData;
    const BoneWeights4* source = nullptr;
    if (inPlace)
        source = reinterpret_cast<const BoneWeights4*>(GetVertexData().GetChannelCursor(kVertexChannelBlendWeight, 0).pointer);
    else if (shared->fourBoneWeights.size() == n)
        source = shared->fourBoneWeights.data();
    if (source == nullptr)
    {
        const VertexData& data = GetVertexData();
        const bool hasWeights = data.HasChannel(kVertexChannelBlendWeight);
        const uint32_t mask = hasWeights ? kBlendMask : ChannelBit(kVertexChannelBlendIndices);
        // Converted into one stream of BoneWeights4 records (weights at 0, indices at 16).
        VertexData converted(kMemTempAlloc, data, mask, kDefaultStreamLayout, kDefaultChannelFormats);
        shared->fourBoneWeights.resize_initialized(n, BoneWeights4{});
        const ChannelCursor indices = converted.GetChannelCursor(kVertexChannelBlendIndices, 0);
        const ChannelCursor weights = converted.GetChannelCursor(kVertexChannelBlendWeight, 0);
        for (uint32_t v = 0; v < n && indices.pointer != nullptr; ++v)
        {
            BoneWeights4& record = shared->fourBoneWeights[v];
            std::memcpy(record.boneIndex, indices.pointer + size_t(v) * indices.stride, 16);
            if (hasWeights && weights.pointer != nullptr)
                std::memcpy(record.weight, weights.pointer + size_t(v) * weights.stride, 16);
            else
                record.weight[0] = 1.0f;
        }
        source = shared->fourBoneWeights.data();
    }
    if (bonesPerVertex == 4)
        return source;
    if (bonesPerVertex == 1)
    {
        shared->oneBoneWeights.resize_uninitialized(n);
        for (uint32_t v = 0; v < n; ++v)
            shared->oneBoneWeights[v] = source[v].boneIndex[0];
        return shared->oneBoneWeights.data();
    }
    shared->twoBoneWeights.resize_uninitialized(n);
    for (uint32_t v = 0; v < n; ++v)
    {
        BoneWeights2& two = shared->twoBoneWeights[v];
        const float sum = source[v].weight[0] + source[v].weight[1];
        two.weight[0] = source[v].weight[0] / sum;
        two.weight[1] = source[v].weight[1] / sum;
        two.boneIndex[0] = source[v].boneIndex[0];
        two.boneIndex[1] = source[v].boneIndex[1];
    }
    return shared->twoBoneWeights.data();
}

bool Mesh::GetMaxBoneIndex(int32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    m_MaxBoneIndex = -2;
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(GetSkin(4));
    int32_t highest = 0;
    for (uint32_t v = 0; skin != nullptr && v < GetVertexCount(); ++v)
        for (int32_t bone : skin[v].boneIndex)
        {
            if (bone < 0)
                return false;
            highest = std::max(highest, bone);
        }
    m_MaxBoneIndex = highest;
    return highest < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    using namespace MeshSkinFile;
    const dynamic_array<Matrix4x4f>& poses = m_SharedData->bindPoses;
    const uint32_t boneCount = uint32_t(poses.size());
    if (m_BoneBounds.size() == boneCount)
        return m_BoneBounds;
    if (!GetMaxBoneIndex(int32_t(boneCount)))
    {
        ErrorStringObject("Bone index is not within the number of bones.", GetInstanceID());
        m_BoneBounds.clear_dealloc();
        return m_BoneBounds;
    }
    m_BoneBounds.resize_initialized(boneCount, MinMaxAABB());
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(GetSkin(4));
    const uint32_t n = GetVertexCount();
    if (skin == nullptr || !GetVertexData().HasChannel(kVertexChannelPosition))
        return m_BoneBounds;
    dynamic_array<float> positions(kMemTempAlloc);
    GetVertices(positions);
    auto position = [&positions](uint32_t v) { return Vector3f(positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]); };
    if (m_Shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < n; ++v)
            for (int k = 0; k < 4; ++k)
                if (skin[v].weight[k] > 0.0f)
                    m_BoneBounds[skin[v].boneIndex[k]].Encapsulate(poses[skin[v].boneIndex[k]].MultiplyPoint3(position(v)));
        return m_BoneBounds;
    }
    Vector3f stackMin[kStackCorners], stackMax[kStackCorners];
    dynamic_array<Vector3f> heapMin(kMemTempAlloc), heapMax(kMemTempAlloc);
    Vector3f* low = stackMin;
    Vector3f* high = stackMax;
    if (n > kStackCorners)
    {
        heapMin.resize_uninitialized(n);
        heapMax.resize_uninitialized(n);
        low = heapMin.data();
        high = heapMax.data();
    }
    for (uint32_t v = 0; v < n; ++v)
        low[v] = high[v] = position(v);
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
    {
        // A delta past the vertices (left by a shrinking SetVertices) targets nothing.
        if (delta.index >= n)
            continue;
        const Vector3f moved = position(delta.index) + delta.vertex;
        low[delta.index] = Min(low[delta.index], moved);
        high[delta.index] = Max(high[delta.index], moved);
    }
    for (uint32_t v = 0; v < n; ++v)
        for (int k = 0; k < 4; ++k)
            if (skin[v].weight[k] > 0.0f)
            {
                const Matrix4x4f& pose = poses[skin[v].boneIndex[k]];
                m_BoneBounds[skin[v].boneIndex[k]].Encapsulate(pose.MultiplyPoint3(low[v]));
                m_BoneBounds[skin[v].boneIndex[k]].Encapsulate(pose.MultiplyPoint3(high[v]));
            }
    return m_BoneBounds;
}

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    using namespace MeshSkinFile;
    if (count != 0 && count != GetVertexCount())
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                          "Mesh.vertices array.",
            GetInstanceID());
        return false;
    }
    UnshareMeshData();
    InvalidateSkin();
    m_SharedData->fourBoneWeights.clear();
    if (count == 0)
        RemoveChannels(kBlendMask);
    else
    {
        // The records go into Float x 4 weights and UInt32 x 4 indices alone in their stream,
        // whatever layout the channels had before.
        const uint32_t mask = GetChannelMask() | kBlendMask;
        if (!HasWeightRecordLayout(GetVertexData()))
            ResizeVertices(GetVertexCount(), mask, kBlendMask, kDefaultChannelFormats, GetStreamLayout(mask));
        const ChannelCursor cursor = m_SharedData->vertices.GetChannelCursor(kVertexChannelBlendWeight, 0);
        if (cursor.pointer != nullptr && HasWeightRecordLayout(GetVertexData()))
            std::memcpy(cursor.pointer, weights, size_t(count) * sizeof(BoneWeights4));
    }
    SetChannelsDirty(kBlendMask, false);
    return true;
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->bindPoses.assign(poses, poses + count);
    InvalidateSkin();
    SetChannelsDirty(0, false);
}

void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count)
{
    m_BoneNameHashes.assign(hashes, hashes + count);
}

void Mesh::SwapBlendShapeData(BlendShapeData& shapes)
{
    UnshareMeshData();
    std::swap(m_Shapes.vertices, shapes.vertices);
    std::swap(m_Shapes.shapes, shapes.shapes);
    std::swap(m_Shapes.channels, shapes.channels);
    std::swap(m_Shapes.fullWeights, shapes.fullWeights);
    if (IsGfxDevice())
        MeshSkinFile::DeleteWithID(GetGfxDevice(), m_BlendShapeBuffer);
    InvalidateSkin();
    SetChannelsDirty(ChannelBit(kVertexChannelPosition), false);
    RecalculateBounds();
}

// ---- device copies

GfxBuffer* Mesh::CreateBlendShapeBuffer()
{
    if (m_Shapes.vertices.empty() || !IsGfxDevice())
        return nullptr;
    if (m_BlendShapeBuffer != nullptr)
        return m_BlendShapeBuffer;
    GfxBufferDesc desc;
    desc.size = uint64_t(m_Shapes.vertices.size()) * sizeof(BlendShapeVertex);
    desc.target = kGfxBufferTargetCompute;
    desc.stride = sizeof(BlendShapeVertex);
    m_BlendShapeBuffer = MeshSkinFile::MakeFilledBuffer(GetGfxDevice(), desc, m_Shapes.vertices.data(), true, GetName());
    return m_BlendShapeBuffer;
}

GfxBuffer* Mesh::GetSkinBuffer(int32_t bonesPerVertex)
{
    const void* skin = GetSkin(bonesPerVertex);
    if (skin == nullptr || !IsGfxDevice())
        return nullptr;
    GfxBuffer*& slot = m_SkinBuffers[MeshSkinFile::SkinSlot(bonesPerVertex)];
    if (slot != nullptr)
        return slot;
    const uint32_t elementSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : bonesPerVertex == 4 ? 32 : 1;
    GfxBufferDesc desc;
    desc.size = uint64_t(GetVertexCount()) * elementSize;
    desc.target = kGfxBufferTargetVertex;
    desc.usageBits = kGfxBufferUsageBitVertex;
    desc.stride = elementSize;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool compute = caps != nullptr && caps->hasComputeSkinning;
    slot = MeshSkinFile::MakeFilledBuffer(GetGfxDevice(), desc, skin, compute, GetName());
    return slot;
}
