#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxProgramRequests.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace GfxDeviceClientDetail
{
std::atomic<uint64_t> g_WriterWaitTotal{0};
thread_local int64_t t_WriterWaitStart = -2;

// The stream calls it when the client starts (true) and stops (false) waiting for ring space.
void WriterWaitHook(bool waiting)
{
    AccumulateStreamWait(waiting, t_WriterWaitStart, g_WriterWaitTotal);
}

template<typename T> std::string KeyBytes(const T& key)
{
    return std::string(reinterpret_cast<const char*>(&key), sizeof(T));
}

uint32_t Pad4(uint64_t size)
{
    return uint32_t((size + 3) & ~uint64_t(3));
}
}

using namespace GfxDeviceClientDetail;

// The base device's own updates call the transform setters again: those calls only update the
// client's copy, the concrete device repeats them itself.
struct GfxDeviceClient::LocalUpdate
{
    explicit LocalUpdate(bool& flag) : m_Flag(flag), m_Previous(flag) { flag = true; }
    ~LocalUpdate() { m_Flag = m_Previous; }
    bool& m_Flag;
    bool m_Previous;
};

void RecordingContext::Reset()
{
    stencilRef = 0;
    resourceWork = 0;
    stateChanged = 0;
    std::memset(stageFlags, 0, sizeof(stageFlags));
    if (stream != nullptr)
        stream->ResetWriter();
    for (int32_t kind = 0; kind < ValuePatchList::kKindCount; ++kind)
    {
        patches.patches[kind].clear();
        patches.totals[kind] = 0;
    }
}

GfxDeviceClient::GfxDeviceClient(MemLabelId label, uint32_t flags, uint32_t streamSize, GfxDeviceWorker* worker,
    bool threaded)
    : GfxDevice(label)
{
    m_Threaded = m_Recording = threaded;
    m_ExternalWorker = (flags & kFlagExternalWorker) != 0;
    m_IsClientDevice = 1;
    if (m_Threaded)
    {
        m_Contexts[0].stream = KELVO_NEW(ThreadedStreamBuffer, kMemGfxThread)(ThreadedStreamBuffer::kModeThreaded,
            streamSize, label);
        if (!m_ExternalWorker)
            m_Contexts[0].stream->SetWriterWaitHook(WriterWaitHook);
    }
    m_Contexts[1].stream =
        KELVO_NEW(ThreadedStreamBuffer, kMemGfxThread)(ThreadedStreamBuffer::kModeGrowable, 0, label);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    m_Worker = worker != nullptr ? worker : new GfxDeviceWorker(m_CurrentStream);

    // The back-buffer surfaces of the client, linked to the concrete device's when attached.
    for (int32_t i = 0; i < 2; ++i)
    {
        ClientRenderSurface* surface = new ClientRenderSurface();
        std::memset(static_cast<void*>(surface), 0, sizeof(ClientRenderSurface));
        surface->samples = 1;
        surface->mipCount = 1;
        surface->dim = 2;
        surface->state = 1;
        surface->backBuffer = 1;
        surface->colorSurface = i == 0 ? 1 : 0;
        (i == 0 ? m_BackBufferColor : m_BackBufferDepth) = surface;
    }
    InstallDynamicVBO(KELVO_NEW(ThreadedDynamicVBO, label)(*this));
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && !m_ExternalWorker && m_RealDevice != nullptr && m_Worker->HasThread())
    {
        WriteId(kGfxCmd_Quit);
        Submit();
        m_Worker->WaitForCompletion();
    }
    for (RecordingContext& context : m_Contexts)
    {
        if (context.stream != nullptr)
            KELVO_DELETE(context.stream, kMemGfxThread);
    }
    if (!m_ExternalWorker)
        delete m_Worker;
    for (const auto& entry : m_BufferWrites)
        KELVO_FREE(kMemGfxThread, entry.second.pointer);
    delete static_cast<ClientRenderSurface*>(m_BackBufferColor);
    delete static_cast<ClientRenderSurface*>(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

uint64_t GfxDeviceClient::GetWaitTimeTotal()
{
    return g_WriterWaitTotal.load(std::memory_order_relaxed);
}

void GfxDeviceClient::ResetWaitTimeTotal()
{
    g_WriterWaitTotal.store(0, std::memory_order_relaxed);
}

void GfxDeviceClient::AttachRealDevice(GfxDevice* real, bool workerOwnsDevice)
{
    m_RealDevice = real;
    if (real != nullptr)
    {
        SetRenderer(real->GetRenderer());
        m_DeviceStateSerial = real->GetDeviceStateSerial();
    }
    m_Worker->SetRealDevice(real, workerOwnsDevice);
    LinkBackBuffers();
    TakeOverScratchBuffers();
}

void GfxDeviceClient::TakeOverScratchBuffers()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (m_RealDevice == nullptr || caps == nullptr || !caps->supportsZeroStrideStreams)
        return;
    // With zero-stride streams the base AcquireScratchBuffer only hands out the buffers it holds,
    // so the client holds the device's: draws recorded here then bind the buffers the device has.
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        uint64_t stride = 0;
        if (GfxBuffer* buffer = m_RealDevice->AcquireScratchBuffer(kind, 1, stride))
            BorrowDefaultVertexBuffer(kind, buffer);
    }
}

void GfxDeviceClient::LinkBackBuffers()
{
    if (m_RealDevice == nullptr)
        return;
    ClientRenderSurface* color = AsClientSurface(m_BackBufferColor);
    ClientRenderSurface* depth = AsClientSurface(m_BackBufferDepth);
    color->real = m_RealDevice->GetBackBufferColorSurface();
    depth->real = m_RealDevice->GetBackBufferDepthSurface();
    if (color->real != nullptr)
    {
        color->width = color->real->width;
        color->height = color->real->height;
    }
}

void GfxDeviceClient::StartWorkerThread()
{
    if (!m_Threaded || m_RealDevice == nullptr || m_Worker->HasThread())
        return;
    m_Worker->StartThread();
    // The device learns it was attached on the creating thread too.
    AcquireThreadOwnership();
    if (m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(m_RealDevice)->OnDeviceThreadAttached(false);
    ReleaseThreadOwnership();
}

void GfxDeviceClient::ShutdownWorker()
{
    if (!m_Threaded || m_ExternalWorker || m_RealDevice == nullptr)
        return;
    if (m_OwnershipNesting == 0)
    {
        WriteId(kGfxCmd_ReleaseThreadOwnership);
        Submit();
        WaitForWorker();
    }
    WriteId(kGfxCmd_Quit);
    Submit();
    WaitForWorker();
    m_Worker->Stop();
    if (m_OwnershipNesting == 0)
        m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDevice(m_RealDevice);
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    m_Threaded = false;
    m_Recording = m_RecordingDepth > 0;
    m_OwnershipNesting = 0;
}

// ---- stream writing

void GfxDeviceClient::WriteId(uint32_t id)
{
    WriteWord(id);
}

void GfxDeviceClient::WriteWord(uint32_t value)
{
    void* target = m_CurrentStream->GetWriteDataPointer(4, 4);
    if (target != nullptr)
        std::memcpy(target, &value, 4);
}

void GfxDeviceClient::WritePointer(const void* pointer)
{
    WriteRecord(&pointer, 8, 8);
}

void GfxDeviceClient::WriteUInt64(uint64_t value)
{
    WriteRecord(&value, 8, 8);
}

void GfxDeviceClient::WriteRecord(const void* record, uint32_t size, uint32_t alignment)
{
    void* target = m_CurrentStream->GetWriteDataPointer(Pad4(size), alignment);
    if (target != nullptr)
        std::memcpy(target, record, size);
}

void* GfxDeviceClient::ReserveBytes(uint32_t size)
{
    void* target = m_CurrentStream->GetWriteDataPointer(Pad4(size), 4);
    if (target != nullptr && Pad4(size) != size)
        std::memset(static_cast<uint8_t*>(target) + size, 0, Pad4(size) - size);
    return target;
}

void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size, bool byReference)
{
    if (byReference)
    {
        WritePointer(data);
        Submit();
        return;
    }
    // A caller without data still owes the worker the bytes its command announces.
    std::vector<uint8_t> zeros;
    if (data == nullptr && size != 0)
    {
        zeros.assign(size, 0);
        data = zeros.data();
    }
    if (size > m_CurrentStream->GetMaxBlockSize())
    {
        m_CurrentStream->WriteStreamingData(data, size);
        return;
    }
    Submit();
    if (void* target = ReserveBytes(size))
        std::memcpy(target, data, size);
    Submit();
}

void GfxDeviceClient::WriteChunked(const void* data, uint32_t size)
{
    m_CurrentStream->WriteStreamingData(data, size);
}

void GfxDeviceClient::Submit()
{
    m_CurrentStream->WriteSubmitData();
}

void GfxDeviceClient::WaitForWorker()
{
    Submit();
    if (m_ExternalWorker || !m_Worker->HasThread())
        return;
    m_Worker->WaitForCompletion();
}

// ---- first group: state

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Recording)
        WriteId(kGfxCmd_InvalidateState);
    else
        m_RealDevice->InvalidateState();
}

void GfxDeviceClient::SetMaxBufferedFrames(int32_t count)
{
    GfxDevice::SetMaxBufferedFrames(count);
    if (m_Recording)
    {
        WriteId(kGfxCmd_SetMaxBufferedFrames);
        WriteWord(uint32_t(count));
    }
    else
        m_RealDevice->SetMaxBufferedFrames(count);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    if (!m_Recording)
    {
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
        return;
    }
    struct
    {
        uint32_t flags;
        float color[4];
        float depth;
        int32_t stencil;
    } record = {clearFlags, {color.r, color.g, color.b, color.a}, depth, stencil};
    static_assert(sizeof(record) == 28);
    WriteId(kGfxCmd_Clear);
    WriteRecord(&record, 28, 4);
    Submit();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (GetInvertProjectionMatrix() == enable)
        return;
    {
        LocalUpdate local(m_LocalUpdate);
        GfxDevice::SetInvertProjectionMatrix(enable);
    }
    if (m_Recording)
    {
        WriteId(kGfxCmd_SetInvertProjectionMatrix);
        WriteBool(enable);
    }
    else
        m_RealDevice->SetInvertProjectionMatrix(enable);
}

void GfxDeviceClient::BlendBarrier()
{
    if (m_Recording)
        WriteId(kGfxCmd_BlendBarrier);
    else
        m_RealDevice->BlendBarrier();
}

int32_t GfxDeviceClient::GetGraphicsApiLevel()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetGraphicsApiLevel() : 0;
}

template<typename Key, typename Real>
const Real* GfxDeviceClient::CreateState(std::map<std::string, std::unique_ptr<ClientStateObject<Key, Real>>>& cache,
    const Key& key, uint32_t command, const Real* (GfxDevice::*create)(const Key&))
{
    std::unique_ptr<ClientStateObject<Key, Real>>& entry = cache[KeyBytes(key)];
    if (entry != nullptr)
        return reinterpret_cast<const Real*>(entry.get());
    entry = std::make_unique<ClientStateObject<Key, Real>>();
    entry->key = key;
    if (m_Recording)
    {
        WriteId(command);
        WritePointer(entry.get());
        Submit();
    }
    else
        entry->real = (m_RealDevice->*create)(key);
    return reinterpret_cast<const Real*>(entry.get());
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return CreateState(m_BlendStates, state, kGfxCmd_CreateBlendState, &GfxDevice::CreateBlendState);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return CreateState(m_DepthStates, state, kGfxCmd_CreateDepthState, &GfxDevice::CreateDepthState);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return CreateState(m_StencilStates, state, kGfxCmd_CreateStencilState, &GfxDevice::CreateStencilState);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return CreateState(m_RasterStates, state, kGfxCmd_CreateRasterState, &GfxDevice::CreateRasterState);
}

namespace GfxDeviceClientDetail
{
template<typename Key, typename Real> const Real* RealState(const Real* state)
{
    return state == nullptr ? nullptr : reinterpret_cast<const ClientStateObject<Key, Real>*>(state)->real;
}
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Recording)
        return m_RealDevice->SetBlendState(RealState<GfxBlendState>(state));
    WriteId(kGfxCmd_SetBlendState);
    WritePointer(state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Recording)
        return m_RealDevice->SetRasterState(RealState<GfxRasterState>(state));
    WriteId(kGfxCmd_SetRasterState);
    WritePointer(state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Recording)
        return m_RealDevice->SetDepthState(RealState<GfxDepthState>(state));
    WriteId(kGfxCmd_SetDepthState);
    WritePointer(state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_CurrentContext->stencilRef = stencilRef;
    GfxDevice::SetStencilRef(stencilRef);
    if (!m_Recording)
        return m_RealDevice->SetStencilState(RealState<GfxStencilState>(state), stencilRef);
    WriteId(kGfxCmd_SetStencilState);
    WritePointer(state);
    WriteWord(uint32_t(stencilRef));
}

void GfxDeviceClient::SetStencilRef(int32_t stencilRef)
{
    m_CurrentContext->stencilRef = stencilRef;
    GfxDevice::SetStencilRef(stencilRef);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    GfxDevice::SetSRGBWrite(enable);
    if (!m_Recording)
        return m_RealDevice->SetSRGBWrite(enable);
    WriteId(kGfxCmd_SetSRGBWrite);
    WriteBool(enable);
}

void GfxDeviceClient::SetGlobalInvertedWinding(bool inverted)
{
    if (!m_Recording)
        return m_RealDevice->SetGlobalInvertedWinding(inverted);
    WriteId(kGfxCmd_SetGlobalInvertedWinding);
    WriteBool(inverted);
}

void GfxDeviceClient::SetForceCullMode(int32_t cullMode)
{
    if (!m_Recording)
        return m_RealDevice->SetForceCullMode(cullMode);
    WriteId(kGfxCmd_SetForceCullMode);
    WriteWord(uint32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (!m_Recording)
        return m_RealDevice->SetWireframe(wireframe);
    WriteId(kGfxCmd_SetWireframe);
    WriteBool(wireframe);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    {
        LocalUpdate local(m_LocalUpdate);
        GfxDevice::SetWorldMatrix(matrix);
    }
    if (m_LocalUpdate)
        return;
    if (!m_Recording)
        return m_RealDevice->SetWorldMatrix(matrix);
    WriteId(kGfxCmd_SetWorldMatrix);
    WriteRecord(&matrix, 64, 4);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    {
        LocalUpdate local(m_LocalUpdate);
        GfxDevice::SetViewMatrix(matrix);
    }
    if (m_LocalUpdate)
        return;
    if (!m_Recording)
        return m_RealDevice->SetViewMatrix(matrix);
    WriteId(kGfxCmd_SetViewMatrix);
    WriteRecord(&matrix, 64, 4);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    {
        LocalUpdate local(m_LocalUpdate);
        GfxDevice::SetProjectionMatrix(matrix);
    }
    if (m_LocalUpdate)
        return;
    if (!m_Recording)
        return m_RealDevice->SetProjectionMatrix(matrix);
    WriteId(kGfxCmd_SetProjectionMatrix);
    WriteRecord(&matrix, 64, 4);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    {
        LocalUpdate local(m_LocalUpdate);
        GfxDevice::UpdateViewProjectionMatrix();
    }
    if (m_LocalUpdate)
        return;
    if (!m_Recording)
        return m_RealDevice->UpdateViewProjectionMatrix();
    WriteId(kGfxCmd_UpdateViewProjectionMatrix);
}

void GfxDeviceClient::SetInvertedWinding(bool inverted)
{
    if (!m_Recording)
        return m_RealDevice->SetInvertedWinding(inverted);
    WriteId(kGfxCmd_SetInvertedWinding);
    WriteBool(inverted);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Recording)
        return m_RealDevice->SetViewport(rect);
    WriteId(kGfxCmd_SetViewport);
    WriteRecord(&rect, 16, 4);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    if (!m_Recording)
        return m_RealDevice->SetScissorRect(rect);
    WriteId(kGfxCmd_SetScissorRect);
    WriteRecord(&rect, 16, 4);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Recording)
        return m_RealDevice->DisableScissor();
    WriteId(kGfxCmd_DisableScissor);
}

void GfxDeviceClient::SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures)
{
    if (!m_Recording)
        return m_RealDevice->SetTextures(shaderType, count, textures);
    WriteId(kGfxCmd_SetTextures);
    WriteWord(uint32_t(shaderType));
    WriteWord(uint32_t(std::max(count, 0)));
    if (count > 0)
        WriteRecord(textures, uint32_t(count) * 16, 4);
}

void GfxDeviceClient::SetSamplerBindings(int32_t shaderType, int32_t count, const SamplerParam* samplers)
{
    if (!m_Recording)
        return m_RealDevice->SetSamplerBindings(shaderType, count, samplers);
    WriteId(kGfxCmd_SetSamplerBindings);
    WriteWord(uint32_t(shaderType));
    WriteWord(uint32_t(std::max(count, 0)));
    if (count > 0)
        WriteRecord(samplers, uint32_t(count) * 8, 4);
}

void GfxDeviceClient::SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    if (!RecordsUploads())
        return m_RealDevice->SetTextureSamplingParams(texture, params);
    WriteId(kGfxCmd_SetTextureSamplingParams);
    WriteWord(texture);
    WriteRecord(&params, 40, 4);
    Submit();
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!m_Recording)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    if (properties.IsEmpty())
        return;
    const size_t size = properties.GetFlatSize();
    WriteId(kGfxCmd_SetShaderPropertiesCopied);
    WriteUInt64(size);
    if (void* target = ReserveBytes(uint32_t(size)))
        properties.WriteFlat(static_cast<uint8_t*>(target));
}

// ---- programs

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
    GpuProgramCreationParams& creation)
{
    if (!m_Threaded || !m_Worker->HasThread() || IsRealGfxDeviceThread())
        return m_RealDevice->CreateGpuProgram(programType, code, creation);
    GpuProgram* result = nullptr;
    DeviceProgramRequest* request =
        PostProgramRequest(m_Worker->GetProgramRequests(), programType, code, &creation, &result);
    // The worker serves the queue when it reaches this command, also while a list is recorded.
    ThreadedStreamBuffer* stream = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    WriteId(kGfxCmd_ServeProgramRequests);
    Submit();
    m_CurrentStream = stream;
    return WaitForProgramRequest(request);
}

void GfxDeviceClient::SetShadersMainThread(const GpuShaderStageProgram stages[kShaderStageCount],
    const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties)
{
    RecordingContext& context = *m_CurrentContext;
    GpuShaderStageProgram table[kShaderStageCount];
    std::memset(context.stageFlags, 0, sizeof(context.stageFlags));
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages[stage].program == nullptr)
            continue;
        table[stage] = stages[stage];
        context.stageFlags[stage] = 1;
    }
    context.stateChanged = 1;

    if (m_Recording)
    {
        const bool listRecording = m_RecordingDepth > 0;
        WriteId(kGfxCmd_SetShaders);
        WriteRecord(table, sizeof(table), 8);
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        {
            if (table[stage].program == nullptr)
                continue;
            const GpuProgramParameters* parameters = table[stage].parameters;
            const uint32_t size = parameters != nullptr ? uint32_t(std::max(parameters->valuesSize, 0)) : 0;
            WriteWord(size);
            uint8_t* target = static_cast<uint8_t*>(ReserveBytes(size));
            if (target == nullptr || parameters == nullptr)
                continue;
            std::memset(target, 0, Pad4(size));
            const uint64_t base = uint64_t(target - reinterpret_cast<const uint8_t*>(m_CurrentStream->GetBuffer()));
            dynamic_array<uint8_t> values(kMemTempAlloc);
            bool missingTexture = false;
            PrepareValuesWithPatches(*parameters, localProperties, globalProperties, values,
                listRecording ? base : 0, listRecording ? &context.patches : nullptr, missingTexture);
            std::memcpy(target, values.data(), std::min<size_t>(values.size(), size));
            if (missingTexture)
                context.resourceWork = 1;
        }
        Submit();
        return;
    }
    if (!m_RealDevice->IsThreadable())
        return m_RealDevice->SetShadersMainThread(stages, localProperties, globalProperties);
    dynamic_array<uint8_t> blocks[kShaderStageCount] = {dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc)};
    const void* blockPointers[kShaderStageCount] = {};
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (table[stage].program == nullptr || table[stage].parameters == nullptr)
            continue;
        bool missingTexture = false;
        PrepareValuesWithPatches(*table[stage].parameters, localProperties, globalProperties, blocks[stage], 0,
            nullptr, missingTexture);
        blockPointers[stage] = blocks[stage].data();
    }
    static_cast<GfxThreadableDevice*>(m_RealDevice)
        ->SetShadersThreadable(table, blockPointers, static_cast<const uint8_t*>(blockPointers[1]));
}

bool GfxDeviceClient::IsShaderActive(int32_t stage)
{
    return stage >= 0 && stage < kShaderStageCount && m_CurrentContext->stageFlags[stage] != 0;
}

void GfxDeviceClient::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (!m_Recording)
        return m_RealDevice->DestroyGpuProgramParameters(parameters);
    MarkResourceWork();
    WriteId(kGfxCmd_DestroyGpuProgramParameters);
    WritePointer(parameters);
    Submit();
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || !m_Worker->HasThread() || IsRealGfxDeviceThread())
        return m_RealDevice->DestroyGpuProgram(program);
    MarkResourceWork();
    WriteId(kGfxCmd_DestroyGpuProgram);
    WritePointer(program);
    Submit();
}

// ---- buffers

GfxBuffer* GfxDeviceClient::CreateGfxBuffer(const GfxBufferDesc& desc)
{
    GfxBuffer* buffer = m_RealDevice->CreateGfxBuffer(desc);
    if (buffer != nullptr)
        m_BufferWrites[buffer] = BufferWrite{};
    return buffer;
}

void GfxDeviceClient::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Recording)
        return m_RealDevice->InitializeBuffer(buffer, data, flags);
    WriteId(kGfxCmd_InitializeBuffer);
    WritePointer(buffer);
    WriteBool(data != nullptr);
    WriteWord(flags);
    if (data != nullptr)
        WriteDataBlock(data, uint32_t(buffer->GetBufferSize()), (flags & 1) != 0);
    Submit();
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Recording)
        return m_RealDevice->UpdateBuffer(buffer, data, flags);
    struct
    {
        GfxBuffer* buffer;
        uint32_t flags;
        uint32_t hasData;
    } record = {buffer, flags, data != nullptr ? 1u : 0u};
    WriteId(kGfxCmd_UpdateBuffer);
    WriteRecord(&record, 16, 8);
    if (data != nullptr)
        WriteDataBlock(data, uint32_t(buffer->GetBufferSize()), (flags & 1) != 0);
    Submit();
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count,
    uint64_t begin, uint64_t end, uint32_t flags)
{
    if (!m_Recording)
        return m_RealDevice->UpdateBufferRanges(buffer, ranges, count, begin, end, flags);
    count = std::max(count, 0);
    struct
    {
        GfxBuffer* buffer;
        uint32_t flags;
        uint32_t count;
        uint64_t begin, end;
    } header = {buffer, flags, uint32_t(count), begin, end};
    WriteId(kGfxCmd_UpdateBufferRanges);
    WriteRecord(&header, 32, 8);
    if (count > 0)
    {
        if ((flags & 1) != 0)
            WriteDataBlock(ranges, uint32_t(count) * 16, true);
        else
        {
            // count pairs {offset, size}, then every range's bytes back to back.
            uint64_t total = 8 * uint64_t(count);
            for (int32_t i = 0; i < count; ++i)
                total += ranges[i].size;
            std::vector<uint8_t> block(size_t(total), 0);
            uint8_t* pairs = block.data();
            uint8_t* bytes = block.data() + 8 * size_t(count);
            for (int32_t i = 0; i < count; ++i)
            {
                std::memcpy(pairs + 8 * size_t(i), &ranges[i].offset, 4);
                std::memcpy(pairs + 8 * size_t(i) + 4, &ranges[i].size, 4);
                if (ranges[i].size != 0)
                    std::memcpy(bytes, ranges[i].source, ranges[i].size);
                bytes += ranges[i].size;
            }
            WriteUInt64(total);
            WriteDataBlock(block.data(), uint32_t(total), false);
        }
    }
    Submit();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (!m_Recording)
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    if (offset == 0 && size == 0)
        size = buffer->GetBufferSize();
    BufferWrite& write = m_BufferWrites[buffer];
    if (write.pointer != nullptr)
        KELVO_FREE(kMemGfxThread, write.pointer);
    write.pointer = KELVO_MALLOC_ALIGNED(kMemGfxThread, size_t(std::max<uint64_t>(size, 1)), 32);
    write.offset = offset;
    write.size = size;
    return write.pointer;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (!m_Recording)
        return m_RealDevice->EndBufferWrite(buffer, bytesWritten);
    BufferWrite& write = m_BufferWrites[buffer];
    if (bytesWritten > 0 && write.pointer != nullptr)
    {
        bytesWritten = std::min(bytesWritten, write.size);
        struct
        {
            GfxBuffer* buffer;
            uint64_t offset, size;
        } record = {buffer, write.offset, bytesWritten};
        WriteId(kGfxCmd_WriteBuffer);
        WriteRecord(&record, 24, 8);
        WriteDataBlock(write.pointer, uint32_t(bytesWritten), false);
        Submit();
    }
    if (write.pointer != nullptr)
        KELVO_FREE(kMemGfxThread, write.pointer);
    write = BufferWrite{};
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    auto found = m_BufferWrites.find(buffer);
    if (found != m_BufferWrites.end())
    {
        if (found->second.pointer != nullptr)
            KELVO_FREE(kMemGfxThread, found->second.pointer);
        m_BufferWrites.erase(found);
    }
    if (!m_Recording)
        return m_RealDevice->DeleteBuffer(buffer);
    WriteId(kGfxCmd_DeleteBuffer);
    WritePointer(buffer);
    Submit();
}

void GfxDeviceClient::DrawBatch(const GfxDrawBatch& batch)
{
    if (!m_Recording)
        return m_RealDevice->DrawBatch(batch);
    WriteId(kGfxCmd_DrawBatch);
    WriteRecord(&batch, sizeof(batch), 8);
    Submit();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_RealDevice->GetVertexDeclaration(channels);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    BeforeDrawCall();
    if (!m_Threaded && !m_Recording)
        return m_RealDevice->DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount,
            declaration);
    streamCount = std::max(streamCount, 0);
    rangeCount = std::max(rangeCount, 0);
    struct
    {
        GfxBuffer* indexBuffer;
        int32_t indexStride, streamCount, rangeCount, zero;
        VertexDeclaration* declaration;
    } record = {indexBuffer, indexStride, streamCount, rangeCount, 0, declaration};
    WriteId(kGfxCmd_DrawBuffers);
    WriteRecord(&record, 32, 8);
    if (streamCount > 0)
        WriteRecord(streams, uint32_t(streamCount) * 16, 8);
    if (rangeCount > 0)
        WriteRecord(ranges, uint32_t(rangeCount) * 32, 4);
    Submit();
}

// ---- render surfaces

RenderSurfaceHandle GfxDeviceClient::RealSurface(RenderSurfaceHandle handle) const
{
    return handle == nullptr ? nullptr : AsClientSurface(handle)->real;
}

RenderSurfaceHandle GfxDeviceClient::BindableRealSurface(RenderSurfaceHandle handle, bool color) const
{
    RenderSurfaceHandle real = RealSurface(handle);
    if (real == nullptr)
        return color ? m_RealDevice->GetBackBufferColorSurface() : m_RealDevice->GetBackBufferDepthSurface();
    real->resolveSurface = RealSurface(handle->resolveSurface);
    return real;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Recording)
        return m_RealDevice->ResolveColorSurface(RealSurface(source), RealSurface(destination));
    WriteId(kGfxCmd_ResolveColorSurface);
    WritePointer(source);
    WritePointer(destination);
    Submit();
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    AsClientSurface(surface)->loadState = 0;
    surface->loadAction = kLoadActionDontCare;
    if (!m_Recording)
    {
        RenderSurfaceHandle real = RealSurface(surface);
        return m_RealDevice->DiscardContents(real);
    }
    WriteId(kGfxCmd_DiscardContents);
    WritePointer(surface);
    Submit();
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int32_t index)
{
    if (GetCurrentSubPass() < 0)
        return index >= 0 && index < kMaxColorRenderTargets ? m_BoundColors[index] : nullptr;
    const RenderPassSetup& pass = GetRenderPass();
    const RenderSubPassDesc& subPass = pass.subPasses[size_t(GetCurrentSubPass())];
    if (index < 0 || index >= int32_t(subPass.colorAttachments.size()))
        return nullptr;
    return pass.attachments[size_t(subPass.colorAttachments[size_t(index)])].surface;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface()
{
    if (GetCurrentSubPass() < 0)
        return m_BoundDepth;
    const RenderPassSetup& pass = GetRenderPass();
    return pass.depthAttachment >= 0 ? pass.attachments[size_t(pass.depthAttachment)].surface : nullptr;
}

int32_t GfxDeviceClient::GetActiveRenderTargetCount()
{
    if (GetCurrentSubPass() < 0)
        return m_BoundColorCount;
    return int32_t(GetRenderPass().subPasses[size_t(GetCurrentSubPass())].colorAttachments.size());
}

int32_t GfxDeviceClient::GetActiveRenderTargetWidth()
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    if (color == nullptr)
        return 0;
    // While the worker owns the device its records are its own; the client's copy answers.
    if (color->width != 0 || m_Recording || RealSurface(color) == nullptr)
        return color->width;
    return RealSurface(color)->width;
}

int32_t GfxDeviceClient::GetActiveRenderTargetHeight()
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    if (color == nullptr)
        return 0;
    // While the worker owns the device its records are its own; the client's copy answers.
    if (color->height != 0 || m_Recording || RealSurface(color) == nullptr)
        return color->height;
    return RealSurface(color)->height;
}

RenderSurfaceHandle GfxDeviceClient::AllocRenderSurfaceObject(bool colorSurface)
{
    ClientRenderSurface* surface =
        static_cast<ClientRenderSurface*>(KELVO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    std::memset(static_cast<void*>(surface), 0, sizeof(ClientRenderSurface));
    surface->samples = 1;
    surface->colorSurface = colorSurface ? 1 : 0;
    surface->state = 1;
    if (m_Recording)
    {
        WriteId(kGfxCmd_AllocRenderSurfaceObject);
        WritePointer(surface);
        WriteBool(colorSurface);
        Submit();
    }
    else
        surface->real = m_RealDevice->AllocRenderSurfaceObject(colorSurface);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurfaceObject(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    if (m_Recording)
    {
        WriteId(kGfxCmd_DeallocRenderSurfaceObject);
        WritePointer(surface);
        Submit();
        return;
    }
    m_RealDevice->DeallocRenderSurfaceObject(RealSurface(surface));
    KELVO_FREE(kMemGfxThread, surface);
}

bool GfxDeviceClient::CreateSurfacePlatform(RenderSurfaceHandle surface, int32_t format, bool color)
{
    if (surface == nullptr)
        return false;
    if (m_Recording)
    {
        struct
        {
            int32_t format, zero;
            RenderSurfaceHandle surface;
        } record = {format, 0, surface};
        WriteId(color ? kGfxCmd_CreateColorSurfacePlatform : kGfxCmd_CreateDepthSurfacePlatform);
        WriteRecord(&record, 16, 8);
        Submit();
        return true;
    }
    RenderSurfaceHandle real = RealSurface(surface);
    std::memcpy(static_cast<void*>(real), static_cast<const void*>(surface), sizeof(RenderSurfaceBase));
    real->state = 0;
    const bool created = color ? m_RealDevice->CreateColorSurfacePlatform(real, format)
                               : m_RealDevice->CreateDepthSurfacePlatform(real, format);
    if (!created)
        surface->flags |= kSurfaceCreateFailed;
    return created;
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    return CreateSurfacePlatform(surface, format, true);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat)
{
    return CreateSurfacePlatform(surface, depthFormat, false);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (!m_Recording)
        return m_RealDevice->DestroyRenderSurfacePlatform(RealSurface(surface));
    WriteId(kGfxCmd_DestroyRenderSurfacePlatform);
    WritePointer(surface);
    Submit();
}

void GfxDeviceClient::CopyClientDesc(ClientRenderSurface* destination, const ClientRenderSurface* source)
{
    RenderSurfaceHandle real = destination->real;
    std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), sizeof(RenderSurfaceBase));
    destination->real = real;
    destination->flagsWord = source->flagsWord;
    destination->loadState = source->loadState;
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    CopyClientDesc(AsClientSurface(destination), AsClientSurface(source));
    if (!m_Recording)
        return m_RealDevice->CopyRenderSurfaceDesc(RealSurface(destination), RealSurface(source));
    WriteId(kGfxCmd_CopyRenderSurfaceDesc);
    WritePointer(destination);
    WritePointer(source);
    Submit();
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const int32_t count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
        m_BoundColors[i] = i < count ? setup.colors[i] : nullptr;
    m_BoundDepth = setup.depth;
    m_BoundColorCount = count;
    RenderSurfaceHandle color = m_BoundColors[0];
    if (color != nullptr && !color->backBuffer && m_BoundDepth != nullptr
        && (color->width != m_BoundDepth->width || color->height != m_BoundDepth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Recording)
    {
        static_assert(sizeof(RenderTargetSetup) == 112);
        WriteId(kGfxCmd_SetRenderTargets);
        WriteRecord(&setup, sizeof(RenderTargetSetup), 8);
        Submit();
        return;
    }
    RenderTargetSetup real = setup;
    for (int32_t i = 0; i < count; ++i)
        real.colors[i] = BindableRealSurface(setup.colors[i], true);
    real.depth = BindableRealSurface(setup.depth, false);
    m_RealDevice->SetRenderTargets(real);
}

// ---- textures

void GfxDeviceClient::WriteUpload(uint32_t command, const void* record, uint32_t recordSize,
    uint32_t recordAlignment, const uint8_t* data, uint64_t dataSize, uint32_t uploadFlags)
{
    MarkResourceWork();
    WriteId(command);
    WriteRecord(record, recordSize, recordAlignment);
    WriteDataBlock(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    Submit();
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
    int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
            uploadFlags, usageMode);
    const uint32_t record[9] = {texture, uint32_t(dimension), uint32_t(dataSize), uint32_t(width), uint32_t(height),
        uint32_t(format), uint32_t(mipCount), uploadFlags, uint32_t(usageMode)};
    WriteUpload(kGfxCmd_UploadTexture2D, record, 36, 4, data, uint64_t(std::max(dataSize, 0)), uploadFlags);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize,
    int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
            uploadFlags);
    const uint32_t record[9] = {texture, uint32_t(dataSize), uint32_t(mipLevel), uint32_t(x), uint32_t(y),
        uint32_t(width), uint32_t(height), uint32_t(format), uploadFlags};
    WriteUpload(kGfxCmd_UploadTextureSubData2D, record, 36, 4, data, uint64_t(std::max(dataSize, 0)), uploadFlags);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize,
    int32_t faceDataSize, int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
            uploadFlags);
    const uint32_t record[7] = {texture, uint32_t(dataSize), uint32_t(faceDataSize), uint32_t(size),
        uint32_t(format), uint32_t(mipCount), uploadFlags};
    WriteUpload(kGfxCmd_UploadTextureCube, record, 28, 4, data, uint64_t(std::max(dataSize, 0)), uploadFlags);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!RecordsUploads())
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
            uploadFlags);
    const uint32_t record[8] = {texture, uint32_t(dataSize), uint32_t(width), uint32_t(height), uint32_t(depth),
        uint32_t(format), uint32_t(mipCount), uploadFlags};
    WriteUpload(kGfxCmd_UploadTexture3D, record, 32, 4, data, uint64_t(std::max(dataSize, 0)), uploadFlags);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Recording)
        return m_RealDevice->DeleteTexture(texture);
    WriteId(kGfxCmd_DeleteTexture);
    WriteWord(texture);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTextureData(data);
    WriteId(kGfxCmd_ReleaseSharedTextureData);
    WritePointer(data);
    Submit();
}

// ---- asynchronous uploads: the settings travel as their 8 bytes

void GfxDeviceClient::ProcessAsyncTextureUploads(int32_t timeSliceMs, const AsyncUploadSettings* settings)
{
    if (!m_Recording)
        return m_RealDevice->ProcessAsyncTextureUploads(timeSliceMs, settings);
    uint64_t copy = 0;
    if (settings != nullptr)
        std::memcpy(&copy, settings, sizeof(copy));
    WriteId(kGfxCmd_ProcessAsyncTextureUploads);
    WriteWord(uint32_t(timeSliceMs));
    WriteRecord(&copy, 8, 8);
    Submit();
}

void GfxDeviceClient::ProcessAsyncTextureUploadsUntil(AsyncUploadRequest* request, void* data,
    const AsyncUploadSettings* settings)
{
    if (!m_Recording)
        return m_RealDevice->ProcessAsyncTextureUploadsUntil(request, data, settings);
    uint64_t copy = 0;
    if (settings != nullptr)
        std::memcpy(&copy, settings, sizeof(copy));
    const void* words[2] = {request, data};
    WriteId(kGfxCmd_ProcessAsyncTextureUploadsUntil);
    WriteRecord(words, 16, 8);
    WriteRecord(&copy, 8, 8);
    WaitForWorker();
}

// ---- frames, fences, ownership

int32_t GfxDeviceClient::GetPresentTiming()
{
    return m_Threaded ? kPresentAfterDraw : m_RealDevice->GetPresentTiming();
}

void GfxDeviceClient::FinishFrameCommands(int32_t frameEndCode)
{
    if (!m_Recording)
        return m_RealDevice->FinishFrameCommands(frameEndCode);
    WriteId(kGfxCmd_FinishFrameCommands);
    Submit();
}

void GfxDeviceClient::PresentPacing()
{
    if (GetGfxJobsSyncPoint() == kGfxJobsSyncWaitForPresent)
        SyncGraphicsJobsOnDevice(*this);
    if (m_PresentPending)
    {
        if (m_Worker->HasThread() && !m_ExternalWorker)
            m_Worker->WaitForPresentDone();
        m_PresentPending = false;
    }
}

void GfxDeviceClient::BeginFrame()
{
    GfxDevice::BeginFrame();
    if (m_Recording)
    {
        PresentPacing();
        WriteId(kGfxCmd_BeginFrame);
    }
    else
        m_RealDevice->BeginFrame();
    m_DeviceStateSerial = m_RealDevice->GetDeviceStateSerial();
}

void GfxDeviceClient::EndFrame()
{
    if (!IsInsideFrame())
        return;
    GfxDevice::EndFrame();
    if (!m_Recording)
        return m_RealDevice->EndFrame();
    WriteId(kGfxCmd_EndFrame);
}

void GfxDeviceClient::PresentFrame(int32_t)
{
    PresentFrameWithInterval(-1);
}

void GfxDeviceClient::PresentFrameWithInterval(int32_t syncInterval)
{
    AsClientSurface(m_BackBufferColor)->loadState = 0;
    AsClientSurface(m_BackBufferDepth)->loadState = 0;
    if (!m_Recording)
    {
        if (syncInterval == -1)
            return m_RealDevice->PresentFrame(kAllDisplays);
        return m_RealDevice->PresentFrameWithInterval(syncInterval);
    }
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    struct
    {
        uint8_t signal;
        uint8_t zero[3];
        int32_t interval;
        int32_t count;
    } record = {uint8_t(wasPending ? 0 : 1), {0, 0, 0}, syncInterval, m_PresentCount};
    WriteId(kGfxCmd_PresentFrame);
    WriteRecord(&record, 12, 4);
    Submit();
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

void GfxDeviceClient::Flush()
{
    if (!m_Recording)
        return m_RealDevice->Flush();
    WriteId(kGfxCmd_Flush);
    Submit();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Recording)
        return m_RealDevice->FinishRendering();
    WriteId(kGfxCmd_FinishRendering);
    WaitForWorker();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteId(kGfxCmd_InsertCPUFence);
    Submit();
    m_FenceCounter = m_FenceCounter == 0xFFFFFFFFu ? 1u : m_FenceCounter + 1;
    return m_FenceCounter;
}

bool GfxDeviceClient::HasCPUFencePassed(uint32_t fence)
{
    return !m_Threaded || m_Worker->HasFencePassed(fence);
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (int32_t(fence - m_FenceCounter) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker->HasThread() && !m_ExternalWorker)
        m_Worker->WaitForFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipNesting++ != 0)
        return;
    // The worker lets the device go on this command; then this thread takes it.
    WriteId(kGfxCmd_ReleaseThreadOwnership);
    WaitForWorker();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    m_Recording = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_OwnershipNesting == 0)
        return;
    if (--m_OwnershipNesting != 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Recording = true;
    ThreadedStreamBuffer* stream = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    WriteId(kGfxCmd_AcquireThreadOwnership);
    WaitForWorker();
    m_CurrentStream = stream;
}

// ---- readback, grabs, draw hooks

bool GfxDeviceClient::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height,
    uint8_t* rgba32)
{
    if (!m_Recording)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    uint8_t result = 0;
    struct
    {
        int32_t left, bottom, width, height;
        uint8_t* rgba32;
        uint8_t* result;
    } record = {left, bottom, width, height, rgba32, &result};
    WriteId(kGfxCmd_CaptureScreenshot);
    WriteRecord(&record, 32, 8);
    WaitForWorker();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width,
    int32_t height, int32_t destX, int32_t destY)
{
    if (!m_Recording)
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    struct
    {
        ImageReference* image;
        int32_t left, bottom, width, height, destX, destY;
        uint8_t* result;
    } record = {image, left, bottom, width, height, destX, destY, &result};
    static_assert(sizeof(record) == 40);
    WriteId(kGfxCmd_ReadbackImage);
    WriteRecord(&record, 40, 8);
    WaitForWorker();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    if (!m_Recording)
        return m_RealDevice->GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height);
    struct
    {
        RenderSurfaceHandle color, depth;
        int32_t x, y, width, height;
    } record = {color, depth, x, y, width, height};
    WriteId(kGfxCmd_GrabIntoRenderTexture);
    WriteRecord(&record, 32, 8);
    Submit();
}

void GfxDeviceClient::BeforeDrawCall()
{
}

void GfxDeviceClient::IssuePluginEventAndData(GfxPluginEventFunc callback, int32_t eventId, void* data,
    uint64_t size)
{
    if (!m_Recording)
        return m_RealDevice->IssuePluginEventAndData(callback, eventId, data, 0);
    WriteId(kGfxCmd_IssuePluginEventAndData);
    WritePointer(reinterpret_cast<const void*>(callback));
    WriteWord(uint32_t(eventId));
    WriteUInt64(size);
    if (size != 0)
    {
        if (void* target = ReserveBytes(uint32_t(size)))
            std::memcpy(target, data, size_t(size));
    }
    else
        WritePointer(data);
    Submit();
}

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedAsyncReadbackData), 16);
    ThreadedAsyncReadbackData* proxy = new (memory) ThreadedAsyncReadbackData();
    if (!m_Recording)
    {
        proxy->real = m_RealDevice->CreateAsyncReadbackData();
        return proxy;
    }
    WriteId(kGfxCmd_CreateAsyncReadbackData);
    WritePointer(proxy);
    Submit();
    return proxy;
}

void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    data = nullptr;
    if (m_Recording)
    {
        WriteId(kGfxCmd_DeleteAsyncReadbackData);
        WritePointer(proxy);
        Submit();
        return;
    }
    m_RealDevice->DeleteAsyncReadbackData(proxy->real);
    proxy->~ThreadedAsyncReadbackData();
    KELVO_FREE(kMemGfxThread, proxy);
}

void GfxDeviceClient::RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (!m_Recording)
    {
        m_RealDevice->RequestAsyncReadback(proxy->real, request);
        proxy->status = proxy->real != nullptr ? proxy->real->status : kAsyncReadbackStatusUnsupported;
        return;
    }
    ++proxy->requestSerial;
    WriteId(kGfxCmd_RequestAsyncReadback);
    WritePointer(proxy);
    AsyncReadbackRequest copy;
    if (request != nullptr)
        copy = *request;
    WriteRecord(&copy, sizeof(copy), 8);
    WriteWord(uint32_t(proxy->requestSerial));
    Submit();
    proxy->status = kAsyncReadbackStatusInFlight;
}

void GfxDeviceClient::ReconcileReadback(ThreadedAsyncReadbackData& proxy)
{
    if (proxy.publishedSerial.load() == proxy.requestSerial)
        proxy.status = proxy.publishedStatus.load();
}

void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (!m_Recording)
    {
        m_RealDevice->UpdateAsyncReadbackData(proxy->real, wait);
        if (proxy->real != nullptr)
            proxy->status = proxy->real->status;
        return;
    }
    ReconcileReadback(*proxy);
    if (proxy->status != kAsyncReadbackStatusInFlight)
        return;
    WriteId(kGfxCmd_UpdateAsyncReadbackData);
    WritePointer(proxy);
    WriteBool(wait);
    WriteWord(uint32_t(proxy->requestSerial));
    if (!wait)
        return Submit();
    WaitForWorker();
    ReconcileReadback(*proxy);
}

// ---- display lists

bool GfxDeviceClient::BeginRecordingDisplayList()
{
    if (m_RecordingDepth >= 1)
    {
        ErrorString("Display lists can not be recorded inside another display list recording");
        return false;
    }
    ++m_RecordingDepth;
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentContext->stateChanged = 0;
    m_CurrentContext->stencilRef = 0;
    m_CurrentStream = m_CurrentContext->stream;
    m_Recording = true;
    return true;
}

bool GfxDeviceClient::EndRecordingDisplayList(GfxDisplayList*& outList)
{
    outList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    WriteId(kGfxCmd_EndDisplayList);
    RecordingContext& context = *m_CurrentContext;
    ThreadedStreamBuffer& stream = *context.stream;
    std::vector<GfxDisplayList*> held;
    held.swap(m_ListsCalledWhileRecording);
    ThreadedDisplayList* list = KELVO_NEW(ThreadedDisplayList, kMemGfxDevice)(*this,
        reinterpret_cast<const uint8_t*>(stream.GetBuffer()), stream.GetWritePosition(), context, std::move(held));
    const bool resourceWork = context.resourceWork != 0;
    context.Reset();
    --m_RecordingDepth;
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;
    m_Recording = m_RecordingDepth > 0 || (m_Threaded && m_OwnershipNesting == 0);
    list->Call(nullptr);
    if (resourceWork)
    {
        list->Release();
        return false;
    }
    outList = list;
    return true;
}

void GfxDeviceClient::HoldListWhileRecording(GfxDisplayList* list)
{
    list->AddRef();
    m_ListsCalledWhileRecording.push_back(list);
}

// ---- compute

namespace GfxDeviceClientDetail
{
ClientComputeProgramCell* ProgramCell(ComputeProgramHandle handle)
{
    return reinterpret_cast<ClientComputeProgramCell*>(handle);
}

ClientConstantBufferCell* BufferCell(ConstantBufferHandle handle)
{
    return reinterpret_cast<ClientConstantBufferCell*>(handle);
}

bool RefuseConstantBufferCount(int32_t count)
{
    if (count <= kMaxComputeConstantBuffers)
        return false;
    ErrorStringMsg("Too many compute constant buffers: %d (at most %d)", count, kMaxComputeConstantBuffers);
    return true;
}
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name)
{
    ClientComputeProgramCell* cell = new (KELVO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientComputeProgramCell), 8))
        ClientComputeProgramCell();
    if (!m_Recording)
    {
        cell->real = m_RealDevice->CreateComputeProgram(code, codeSize, name);
        return reinterpret_cast<ComputeProgramHandle>(cell);
    }
    MarkResourceWork();
    const uint64_t nameLength = name != nullptr ? std::strlen(name) + 1 : 0;
    struct
    {
        ClientComputeProgramCell* cell;
        uint64_t nameLength, codeSize;
    } record = {cell, nameLength, codeSize};
    WriteId(kGfxCmd_CreateComputeProgram);
    WriteRecord(&record, 24, 8);
    if (nameLength != 0)
        std::memcpy(ReserveBytes(uint32_t(nameLength)), name, size_t(nameLength));
    WriteDataBlock(code, uint32_t(codeSize), false);
    Submit();
    return reinterpret_cast<ComputeProgramHandle>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ClientComputeProgramCell* cell = ProgramCell(program);
    if (cell == nullptr)
        return;
    if (m_Recording)
    {
        WriteId(kGfxCmd_DestroyComputeProgram);
        WritePointer(cell);
        Submit();
    }
    else
    {
        m_RealDevice->DestroyComputeProgram(cell->real);
        KELVO_FREE(kMemGfxThread, cell);
    }
    program = nullptr;
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (program == nullptr)
        return;
    if (!m_Recording)
        return m_RealDevice->SetComputeProgram(ProgramCell(program)->real);
    WriteId(kGfxCmd_SetComputeProgram);
    WritePointer(program);
    Submit();
}

void GfxDeviceClient::SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count)
{
    if (count <= 0)
        return;
    if (!m_Recording)
        return m_RealDevice->SetConstantBufferSizes(ids, sizePairs, count);
    WriteId(kGfxCmd_SetConstantBufferSizes);
    WriteWord(uint32_t(count));
    WriteRecord(ids, uint32_t(count) * uint32_t(sizeof(uint64_t)), 8);
    WriteRecord(sizePairs, uint32_t(count) * 2u * uint32_t(sizeof(int32_t)), 4);
    Submit();
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr || *program == nullptr)
        return;
    if (!m_Recording)
        return m_RealDevice->DispatchComputeProgram(&ProgramCell(*program)->real, x, y, z);
    WriteId(kGfxCmd_DispatchComputeProgram);
    WritePointer(*program);
    WriteWord(x);
    WriteWord(y);
    WriteWord(z);
    Submit();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes,
    ConstantBufferHandle* outHandles)
{
    if (count <= 0 || RefuseConstantBufferCount(count))
        return;
    ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
    if (!m_Recording)
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
    for (int32_t i = 0; i < count; ++i)
    {
        ClientConstantBufferCell* cell = new (
            KELVO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientConstantBufferCell), 8)) ClientConstantBufferCell();
        cell->size = sizes[i];
        cell->real = real[i];
        outHandles[i] = reinterpret_cast<ConstantBufferHandle>(cell);
    }
    if (!m_Recording)
        return;
    WriteId(kGfxCmd_CreateComputeConstantBuffers);
    WriteWord(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        WritePointer(outHandles[i]);
    Submit();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles)
{
    if (count <= 0 || RefuseConstantBufferCount(count))
        return;
    if (m_Recording)
    {
        WriteId(kGfxCmd_DestroyComputeConstantBuffers);
        WriteWord(uint32_t(count));
        for (int32_t i = 0; i < count; ++i)
            WritePointer(handles[i]);
        Submit();
    }
    else
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            if (ClientConstantBufferCell* cell = BufferCell(handles[i]))
            {
                real[i] = cell->real;
                KELVO_FREE(kMemGfxThread, cell);
            }
        }
        m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    std::fill(handles, handles + count, nullptr);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t bindMask,
    uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    if (count <= 0 || RefuseConstantBufferCount(count))
        return;
    if (!m_Recording)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
        for (int32_t i = 0; i < count; ++i)
            real[i] = handles[i] != nullptr ? BufferCell(handles[i])->real : nullptr;
        return m_RealDevice->UpdateComputeConstantBuffers(count, real, bindMask, dataSize, data, sizes, offsets,
            bindPoints);
    }
    WriteId(kGfxCmd_UpdateComputeConstantBuffers);
    WriteWord(uint32_t(count));
    WriteWord(bindMask);
    for (int32_t i = 0; i < count; ++i)
    {
        WritePointer(handles[i]);
        WriteWord(uint32_t(sizes[i]));
        WriteWord(uint32_t(offsets[i]));
        WriteWord(uint32_t(bindPoints[i]));
    }
    WriteUInt64(dataSize);
    WriteDataBlock(data, uint32_t(dataSize), false);
    Submit();
}
