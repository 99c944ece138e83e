// The skinned mesh renderer's skinning: job preparation, the CPU and GPU paths, the output
// buffer, per-frame skinning of the manager's list and the render node.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Skinning.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNodeDraws.h"
#include "Runtime/Graphics/SkinnedMeshRendererManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Transform/Transform.h"

namespace SkinnedMeshRendererSkinningFile
{
bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.stride == b.stride &&
        a.usageBits == b.usageBits && a.id == b.id;
}

// The device kinds whose skinned output buffers may be streamed.
bool IsStreamingDeviceKind(GraphicsDeviceType kind)
{
    return kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore;
}

void CurrentWeightRange(float (&range)[2])
{
    if (const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr())
    {
        range[0] = manager->GetBlendShapeWeightRange()[0];
        range[1] = manager->GetBlendShapeWeightRange()[1];
        return;
    }
    const bool clamp = GetSkinnedRendererModule().GetLegacyClampBlendShapeWeights();
    range[0] = clamp ? 0.0f : -INFINITY;
    range[1] = clamp ? 1.0f : INFINITY;
}

uint32_t SkinChannelFlags(const VertexData& data)
{
    uint32_t flags = kSkinChannelPosition;
    if (data.HasChannel(kVertexChannelNormal))
        flags |= kSkinChannelNormal;
    if (data.HasChannel(kVertexChannelTangent))
        flags |= kSkinChannelTangent;
    return flags;
}

// The motion-vector draw of a skinned node: the single-node draw with last frame's skinned
// vertices as the extra stream.
void DrawSkinnedMotionVectorNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
{
    GfxDevice& device = GetGfxDevice();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const MeshRenderData* data = static_cast<const MeshRenderData*>(node.rendererData);
        MeshDrawBuffers buffers;
        if (data == nullptr ||
            !PrepareSubMeshDraw(buffers, device, *data, data->meshData->availableChannels, items[i].subMeshIndex))
            continue;
        if (data->extraStream != nullptr && buffers.streamCount < MeshDrawBuffers::kMaxStreams)
            buffers.streams[buffers.streamCount++] = *data->extraStream;
        device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        ApplyRenderNodeCustomProperties(device, node, items[i].subMeshIndex);
        device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount,
            &buffers.range, 1, buffers.declaration);
    }
}
}

using namespace SkinnedMeshRendererSkinningFile;

// ---- CPU path

SkinningJobInfo* SkinnedMeshRenderer::PrepareSkinningJob(uint32_t flags, JobBatchDispatcher* batch)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0)
        return nullptr;
    const VertexData& vertices = mesh->GetVertexData();
    if (vertices.GetDataPtr() == nullptr)
        return nullptr;
    int32_t boneCount = GetBindposeCount();
    if (boneCount >= 1 && !mesh->GetMaxBoneIndex(boneCount))
    {
        ErrorStringObject("Bone weights do not match bones.", GetInstanceID());
        return nullptr;
    }
    const bool skinned = boneCount >= 1 && vertices.HasChannel(kVertexChannelBlendIndices);
    if (!skinned)
        boneCount = 0;
    m_ChannelMask = mesh->GetChannelMask();
    const int32_t active = CountActiveBlendShapes();
    SkinningJobInfo* info = AllocateSkinningJobInfo(boneCount, active);
    if (skinned)
    {
        info->bonesPerVertex = EffectiveBonesPerVertex(true);
        info->influences = mesh->GetSkin(info->bonesPerVertex);
        if (info->influences == nullptr || !ComputeSkinMatrices(info->fence, info->skinMatrices, boneCount, batch))
        {
            ReleaseSkinningJobInfo(info);
            return nullptr;
        }
    }
    else if (m_Cloth != nullptr)
    {
        const Matrix4x4f inverseRoot = ResolveRootBone().GetWorldToLocalMatrixNoScale();
        MultiplyMatrices4x4(inverseRoot, GetRendererTransform().GetLocalToWorldMatrix(), info->skinMatrices[0]);
    }
    else
        info->skinMatrices = nullptr;
    if (active > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + active, info->blendShapeWeights);
        info->blendShapeData = &mesh->GetBlendShapeData();
        CurrentWeightRange(info->weightRange);
    }
    const StreamInfo& stream = vertices.GetStream(0);
    info->source = vertices.GetDataPtr() + stream.offset;
    info->stride = int32_t(stream.stride);
    info->vertexCount = int32_t(mesh->GetVertexCount());
    info->hasNormals = vertices.HasChannel(kVertexChannelNormal) ? 1 : 0;
    info->hasTangents = vertices.HasChannel(kVertexChannelTangent) ? 1 : 0;
    if (flags & kPrepareIntoCPUArray)
    {
        m_CPUVertices.resize_uninitialized(size_t(info->vertexCount) * size_t(info->stride));
        info->output = m_CPUVertices.data();
    }
    return info;
}

void SkinnedMeshRenderer::SubmitCPUSkinningJobs(SkinningJobInfo* const* infos, SkinnedMeshRenderer* const* renderers,
    int32_t count)
{
    if (!IsGfxDevice())
    {
        for (int32_t i = 0; i < count; ++i)
            ReleaseSkinningJobInfo(infos[i]);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    dynamic_array<GeometryJobRequest> requests(kMemTempAlloc);
    requests.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        SkinningJobInfo* info = infos[i];
        renderer.UpdateOutputBuffer(kOutputForCPU);
        if (renderer.m_OutputBuffer == nullptr || renderer.m_CachedMesh == nullptr)
        {
            ReleaseSkinningJobInfo(info);
            continue;
        }
        // The job reads the mesh's data through its own reference: a mesh changed meanwhile
        // takes a new block and leaves this one to the job.
        info->meshData = renderer.m_CachedMesh->AcquireSharedMeshData();
        const uint32_t jobIndex = GetGeometryJobTable().GetJobCounter().Next();
        renderer.m_CPUFenceId = int32_t(jobIndex);
        GeometryJobRequest request = {};
        request.jobIndex = jobIndex;
        request.data = &info->mapped;
        request.vertexBuffer = renderer.m_OutputBuffer;
        request.vertexBytes = uint32_t(renderer.m_OutputBuffer->GetBufferSize());
        requests.push_back(request);
    }
    if (!requests.empty())
        device.ScheduleGeometryJobs(&SkinningJobCallback, requests.data(), int32_t(requests.size()));
}

void SkinnedMeshRenderer::WaitOnSkinningFence()
{
    if (m_CPUFenceId < 0 || !IsGfxDevice())
        return;
    GetGfxDevice().SyncGeometryJob(m_CPUFenceId);
    m_CPUFenceId = -1;
}

// ---- output buffer

void SkinnedMeshRenderer::UpdateOutputBuffer(uint32_t mode)
{
    if (m_CachedMesh == nullptr || !IsGfxDevice())
        return;
    WaitOnSkinningFence();
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t stride = m_CachedMesh->GetVertexData().GetStream(0).stride;
    GfxBufferDesc desc;
    desc.size = uint64_t(m_CachedMesh->GetVertexCount()) * stride;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    desc.usageBits = kGfxBufferUsageBitVertex | ((mode & kOutputGPUBlendShapes) ? kGfxBufferUsageBitGPUBlendShapes : 0u);
    if (mode & kOutputGPUVertexSkinning)
        desc.usage = kGfxBufferUsageStreamOutput;
    else if (IsStreamingDeviceKind(device.GetRenderer()) && caps != nullptr && caps->streamsSkinnedOutputBuffers)
        desc.usage = kGfxBufferUsageStream;
    else
        desc.usage = kGfxBufferUsageDynamic;
    if ((mode & (kOutputComputeSkinning | kOutputGPUBlendShapes)) && caps != nullptr && caps->hasComputeWritableVertexBuffers)
    {
        desc.usageBits |= kGfxBufferUsageBitComputeAccess;
        desc.usage = kGfxBufferUsageStatic;
        desc.id = m_OutputBuffer != nullptr ? m_OutputBuffer->GetDesc().id : 0;
    }
    if (m_OutputBuffer != nullptr && SameDesc(m_OutputBuffer->GetDesc(), desc))
        return;
    if (m_OutputBuffer != nullptr)
    {
        const ComputeBufferID oldId = m_OutputBuffer->GetDesc().id;
        device.DeleteBuffer(m_OutputBuffer);
        m_OutputBuffer = nullptr;
        // An id the new buffer does not take over would never be given back.
        if (oldId != 0 && oldId != desc.id)
            device.FreeComputeBufferID(oldId);
    }
    if (desc.size == 0)
        return;
    if ((desc.usageBits & kGfxBufferUsageBitComputeAccess) && desc.id == 0)
        desc.id = device.CreateComputeBufferID();
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    if (buffer == nullptr)
    {
        if (desc.id != 0)
            device.FreeComputeBufferID(desc.id);
        return;
    }
    buffer->m_ComputeBindingID = desc.id;
    device.InitializeBuffer(buffer, nullptr, 0);
    m_OutputBuffer = buffer;
}

// ---- GPU path

bool SkinnedMeshRenderer::UploadPose(SkinBoneData* pose, bool compute)
{
    GfxDevice& device = GetGfxDevice();
    if (!compute)
    {
        if (m_GPUPoseBuffer == nullptr)
            m_GPUPoseBuffer = device.CreateAndInitSkinPoseBuffer();
        if (m_GPUPoseBuffer == nullptr)
        {
            ErrorStringObject("Failed to create GPU skin pose buffer!", GetInstanceID());
            ReleaseSkinBoneData(pose);
            return false;
        }
        device.UpdateSkinPoseBuffer(m_GPUPoseBuffer, pose);
        return true;
    }
    const uint64_t size = pose->boneCount * sizeof(Matrix4x4f);
    if (m_ComputePoseBuffer == nullptr || m_ComputePoseBuffer->GetBufferSize() != size)
    {
        ComputeBufferID id = 0;
        if (m_ComputePoseBuffer != nullptr)
        {
            id = m_ComputePoseBuffer->GetDesc().id;
            device.DeleteBuffer(m_ComputePoseBuffer);
            m_ComputePoseBuffer = nullptr;
        }
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetCompute;
        desc.usage = kGfxBufferUsageStatic;
        desc.stride = sizeof(Matrix4x4f);
        desc.usageBits = kGfxBufferUsageBitComputeAccess;
        desc.id = id != 0 ? id : device.CreateComputeBufferID();
        m_ComputePoseBuffer = device.CreateGfxBuffer(desc);
        if (m_ComputePoseBuffer == nullptr)
        {
            device.FreeComputeBufferID(desc.id);
            ErrorStringObject("Failed to create compute skin pose buffer!", GetInstanceID());
            ReleaseSkinBoneData(pose);
            return false;
        }
        m_ComputePoseBuffer->m_ComputeBindingID = desc.id;
        device.InitializeBuffer(m_ComputePoseBuffer, nullptr, 0);
    }
    device.UpdateSkinBonePoses(m_ComputePoseBuffer, pose);
    return true;
}

void SkinnedMeshRenderer::SubmitGPUSkinning(SkinBoneData* pose, bool lastThisFrame)
{
    Mesh* mesh = m_CachedMesh;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (mesh == nullptr || caps == nullptr || !IsGfxDevice())
    {
        ReleaseSkinBoneData(pose);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const bool skinned = IsSkinnedMesh();
    const bool compute = skinned && caps->hasComputeSkinning;
    const int32_t active = CountActiveBlendShapes();
    uint32_t mode = compute ? kOutputComputeSkinning : skinned ? kOutputGPUVertexSkinning : kOutputForCPU;
    if (active > 0)
        mode |= kOutputGPUBlendShapes;
    UpdateOutputBuffer(mode);
    bool havePose = false;
    if (pose != nullptr)
        havePose = UploadPose(pose, compute);
    if (m_OutputBuffer == nullptr)
        return;
    if (mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged))
        mesh->UploadBuffers();

    const MeshBuffers& meshBuffers = mesh->GetMeshBuffers();
    const VertexData& vertices = mesh->GetVertexData();
    const uint32_t channels = SkinChannelFlags(vertices);
    const uint32_t stride = vertices.GetStream(0).stride;
    const int32_t vertexCount = int32_t(mesh->GetVertexCount());
    const int32_t bones = EffectiveBonesPerVertex(true);
    VertexStream streams[2] = {{meshBuffers.vertexBuffers[0], meshBuffers.strides[0], 0}, {nullptr, 0, 0}};
    if (skinned)
    {
        if (!compute && caps->skinsFromAnyMeshStreamFormat)
        {
            const uint32_t s = vertices.GetChannel(kVertexChannelBlendIndices).stream;
            streams[1] = VertexStream{meshBuffers.vertexBuffers[s], meshBuffers.strides[s], 0};
        }
        else
        {
            static constexpr uint32_t kInfluenceSizes[5] = {0, 4, 16, 0, 32};
            streams[1] = VertexStream{mesh->GetSkinBuffer(bones), bones >= 0 && bones <= 4 ? kInfluenceSizes[bones] : 0u, 0};
        }
    }

    RenderBufferManager::Buffers& temporary = GetRenderBufferManager().GetBuffers();
    GfxBuffer* blendTarget = nullptr;
    GfxBuffer* skinSource = nullptr;
    GfxBuffer* blendShapes = active > 0 ? mesh->CreateBlendShapeBuffer() : nullptr;
    if (blendShapes != nullptr)
    {
        const bool computeWritable = caps->hasComputeWritableVertexBuffers;
        const uint64_t size = m_OutputBuffer->GetBufferSize();
        GfxBuffer* target = !skinned && computeWritable ? m_OutputBuffer : nullptr;
        if (target == nullptr)
            target = blendTarget =
                temporary.GetTempBuffer(size, computeWritable ? kTempBlendTargetComputeWritable : kTempBlendTarget, stride);
        device.CopyBuffer(streams[0].buffer, target);
        dynamic_array<ActiveBlendShapeFrame> frames(kMemTempAlloc);
        float range[2];
        CurrentWeightRange(range);
        const BlendShapeData& data = mesh->GetBlendShapeData();
        EvaluateBlendShapeFrames(frames, data, active, m_BlendShapeWeights.data(), range[0], range[1]);
        for (const ActiveBlendShapeFrame& frame : frames)
        {
            const MeshBlendShape& shape = data.shapes[size_t(frame.frameIndex)];
            ComputeBlendShapeInfo info = {target, blendShapes, int32_t(shape.firstVertex), int32_t(shape.vertexCount),
                channels, frame.weight};
            device.ApplyBlendShapesWithCompute(info);
        }
        streams[0].buffer = target;
        if (!computeWritable)
        {
            if (!skinned)
                device.CopyBuffer(target, m_OutputBuffer);
            else
            {
                skinSource = temporary.GetTempBuffer(size, kTempSkinSource, 0);
                device.CopyBuffer(target, skinSource);
                streams[0].buffer = skinSource;
            }
        }
    }

    // Nothing is skinned without a pose buffer (its creation may have failed).
    if (skinned && havePose)
    {
        if (compute)
        {
            ComputeSkinningInfo info = {streams, 2, m_ComputePoseBuffer, m_OutputBuffer, vertexCount, bones, channels};
            device.SkinWithCompute(info);
        }
        else
        {
            SkinMeshInfo info;
            info.streamCount = 2;
            info.poseBuffer = m_GPUPoseBuffer;
            info.vertexCount = uint64_t(vertexCount);
            info.bonesPerVertex = bones;
            info.channelMask = int32_t(channels);
            info.destination = m_OutputBuffer;
            info.destinationStride = int32_t(stride);
            info.lastThisFrame = lastThisFrame ? 1 : 0;
            device.SkinOnGPU(streams, info);
        }
    }
    if (blendTarget != nullptr)
        temporary.ReleaseTempBuffer(blendTarget);
    if (skinSource != nullptr)
        temporary.ReleaseTempBuffer(skinSource);
}

// ---- skinning now and per frame

bool SkinnedMeshRenderer::SkinNow()
{
    if (GPUSkinningAvailable() && SuitsGPUSkinning())
    {
        SkinBoneData* pose = nullptr;
        const int32_t boneCount = GetBindposeCount();
        if (boneCount > 0)
        {
            pose = AllocateSkinBoneData(boneCount);
            if (!ComputeSkinMatrices(pose->fence, GetSkinBoneMatrices(*pose), boneCount, nullptr))
            {
                ReleaseSkinBoneData(pose);
                return false;
            }
        }
        SubmitGPUSkinning(pose, true);
        return true;
    }
    SkinningJobInfo* info = PrepareSkinningJob(0, nullptr);
    if (info == nullptr)
        return false;
    SkinnedMeshRenderer* self = this;
    SubmitCPUSkinningJobs(&info, &self, 1);
    return true;
}

void SkinnedMeshRenderer::SkinMeshes(ISkinnedMeshRenderer* const* renderers, int32_t count, bool withoutCloth)
{
    dynamic_array<SkinnedMeshRenderer*> gpu(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> cpu(kMemTempAlloc);
    const bool gpuAvailable = withoutCloth && GPUSkinningAvailable();
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(renderers[i]);
        (gpuAvailable && renderer->SuitsGPUSkinning() ? gpu : cpu).push_back(renderer);
    }

    JobBatchDispatcher batch;
    dynamic_array<SkinBoneData*> poses(gpu.size(), nullptr, kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < gpu.size(); ++i)
    {
        SkinnedMeshRenderer& renderer = *gpu[i];
        SkinBoneData* pose = nullptr;
        if (const int32_t boneCount = renderer.GetBindposeCount(); boneCount > 0)
        {
            pose = AllocateSkinBoneData(boneCount);
            if (!renderer.ComputeSkinMatrices(pose->fence, GetSkinBoneMatrices(*pose), boneCount, &batch))
            {
                ReleaseSkinBoneData(pose);
                continue;
            }
        }
        gpu[kept] = &renderer;
        poses[kept++] = pose;
    }
    batch.KickJobs();
    for (size_t i = 0; i < kept; ++i)
        gpu[i]->SubmitGPUSkinning(poses[i], i + 1 == kept);

    dynamic_array<SkinningJobInfo*> infos(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    const uint32_t flags = withoutCloth ? 0u : kPrepareIntoCPUArray;
    for (SkinnedMeshRenderer* renderer : cpu)
    {
        if (SkinningJobInfo* info = renderer->PrepareSkinningJob(flags, &batch))
        {
            infos.push_back(info);
            prepared.push_back(renderer);
        }
    }
    batch.KickJobs();
    if (withoutCloth)
    {
        SubmitCPUSkinningJobs(infos.data(), prepared.data(), int32_t(infos.size()));
        return;
    }
    // The cloth pass skins into the renderers' CPU arrays before the simulation reads them.
    for (SkinningJobInfo* info : infos)
    {
        info->releaseAfterJob = false;
        RunSkinningJob(*info);
        ReleaseSkinningJobInfo(info);
    }
}

// ---- the render node

int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    if (mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged))
        mesh->UploadBuffers();
    if (m_SkinNow || m_OutputBuffer == nullptr)
    {
        const bool skinned = SkinNow();
        m_SkinNow = false;
        if (!skinned)
            return -1;
    }
    WaitOnSkinningFence();
    if (m_TransformInfo.frameStamp == -1)
        UpdateTransformInfo();
    m_WorldMatrix = m_TransformInfo.worldMatrix;
    m_PreviousWorldMatrix = m_TransformInfo.frameStamp == -1 ? m_TransformInfo.worldMatrix : m_TransformInfo.previousWorldMatrix;
    m_WorldBounds = m_TransformInfo.worldAABB;
    m_LocalBounds = m_TransformInfo.localAABB;
    m_TransformKind = uint32_t(m_TransformInfo.transformType);

    const int32_t index = Super::AddAsRenderNode(nodes, source);
    RenderNode& node = nodes[index];
    MeshRenderData* data = static_cast<MeshRenderData*>(AllocateFromPagedBuffer(*source.buffer, sizeof(MeshRenderData)));
    if (data == nullptr)
        return -1;
    VertexStream* extra = nullptr;
    if (m_PreviousBuffer != nullptr)
    {
        extra = static_cast<VertexStream*>(AllocateFromPagedBuffer(*source.buffer, sizeof(VertexStream)));
        if (extra != nullptr)
            *extra = VertexStream{m_PreviousBuffer, m_PreviousBuffer->GetDesc().stride, 0};
    }
    MeshRenderData::Init(*data, *mesh, nullptr, m_OutputBuffer, extra);
    node.meshID = mesh->GetMeshID();
    node.mesh = data->meshData;
    node.rendererData = data;
    node.drawCallback = &DrawMeshRendererNodes;
    node.motionVectorDrawCallback = &DrawSkinnedMotionVectorNodes;
    node.cleanupCallback = &ReleaseMeshRendererNodeData;
    if (m_SkinnedMotionVectors)
        node.flags |= RenderNode::kFlagMotionVectors;
    else
        node.flags &= uint8_t(~RenderNode::kFlagMotionVectors);
    return index;
}
