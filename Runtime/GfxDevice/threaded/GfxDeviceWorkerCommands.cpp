// GfxDeviceWorker, second part: replays the commands GfxDeviceClientCommands.cpp writes, with
// the same placement of every element, on the concrete device.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/threaded/GfxCommandReading.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace GfxDeviceWorkerCommandsDetail
{
float ReadFloat(ThreadedStreamBuffer& stream)
{
    return GfxDeviceWorkerDetail::ReadRecord<float>(stream, 4, 4);
}

RenderSurfaceHandle RealSurfaceOf(ClientRenderSurface* surface)
{
    return surface != nullptr ? surface->real : nullptr;
}

// The client's back-buffer records follow the concrete device's current back buffers.
void RelinkClientBackBuffers(GfxDevice& device, ClientRenderSurface* color, ClientRenderSurface* depth)
{
    ClientRenderSurface* clients[2] = {color, depth};
    RenderSurfaceHandle reals[2] = {device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()};
    for (int32_t i = 0; i < 2; ++i)
    {
        if (clients[i] == nullptr)
            continue;
        clients[i]->real = reals[i];
        if (reals[i] != nullptr)
        {
            clients[i]->width = reals[i]->width;
            clients[i]->height = reals[i]->height;
        }
    }
}

template<typename T> void ReadVectorGroup(ThreadedStreamBuffer& stream, std::vector<T>& items)
{
    const uint32_t count = GfxDeviceWorkerDetail::ReadWord(stream);
    if (count == 0)
        return;
    const void* source = stream.GetReadDataPointer(uint32_t(count * sizeof(T)), 4);
    if (source == nullptr)
        return;
    items.resize(count);
    std::memcpy(static_cast<void*>(items.data()), source, count * sizeof(T));
}
}

using namespace GfxDeviceWorkerDetail;
using namespace GfxDeviceWorkerCommandsDetail;

// Stereo, instancing constant buffers, geometry jobs, batching, skinning, shared data.
bool GfxDeviceWorker::RunStereoAndJobCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetStereoMatrix:
        {
            const int32_t eye = int32_t(ReadWord(stream));
            const int32_t kind = int32_t(ReadWord(stream));
            device.SetStereoMatrix(eye, kind, ReadRecord<Matrix4x4f>(stream, 64, 4));
            return true;
        }
        case kGfxCmd_UpdateStereoViewProjection: device.UpdateStereoViewProjection(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_SetStereoActiveEye: device.SetStereoActiveEye(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_SaveStereoMatrices: device.SaveStereoMatrices(); return true;
        case kGfxCmd_RestoreStereoMatrices: device.RestoreStereoMatrices(); return true;
        case kGfxCmd_SetStereoViewport:
        {
            const int32_t eye = int32_t(ReadWord(stream));
            device.SetStereoViewport(eye, ReadRecord<RectInt>(stream, 16, 4));
            return true;
        }
        case kGfxCmd_SetStereoEyeRects:
        {
            struct Rects
            {
                RectInt left, right;
            };
            const Rects rects = ReadRecord<Rects>(stream, 32, 4);
            device.SetStereoEyeRects(rects.left, rects.right);
            return true;
        }
        case kGfxCmd_LinkConstantBuffers:
        {
            struct Record
            {
                uint32_t idA, idB, target, zero;
                int64_t keyHigh;
            };
            const Record record = ReadRecord<Record>(stream, 24, 8);
            device.LinkConstantBuffers(record.idA, record.idB, record.target, record.keyHigh);
            return true;
        }
        case kGfxCmd_SetShaderPropertiesShared:
        {
            ShaderPropertySheet* sheet = ReadPointer<ShaderPropertySheet>(stream);
            if (sheet == nullptr)
                return true;
            device.SetShaderPropertiesShared(*sheet);
            Release(sheet);
            return true;
        }
        case kGfxCmd_UpdateConstantBuffer:
        {
            const uint64_t id64 = ReadUInt64(stream);
            const uint64_t size = ReadUInt64(stream);
            const void* data = size != 0 ? ReadDataBlock(stream, uint32_t(size), false) : nullptr;
            device.UpdateConstantBuffer(id64, data, size);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_SetInstancingConstantBuffers:
        {
            const uint64_t count = ReadUInt64(stream);
            const void* ids = count != 0 ? stream.GetReadDataPointer(uint32_t(count * 8), 8) : nullptr;
            const void* keys = count != 0 ? stream.GetReadDataPointer(uint32_t(count * 8), 8) : nullptr;
            const int32_t instanceCount = int32_t(ReadWord(stream));
            device.SetInstancingConstantBuffers(static_cast<const uint64_t*>(ids), static_cast<const uint64_t*>(keys),
                int32_t(count), instanceCount);
            return true;
        }
        case kGfxCmd_UpdateInstancingConstantBuffers: RunUpdateInstancingConstantBuffers(stream); return true;
        case kGfxCmd_DrawBuffersIndirect:
        {
            const DrawBuffersIndirectRecord r = ReadRecord<DrawBuffersIndirectRecord>(stream, 40, 8);
            const void* streams =
                r.streamCount > 0 ? stream.GetReadDataPointer(uint32_t(r.streamCount) * 16, 8) : nullptr;
            device.DrawBuffersIndirect(r.indexBuffer, static_cast<const VertexStream*>(streams), r.streamCount,
                r.declaration, r.topology, r.argsBuffer, r.argsOffset);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_ReserveSharedGeometryBuffer:
        {
            struct Record
            {
                int32_t kind, zero;
                uint64_t count, stride;
            };
            const Record r = ReadRecord<Record>(stream, 24, 8);
            device.ReserveSharedGeometryBuffer(r.kind, r.count, r.stride);
            return true;
        }
        case kGfxCmd_DrawGeometryJobBuffers:
        {
            // The chunks resolve against this thread's shared buffers inside the device.
            GeometryJobBuffersRecord r = ReadRecord<GeometryJobBuffersRecord>(stream, sizeof(r), 8);
            const void* ranges = r.rangeCount != 0 ? stream.GetReadDataPointer(uint32_t(r.rangeCount) * 32, 4) : nullptr;
            device.DrawGeometryJobBuffers(r.hasVertexChunk ? &r.vertexChunk : nullptr, uint32_t(r.vertexStride),
                r.hasIndexChunk ? &r.indexChunk : nullptr, int32_t(r.indexStride), r.jobIndex,
                static_cast<const DrawBuffersRange*>(ranges), int32_t(r.rangeCount), r.declaration);
            return true;
        }
        case kGfxCmd_ScheduleGeometryJobs:
        {
            struct Record
            {
                GeometryJobFunc function;
                int32_t count, zero;
            };
            const Record r = ReadRecord<Record>(stream, 16, 8);
            const void* requests = r.count > 0
                ? stream.GetReadDataPointer(uint32_t(r.count) * uint32_t(sizeof(GeometryJobRequest)), 8) : nullptr;
            device.ScheduleGeometryJobs(r.function, static_cast<const GeometryJobRequest*>(requests), r.count);
            return true;
        }
        case kGfxCmd_ScheduleDynamicGeometryJob:
        {
            DynamicGeometryJobRecord r = ReadRecord<DynamicGeometryJobRecord>(stream, sizeof(r), 8);
            device.ScheduleDynamicGeometryJob(r.jobIndex, r.function, r.combine, r.fence, r.chunks, r.chunkCount,
                r.hasVertexChunk ? &r.vertexChunk : nullptr, r.hasIndexChunk ? &r.indexChunk : nullptr);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_SyncGeometryJob:
        {
            int32_t jobIndex = int32_t(ReadWord(stream));
            device.SyncGeometryJob(jobIndex);
            return true;
        }
        case kGfxCmd_SyncAllGeometryJobs: device.SyncAllGeometryJobs(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_WaitForPendingJobs: device.WaitForPendingJobs(); return true;
        case kGfxCmd_BeginDynamicBatching:
        {
            const DynamicBatchBeginRecord r = ReadRecord<DynamicBatchBeginRecord>(stream, sizeof(r), 8);
            device.BeginDynamicBatching(r.channelWordA, r.channelWordB, r.vertexStride, r.channels, r.maxVertices,
                r.maxIndices, r.topology);
            return true;
        }
        case kGfxCmd_DynamicBatchMesh:
        {
            const DynamicBatchMeshRecord r = ReadRecord<DynamicBatchMeshRecord>(stream, sizeof(r), 8);
            device.DynamicBatchMesh(r.matrix, r.vertices, r.firstVertex, r.vertexCount, r.indices, r.indexCount,
                r.channelFlags);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_EndDynamicBatching: device.EndDynamicBatching(ReadWord(stream)); return true;
        case kGfxCmd_AddSetPassCallStat: device.AddSetPassCallStat(); return true;
        case kGfxCmd_ReleaseSharedMeshData: device.ReleaseSharedMeshData(ReadPointer<SharedMeshData>(stream)); return true;
        case kGfxCmd_ReleaseThreadSharedObject:
            device.ReleaseThreadSharedObject(ReadPointer<GfxThreadSharedObject>(stream));
            return true;
        case kGfxCmd_InitSkinPoseBuffer: device.InitSkinPoseBuffer(ReadPointer<SkinPoseBuffer>(stream)); return true;
        case kGfxCmd_DeleteSkinPoseBuffer: device.DeleteSkinPoseBuffer(ReadPointer<SkinPoseBuffer>(stream)); return true;
        case kGfxCmd_UpdateSkinPoseBuffer:
        {
            SkinPoseBuffer* buffer = ReadPointer<SkinPoseBuffer>(stream);
            device.UpdateSkinPoseBuffer(buffer, ReadPointer<SkinBoneData>(stream));
            return true;
        }
        case kGfxCmd_UpdateSkinBonePoses:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            device.UpdateSkinBonePoses(buffer, ReadPointer<SkinBoneData>(stream));
            return true;
        }
        case kGfxCmd_SkinOnGPU:
        {
            const SkinMeshInfo info = ReadRecord<SkinMeshInfo>(stream, sizeof(SkinMeshInfo), 8);
            const VertexStream* streams = nullptr;
            if (info.streamCount > 0)
                streams = static_cast<const VertexStream*>(
                    stream.GetReadDataPointer(uint32_t(info.streamCount) * uint32_t(sizeof(VertexStream)), 8));
            device.SkinOnGPU(streams, info);
            return true;
        }
        case kGfxCmd_DrawBatch:
        {
            const GfxDrawBatch batch = ReadRecord<GfxDrawBatch>(stream, sizeof(GfxDrawBatch), 8);
            device.DrawBatch(batch);
            return true;
        }
        default: return false;
    }
}

void GfxDeviceWorker::RunUpdateInstancingConstantBuffers(ThreadedStreamBuffer& stream)
{
    struct Record
    {
        JobFence fence;
        uint64_t count;
    };
    Record record = ReadRecord<Record>(stream, 24, 8);
    const uint32_t bytes = uint32_t(record.count * 8);
    std::vector<void*> data(size_t(record.count));
    std::vector<uint64_t> ids(size_t(record.count)), sizes(size_t(record.count));
    if (record.count != 0)
    {
        std::memcpy(data.data(), stream.GetReadDataPointer(bytes, 8), bytes);
        std::memcpy(ids.data(), stream.GetReadDataPointer(bytes, 8), bytes);
        std::memcpy(sizes.data(), stream.GetReadDataPointer(bytes, 8), bytes);
    }
    if (!record.fence.IsEmpty())
        SyncFence(record.fence);
    // The client allocated the blocks from the job allocator so that this thread can free them.
    for (size_t i = 0; i < data.size(); ++i)
    {
        m_RealDevice->UpdateConstantBuffer(ids[i], data[i], sizes[i]);
        if (data[i] != nullptr)
            KELVO_FREE(kMemTempJobAlloc, data[i]);
    }
}

// Surfaces, textures, names.
bool GfxDeviceWorker::RunTextureAndSurfaceCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_ResolveDepthIntoTexture:
        {
            ClientRenderSurface* color = ReadPointer<ClientRenderSurface>(stream);
            ClientRenderSurface* depth = ReadPointer<ClientRenderSurface>(stream);
            device.ResolveDepthIntoTexture(RealSurfaceOf(color), RealSurfaceOf(depth));
            return true;
        }
        case kGfxCmd_SetBackBufferColorDepthSurface: RunSetBackBufferColorDepthSurface(stream); return true;
        case kGfxCmd_SetBackBufferNativeTarget:
            device.SetBackBufferNativeTarget(ReadPointer<void>(stream));
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_SetColorSurfaceActiveHint:
        case kGfxCmd_SetDepthSurfaceActiveHint:
        {
            RenderSurfaceHandle real = RealSurfaceOf(ReadPointer<ClientRenderSurface>(stream));
            const bool active = (ReadWord(stream) & 0xFF) != 0;
            if (id == kGfxCmd_SetColorSurfaceActiveHint)
                device.SetColorSurfaceActiveHint(real, active);
            else
                device.SetDepthSurfaceActiveHint(real, active);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_SetColorSurfaceLoadStore:
        {
            RenderSurfaceHandle real = RealSurfaceOf(ReadPointer<ClientRenderSurface>(stream));
            const int32_t load = int32_t(ReadWord(stream)), store = int32_t(ReadWord(stream));
            const bool flag = (ReadWord(stream) & 0xFF) != 0;
            device.SetColorSurfaceLoadStore(real, load, store, flag, ReadFloat(stream));
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_SetDepthSurfaceLoadStore:
        {
            RenderSurfaceHandle real = RealSurfaceOf(ReadPointer<ClientRenderSurface>(stream));
            const bool stencil = (ReadWord(stream) & 0xFF) != 0;
            const int32_t load = int32_t(ReadWord(stream)), store = int32_t(ReadWord(stream));
            const bool flag = (ReadWord(stream) & 0xFF) != 0;
            device.SetDepthSurfaceLoadStore(real, stencil, load, store, flag, ReadFloat(stream));
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_SetRenderSurfaceScale:
        {
            RenderSurfaceHandle real = RealSurfaceOf(ReadPointer<ClientRenderSurface>(stream));
            const float scaleX = ReadFloat(stream);
            device.SetRenderSurfaceScale(real, scaleX, ReadFloat(stream));
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_AliasRenderSurfacePlatform:
        {
            ClientRenderSurface* surface = ReadPointer<ClientRenderSurface>(stream);
            const TextureID texture = ReadWord(stream);
            if (surface == nullptr || surface->real == nullptr)
                return true;
            std::memcpy(static_cast<void*>(surface->real), static_cast<const void*>(surface), sizeof(RenderSurfaceBase));
            surface->real->state = 0;
            device.AliasRenderSurfacePlatform(surface->real, texture);
            return true;
        }
        case kGfxCmd_SetRenderSurfaceFlags:
        {
            struct Record
            {
                ClientRenderSurface* surface;
                uint32_t flags, zero;
            };
            const Record r = ReadRecord<Record>(stream, 16, 8);
            device.SetRenderSurfaceFlags(RealSurfaceOf(r.surface), r.flags);
            return true;
        }
        case kGfxCmd_GenerateRenderSurfaceMips:
            device.GenerateRenderSurfaceMips(RealSurfaceOf(ReadPointer<ClientRenderSurface>(stream)));
            return true;
        case kGfxCmd_RegisterTextureObject:
        {
            struct Record
            {
                uint32_t texture, zero;
                intptr_t native;
                int32_t dimension, zero2;
            };
            const Record r = ReadRecord<Record>(stream, 24, 8);
            device.RegisterTextureObject(r.texture, r.native, r.dimension);
            return true;
        }
        case kGfxCmd_UnregisterTextureObject: device.UnregisterTextureObject(ReadWord(stream)); return true;
        case kGfxCmd_UploadTexture2DArray:
        case kGfxCmd_UploadTextureCubeArray:
        {
            struct Record
            {
                uint32_t texture, zero;
                uint64_t elementSize;
                int32_t words[6];
            };
            const Record r = ReadRecord<Record>(stream, 40, 8);
            const bool array2D = id == kGfxCmd_UploadTexture2DArray;
            const uint32_t uploadFlags = uint32_t(array2D ? r.words[5] : r.words[4]);
            const uint64_t size = array2D ? r.elementSize * uint64_t(std::max(r.words[2], 0))
                                          : r.elementSize * uint64_t(std::max(r.words[1], 0)) * 6;
            const uint8_t* data =
                static_cast<const uint8_t*>(ReadDataBlock(stream, uint32_t(size), (uploadFlags & 1) != 0));
            if (array2D)
                device.UploadTexture2DArray(r.texture, data, r.elementSize, r.words[0], r.words[1], r.words[2],
                    r.words[3], r.words[4], uploadFlags);
            else
                device.UploadTextureCubeArray(r.texture, data, r.elementSize, r.words[0], r.words[1], r.words[2],
                    r.words[3], uploadFlags);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_CreateSparseTexture:
        {
            struct Record
            {
                uint32_t texture;
                int32_t width, height, format, mipCount, zero;
                SparseTextureInfo* result;
            };
            const Record r = ReadRecord<Record>(stream, 32, 8);
            *r.result = device.CreateSparseTexture(r.texture, r.width, r.height, r.format, r.mipCount);
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_UploadSparseTextureTile:
        {
            uint32_t words[6];
            for (uint32_t& word : words)
                word = ReadWord(stream);
            const void* data = words[4] != 0 ? ReadDataBlock(stream, words[4], false) : nullptr;
            device.UploadSparseTextureTile(words[0], int32_t(words[1]), int32_t(words[2]), int32_t(words[3]),
                static_cast<const uint8_t*>(data), int32_t(words[4]), int32_t(words[5]));
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_CopyTexture:
        {
            const TextureID source = ReadWord(stream);
            device.CopyTexture(source, ReadWord(stream));
            return true;
        }
        case kGfxCmd_CopyTextureElement:
        {
            int32_t w[8];
            for (int32_t& word : w)
                word = int32_t(ReadWord(stream));
            device.CopyTextureElement(TextureID(w[0]), w[1], w[2], w[3], TextureID(w[4]), w[5], w[6], w[7]);
            return true;
        }
        case kGfxCmd_CopyTextureRegion:
        {
            int32_t w[17];
            for (int32_t& word : w)
                word = int32_t(ReadWord(stream));
            device.CopyTextureRegion(TextureID(w[0]), w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                TextureID(w[10]), w[11], w[12], w[13], w[14], w[15], w[16]);
            return true;
        }
        case kGfxCmd_SetTextureName:
        case kGfxCmd_SetRenderSurfaceName:
        case kGfxCmd_SetBufferName:
        case kGfxCmd_SetGpuProgramName: RunNamedObjectCommand(id, stream); return true;
        default: return false;
    }
}

void GfxDeviceWorker::RunSetBackBufferColorDepthSurface(ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    ClientRenderSurface* color = ReadPointer<ClientRenderSurface>(stream);
    ClientRenderSurface* depth = ReadPointer<ClientRenderSurface>(stream);
    ClientRenderSurface* clientColor = ReadPointer<ClientRenderSurface>(stream);
    ClientRenderSurface* clientDepth = ReadPointer<ClientRenderSurface>(stream);
    RenderSurfaceHandle realColor = RealSurfaceOf(color);
    RenderSurfaceHandle realDepth = RealSurfaceOf(depth);
    device.SetBackBufferColorDepthSurface(realColor, realDepth);
    const std::pair<ClientRenderSurface*, RenderSurfaceHandle> copies[2] = {{clientColor, realColor},
        {clientDepth, realDepth}};
    for (const auto& [client, source] : copies)
    {
        RenderSurfaceHandle target = RealSurfaceOf(client);
        if (target == nullptr || source == nullptr)
            continue;
        device.CopyRenderSurfaceDesc(target, source);
        target->backBuffer = 1;
    }
}

void GfxDeviceWorker::RunNamedObjectCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    uint32_t texture = 0;
    void* object = nullptr;
    if (id == kGfxCmd_SetTextureName)
        texture = ReadWord(stream);
    else
        object = ReadPointer<void>(stream);
    const uint32_t length = ReadWord(stream);
    std::string name;
    if (length != 0)
    {
        const char* text = static_cast<const char*>(stream.GetReadDataPointer(Padded4(length), 4));
        if (text != nullptr)
            name.assign(text, length - 1);
    }
    const char* namePointer = length != 0 ? name.c_str() : nullptr;
    switch (id)
    {
        case kGfxCmd_SetTextureName: device.SetTextureName(texture, namePointer); break;
        case kGfxCmd_SetRenderSurfaceName:
            device.SetRenderSurfaceName(RealSurfaceOf(static_cast<ClientRenderSurface*>(object)), namePointer);
            break;
        case kGfxCmd_SetBufferName: device.SetBufferName(static_cast<GfxBuffer*>(object), namePointer); break;
        default: device.SetGpuProgramName(static_cast<GpuProgram*>(object), namePointer); break;
    }
}

// Compute, plug-ins, procedural draws, stereo targets, frames, statistics, passes.
bool GfxDeviceWorker::RunComputeAndFrameCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_ExecuteOnRenderThread:
        {
            GfxRenderThreadCallback callback = reinterpret_cast<GfxRenderThreadCallback>(ReadPointer<void>(stream));
            callback(device, true);
            return true;
        }
        case kGfxCmd_RunFrameCallbacks:
        {
            const uint64_t count = ReadUInt64(stream);
            std::vector<GfxFrameCallback> callbacks(static_cast<size_t>(count), nullptr);
            if (count != 0)
                std::memcpy(callbacks.data(), stream.GetReadDataPointer(uint32_t(count * 8), 8), size_t(count * 8));
            for (GfxFrameCallback callback : callbacks)
                callback(device, true);
            return true;
        }
        case kGfxCmd_HandleInvalidState:
        {
            uint8_t* result = ReadPointer<uint8_t>(stream);
            *result = device.HandleInvalidState() ? 1 : 0;
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_ImmediateVertex:
        case kGfxCmd_ImmediateNormal:
        case kGfxCmd_ImmediateTexCoordAll:
        {
            const float x = ReadFloat(stream), y = ReadFloat(stream), z = ReadFloat(stream);
            if (id == kGfxCmd_ImmediateVertex)
                device.ImmediateVertex(x, y, z);
            else if (id == kGfxCmd_ImmediateNormal)
                device.ImmediateNormal(x, y, z);
            else
                device.ImmediateTexCoordAll(x, y, z);
            return true;
        }
        case kGfxCmd_ImmediateColor:
        {
            const float r = ReadFloat(stream), g = ReadFloat(stream), b = ReadFloat(stream), a = ReadFloat(stream);
            device.ImmediateColor(r, g, b, a);
            return true;
        }
        case kGfxCmd_ImmediateTexCoord:
        {
            const int32_t unit = int32_t(ReadWord(stream));
            const float x = ReadFloat(stream), y = ReadFloat(stream), z = ReadFloat(stream);
            device.ImmediateTexCoord(unit, x, y, z);
            return true;
        }
        case kGfxCmd_ImmediateBegin:
        {
            const int32_t type = int32_t(ReadWord(stream));
            device.ImmediateBegin(type, ReadWord(stream));
            return true;
        }
        case kGfxCmd_ImmediateEnd: device.ImmediateEnd(); return true;
        case kGfxCmd_SetActiveContext:
        case kGfxCmd_SetActiveDisplay:
        {
            void* context = nullptr;
            uint32_t display = 0;
            if (id == kGfxCmd_SetActiveContext)
                context = ReadPointer<void>(stream);
            else
                display = ReadWord(stream);
            ClientRenderSurface* color = ReadPointer<ClientRenderSurface>(stream);
            ClientRenderSurface* depth = ReadPointer<ClientRenderSurface>(stream);
            if (id == kGfxCmd_SetActiveContext)
                device.SetActiveContext(context);
            else
                device.SetActiveDisplay(display);
            RelinkClientBackBuffers(device, color, depth);
            if (id == kGfxCmd_SetActiveContext)
                m_Completion.Signal();
            return true;
        }
        case kGfxCmd_ResetFrameStats: device.ResetFrameStats(); return true;
        case kGfxCmd_BeginFrameStatsTiming:
            device.BeginFrameStatsTiming();
            ResetWaitTimeTotal();
            return true;
        case kGfxCmd_EndFrameStatsTiming:
            device.EndFrameStatsTiming();
            // The time this thread waited for commands is not frame time.
            device.GetFrameStatsForWriting().renderTime -= float(double(GetWaitTimeTotal()) * 1e-9);
            return true;
        case kGfxCmd_SaveFrameStats: device.SaveFrameStats(); return true;
        case kGfxCmd_RestoreFrameStats: device.RestoreFrameStats(); return true;
        case kGfxCmd_SynchronizeFrameStats:
        {
            Mutex::AutoLock lock(m_StatsLock);
            m_StatsSnapshot = device.GetFrameStats();
            return true;
        }
        case kGfxCmd_SetGlobalDepthBias:
        {
            const float bias = ReadFloat(stream);
            device.SetGlobalDepthBias(bias, ReadFloat(stream));
            return true;
        }
        case kGfxCmd_IssuePluginEvent:
            device.IssuePluginEvent(int32_t(ReadWord(stream)));
            return true;
        case kGfxCmd_IssuePluginExtensionEvent:
        {
            GfxPluginEventFunc callback = reinterpret_cast<GfxPluginEventFunc>(ReadPointer<void>(stream));
            PluginExtensionParams params = ReadRecord<PluginExtensionParams>(stream, sizeof(params), 8);
            if (params.surface != nullptr)
                params.surface = RealSurfaceOf(AsClientSurface(params.surface));
            device.IssuePluginExtensionEvent(callback, &params);
            return true;
        }
        case kGfxCmd_BeginPooledGpuQuery:
        case kGfxCmd_EndPooledGpuQuery:
        {
            PooledGpuQuery* query = ReadPointer<PooledGpuQuery>(stream);
            const int32_t isBegin = int32_t(ReadWord(stream));
            if (id == kGfxCmd_BeginPooledGpuQuery)
                device.BeginPooledGpuQuery(query, isBegin);
            else
                device.EndPooledGpuQuery(query, isBegin);
            if (query != nullptr)
                query->Release();
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_IssuePluginEventWithCallback:
        {
            GfxPluginEventCallback callback = reinterpret_cast<GfxPluginEventCallback>(ReadPointer<void>(stream));
            device.IssuePluginEventWithCallback(callback, int32_t(ReadWord(stream)));
            return true;
        }
        case kGfxCmd_IssuePluginCustomTextureUpdate:
        {
            GfxPluginEventFunc callback = reinterpret_cast<GfxPluginEventFunc>(ReadPointer<void>(stream));
            PluginTextureUpdateParams params = ReadRecord<PluginTextureUpdateParams>(stream, sizeof(params), 8);
            device.IssuePluginCustomTextureUpdate(callback, &params);
            return true;
        }
        case kGfxCmd_SetComputeBufferData:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const uint64_t size = ReadUInt64(stream);
            const uint64_t offset = ReadUInt64(stream);
            const void* data = ReadDataBlock(stream, uint32_t(size), false);
            device.SetComputeBufferData(buffer, data, size, offset & 0xFFFFFFFFu);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_GetComputeBufferData:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const uint64_t size = ReadUInt64(stream);
            const uint64_t offset = ReadUInt64(stream);
            device.GetComputeBufferData(buffer, ReadPointer<void>(stream), size, offset & 0xFFFFFFFFu);
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_SetComputeBufferCounterValue:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            device.SetComputeBufferCounterValue(buffer, ReadWord(stream));
            return true;
        }
        case kGfxCmd_CopyComputeBufferCount:
        {
            GfxBuffer* source = ReadPointer<GfxBuffer>(stream);
            GfxBuffer* destination = ReadPointer<GfxBuffer>(stream);
            device.CopyComputeBufferCount(source, destination, ReadWord(stream));
            return true;
        }
        case kGfxCmd_CopyBuffer:
        {
            GfxBuffer* source = ReadPointer<GfxBuffer>(stream);
            device.CopyBuffer(source, ReadPointer<GfxBuffer>(stream));
            return true;
        }
        case kGfxCmd_SetRandomWriteTargetTexture:
        case kGfxCmd_SetRandomWriteTargetBuffer:
        {
            const int32_t index = int32_t(ReadWord(stream));
            const uint32_t target = ReadWord(stream);
            if (id == kGfxCmd_SetRandomWriteTargetTexture)
                device.SetRandomWriteTargetTexture(index, target);
            else
                device.SetRandomWriteTargetBuffer(index, ComputeBufferID(target));
            return true;
        }
        case kGfxCmd_ClearRandomWriteTargets: device.ClearRandomWriteTargets(); return true;
        case kGfxCmd_ReflectComputeProgram:
        {
            const ReflectComputeRecord r = ReadRecord<ReflectComputeRecord>(stream, 40, 8);
            device.ReflectComputeProgram(&r.cell->real, r.reflection, r.extraA, r.extraB, r.keepExisting != 0);
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_UpdateComputeResources: RunUpdateComputeResources(stream); return true;
        case kGfxCmd_ReleaseComputeProgramBindings:
            device.ReleaseComputeProgramBindings(&ReadPointer<ClientComputeProgramCell>(stream)->real);
            return true;
        case kGfxCmd_DispatchComputeProgramIndirect:
        {
            ClientComputeProgramCell* cell = ReadPointer<ClientComputeProgramCell>(stream);
            const ComputeBufferID args = ComputeBufferID(ReadWord(stream));
            device.DispatchComputeProgramIndirect(&cell->real, args, ReadWord(stream));
            return true;
        }
        case kGfxCmd_SetGpuQueryCategory: device.SetGpuQueryCategory(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_DrawNullGeometry:
        case kGfxCmd_DrawNullGeometryIndirect:
        {
            const int32_t type = int32_t(ReadWord(stream));
            const uint32_t a = ReadWord(stream), b = ReadWord(stream);
            if (id == kGfxCmd_DrawNullGeometry)
                device.DrawNullGeometry(type, int32_t(a), int32_t(b));
            else
                device.DrawNullGeometryIndirect(type, ComputeBufferID(a), b);
            return true;
        }
        case kGfxCmd_DrawIndexedNullGeometry:
        {
            const int32_t type = int32_t(ReadWord(stream));
            GfxBuffer* indexBuffer = ReadPointer<GfxBuffer>(stream);
            const int32_t count = int32_t(ReadWord(stream)), instances = int32_t(ReadWord(stream));
            device.DrawIndexedNullGeometry(type, indexBuffer, count, instances, int32_t(ReadWord(stream)));
            return true;
        }
        case kGfxCmd_DrawIndexedNullGeometryIndirect:
        {
            const int32_t type = int32_t(ReadWord(stream));
            GfxBuffer* indexBuffer = ReadPointer<GfxBuffer>(stream);
            const ComputeBufferID args = ComputeBufferID(ReadWord(stream));
            device.DrawIndexedNullGeometryIndirect(type, indexBuffer, args, ReadWord(stream));
            return true;
        }
        case kGfxCmd_SetStereoTarget: device.SetStereoTarget(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_EndStereoTarget:
            ReadWord(stream);
            device.EndStereoTarget();
            return true;
        case kGfxCmd_SetSinglePassStereo: device.SetSinglePassStereo(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_SendVRDeviceEvent:
        {
            const int32_t event = int32_t(ReadWord(stream));
            device.SendVRDeviceEvent(event, int32_t(ReadWord(stream)));
            return true;
        }
        case kGfxCmd_BeginRenderPass: RunBeginRenderPass(stream); return true;
        case kGfxCmd_NextSubPass:
            device.NextSubPass();
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_EndRenderPass:
            device.EndRenderPass();
            stream.ReadReleaseData();
            return true;
        default: return false;
    }
}

void GfxDeviceWorker::RunUpdateComputeResources(ThreadedStreamBuffer& stream)
{
    ComputeResourceBindings resources;
    ReadVectorGroup(stream, resources.textures);
    ReadVectorGroup(stream, resources.buffers);
    ReadVectorGroup(stream, resources.randomWrites);
    m_RealDevice->UpdateComputeResources(resources);
}

void GfxDeviceWorker::RunBeginRenderPass(ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    RenderPassSetup setup;
    setup.subPasses.resize(ReadWord(stream));
    for (RenderSubPassDesc& subPass : setup.subPasses)
    {
        subPass.inputAttachments.resize(ReadWord(stream));
        for (int32_t& index : subPass.inputAttachments)
            index = int32_t(ReadWord(stream));
        subPass.colorAttachments.resize(ReadWord(stream));
        for (int32_t& index : subPass.colorAttachments)
            index = int32_t(ReadWord(stream));
        subPass.extraTargetFlag = uint8_t(ReadWord(stream));
    }
    const uint32_t attachmentCount = ReadWord(stream);
    if (attachmentCount != 0)
    {
        setup.attachments.resize(attachmentCount);
        const uint32_t bytes = attachmentCount * uint32_t(sizeof(RenderPassAttachmentDesc));
        std::memcpy(static_cast<void*>(setup.attachments.data()), stream.GetReadDataPointer(bytes, 8), bytes);
    }
    setup.depthAttachment = int32_t(ReadWord(stream));
    // The attachments name client surfaces: bind their real ones, with the resolve links.
    for (RenderPassAttachmentDesc& attachment : setup.attachments)
    {
        ClientRenderSurface* client = static_cast<ClientRenderSurface*>(attachment.surface);
        if (client == nullptr || client->real == nullptr)
        {
            const bool color = client == nullptr || client->colorSurface != 0;
            attachment.surface = color ? device.GetBackBufferColorSurface() : device.GetBackBufferDepthSurface();
            continue;
        }
        client->real->resolveSurface = RealSurfaceOf(static_cast<ClientRenderSurface*>(client->resolveSurface));
        attachment.surface = client->real;
    }
    device.BeginRenderPass(setup);
    stream.ReadReleaseData();
}
