#include "Runtime/Graphics/Mesh/Skinning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "PlatformDependent/dOvivuZivove/VertexKernels.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace SkinningFile
{
constexpr size_t kCacheLine = 64;

size_t RoundUp(size_t value, size_t to)
{
    return (value + to - 1) / to * to;
}

// The portable blend: w0 x M0 rounded, then + wk x Mk fused, as the vectorised kernels do.
void BlendMatrix(const Matrix4x4f* bones, const uint8_t* influence, int32_t bonesPerVertex, float (&m)[16])
{
    if (bonesPerVertex == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, 4);
        std::memcpy(m, bones[index].m_Data, sizeof(m));
        return;
    }
    float weights[4];
    int32_t indices[4];
    std::memcpy(weights, influence, size_t(bonesPerVertex) * 4);
    std::memcpy(indices, influence + size_t(bonesPerVertex) * 4, size_t(bonesPerVertex) * 4);
    const float* first = bones[indices[0]].m_Data;
    for (int k = 0; k < 16; ++k)
        m[k] = first[k] * weights[0];
    for (int b = 1; b < bonesPerVertex; ++b)
    {
        const float* bone = bones[indices[b]].m_Data;
        for (int k = 0; k < 16; ++k)
            m[k] = std::fmaf(bone[k], weights[b], m[k]);
    }
}

void TransformPoint(const float (&m)[16], const uint8_t* in, uint8_t* out)
{
    float p[3], r[3];
    std::memcpy(p, in, sizeof(p));
    for (int row = 0; row < 3; ++row)
    {
        float v = std::fmaf(m[row], p[0], m[12 + row]);
        v = std::fmaf(m[4 + row], p[1], v);
        r[row] = std::fmaf(m[8 + row], p[2], v);
    }
    std::memcpy(out, r, sizeof(r));
}

void TransformDirection(const float (&m)[16], const uint8_t* in, uint8_t* out)
{
    float d[3], r[3];
    std::memcpy(d, in, sizeof(d));
    for (int row = 0; row < 3; ++row)
    {
        float v = m[row] * d[0];
        v = std::fmaf(m[4 + row], d[1], v);
        r[row] = std::fmaf(m[8 + row], d[2], v);
    }
    std::memcpy(out, r, sizeof(r));
}

int32_t InfluenceSize(int32_t bonesPerVertex)
{
    static constexpr int32_t kSizes[5] = {0, 4, 16, 0, 32};
    return bonesPerVertex >= 0 && bonesPerVertex <= 4 ? kSizes[bonesPerVertex] : 0;
}

// Cloth without bones: positions turned by the matrix's 3 x 3, no translation.
void RotatePositions(const Matrix4x4f& matrix, uint8_t* vertices, int32_t count, int32_t stride)
{
    for (int32_t v = 0; v < count; ++v)
    {
        uint8_t* p = vertices + size_t(v) * size_t(stride);
        float in[3];
        std::memcpy(in, p, sizeof(in));
        const Vector3f out = matrix.MultiplyVector3(Vector3f(in[0], in[1], in[2]));
        const float result[3] = {out.x, out.y, out.z};
        std::memcpy(p, result, sizeof(result));
    }
}
}

// ---- the record

SkinningJobInfo* AllocateSkinningJobInfo(int32_t boneCount, int32_t blendShapeCount)
{
    using namespace SkinningFile;
    const size_t matrixOffset = RoundUp(sizeof(SkinningJobInfo), kCacheLine);
    const size_t matrixBytes = size_t(boneCount > 0 ? boneCount : 1) * sizeof(Matrix4x4f);
    const size_t weightBytes = size_t(blendShapeCount > 0 ? blendShapeCount : 0) * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, matrixOffset + matrixBytes + weightBytes, kCacheLine));
    std::memset(block, 0, matrixOffset);
    SkinningJobInfo* info = new (block) SkinningJobInfo();
    info->skinMatrices = reinterpret_cast<Matrix4x4f*>(block + matrixOffset);
    info->blendShapeWeights = reinterpret_cast<float*>(block + matrixOffset + matrixBytes);
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    info->releaseAfterJob = true;
    info->refCount.store(1, std::memory_order_relaxed);
    if ((reinterpret_cast<uintptr_t>(info->skinMatrices) & (kCacheLine - 1)) != 0)
        ErrorString("cachedPose should be cache line aligned");
    return info;
}

void RetainSkinningJobInfo(SkinningJobInfo& info)
{
    info.refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSkinningJobInfo(SkinningJobInfo* info)
{
    if (info == nullptr || info->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!info->fence.IsEmpty())
        SyncFence(info->fence);
    if (info->meshData != nullptr)
        ReleaseSharedMeshDataReference(info->meshData);
    info->~SkinningJobInfo();
    KELVO_FREE(kMemTempJobAlloc, info);
}

BlendShapeApplyInput GetBlendShapeApplyInput(const SkinningJobInfo& info)
{
    BlendShapeApplyInput input;
    input.data = info.blendShapeData;
    input.weights = info.blendShapeWeights;
    input.weightCount = info.blendShapeCount;
    input.minWeight = info.weightRange[0];
    input.maxWeight = info.weightRange[1];
    input.source = info.source;
    input.stride = info.stride;
    input.vertexCount = info.vertexCount;
    input.hasNormals = info.hasNormals != 0;
    input.hasTangents = info.hasTangents != 0;
    return input;
}

// ---- pose data

SkinBoneData* AllocateSkinBoneData(int32_t boneCount)
{
    using namespace SkinningFile;
    const size_t matrixOffset = RoundUp(sizeof(SkinBoneData), kCacheLine);
    const size_t matrixBytes = size_t(boneCount > 0 ? boneCount : 0) * sizeof(Matrix4x4f);
    uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, matrixOffset + matrixBytes, kCacheLine));
    SkinBoneData* data = new (block) SkinBoneData();
    data->label = kMemTempJobAlloc;
    data->refCount.store(1, std::memory_order_relaxed);
    data->matrices = reinterpret_cast<const float*>(block + matrixOffset);
    data->boneCount = uint64_t(boneCount > 0 ? boneCount : 0);
    return data;
}

void ReleaseSkinBoneData(SkinBoneData* data)
{
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!data->fence.IsEmpty())
        SyncFence(data->fence);
    const MemLabelId label = data->label;
    data->~SkinBoneData();
    KELVO_FREE(label, data);
}

Matrix4x4f* GetSkinBoneMatrices(SkinBoneData& data)
{
    return reinterpret_cast<Matrix4x4f*>(const_cast<float*>(data.matrices));
}

// ---- the work

void RunSkinningJob(SkinningJobInfo& info)
{
    using namespace SkinningFile;
    if (!info.fence.IsEmpty())
        SyncFence(info.fence);
    if (info.output == nullptr || info.vertexCount <= 0 || info.stride <= 0)
        return;
    const size_t bytes = size_t(info.vertexCount) * size_t(info.stride);
    const bool blendShapes = info.blendShapeCount > 0 && info.blendShapeData != nullptr;
    if (info.bonesPerVertex == 0 && !blendShapes)
    {
        std::memcpy(info.output, info.source, bytes);
        if (info.skinMatrices != nullptr)
            RotatePositions(info.skinMatrices[0], static_cast<uint8_t*>(info.output), info.vertexCount, info.stride);
        return;
    }
    uint8_t* blended = nullptr;
    SkinningJobInfo job = {};
    const SkinningJobInfo* skin = &info;
    if (blendShapes)
    {
        blended = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        ApplyBlendShapesToVertices(GetBlendShapeApplyInput(info), blended);
        if (info.bonesPerVertex == 0)
            std::memcpy(info.output, blended, bytes);
        else
        {
            // The same job with the blended copy as its source.
            job.source = blended;
            job.output = info.output;
            job.stride = info.stride;
            job.influences = info.influences;
            job.bonesPerVertex = info.bonesPerVertex;
            job.boneCount = info.boneCount;
            job.vertexCount = info.vertexCount;
            job.hasNormals = info.hasNormals;
            job.hasTangents = info.hasTangents;
            job.skinMatrices = info.skinMatrices;
            skin = &job;
        }
    }
    if (info.bonesPerVertex != 0)
        ApplyBoneSkinning(*skin);
    KELVO_FREE(kMemTempAlloc, blended);
}

void SkinningJobCallback(void* data)
{
    SkinningJobInfo* info = static_cast<SkinningJobInfo*>(data);
    if (info->mapped.vertexData != nullptr)
        info->output = info->mapped.vertexData;
    RunSkinningJob(*info);
    if (info->releaseAfterJob)
        ReleaseSkinningJobInfo(info);
}

void ApplyBoneSkinning(const SkinningJobInfo& info)
{
    const int32_t bones = info.bonesPerVertex;
    if ((bones != 1 && bones != 2 && bones != 4) || info.influences == nullptr || info.skinMatrices == nullptr)
        return;
    if (SkinVerticesVectorised(info))
        return;
    const int32_t normalOffset = info.hasNormals ? 12 : -1;
    const int32_t tangentOffset = info.hasTangents ? (info.hasNormals ? 24 : 12) : -1;
    SkinVerticesPortable(info.skinMatrices, info.source, info.output, info.vertexCount, info.stride, info.influences,
        bones, normalOffset, tangentOffset);
}

// ---- kernels

bool SkinVerticesVectorised(const SkinningJobInfo& info)
{
    const int32_t bones = info.bonesPerVertex;
    if (bones != 1 && bones != 2 && bones != 4)
        return false;
    VertexChannelSet set;
    if (info.stride == kPackedVertexSize[kChannelsPosition] && !info.hasNormals && !info.hasTangents)
        set = kChannelsPosition;
    else if (info.stride == kPackedVertexSize[kChannelsPositionNormal] && info.hasNormals && !info.hasTangents)
        set = kChannelsPositionNormal;
    else if (info.stride == kPackedVertexSize[kChannelsPositionNormalTangent] && info.hasNormals && info.hasTangents)
        set = kChannelsPositionNormalTangent;
    else
        return false;
    static const SkinningKernel kKernels[9] = {SkinPosition1Bone, SkinPositionNormal1Bone,
        SkinPositionNormalTangent1Bone, SkinPosition2Bones, SkinPositionNormal2Bones, SkinPositionNormalTangent2Bones,
        SkinPosition4Bones, SkinPositionNormal4Bones, SkinPositionNormalTangent4Bones};
    const uint8_t* begin = info.source;
    const uint8_t* end = begin + size_t(info.vertexCount) * size_t(info.stride);
    kKernels[VertexKernelsDetail::SkinningKernelSlot(bones, set)](info.skinMatrices, begin, end, info.influences,
        info.output);
    return true;
}

void SkinVerticesPortable(const Matrix4x4f* bones, const void* input, void* output, int32_t vertexCount,
    int32_t stride, const void* influences, int32_t bonesPerVertex, int32_t normalOffset, int32_t tangentOffset)
{
    using namespace SkinningFile;
    const int32_t influenceSize = InfluenceSize(bonesPerVertex);
    if (influenceSize == 0 || vertexCount <= 0 || stride <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    // Bytes of the vertex that no channel covers are copied, so the output is whole.
    const int32_t covered = 12 + (normalOffset >= 0 ? 12 : 0) + (tangentOffset >= 0 ? 16 : 0);
    const bool copyVertex = stride != covered;
    for (int32_t v = 0; v < vertexCount; ++v, in += stride, out += stride, influence += influenceSize)
    {
        if (copyVertex)
            std::memcpy(out, in, size_t(stride));
        float m[16];
        BlendMatrix(bones, influence, bonesPerVertex, m);
        TransformPoint(m, in, out);
        if (normalOffset >= 0)
            TransformDirection(m, in + normalOffset, out + normalOffset);
        if (tangentOffset >= 0)
        {
            TransformDirection(m, in + tangentOffset, out + tangentOffset);
            std::memcpy(out + tangentOffset + 12, in + tangentOffset + 12, 4);
        }
    }
}
