#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/GfxDevice/GfxProgramRequests.h"
#include "Runtime/GfxDevice/threaded/GfxCommandReading.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace GfxDeviceWorkerDetail
{
std::atomic<uint64_t> g_AutoreleasePools{0};
std::atomic<uint64_t> g_ReaderWaitTotal{0};
thread_local int64_t t_ReaderWaitStart = -2;

struct RunOneCommand
{
    GfxDeviceWorker* worker;
    ThreadedStreamBuffer* stream;
    bool done;
};

void RunOneCommandInPool(void* data)
{
    RunOneCommand& run = *static_cast<RunOneCommand*>(data);
    run.done = run.worker->RunCommand(*run.stream);
}
}

using namespace GfxDeviceWorkerDetail;

void CallInAutoreleasePool(void (*fn)(void*), void* data)
{
    g_AutoreleasePools.fetch_add(1, std::memory_order_relaxed);
    fn(data);
}

uint64_t GetAutoreleasePoolCount()
{
    return g_AutoreleasePools.load(std::memory_order_relaxed);
}

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* workerStream)
    : m_Scratch(kMemTempAlloc), m_WorkerStream(workerStream), m_ProgramRequests(CreateProgramRequestQueue())
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    Stop();
    if (m_OwnsRealDevice && m_RealDevice != nullptr)
    {
        if (GetRealGfxDevicePtr() == m_RealDevice)
            SetRealGfxDevice(nullptr);
        delete m_RealDevice;
    }
    m_RealDevice = nullptr;
    DestroyProgramRequestQueue(m_ProgramRequests);
}

void GfxDeviceWorker::SetRealDevice(GfxDevice* device, bool owned)
{
    m_RealDevice = device;
    m_OwnsRealDevice = owned;
    {
        Mutex::AutoLock lock(m_StatsLock);
        if (device != nullptr)
            m_StatsSnapshot = device->GetFrameStats();
    }
}

uint64_t GfxDeviceWorker::GetWaitTimeTotal()
{
    return g_ReaderWaitTotal.load(std::memory_order_relaxed);
}

void GfxDeviceWorker::ResetWaitTimeTotal()
{
    g_ReaderWaitTotal.store(0, std::memory_order_relaxed);
}

void AccumulateStreamWait(bool waiting, int64_t& start, std::atomic<uint64_t>& total)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    if (waiting)
        start = now;
    else if (start != -2)
    {
        total.fetch_add(uint64_t(now - start), std::memory_order_relaxed);
        start = -2;
    }
}

void GfxDeviceWorker::WaitHook(bool waiting)
{
    AccumulateStreamWait(waiting, t_ReaderWaitStart, g_ReaderWaitTotal);
}

void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_WorkerStream == nullptr || m_RealDevice == nullptr)
        return;
    m_Thread = new Thread();
    m_Thread->SetName(kThreadName);
    m_Thread->SetTempAllocatorSize(kTempAllocatorSize);
    m_RealDevice->ReleaseThreadOwnership();
    m_Thread->SetPriority(static_cast<ThreadPriority>(GetThreadPriority()));
    m_WorkerStream->SetReaderWaitHook(WaitHook);
    m_Thread->Run(ThreadEntry, this, 0, GetThreadProcessor());
}

void* GfxDeviceWorker::ThreadEntry(void* data)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(data);
    worker.m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    if (worker.m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker.m_RealDevice)->OnDeviceThreadAttached(true);
    worker.Run(*worker.m_WorkerStream);
    return nullptr;
}

void GfxDeviceWorker::Stop()
{
    if (m_Thread == nullptr)
        return;
    m_Thread->WaitForExit(true);
    delete m_Thread;
    m_Thread = nullptr;
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
}

void GfxDeviceWorker::Run(ThreadedStreamBuffer& stream)
{
    const bool metal = m_RealDevice != nullptr && m_RealDevice->GetRenderer() == kGfxRendererMetal;
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    uint32_t count = 0;
    for (;;)
    {
        bool done;
        if (metal)
        {
            RunOneCommand run = {this, &stream, false};
            CallInAutoreleasePool(RunOneCommandInPool, &run);
            done = run.done;
        }
        else
            done = RunCommand(stream);
        if (done)
            break;
        if (++count == kCommandsPerPublish)
        {
            stream.ReadReleaseData();
            count = 0;
        }
    }
    m_CurrentStream = previous;
}

bool GfxDeviceWorker::HasFencePassed(uint32_t fence) const
{
    return int32_t(fence - m_ProcessedFences.load(std::memory_order_acquire)) <= 0;
}

void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    while (int32_t(fence - m_ProcessedFences.load(std::memory_order_acquire)) > 0)
        m_FenceProcessed.WaitForSignal();
}

void GfxDeviceWorker::CopyFrameStats(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsLock);
    out = m_StatsSnapshot;
}

void GfxDeviceWorker::ReportUnhandledCommand(int32_t id, ThreadedStreamBuffer&)
{
    ErrorStringMsg("Gfx command not handled: %d (Last command: %d)", id, m_LastCommand);
}

const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byReference)
{
    if (byReference)
    {
        const void* data = ReadPointer<const void>(stream);
        stream.ReadReleaseData();
        return data;
    }
    if (size > stream.GetMaxBlockSize())
    {
        m_Scratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_Scratch.data(), size);
        return m_Scratch.data();
    }
    stream.ReadReleaseData();
    return stream.GetReadDataPointer(Padded4(size), 4);
}

void GfxDeviceWorker::BlockDone(ThreadedStreamBuffer& stream)
{
    m_Scratch.clear_dealloc();
    stream.ReadReleaseData();
}

void GfxDeviceWorker::PlayDisplayList(ThreadedDisplayList& list)
{
    const dynamic_array<uint8_t>& bytes = list.GetBytes();
    ThreadedStreamBuffer view(bytes.data(), uint32_t(bytes.size()));
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &view;
    while (!RunCommand(view))
    {
    }
    m_CurrentStream = previous;
}

bool GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const void* idPointer = stream.GetReadDataPointer(4, 4);
    if (idPointer == nullptr)
        return true; // a stream that cannot be read ends its loop
    uint32_t id;
    std::memcpy(&id, idPointer, 4);
    bool handled = RunDeviceCommand(id, stream) || RunResourceCommand(id, stream) || RunFrameCommand(id, stream)
        || RunStereoAndJobCommand(id, stream) || RunTextureAndSurfaceCommand(id, stream)
        || RunComputeAndFrameCommand(id, stream);
    bool ends = id == kGfxCmd_Quit || id == kGfxCmd_EndDisplayList;
    if (!handled)
    {
        ReportUnhandledCommand(int32_t(id), stream);
        ends = false;
    }
    m_LastCommand = int32_t(id);
    return ends;
}

// State, transforms, programs and draws.
bool GfxDeviceWorker::RunDeviceCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_InvalidateState: device.InvalidateState(); return true;
        case kGfxCmd_SetMaxBufferedFrames: device.SetMaxBufferedFrames(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_Clear:
        {
            struct Record
            {
                uint32_t flags;
                float color[4];
                float depth;
                int32_t stencil;
            };
            const Record record = ReadRecord<Record>(stream, 28, 4);
            device.Clear(record.flags, ColorRGBAf(record.color[0], record.color[1], record.color[2], record.color[3]),
                record.depth, record.stencil);
            return true;
        }
        case kGfxCmd_SetGlobalInvertedWinding: device.SetGlobalInvertedWinding(ReadWord(stream) != 0); return true;
        case kGfxCmd_SetForceCullMode: device.SetForceCullMode(int32_t(ReadWord(stream))); return true;
        case kGfxCmd_SetInvertProjectionMatrix: device.SetInvertProjectionMatrix(ReadWord(stream) != 0); return true;
        case kGfxCmd_BlendBarrier: device.BlendBarrier(); return true;
        case kGfxCmd_CreateBlendState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxBlendState, DeviceBlendState>>(stream);
            state->real = device.CreateBlendState(state->key);
            return true;
        }
        case kGfxCmd_CreateDepthState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxDepthState, DeviceDepthState>>(stream);
            state->real = device.CreateDepthState(state->key);
            return true;
        }
        case kGfxCmd_CreateStencilState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxStencilState, DeviceStencilState>>(stream);
            state->real = device.CreateStencilState(state->key);
            return true;
        }
        case kGfxCmd_CreateRasterState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxRasterState, DeviceRasterState>>(stream);
            state->real = device.CreateRasterState(state->key);
            return true;
        }
        case kGfxCmd_SetBlendState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxBlendState, DeviceBlendState>>(stream);
            device.SetBlendState(state != nullptr ? state->real : nullptr);
            return true;
        }
        case kGfxCmd_SetDepthState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxDepthState, DeviceDepthState>>(stream);
            device.SetDepthState(state != nullptr ? state->real : nullptr);
            return true;
        }
        case kGfxCmd_SetStencilState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxStencilState, DeviceStencilState>>(stream);
            const int32_t stencilRef = int32_t(ReadWord(stream));
            device.SetStencilState(state != nullptr ? state->real : nullptr, stencilRef);
            return true;
        }
        case kGfxCmd_SetRasterState:
        {
            auto* state = ReadPointer<ClientStateObject<GfxRasterState, DeviceRasterState>>(stream);
            device.SetRasterState(state != nullptr ? state->real : nullptr);
            return true;
        }
        case kGfxCmd_SetSRGBWrite: device.SetSRGBWrite(ReadWord(stream) != 0); return true;
        case kGfxCmd_SetWireframe: device.SetWireframe(ReadWord(stream) != 0); return true;
        case kGfxCmd_SetWorldMatrix: device.SetWorldMatrix(ReadRecord<Matrix4x4f>(stream, 64, 4)); return true;
        case kGfxCmd_SetViewMatrix: device.SetViewMatrix(ReadRecord<Matrix4x4f>(stream, 64, 4)); return true;
        case kGfxCmd_SetProjectionMatrix: device.SetProjectionMatrix(ReadRecord<Matrix4x4f>(stream, 64, 4)); return true;
        case kGfxCmd_UpdateViewProjectionMatrix: device.UpdateViewProjectionMatrix(); return true;
        case kGfxCmd_SetInvertedWinding: device.SetInvertedWinding((ReadWord(stream) & 0xFF) != 0); return true;
        case kGfxCmd_SetViewport: device.SetViewport(ReadRecord<RectInt>(stream, 16, 4)); return true;
        case kGfxCmd_SetScissorRect: device.SetScissorRect(ReadRecord<RectInt>(stream, 16, 4)); return true;
        case kGfxCmd_DisableScissor: device.DisableScissor(); return true;
        case kGfxCmd_SetTextures:
        case kGfxCmd_SetSamplerBindings:
        {
            const int32_t shaderType = int32_t(ReadWord(stream));
            const uint32_t count = ReadWord(stream);
            const uint32_t elementSize = id == kGfxCmd_SetTextures ? 16 : 8;
            const void* elements = count != 0 ? stream.GetReadDataPointer(count * elementSize, 4) : nullptr;
            if (id == kGfxCmd_SetTextures)
                device.SetTextures(shaderType, int32_t(count), static_cast<const GfxTextureParam*>(elements));
            else
                device.SetSamplerBindings(shaderType, int32_t(count), static_cast<const SamplerParam*>(elements));
            return true;
        }
        case kGfxCmd_SetTextureSamplingParams:
        {
            const TextureID texture = ReadWord(stream);
            device.SetTextureSamplingParams(texture, ReadRecord<GfxTextureSamplingParams>(stream, 40, 4));
            return true;
        }
        case kGfxCmd_SetShaderPropertiesCopied:
        {
            const uint64_t size = ReadUInt64(stream);
            const uint8_t* flat = static_cast<const uint8_t*>(stream.GetReadDataPointer(Padded4(size), 4));
            ShaderPropertySheet sheet(kMemTempAlloc);
            if (flat != nullptr && sheet.ReadFlat(flat, size_t(size)))
                device.SetShaderPropertiesCopied(sheet);
            return true;
        }
        case kGfxCmd_SetShaders:
        {
            GpuShaderStageProgram table[kShaderStageCount];
            const void* source = stream.GetReadDataPointer(sizeof(table), 8);
            if (source != nullptr)
                std::memcpy(static_cast<void*>(table), source, sizeof(table));
            const void* blocks[kShaderStageCount] = {};
            for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
            {
                if (table[stage].program == nullptr)
                    continue;
                const uint32_t size = ReadWord(stream);
                blocks[stage] = stream.GetReadDataPointer(Padded4(size), 4);
            }
            if (device.IsThreadable())
                static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(table, blocks,
                    static_cast<const uint8_t*>(blocks[1]));
            return true;
        }
        case kGfxCmd_DestroyGpuProgramParameters:
            device.DestroyGpuProgramParameters(ReadPointer<GpuProgramParameters>(stream));
            return true;
        case kGfxCmd_DestroyGpuProgram: device.DestroyGpuProgram(ReadPointer<GpuProgram>(stream)); return true;
        case kGfxCmd_ServeProgramRequests: ServeProgramRequests(*m_ProgramRequests, device); return true;
        case kGfxCmd_DrawBuffers:
        {
            struct Record
            {
                GfxBuffer* indexBuffer;
                int32_t indexStride, streamCount, rangeCount, zero;
                VertexDeclaration* declaration;
            };
            const Record record = ReadRecord<Record>(stream, 32, 8);
            const void* streams = record.streamCount > 0
                ? stream.GetReadDataPointer(uint32_t(record.streamCount) * 16, 8) : nullptr;
            const void* ranges = record.rangeCount > 0
                ? stream.GetReadDataPointer(uint32_t(record.rangeCount) * 32, 4) : nullptr;
            device.DrawBuffers(record.indexBuffer, record.indexStride, static_cast<const VertexStream*>(streams),
                record.streamCount, static_cast<const DrawBuffersRange*>(ranges), record.rangeCount,
                record.declaration);
            return true;
        }
        case kGfxCmd_CallDisplayList: RunCallDisplayList(stream); return true;
        case kGfxCmd_EndDisplayList: stream.ReadReleaseData(); return true;
        case kGfxCmd_DynVBOChunk: RunDynamicVBOChunk(stream); return true;
        case kGfxCmd_DynVBODraw:
        {
            VertexDeclaration* declaration = ReadPointer<VertexDeclaration>(stream);
            if (device.IsValidState())
                device.GetDynamicVBO().DrawChunk(declaration);
            return true;
        }
        case kGfxCmd_DynVBODrawRanges:
        {
            VertexDeclaration* declaration = ReadPointer<VertexDeclaration>(stream);
            const uint32_t rangeCount = ReadWord(stream);
            const void* ranges = rangeCount != 0
                ? stream.GetReadDataPointer(rangeCount * uint32_t(sizeof(DrawBuffersRange)), 4) : nullptr;
            if (ranges != nullptr && device.IsValidState())
                device.GetDynamicVBO().DrawChunkRanges(declaration, static_cast<const DrawBuffersRange*>(ranges),
                    int32_t(rangeCount));
            return true;
        }
        case kGfxCmd_DynVBOReleaseThreadBuffers: device.GetDynamicVBO().ReleaseBuffers(); return true;
        case kGfxCmd_IssuePluginEventAndData:
        {
            GfxPluginEventFunc callback = reinterpret_cast<GfxPluginEventFunc>(ReadPointer<void>(stream));
            const int32_t eventId = int32_t(ReadWord(stream));
            const uint64_t size = ReadUInt64(stream);
            void* data = size != 0 ? const_cast<void*>(stream.GetReadDataPointer(Padded4(size), 4))
                                   : ReadPointer<void>(stream);
            device.IssuePluginEventAndData(callback, eventId, data, 0);
            return true;
        }
        default: return false;
    }
}

// Buffers, textures, surfaces and readback.
bool GfxDeviceWorker::RunResourceCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_InitializeBuffer:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const bool hasData = (ReadWord(stream) & 0xFF) != 0;
            const uint32_t flags = ReadWord(stream);
            const void* data =
                hasData ? ReadDataBlock(stream, uint32_t(buffer->GetBufferSize()), (flags & 1) != 0) : nullptr;
            device.InitializeBuffer(buffer, data, flags);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_UpdateBuffer:
        {
            struct Record
            {
                GfxBuffer* buffer;
                uint32_t flags, hasData;
            };
            const Record record = ReadRecord<Record>(stream, 16, 8);
            const void* data = record.hasData != 0
                ? ReadDataBlock(stream, uint32_t(record.buffer->GetBufferSize()), (record.flags & 1) != 0) : nullptr;
            device.UpdateBuffer(record.buffer, data, record.flags);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_WriteBuffer:
        {
            struct Record
            {
                GfxBuffer* buffer;
                uint64_t offset, size;
            };
            const Record record = ReadRecord<Record>(stream, 24, 8);
            const void* data = ReadDataBlock(stream, uint32_t(record.size), false);
            const uint64_t capacity = record.buffer->GetBufferSize();
            if (record.offset > capacity || record.size > capacity || record.offset + record.size > capacity)
                ErrorString("Illegal offset/size in BeginBufferWrite()");
            else if (void* target = device.BeginBufferWrite(record.buffer, record.offset, record.size))
            {
                std::memcpy(target, data, size_t(record.size));
                device.EndBufferWrite(record.buffer, record.size);
            }
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_UpdateBufferRanges:
        {
            struct Record
            {
                GfxBuffer* buffer;
                uint32_t flags, count;
                uint64_t begin, end;
            };
            const Record record = ReadRecord<Record>(stream, 32, 8);
            if (record.count == 0)
                return true;
            if ((record.flags & 1) != 0)
            {
                const void* ranges = ReadDataBlock(stream, record.count * 16, true);
                device.UpdateBufferRanges(record.buffer, static_cast<const GfxBufferRange*>(ranges),
                    int32_t(record.count), record.begin, record.end, record.flags);
            }
            else
            {
                const uint64_t size = ReadUInt64(stream);
                const uint8_t* block = static_cast<const uint8_t*>(ReadDataBlock(stream, uint32_t(size), false));
                std::vector<GfxBufferRange> ranges(record.count);
                const uint8_t* bytes = block + 8 * size_t(record.count);
                for (uint32_t i = 0; i < record.count; ++i)
                {
                    std::memcpy(&ranges[i].offset, block + 8 * size_t(i), 4);
                    std::memcpy(&ranges[i].size, block + 8 * size_t(i) + 4, 4);
                    ranges[i].source = bytes;
                    bytes += ranges[i].size;
                }
                device.UpdateBufferRanges(record.buffer, ranges.data(), int32_t(record.count), record.begin,
                    record.end, record.flags);
            }
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_DeleteBuffer: device.DeleteBuffer(ReadPointer<GfxBuffer>(stream)); return true;
        case kGfxCmd_UploadTexture2D:
        {
            const auto r = ReadRecord<std::array<uint32_t, 9>>(stream, 36, 4);
            const void* data = ReadDataBlock(stream, r[2], (r[7] & 1) != 0);
            device.UploadTexture2D(r[0], int32_t(r[1]), static_cast<const uint8_t*>(data), int32_t(r[2]),
                int32_t(r[3]), int32_t(r[4]), int32_t(r[5]), int32_t(r[6]), r[7], int32_t(r[8]));
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_UploadTextureSubData2D:
        {
            const auto r = ReadRecord<std::array<uint32_t, 9>>(stream, 36, 4);
            const void* data = ReadDataBlock(stream, r[1], (r[8] & 1) != 0);
            device.UploadTextureSubData2D(r[0], static_cast<const uint8_t*>(data), int32_t(r[1]), int32_t(r[2]),
                int32_t(r[3]), int32_t(r[4]), int32_t(r[5]), int32_t(r[6]), int32_t(r[7]), r[8]);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_UploadTextureCube:
        {
            const auto r = ReadRecord<std::array<uint32_t, 7>>(stream, 28, 4);
            const void* data = ReadDataBlock(stream, r[1], (r[6] & 1) != 0);
            device.UploadTextureCube(r[0], static_cast<const uint8_t*>(data), int32_t(r[1]), int32_t(r[2]),
                int32_t(r[3]), int32_t(r[4]), int32_t(r[5]), r[6]);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_UploadTexture3D:
        {
            const auto r = ReadRecord<std::array<uint32_t, 8>>(stream, 32, 4);
            const void* data = ReadDataBlock(stream, r[1], (r[7] & 1) != 0);
            device.UploadTexture3D(r[0], static_cast<const uint8_t*>(data), int32_t(r[1]), int32_t(r[2]),
                int32_t(r[3]), int32_t(r[4]), int32_t(r[5]), int32_t(r[6]), r[7]);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_DeleteTexture: device.DeleteTexture(ReadWord(stream)); return true;
        case kGfxCmd_ReleaseSharedTextureData:
            device.ReleaseSharedTextureData(ReadPointer<SharedTextureData>(stream));
            return true;
        case kGfxCmd_ProcessAsyncTextureUploads:
        {
            const int32_t timeSliceMs = int32_t(ReadWord(stream));
            const uint64_t settings = ReadUInt64(stream);
            device.ProcessAsyncTextureUploads(timeSliceMs, reinterpret_cast<const AsyncUploadSettings*>(&settings));
            return true;
        }
        case kGfxCmd_ProcessAsyncTextureUploadsUntil:
        {
            struct Words
            {
                AsyncUploadRequest* request;
                void* data;
            };
            const Words words = ReadRecord<Words>(stream, 16, 8);
            const uint64_t settings = ReadUInt64(stream);
            device.ProcessAsyncTextureUploadsUntil(words.request, words.data,
                reinterpret_cast<const AsyncUploadSettings*>(&settings));
            // The client waits for this command (the upload it named is on the device now).
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_AllocRenderSurfaceObject:
        {
            ClientRenderSurface* surface = ReadPointer<ClientRenderSurface>(stream);
            const bool color = (ReadWord(stream) & 0xFF) != 0;
            surface->real = device.AllocRenderSurfaceObject(color);
            return true;
        }
        case kGfxCmd_DeallocRenderSurfaceObject:
        {
            ClientRenderSurface* surface = ReadPointer<ClientRenderSurface>(stream);
            device.DeallocRenderSurfaceObject(surface->real);
            KELVO_FREE(kMemGfxThread, surface);
            return true;
        }
        case kGfxCmd_CreateColorSurfacePlatform:
        case kGfxCmd_CreateDepthSurfacePlatform:
        {
            struct Record
            {
                int32_t format, zero;
                ClientRenderSurface* surface;
            };
            const Record record = ReadRecord<Record>(stream, 16, 8);
            RenderSurfaceHandle real = record.surface->real;
            std::memcpy(static_cast<void*>(real), static_cast<const void*>(record.surface), sizeof(RenderSurfaceBase));
            real->state = 0;
            const bool created = id == kGfxCmd_CreateColorSurfacePlatform
                ? device.CreateColorSurfacePlatform(real, record.format)
                : device.CreateDepthSurfacePlatform(real, record.format);
            if (!created)
                real->flags |= kSurfaceCreateFailed;
            return true;
        }
        case kGfxCmd_DestroyRenderSurfacePlatform:
            device.DestroyRenderSurfacePlatform(ReadPointer<ClientRenderSurface>(stream)->real);
            return true;
        case kGfxCmd_CopyRenderSurfaceDesc:
        {
            ClientRenderSurface* destination = ReadPointer<ClientRenderSurface>(stream);
            ClientRenderSurface* source = ReadPointer<ClientRenderSurface>(stream);
            device.CopyRenderSurfaceDesc(destination->real, source->real);
            return true;
        }
        case kGfxCmd_ResolveColorSurface:
        {
            ClientRenderSurface* source = ReadPointer<ClientRenderSurface>(stream);
            ClientRenderSurface* destination = ReadPointer<ClientRenderSurface>(stream);
            device.ResolveColorSurface(source != nullptr ? source->real : nullptr,
                destination != nullptr ? destination->real : nullptr);
            return true;
        }
        case kGfxCmd_DiscardContents:
        {
            ClientRenderSurface* surface = ReadPointer<ClientRenderSurface>(stream);
            RenderSurfaceHandle real = surface->real;
            device.DiscardContents(real);
            return true;
        }
        case kGfxCmd_SetRenderTargets:
        {
            RenderTargetSetup setup = ReadRecord<RenderTargetSetup>(stream, sizeof(RenderTargetSetup), 8);
            auto resolve = [&](RenderSurfaceHandle handle, bool color) {
                ClientRenderSurface* client = static_cast<ClientRenderSurface*>(handle);
                if (client == nullptr || client->real == nullptr)
                    return color ? device.GetBackBufferColorSurface() : device.GetBackBufferDepthSurface();
                ClientRenderSurface* linked = static_cast<ClientRenderSurface*>(client->resolveSurface);
                client->real->resolveSurface = linked != nullptr ? linked->real : nullptr;
                return client->real;
            };
            for (int32_t i = 0; i < std::clamp(setup.colorCount, 0, kMaxColorRenderTargets); ++i)
                setup.colors[i] = resolve(setup.colors[i], true);
            setup.depth = resolve(setup.depth, false);
            device.SetRenderTargets(setup);
            return true;
        }
        case kGfxCmd_GrabIntoRenderTexture:
        {
            struct Record
            {
                ClientRenderSurface *color, *depth;
                int32_t x, y, width, height;
            };
            const Record r = ReadRecord<Record>(stream, 32, 8);
            device.GrabIntoRenderTexture(r.color != nullptr ? r.color->real : nullptr,
                r.depth != nullptr ? r.depth->real : nullptr, r.x, r.y, r.width, r.height);
            return true;
        }
        case kGfxCmd_CreateComputeProgram:
        {
            struct Record
            {
                ClientComputeProgramCell* cell;
                uint64_t nameLength, codeSize;
            };
            const Record record = ReadRecord<Record>(stream, 24, 8);
            std::string name;
            if (record.nameLength != 0)
            {
                const char* text = static_cast<const char*>(stream.GetReadDataPointer(Padded4(record.nameLength), 4));
                if (text != nullptr)
                    name.assign(text, size_t(record.nameLength) - 1);
            }
            const void* code = ReadDataBlock(stream, uint32_t(record.codeSize), false);
            record.cell->real = device.CreateComputeProgram(static_cast<const uint8_t*>(code), record.codeSize,
                record.nameLength != 0 ? name.c_str() : nullptr);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_DestroyComputeProgram:
        {
            ClientComputeProgramCell* cell = ReadPointer<ClientComputeProgramCell>(stream);
            device.DestroyComputeProgram(cell->real);
            KELVO_FREE(kMemGfxThread, cell);
            return true;
        }
        case kGfxCmd_SetComputeProgram:
            device.SetComputeProgram(ReadPointer<ClientComputeProgramCell>(stream)->real);
            return true;
        case kGfxCmd_SetConstantBufferSizes:
        {
            const int32_t count = int32_t(ReadWord(stream));
            const void* ids = stream.GetReadDataPointer(uint32_t(count) * uint32_t(sizeof(uint64_t)), 8);
            const void* pairs = stream.GetReadDataPointer(uint32_t(count) * 2u * uint32_t(sizeof(int32_t)), 4);
            device.SetConstantBufferSizes(static_cast<const uint64_t*>(ids), static_cast<const int32_t*>(pairs), count);
            return true;
        }
        case kGfxCmd_DispatchComputeProgram:
        {
            ClientComputeProgramCell* cell = ReadPointer<ClientComputeProgramCell>(stream);
            const uint32_t x = ReadWord(stream), y = ReadWord(stream), z = ReadWord(stream);
            device.DispatchComputeProgram(&cell->real, x, y, z);
            return true;
        }
        case kGfxCmd_CreateComputeConstantBuffers:
        case kGfxCmd_DestroyComputeConstantBuffers:
        {
            // The client never writes more cells than the arrays hold; a count above it is
            // consumed and refused.
            const uint32_t count = ReadWord(stream);
            ClientConstantBufferCell* cells[kMaxComputeConstantBuffers] = {};
            for (uint32_t i = 0; i < count; ++i)
            {
                ClientConstantBufferCell* cell = ReadPointer<ClientConstantBufferCell>(stream);
                if (i < uint32_t(kMaxComputeConstantBuffers))
                    cells[i] = cell;
            }
            if (count > uint32_t(kMaxComputeConstantBuffers))
            {
                ErrorStringMsg("Too many compute constant buffers: %u (at most %d)", count, kMaxComputeConstantBuffers);
                return true;
            }
            ConstantBufferHandle handles[kMaxComputeConstantBuffers] = {};
            if (id == kGfxCmd_CreateComputeConstantBuffers)
            {
                int32_t sizes[kMaxComputeConstantBuffers] = {};
                for (uint32_t i = 0; i < count; ++i)
                    sizes[i] = cells[i]->size;
                device.CreateComputeConstantBuffers(int32_t(count), sizes, handles);
                for (uint32_t i = 0; i < count; ++i)
                    cells[i]->real = handles[i];
            }
            else
            {
                for (uint32_t i = 0; i < count; ++i)
                {
                    handles[i] = cells[i] != nullptr ? cells[i]->real : nullptr;
                    if (cells[i] != nullptr)
                        KELVO_FREE(kMemGfxThread, cells[i]);
                }
                device.DestroyComputeConstantBuffers(int32_t(count), handles);
            }
            return true;
        }
        case kGfxCmd_UpdateComputeConstantBuffers:
        {
            const uint32_t count = ReadWord(stream);
            const uint32_t bindMask = ReadWord(stream);
            const uint32_t kept = std::min<uint32_t>(count, uint32_t(kMaxComputeConstantBuffers));
            ConstantBufferHandle handles[kMaxComputeConstantBuffers] = {};
            int32_t sizes[kMaxComputeConstantBuffers] = {}, offsets[kMaxComputeConstantBuffers] = {},
                    bindPoints[kMaxComputeConstantBuffers] = {};
            for (uint32_t i = 0; i < count; ++i)
            {
                ClientConstantBufferCell* cell = ReadPointer<ClientConstantBufferCell>(stream);
                const uint32_t size = ReadWord(stream), offset = ReadWord(stream), bindPoint = ReadWord(stream);
                if (i >= kept)
                    continue;
                handles[i] = cell != nullptr ? cell->real : nullptr;
                sizes[i] = int32_t(size);
                offsets[i] = int32_t(offset);
                bindPoints[i] = int32_t(bindPoint);
            }
            const uint64_t dataSize = ReadUInt64(stream);
            const void* data = ReadDataBlock(stream, uint32_t(dataSize), false);
            if (count > kept)
                ErrorStringMsg("Too many compute constant buffers: %u (at most %d)", count, kMaxComputeConstantBuffers);
            else
                device.UpdateComputeConstantBuffers(int32_t(count), handles, bindMask, dataSize,
                    static_cast<const uint8_t*>(data), sizes, offsets, bindPoints);
            BlockDone(stream);
            return true;
        }
        case kGfxCmd_CreateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
            proxy->real = device.CreateAsyncReadbackData();
            return true;
        }
        case kGfxCmd_DeleteAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
            device.DeleteAsyncReadbackData(proxy->real);
            proxy->~ThreadedAsyncReadbackData();
            KELVO_FREE(kMemGfxThread, proxy);
            return true;
        }
        case kGfxCmd_RequestAsyncReadback:
        case kGfxCmd_UpdateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
            bool wait = false;
            if (id == kGfxCmd_RequestAsyncReadback)
            {
                const AsyncReadbackRequest request =
                    ReadRecord<AsyncReadbackRequest>(stream, sizeof(AsyncReadbackRequest), 8);
                device.RequestAsyncReadback(proxy->real, &request);
            }
            else
            {
                wait = (ReadWord(stream) & 0xFF) != 0;
                device.UpdateAsyncReadbackData(proxy->real, wait);
            }
            const int32_t serial = int32_t(ReadWord(stream));
            proxy->publishedStatus.store(proxy->real != nullptr ? proxy->real->status : kAsyncReadbackStatusUnsupported);
            proxy->publishedSerial.store(serial);
            if (wait)
                m_Completion.Signal();
            return true;
        }
        default: return false;
    }
}

// Frames, presents, fences, ownership, results for the client.
bool GfxDeviceWorker::RunFrameCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_FinishFrameCommands: device.FinishFrameCommands(GfxDevice::kPlayerFrameEnd); return true;
        case kGfxCmd_BeginFrame: device.BeginFrame(); return true;
        case kGfxCmd_EndFrame: device.EndFrame(); return true;
        case kGfxCmd_PresentFrame:
        {
            struct Record
            {
                uint8_t signal;
                uint8_t zero[3];
                int32_t interval, count;
            };
            const Record record = ReadRecord<Record>(stream, 12, 4);
            if (record.interval == -1)
                device.PresentFrame(GfxDevice::kAllDisplays);
            else
                device.PresentFrameWithInterval(record.interval);
            if ((record.signal & 1) != 0)
                m_PresentDone.Signal();
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_Flush:
            device.Flush();
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_FinishRendering:
            device.FinishRendering();
            stream.ReadReleaseData();
            m_Completion.Signal();
            return true;
        case kGfxCmd_InsertCPUFence:
        {
            uint32_t next = m_ProcessedFences.load(std::memory_order_relaxed) + 1;
            if (next == 0)
                next = 1;
            m_ProcessedFences.store(next, std::memory_order_release);
            m_FenceProcessed.Signal();
            return true;
        }
        case kGfxCmd_CaptureScreenshot:
        {
            struct Record
            {
                int32_t left, bottom, width, height;
                uint8_t* rgba32;
                uint8_t* result;
            };
            const Record r = ReadRecord<Record>(stream, 32, 8);
            *r.result = device.CaptureScreenshot(r.left, r.bottom, r.width, r.height, r.rgba32) ? 1 : 0;
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_ReadbackImage:
        {
            struct Record
            {
                ImageReference* image;
                int32_t left, bottom, width, height, destX, destY;
                uint8_t* result;
            };
            const Record r = ReadRecord<Record>(stream, 40, 8);
            *r.result = device.ReadbackImage(r.image, r.left, r.bottom, r.width, r.height, r.destX, r.destY) ? 1 : 0;
            m_Completion.Signal();
            return true;
        }
        case kGfxCmd_Quit: m_Completion.Signal(); return true;
        case kGfxCmd_ReleaseThreadOwnership:
            device.ReleaseThreadOwnership();
            m_Completion.Signal();
            return true;
        case kGfxCmd_AcquireThreadOwnership:
            device.AcquireThreadOwnership();
            SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
            m_Completion.Signal();
            return true;
        default: return false;
    }
}

void GfxDeviceWorker::RunCallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = ReadPointer<ThreadedDisplayList>(stream);
    const ValuePatchList& patches = list->GetPatches();
    uint8_t* bytes = list->GetBytesForWriting().data();
    for (int32_t kind = 0; kind < ValuePatchList::kKindCount; ++kind)
    {
        const dynamic_array<ValuePatch>& group = patches.patches[kind];
        if (group.empty())
            continue;
        const uint64_t reserved = patches.totals[kind] * ThreadedDisplayList::PatchElementSize(kind);
        const uint8_t* values = static_cast<const uint8_t*>(stream.GetReadDataPointer(uint32_t(reserved), 4));
        if (values == nullptr)
            continue;
        for (const ValuePatch& patch : group)
        {
            const uint32_t size = ThreadedDisplayList::PatchBytes(kind, patch);
            std::memcpy(bytes + patch.offset, values, size);
            values += size;
        }
    }
    PlayDisplayList(*list);
    // A call recorded into the worker stream carries one reference of its own; a call recorded
    // into another list is held by that list instead.
    if (&stream == m_WorkerStream)
        list->Release();
}

void GfxDeviceWorker::RunDynamicVBOChunk(ThreadedStreamBuffer& stream)
{
    const ThreadedDynamicVBOChunk chunk = ReadRecord<ThreadedDynamicVBOChunk>(stream, 88, 8);
    GfxDevice& device = *m_RealDevice;
    DynamicVBOChunk out;
    bool ok = false;
    if (device.IsValidState())
        ok = device.GetDynamicVBO().GetChunk(chunk.vertexStride, chunk.vertexCount, chunk.indexStride,
            chunk.indexCount, chunk.topology, out);
    stream.ReadStreamingData(ok ? out.vertices : nullptr, chunk.vertexCount * chunk.vertexStride);
    if (chunk.indexCount != 0)
        stream.ReadStreamingData(ok ? out.indices : nullptr, chunk.indexCount * chunk.indexStride);
    if (ok)
        device.GetDynamicVBO().ReleaseChunk(chunk.vertexCount, chunk.indexCount);
}
