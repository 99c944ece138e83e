// GfxDeviceClient, second part: stereo, instancing constant buffers, surface hints, geometry
// jobs, batching, skinning, texture arrays, copies and sparse textures, names, frame callbacks,
// immediate mode, statistics, plug-in events, compute buffers and resources, procedural draws,
// render passes. Each operation records its command (GfxCommands.h) or calls the concrete
// device, with the payload GfxDeviceWorker reads back in GfxDeviceWorkerCommands.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace GfxDeviceClientCommandsDetail
{
RenderSurfaceHandle RealOf(RenderSurfaceHandle handle)
{
    return handle == nullptr ? nullptr : AsClientSurface(handle)->real;
}
}

using namespace GfxDeviceClientCommandsDetail;

bool GfxDeviceClient::RefuseLargeBlock(uint64_t size, const char* operation)
{
    if (size <= 0xFFFFFFFFull)
        return false;
    ErrorStringMsg("%s: %llu bytes are more than a command can carry", operation, (unsigned long long)size);
    return true;
}

void GfxDeviceClient::WriteWords(std::initializer_list<uint32_t> words)
{
    for (uint32_t word : words)
        WriteWord(word);
}

void GfxDeviceClient::WriteFloats(uint32_t id, std::initializer_list<float> values)
{
    WriteId(id);
    for (float value : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        WriteWord(bits);
    }
}

void GfxDeviceClient::WriteName(const char* name)
{
    const uint32_t length = name != nullptr ? uint32_t(std::strlen(name) + 1) : 0;
    WriteWord(length);
    if (length != 0)
        std::memcpy(ReserveBytes(length), name, length);
}

// ---- stereo and constant buffers

const Matrix4x4f* GfxDeviceClient::UpdateStereoViewProjection(int32_t eye)
{
    const Matrix4x4f* result = GfxDevice::UpdateStereoViewProjection(eye);
    if (m_LocalUpdate)
        return result;
    if (!m_Recording)
    {
        m_RealDevice->UpdateStereoViewProjection(eye);
        return result;
    }
    WriteId(kGfxCmd_UpdateStereoViewProjection);
    WriteWord(uint32_t(eye));
    return result;
}

void GfxDeviceClient::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    // The base refused and logged a bad eye or kind already; the concrete device need not again.
    if (m_LocalUpdate || eye < 0 || eye > 1 || kind < 0 || kind > 2)
        return;
    if (!m_Recording)
        return m_RealDevice->SetStereoMatrix(eye, kind, matrix);
    WriteId(kGfxCmd_SetStereoMatrix);
    WriteWords({uint32_t(eye), uint32_t(kind)});
    WriteRecord(&matrix, 64, 4);
}

void GfxDeviceClient::SetStereoViewport(int32_t eye, const RectInt& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    if (!m_Recording)
        return m_RealDevice->SetStereoViewport(eye, rect);
    WriteId(kGfxCmd_SetStereoViewport);
    WriteWord(uint32_t(eye));
    WriteRecord(&rect, 16, 4);
}

void GfxDeviceClient::SetStereoEyeRects(const RectInt& left, const RectInt& right)
{
    GfxDevice::SetStereoEyeRects(left, right);
    if (!m_Recording)
        return m_RealDevice->SetStereoEyeRects(left, right);
    const RectInt rects[2] = {left, right};
    WriteId(kGfxCmd_SetStereoEyeRects);
    WriteRecord(rects, 32, 4);
}

void GfxDeviceClient::LinkConstantBuffers(uint32_t idA, uint32_t idB, uint32_t targetId, int64_t keyHigh)
{
    if (!m_Recording)
        return m_RealDevice->LinkConstantBuffers(idA, idB, targetId, keyHigh);
    const struct
    {
        uint32_t idA, idB, target, zero;
        int64_t keyHigh;
    } record = {idA, idB, targetId, 0, keyHigh};
    WriteId(kGfxCmd_LinkConstantBuffers);
    WriteRecord(&record, 24, 8);
}

void GfxDeviceClient::SetStereoActiveEye(int32_t eyeMask)
{
    if (GetStereoActiveEye() == eyeMask)
        return;
    GfxDevice::SetStereoActiveEye(eyeMask);
    if (!m_Recording)
        return m_RealDevice->SetStereoActiveEye(eyeMask);
    WriteId(kGfxCmd_SetStereoActiveEye);
    WriteWord(uint32_t(eyeMask));
}

void GfxDeviceClient::SaveStereoMatrices()
{
    GfxDevice::SaveStereoMatrices();
    if (!m_Recording)
        return m_RealDevice->SaveStereoMatrices();
    WriteId(kGfxCmd_SaveStereoMatrices);
}

void GfxDeviceClient::RestoreStereoMatrices()
{
    GfxDevice::RestoreStereoMatrices();
    if (!m_Recording)
        return m_RealDevice->RestoreStereoMatrices();
    WriteId(kGfxCmd_RestoreStereoMatrices);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (!m_Recording)
        return m_RealDevice->SetShaderPropertiesShared(properties);
    if (properties.IsEmpty())
        return;
    const_cast<ShaderPropertySheet&>(properties).Retain();
    WriteId(kGfxCmd_SetShaderPropertiesShared);
    WritePointer(&properties);
}

void GfxDeviceClient::UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size)
{
    if (!m_Recording)
        return m_RealDevice->UpdateConstantBuffer(id, data, size);
    if (data == nullptr)
        size = 0;
    if (RefuseLargeBlock(size, "UpdateConstantBuffer"))
        return;
    const uint64_t record[2] = {id, size};
    WriteId(kGfxCmd_UpdateConstantBuffer);
    WriteRecord(record, 16, 8);
    if (size != 0)
        WriteDataBlock(data, uint32_t(size), false);
    Submit();
}

void GfxDeviceClient::SetInstancingConstantBuffers(const uint64_t* ids, const uint64_t* keys, int32_t count,
    int32_t instanceCount)
{
    if (!m_Recording)
        return m_RealDevice->SetInstancingConstantBuffers(ids, keys, count, instanceCount);
    count = std::max(count, 0);
    WriteId(kGfxCmd_SetInstancingConstantBuffers);
    WriteUInt64(uint64_t(count));
    if (count > 0)
    {
        WriteRecord(ids, uint32_t(count) * 8, 8);
        WriteRecord(keys, uint32_t(count) * 8, 8);
    }
    WriteWord(uint32_t(instanceCount));
}

void GfxDeviceClient::AllocateInstancingConstantBufferMemory(void** out, const uint64_t* ids, const uint64_t* sizes,
    uint64_t count)
{
    if (!m_Recording)
        return m_RealDevice->AllocateInstancingConstantBufferMemory(out, ids, sizes, count);
    for (uint64_t i = 0; i < count; ++i)
        out[i] = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(std::max<uint64_t>(sizes[i], 1)), 16);
}

void GfxDeviceClient::UpdateInstancingConstantBuffers(JobFence* fence, void** data, const uint64_t* ids,
    const uint64_t* sizes, uint64_t count)
{
    if (!m_Recording)
        return m_RealDevice->UpdateInstancingConstantBuffers(fence, data, ids, sizes, count);
    struct
    {
        JobFence fence;
        uint64_t count;
    } record = {fence != nullptr ? *fence : JobFence(), count};
    static_assert(sizeof(record) == 24);
    WriteId(kGfxCmd_UpdateInstancingConstantBuffers);
    WriteRecord(&record, 24, 8);
    if (count != 0)
    {
        WriteRecord(data, uint32_t(count) * 8, 8);
        WriteRecord(ids, uint32_t(count) * 8, 8);
        WriteRecord(sizes, uint32_t(count) * 8, 8);
        // The worker frees the blocks.
        std::fill(data, data + count, nullptr);
    }
    if (fence != nullptr)
        fence->Clear();
    Submit();
}

// ---- surfaces

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Recording)
        return m_RealDevice->ResolveDepthIntoTexture(RealOf(color), RealOf(depth));
    const RenderSurfaceHandle record[2] = {color, depth};
    WriteId(kGfxCmd_ResolveDepthIntoTexture);
    WriteRecord(record, 16, 8);
    Submit();
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (color == nullptr || depth == nullptr)
        return;
    if (m_Recording)
    {
        WriteId(kGfxCmd_SetBackBufferColorDepthSurface);
        WritePointer(color);
        WritePointer(depth);
        WritePointer(m_BackBufferColor);
        WritePointer(m_BackBufferDepth);
        Submit();
    }
    else
        m_RealDevice->SetBackBufferColorDepthSurface(RealOf(color), RealOf(depth));
    CopyClientDesc(AsClientSurface(m_BackBufferColor), AsClientSurface(color));
    CopyClientDesc(AsClientSurface(m_BackBufferDepth), AsClientSurface(depth));
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth->backBuffer = 1;
}

void GfxDeviceClient::SetBackBufferNativeTarget(void* target)
{
    if (!m_Recording)
        return m_RealDevice->SetBackBufferNativeTarget(target);
    WriteId(kGfxCmd_SetBackBufferNativeTarget);
    WritePointer(target);
}

void GfxDeviceClient::SetColorSurfaceActiveHint(RenderSurfaceHandle surface, bool active)
{
    if (!m_Recording)
        return m_RealDevice->SetColorSurfaceActiveHint(RealOf(surface), active);
    WriteId(kGfxCmd_SetColorSurfaceActiveHint);
    WritePointer(surface);
    WriteBool(active);
}

void GfxDeviceClient::SetDepthSurfaceActiveHint(RenderSurfaceHandle surface, bool active)
{
    if (!m_Recording)
        return m_RealDevice->SetDepthSurfaceActiveHint(RealOf(surface), active);
    WriteId(kGfxCmd_SetDepthSurfaceActiveHint);
    WritePointer(surface);
    WriteBool(active);
}

void GfxDeviceClient::SetColorSurfaceLoadStore(RenderSurfaceHandle surface, int32_t load, int32_t store, bool flag,
    float value)
{
    if (!m_Recording)
        return m_RealDevice->SetColorSurfaceLoadStore(RealOf(surface), load, store, flag, value);
    uint32_t valueBits;
    std::memcpy(&valueBits, &value, 4);
    WriteId(kGfxCmd_SetColorSurfaceLoadStore);
    WritePointer(surface);
    WriteWords({uint32_t(load), uint32_t(store), flag ? 1u : 0u, valueBits});
}

void GfxDeviceClient::SetDepthSurfaceLoadStore(RenderSurfaceHandle surface, bool stencil, int32_t load,
    int32_t store, bool flag, float value)
{
    if (!m_Recording)
        return m_RealDevice->SetDepthSurfaceLoadStore(RealOf(surface), stencil, load, store, flag, value);
    uint32_t valueBits;
    std::memcpy(&valueBits, &value, 4);
    WriteId(kGfxCmd_SetDepthSurfaceLoadStore);
    WritePointer(surface);
    WriteWords({stencil ? 1u : 0u, uint32_t(load), uint32_t(store), flag ? 1u : 0u, valueBits});
}

void GfxDeviceClient::SetRenderSurfaceScale(RenderSurfaceHandle surface, float scaleX, float scaleY)
{
    if (!m_Recording)
        return m_RealDevice->SetRenderSurfaceScale(RealOf(surface), scaleX, scaleY);
    const float scales[2] = {scaleX, scaleY};
    WriteId(kGfxCmd_SetRenderSurfaceScale);
    WritePointer(surface);
    WriteRecord(scales, 8, 4);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID sourceTexture)
{
    if (surface == nullptr)
        return;
    if (m_Recording)
    {
        WriteId(kGfxCmd_AliasRenderSurfacePlatform);
        WritePointer(surface);
        WriteWord(sourceTexture);
        return;
    }
    RenderSurfaceHandle real = RealOf(surface);
    if (real == nullptr)
        return;
    std::memcpy(static_cast<void*>(real), static_cast<const void*>(surface), sizeof(RenderSurfaceBase));
    real->state = 0;
    m_RealDevice->AliasRenderSurfacePlatform(real, sourceTexture);
}

void GfxDeviceClient::IgnoreNextRestoreOnActiveTargets()
{
    for (int32_t i = 0; i < m_BoundColorCount; ++i)
    {
        if (m_BoundColors[i] != nullptr)
            AsClientSurface(m_BoundColors[i])->loadState = 0;
    }
    if (m_BoundDepth != nullptr)
        AsClientSurface(m_BoundDepth)->loadState = 0;
}

void GfxDeviceClient::IgnoreNextRestore(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        AsClientSurface(surface)->loadState = 0;
}

// ---- draws, geometry jobs, batching, skinning: recorded whenever a worker replays the stream

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
    VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset)
{
    BeforeDrawCall();
    if (!m_Threaded)
        return m_RealDevice->DrawBuffersIndirect(indexBuffer, streams, streamCount, declaration, topology, argsBuffer,
            argsOffset);
    streamCount = std::max(streamCount, 0);
    const DrawBuffersIndirectRecord record = {indexBuffer, streamCount, 0, declaration, topology, argsBuffer,
        argsOffset, 0};
    WriteId(kGfxCmd_DrawBuffersIndirect);
    WriteRecord(&record, 40, 8);
    if (streamCount > 0)
        WriteRecord(streams, uint32_t(streamCount) * 16, 8);
    Submit();
}

void GfxDeviceClient::ReserveSharedGeometryBuffer(int32_t kind, uint64_t count, uint64_t stride)
{
    if (!m_Threaded)
        return m_RealDevice->ReserveSharedGeometryBuffer(kind, count, stride);
    const struct
    {
        int32_t kind, zero;
        uint64_t count, stride;
    } record = {kind, 0, count, stride};
    WriteId(kGfxCmd_ReserveSharedGeometryBuffer);
    WriteRecord(&record, 24, 8);
    Submit();
}

void GfxDeviceClient::DrawGeometryJobBuffers(GeometryBufferChunk* vertexChunk, uint32_t vertexStride,
    GeometryBufferChunk* indexChunk, int32_t indexStride, int32_t jobIndex, const DrawBuffersRange* ranges,
    int32_t rangeCount, VertexDeclaration* declaration)
{
    if (!m_Threaded)
        return m_RealDevice->DrawGeometryJobBuffers(vertexChunk, vertexStride, indexChunk, indexStride, jobIndex,
            ranges, rangeCount, declaration);
    rangeCount = std::max(rangeCount, 0);
    GeometryJobBuffersRecord record{};
    record.hasVertexChunk = vertexChunk != nullptr ? 1 : 0;
    record.hasIndexChunk = indexChunk != nullptr ? 1 : 0;
    if (vertexChunk != nullptr)
        record.vertexChunk = *vertexChunk;
    if (indexChunk != nullptr)
        record.indexChunk = *indexChunk;
    record.vertexStride = vertexStride;
    record.indexStride = indexStride;
    record.jobIndex = jobIndex;
    record.rangeCount = uint64_t(rangeCount);
    record.declaration = declaration;
    WriteId(kGfxCmd_DrawGeometryJobBuffers);
    WriteRecord(&record, sizeof(record), 8);
    if (rangeCount > 0)
        WriteRecord(ranges, uint32_t(rangeCount) * 32, 4);
    Submit();
}

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobRequest* requests,
    int32_t count)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleGeometryJobs(function, requests, count);
    count = std::max(count, 0);
    const struct
    {
        GeometryJobFunc function;
        int32_t count, zero;
    } record = {function, count, 0};
    WriteId(kGfxCmd_ScheduleGeometryJobs);
    WriteRecord(&record, 16, 8);
    if (count > 0)
        WriteRecord(requests, uint32_t(count) * uint32_t(sizeof(GeometryJobRequest)), 8);
    Submit();
}

bool GfxDeviceClient::ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function,
    GeometryJobCombineFunc combine, GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount,
    GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk)
{
    // Memory the caller mapped itself can only be filled where it was mapped.
    const bool unmapped = (vertexChunk != nullptr && vertexChunk->mapped == nullptr)
        || (indexChunk != nullptr && indexChunk->mapped == nullptr);
    if (!m_Threaded || !m_Worker->HasThread() || !unmapped)
        return m_RealDevice->ScheduleDynamicGeometryJob(jobIndex, function, combine, fence, chunks, chunkCount,
            vertexChunk, indexChunk);
    DynamicGeometryJobRecord record{};
    record.jobIndex = jobIndex;
    record.function = function;
    record.combine = combine;
    record.fence = fence;
    record.chunks = chunks;
    record.chunkCount = chunkCount;
    record.hasVertexChunk = vertexChunk != nullptr ? 1 : 0;
    record.hasIndexChunk = indexChunk != nullptr ? 1 : 0;
    if (vertexChunk != nullptr)
        record.vertexChunk = *vertexChunk;
    if (indexChunk != nullptr)
        record.indexChunk = *indexChunk;
    WriteId(kGfxCmd_ScheduleDynamicGeometryJob);
    WriteRecord(&record, sizeof(record), 8);
    Submit();
    return true;
}

void GfxDeviceClient::SyncGeometryJob(int32_t& jobIndex)
{
    if (!m_Threaded)
        return m_RealDevice->SyncGeometryJob(jobIndex);
    if (jobIndex == -1)
        return;
    WriteId(kGfxCmd_SyncGeometryJob);
    WriteWord(uint32_t(jobIndex));
    // The worker syncs the slot before any later command can use it.
    jobIndex = -1;
}

void GfxDeviceClient::SyncAllGeometryJobs(int32_t count)
{
    if (!m_Threaded)
        return m_RealDevice->SyncAllGeometryJobs(count);
    WriteId(kGfxCmd_SyncAllGeometryJobs);
    WriteWord(uint32_t(count));
    Submit();
}

void GfxDeviceClient::BeginDynamicBatching(uint32_t channelWordA, uint32_t channelWordB, uint64_t vertexStride,
    const VertexChannelsInfo* channels, uint64_t maxVertices, uint64_t maxIndices, int32_t topology)
{
    if (!m_Threaded)
        return m_RealDevice->BeginDynamicBatching(channelWordA, channelWordB, vertexStride, channels, maxVertices,
            maxIndices, topology);
    const DynamicBatchBeginRecord record = {channelWordA, channelWordB, vertexStride, channels, maxVertices,
        maxIndices, topology, 0};
    WriteId(kGfxCmd_BeginDynamicBatching);
    WriteRecord(&record, sizeof(record), 8);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t channelFlags)
{
    if (!m_Threaded)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount,
            channelFlags);
    const DynamicBatchMeshRecord record = {matrix, vertices, firstVertex, vertexCount, indices, indexCount,
        channelFlags};
    WriteId(kGfxCmd_DynamicBatchMesh);
    WriteRecord(&record, sizeof(record), 8);
    Submit();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicBatching(transformType);
    WriteId(kGfxCmd_EndDynamicBatching);
    WriteWord(transformType);
    Submit();
}

void GfxDeviceClient::AddSetPassCallStat()
{
    if (!m_Threaded)
        return m_RealDevice->AddSetPassCallStat();
    WriteId(kGfxCmd_AddSetPassCallStat);
}

void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedMeshData(data);
    WriteId(kGfxCmd_ReleaseSharedMeshData);
    WritePointer(data);
}

void GfxDeviceClient::ReleaseThreadSharedObject(GfxThreadSharedObject* object)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseThreadSharedObject(object);
    WriteId(kGfxCmd_ReleaseThreadSharedObject);
    WritePointer(object);
}

SkinPoseBuffer* GfxDeviceClient::CreateSkinPoseBuffer()
{
    return m_RealDevice->CreateSkinPoseBuffer();
}

void GfxDeviceClient::InitSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    if (!m_Threaded)
        return m_RealDevice->InitSkinPoseBuffer(buffer);
    WriteId(kGfxCmd_InitSkinPoseBuffer);
    WritePointer(buffer);
    Submit();
}

void GfxDeviceClient::DeleteSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    if (!m_Threaded)
        return m_RealDevice->DeleteSkinPoseBuffer(buffer);
    WriteId(kGfxCmd_DeleteSkinPoseBuffer);
    WritePointer(buffer);
    Submit();
}

void GfxDeviceClient::UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SkinBoneData* bones)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinPoseBuffer(buffer, bones);
    WriteId(kGfxCmd_UpdateSkinPoseBuffer);
    WritePointer(buffer);
    WritePointer(bones);
    Submit();
}

void GfxDeviceClient::UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinBonePoses(buffer, bones);
    WriteId(kGfxCmd_UpdateSkinBonePoses);
    WritePointer(buffer);
    WritePointer(bones);
    Submit();
}

void GfxDeviceClient::SkinOnGPU(const VertexStream* streams, const SkinMeshInfo& info)
{
    if (!m_Threaded)
        return m_RealDevice->SkinOnGPU(streams, info);
    SkinMeshInfo header = info;
    header.padding = 0;
    header.zero[0] = header.zero[1] = header.zero[2] = 0;
    if (header.streamCount < 0 || streams == nullptr)
        header.streamCount = 0;
    WriteId(kGfxCmd_SkinOnGPU);
    WriteRecord(&header, sizeof(header), 8);
    if (header.streamCount > 0)
        WriteRecord(streams, uint32_t(header.streamCount) * uint32_t(sizeof(VertexStream)), 8);
    Submit();
}

int32_t GfxDeviceClient::GetMaxParallelRenderJobs(int32_t itemCount)
{
    return m_RealDevice->GetMaxParallelRenderJobs(itemCount);
}

int32_t GfxDeviceClient::GetMinItemsPerRenderJob()
{
    return m_RealDevice->GetMinItemsPerRenderJob();
}

GfxBuffer* GfxDeviceClient::CreateDynamicBuffer(DynamicBufferScratch** scratch, uint64_t size, int32_t target,
    int32_t mode)
{
    return m_RealDevice->CreateDynamicBuffer(scratch, size, target, mode);
}

void GfxDeviceClient::ResizeDynamicBuffer(DynamicBufferScratch* scratch, GfxBuffer* buffer, uint64_t size)
{
    m_RealDevice->ResizeDynamicBuffer(scratch, buffer, size);
}

void* GfxDeviceClient::MapDynamicBuffer(GfxBuffer* buffer)
{
    return m_RealDevice->MapDynamicBuffer(buffer);
}

// ---- textures, names, ids

bool GfxDeviceClient::IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, int32_t flags)
{
    return m_RealDevice->IsRenderTargetSizeSupported(width, height, format, flags);
}

void GfxDeviceClient::SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags)
{
    if (!m_Recording)
        return m_RealDevice->SetRenderSurfaceFlags(RealOf(surface), flags);
    const struct
    {
        RenderSurfaceHandle surface;
        uint32_t flags, zero;
    } record = {surface, flags, 0};
    WriteId(kGfxCmd_SetRenderSurfaceFlags);
    WriteRecord(&record, 16, 8);
}

void GfxDeviceClient::RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t dimension)
{
    if (!m_Recording)
        return m_RealDevice->RegisterTextureObject(texture, nativeTexture, dimension);
    const struct
    {
        uint32_t texture, zero;
        intptr_t native;
        int32_t dimension, zero2;
    } record = {texture, 0, nativeTexture, dimension, 0};
    WriteId(kGfxCmd_RegisterTextureObject);
    WriteRecord(&record, 24, 8);
}

void GfxDeviceClient::UnregisterTextureObject(TextureID texture)
{
    if (!m_Recording)
        return m_RealDevice->UnregisterTextureObject(texture);
    WriteId(kGfxCmd_UnregisterTextureObject);
    WriteWord(texture);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize,
    int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTexture2DArray(texture, data, elementSize, width, height, depth, format, mipCount,
            uploadFlags);
    const uint64_t dataSize = elementSize * uint64_t(std::max(depth, 0));
    if (RefuseLargeBlock(dataSize, "UploadTexture2DArray"))
        return;
    const struct
    {
        uint32_t texture, zero;
        uint64_t elementSize;
        int32_t width, height, depth, format, mipCount;
        uint32_t uploadFlags;
    } record = {texture, 0, elementSize, width, height, depth, format, mipCount, uploadFlags};
    static_assert(sizeof(record) == 40);
    WriteUpload(kGfxCmd_UploadTexture2DArray, &record, 40, 8, data, dataSize, uploadFlags);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTextureCubeArray(texture, data, faceSize, size, cubeCount, format, mipCount,
            uploadFlags);
    const uint64_t dataSize = faceSize * uint64_t(std::max(cubeCount, 0)) * 6;
    if (RefuseLargeBlock(dataSize, "UploadTextureCubeArray"))
        return;
    const struct
    {
        uint32_t texture, zero;
        uint64_t faceSize;
        int32_t size, cubeCount, format, mipCount;
        uint32_t uploadFlags, zero2;
    } record = {texture, 0, faceSize, size, cubeCount, format, mipCount, uploadFlags, 0};
    static_assert(sizeof(record) == 40);
    WriteUpload(kGfxCmd_UploadTextureCubeArray, &record, 40, 8, data, dataSize, uploadFlags);
}

void GfxDeviceClient::GenerateRenderSurfaceMips(RenderSurfaceHandle surface)
{
    if (!m_Recording)
        return m_RealDevice->GenerateRenderSurfaceMips(RealOf(surface));
    WriteId(kGfxCmd_GenerateRenderSurfaceMips);
    WritePointer(surface);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!m_Recording)
        return m_RealDevice->CopyTexture(source, destination);
    MarkResourceWork();
    WriteId(kGfxCmd_CopyTexture);
    WriteWords({source, destination});
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceDimension, TextureID destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationDimension)
{
    if (!m_Recording)
        return m_RealDevice->CopyTextureElement(source, sourceElement, sourceMip, sourceDimension, destination,
            destinationElement, destinationMip, destinationDimension);
    MarkResourceWork();
    WriteId(kGfxCmd_CopyTextureElement);
    WriteWords({source, uint32_t(sourceElement), uint32_t(sourceMip), uint32_t(sourceDimension), destination,
        uint32_t(destinationElement), uint32_t(destinationMip), uint32_t(destinationDimension)});
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceDimension, int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height,
    int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationDimension, int32_t destinationX, int32_t destinationY, int32_t destinationZ)
{
    if (!m_Recording)
        return m_RealDevice->CopyTextureRegion(source, sourceElement, sourceMip, sourceDimension, sourceX, sourceY,
            sourceZ, width, height, depth, destination, destinationElement, destinationMip, destinationDimension,
            destinationX, destinationY, destinationZ);
    MarkResourceWork();
    WriteId(kGfxCmd_CopyTextureRegion);
    WriteWords({source, uint32_t(sourceElement), uint32_t(sourceMip), uint32_t(sourceDimension), uint32_t(sourceX),
        uint32_t(sourceY), uint32_t(sourceZ), uint32_t(width), uint32_t(height), uint32_t(depth), destination,
        uint32_t(destinationElement), uint32_t(destinationMip), uint32_t(destinationDimension),
        uint32_t(destinationX), uint32_t(destinationY), uint32_t(destinationZ)});
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int32_t width, int32_t height,
    int32_t format, int32_t mipCount)
{
    if (!m_Recording)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount);
    MarkResourceWork();
    SparseTextureInfo result{1, 1};
    const struct
    {
        uint32_t texture;
        int32_t width, height, format, mipCount, zero;
        SparseTextureInfo* result;
    } record = {texture, width, height, format, mipCount, 0, &result};
    static_assert(sizeof(record) == 32);
    WriteId(kGfxCmd_CreateSparseTexture);
    WriteRecord(&record, 32, 8);
    WaitForWorker();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
    const uint8_t* data, int32_t dataSize, int32_t rowPitch)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    MarkResourceWork();
    dataSize = data != nullptr ? std::max(dataSize, 0) : 0;
    WriteId(kGfxCmd_UploadSparseTextureTile);
    WriteWords({texture, uint32_t(tileX), uint32_t(tileY), uint32_t(mip), uint32_t(dataSize), uint32_t(rowPitch)});
    if (dataSize != 0)
        WriteDataBlock(data, uint32_t(dataSize), false);
    Submit();
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Recording)
        return m_RealDevice->SetTextureName(texture, name);
    MarkResourceWork();
    WriteId(kGfxCmd_SetTextureName);
    WriteWord(texture);
    WriteName(name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (!m_Recording)
        return m_RealDevice->SetRenderSurfaceName(RealOf(surface), name);
    RecordObjectName(kGfxCmd_SetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Recording)
        return m_RealDevice->SetBufferName(buffer, name);
    RecordObjectName(kGfxCmd_SetBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Recording)
        return m_RealDevice->SetGpuProgramName(program, name);
    RecordObjectName(kGfxCmd_SetGpuProgramName, program, name);
}

void GfxDeviceClient::RecordObjectName(uint32_t command, const void* object, const char* name)
{
    MarkResourceWork();
    WriteId(command);
    WritePointer(object);
    WriteName(name);
}

int32_t GfxDeviceClient::GetDefaultRenderTextureFormat()
{
    return m_RealDevice->GetDefaultRenderTextureFormat();
}

int32_t GfxDeviceClient::GetDefaultHDRRenderTextureFormat()
{
    return m_RealDevice->GetDefaultHDRRenderTextureFormat();
}

// The three native-handle queries touch the concrete device's own objects: only while this
// thread owns it.
struct GfxDeviceClient::OwnershipScope
{
    explicit OwnershipScope(GfxDeviceClient& client) : m_Client(client) { client.AcquireThreadOwnership(); }
    ~OwnershipScope() { m_Client.ReleaseThreadOwnership(); }
    GfxDeviceClient& m_Client;
};

void* GfxDeviceClient::GetNativeGfxDevice()
{
    OwnershipScope owner(*this);
    return m_RealDevice->GetNativeGfxDevice();
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    OwnershipScope owner(*this);
    return m_RealDevice->GetNativeTexturePointer(texture);
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    OwnershipScope owner(*this);
    return m_RealDevice->GetNativeBufferPointer(buffer);
}

// ---- frames, callbacks, immediate mode, statistics

void GfxDeviceClient::ExecuteOnRenderThread(GfxRenderThreadCallback callback)
{
    if (callback == nullptr)
        return;
    if (!m_Recording)
        return callback(*this, true);
    callback(*this, false);
    WriteId(kGfxCmd_ExecuteOnRenderThread);
    WritePointer(reinterpret_cast<const void*>(callback));
    Submit();
}

void GfxDeviceClient::RunFrameCallbacks()
{
    if (!m_Recording)
        return m_RealDevice->RunFrameCallbacks();
    const std::vector<GfxFrameCallback>& callbacks = GetFrameCallbacks();
    if (callbacks.empty())
        return;
    // A callback may register another; index so the list may grow meanwhile, and send what ran.
    size_t count = 0;
    for (; count < callbacks.size(); ++count)
        callbacks[count](*this, false);
    WriteId(kGfxCmd_RunFrameCallbacks);
    WriteUInt64(count);
    WriteRecord(callbacks.data(), uint32_t(count * sizeof(GfxFrameCallback)), 8);
    Submit();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The device is about to be reset: no geometry job may still write into its buffers.
    SyncGraphicsJobsOnDevice(*this);
    const bool wasInsideFrame = IsInsideFrame();
    if (wasInsideFrame)
        EndFrame();
    bool result;
    {
        OwnershipScope owner(*this);
        result = m_RealDevice->HandleInvalidState();
    }
    if (wasInsideFrame && result)
        BeginFrame();
    return result;
}

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateVertex(x, y, z);
    WriteFloats(kGfxCmd_ImmediateVertex, {x, y, z});
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateNormal(x, y, z);
    WriteFloats(kGfxCmd_ImmediateNormal, {x, y, z});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    WriteFloats(kGfxCmd_ImmediateColor, {r, g, b, a});
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    WriteFloats(kGfxCmd_ImmediateTexCoordAll, {x, y, z});
}

void GfxDeviceClient::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    const float values[3] = {x, y, z};
    WriteId(kGfxCmd_ImmediateTexCoord);
    WriteWord(uint32_t(unit));
    WriteRecord(values, 12, 4);
}

void GfxDeviceClient::ImmediateBegin(int32_t primitiveType, uint32_t channelMask)
{
    if (!m_Recording)
        return m_RealDevice->ImmediateBegin(primitiveType, channelMask);
    WriteId(kGfxCmd_ImmediateBegin);
    WriteWords({uint32_t(primitiveType), channelMask});
}

void GfxDeviceClient::ImmediateEnd()
{
    if (!m_Recording)
        return m_RealDevice->ImmediateEnd();
    BeforeDrawCall();
    WriteId(kGfxCmd_ImmediateEnd);
    Submit();
}

void GfxDeviceClient::RelinkBackBuffers()
{
    LinkBackBuffers();
    ClientRenderSurface* depth = AsClientSurface(m_BackBufferDepth);
    if (depth->real != nullptr)
    {
        depth->width = depth->real->width;
        depth->height = depth->real->height;
    }
}

void GfxDeviceClient::SetActiveContext(void* nativeContext)
{
    if (!m_Recording)
    {
        m_RealDevice->SetActiveContext(nativeContext);
        return RelinkBackBuffers();
    }
    WriteId(kGfxCmd_SetActiveContext);
    WritePointer(nativeContext);
    WritePointer(m_BackBufferColor);
    WritePointer(m_BackBufferDepth);
    WaitForWorker();
}

void GfxDeviceClient::SetActiveDisplay(uint32_t display)
{
    GfxDevice::SetActiveDisplay(display);
    if (!m_Recording)
    {
        m_RealDevice->SetActiveDisplay(display);
        return RelinkBackBuffers();
    }
    WriteId(kGfxCmd_SetActiveDisplay);
    WriteWord(display);
    WritePointer(m_BackBufferColor);
    WritePointer(m_BackBufferDepth);
    Submit();
}

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Recording)
        return m_RealDevice->ResetFrameStats();
    WriteId(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStatsTiming()
{
    AsClientSurface(m_BackBufferColor)->loadState = 0;
    AsClientSurface(m_BackBufferDepth)->loadState = 0;
    GfxDevice::BeginFrameStatsTiming();
    if (!m_Recording)
        return m_RealDevice->BeginFrameStatsTiming();
    ResetWaitTimeTotal();
    WriteId(kGfxCmd_BeginFrameStatsTiming);
}

void GfxDeviceClient::EndFrameStatsTiming()
{
    GfxDevice::EndFrameStatsTiming();
    if (!m_Recording)
        return m_RealDevice->EndFrameStatsTiming();
    GetFrameStatsForWriting().renderTime -= float(double(GetWaitTimeTotal()) * 1e-9);
    WriteId(kGfxCmd_EndFrameStatsTiming);
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    if (!m_Recording)
        return m_RealDevice->SaveFrameStats();
    WriteId(kGfxCmd_SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    if (!m_Recording)
        return m_RealDevice->RestoreFrameStats();
    WriteId(kGfxCmd_RestoreFrameStats);
}

void GfxDeviceClient::SynchronizeFrameStats()
{
    if (!m_Threaded || !m_Worker->HasThread())
    {
        GetFrameStatsForWriting().CopyCountersFrom(m_RealDevice->GetFrameStats());
        if (!m_Recording)
            return;
    }
    else
    {
        GfxDeviceStats snapshot;
        m_Worker->CopyFrameStats(snapshot);
        GetFrameStatsForWriting().CopyCountersFrom(snapshot);
    }
    if (m_Recording)
    {
        WriteId(kGfxCmd_SynchronizeFrameStats);
        Submit();
    }
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Recording)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    const float values[2] = {bias, slopeBias};
    WriteId(kGfxCmd_SetGlobalDepthBias);
    WriteRecord(values, 8, 4);
}
