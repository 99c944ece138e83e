// The base device's second group of operations: texture ids and the texture-object table,
// frames, fences, statistics, plug-in events, compute and the remaining defaults; the
// process-wide device accessors; the threadable device.

#include <atomic>
#include <chrono>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceAsyncCommand.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/NativeResourceTable.h"
#include "Runtime/GfxDevice/TextureIdPool.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/SimpleLock.h"

namespace GfxDeviceFile
{
extern GfxDevice* g_Device;
extern GfxDevice* g_RealDevice;
extern std::atomic<uint64_t> g_RealDeviceThread;
}

namespace GfxDeviceDefaultsDetail
{
std::atomic<uint32_t> g_ComputeBufferIDs{0};
GfxPluginEventDispatcher g_PluginEventDispatcher = nullptr;

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

void SetGfxPluginEventDispatcher(GfxPluginEventDispatcher dispatcher)
{
    GfxDeviceDefaultsDetail::g_PluginEventDispatcher = dispatcher;
}

// ---- capability and texture-id helpers

bool GfxDevice::IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t, int32_t)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int32_t limit = caps != nullptr ? caps->maxRenderTextureSize : 0;
    return width <= limit && height <= limit;
}

void GfxDevice::SetRenderSurfaceFlags(RenderSurfaceHandle, uint32_t)
{
}

TextureID GfxDevice::AllocateTextureID()
{
    return GetTextureIdPool().Allocate();
}

void GfxDevice::EnsureRenderSurfaceTextureID(RenderSurfaceHandle)
{
}

void GfxDevice::FreeTextureID(TextureID texture)
{
    GetTextureIdPool().Free(texture);
}

TextureID GfxDevice::AllocateOwnTextureID()
{
    const TextureID texture = AllocateTextureID();
    m_OwnTextureIDs.push_back(texture);
    return texture;
}

void GfxDevice::RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t)
{
    UpdateResource(GetNativeResourceTable(), texture, nativeTexture);
}

void GfxDevice::UnregisterTextureObject(TextureID texture)
{
    UpdateResource(GetNativeResourceTable(), texture, 0);
}

intptr_t GetRegisteredTextureObject(TextureID texture)
{
    return texture <= kMaxResourceID ? GetResource(GetNativeResourceTable(), texture) : 0;
}

void ReleaseTextureObjectTable()
{
    GetNativeResourceTable().Release();
}

// ---- textures

void GfxDevice::UploadTexture2DArray(TextureID, const uint8_t*, uint64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
    uint32_t)
{
}

void GfxDevice::UploadTextureCubeArray(TextureID, const uint8_t*, uint64_t, int32_t, int32_t, int32_t, int32_t,
    uint32_t)
{
}

void GfxDevice::GenerateRenderSurfaceMips(RenderSurfaceHandle)
{
}

void GfxDevice::CopyTexture(TextureID, TextureID)
{
}

void GfxDevice::CopyTextureElement(TextureID, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t, int32_t)
{
}

void GfxDevice::CopyTextureRegion(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
    int32_t, TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t)
{
    return SparseTextureInfo{1, 1};
}

void GfxDevice::UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t)
{
}

// ---- frames

int32_t GfxDevice::GetPresentTiming()
{
    return kPresentAfterDraw;
}

void GfxDevice::FinishFrameCommands(int32_t)
{
}

void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
    m_StateDirty = 1;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
    m_StateDirty = 1;
}

void GfxDevice::ExecuteOnRenderThread(GfxRenderThreadCallback callback)
{
    callback(*this, true);
}

void GfxDevice::PresentFrame(int32_t)
{
}

void GfxDevice::PresentFrameWithInterval(int32_t)
{
    PresentFrame(kAllDisplays);
}

bool GfxDevice::IsValidState()
{
    return true;
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::Flush()
{
}

uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

bool GfxDevice::HasCPUFencePassed(uint32_t)
{
    return true;
}

void GfxDevice::WaitOnCPUFence(uint32_t)
{
}

void GfxDevice::AcquireThreadOwnership()
{
}

void GfxDevice::ReleaseThreadOwnership()
{
}

// ---- immediate mode

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateMode->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateMode->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateMode->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    m_ImmediateMode->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    m_ImmediateMode->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(int32_t primitiveType, uint32_t channelMask)
{
    m_ImmediateMode->Begin(primitiveType, channelMask);
}

void GfxDevice::ImmediateEnd()
{
    m_ImmediateMode->End();
}

void GfxDevice::PrepareSinglePassStereoDraw()
{
}

void GfxDevice::SetActiveContext(void*)
{
}

// ---- statistics and depth bias

void GfxDevice::ResetFrameStats()
{
    m_FrameStats.ResetCounters();
}

void GfxDevice::BeginFrameStatsTiming()
{
    m_FrameStats.timing = 1;
    m_FrameStats.renderTimeStart = GfxDeviceDefaultsDetail::SecondsNow();
}

void GfxDevice::EndFrameStatsTiming()
{
    m_FrameStats.timing = 0;
    m_FrameStats.renderTime +=
        static_cast<float>(GfxDeviceDefaultsDetail::SecondsNow() - m_FrameStats.renderTimeStart);
}

void GfxDevice::SaveFrameStats()
{
    m_SavedFrameStats.CopyCountersFrom(m_FrameStats);
}

void GfxDevice::RestoreFrameStats()
{
    m_FrameStats.CopyCountersFrom(m_SavedFrameStats);
}

void GfxDevice::SynchronizeFrameStats()
{
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_DepthBias = bias;
    m_SlopeDepthBias = slopeBias;
    m_StateDirty = 1;
}

void GfxDevice::GetGlobalDepthBias(float* bias, float* slopeBias)
{
    *bias = m_DepthBias;
    *slopeBias = m_SlopeDepthBias;
}

// ---- reserved hooks

void GfxDevice::ReservedHook1()
{
}

void GfxDevice::ReservedHook2()
{
}

void GfxDevice::ReservedHook3()
{
}

void GfxDevice::ReservedHook4()
{
}

void* GfxDevice::ReservedHook5()
{
    return nullptr;
}

void GfxDevice::ReservedHook6()
{
}

void GfxDevice::ReservedHook7()
{
}

void GfxDevice::ReservedHook8()
{
}

int32_t GfxDevice::ReservedHook9()
{
    return 0;
}

// ---- debug names

void GfxDevice::SetTextureName(TextureID, const char*)
{
}

void GfxDevice::SetRenderSurfaceName(RenderSurfaceHandle, const char*)
{
}

void GfxDevice::SetBufferName(GfxBuffer*, const char*)
{
}

void GfxDevice::SetGpuProgramName(GpuProgram*, const char*)
{
}

// ---- defaults and native handles

int32_t GfxDevice::GetDefaultRenderTextureFormat()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? static_cast<int32_t>(GetRenderTextureFormat(caps->defaultFormats[0])) : 0;
}

int32_t GfxDevice::GetDefaultHDRRenderTextureFormat()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? static_cast<int32_t>(GetRenderTextureFormat(caps->defaultFormats[2])) : 0;
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

intptr_t GfxDevice::GetNativeTexturePointer(TextureID)
{
    return 0;
}

void* GfxDevice::GetNativeBufferPointer(GfxBuffer*)
{
    return nullptr;
}

// ---- plug-in events

void GfxDevice::IssuePluginEventAndData(GfxPluginEventFunc callback, int32_t eventId, void* data, uint64_t)
{
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params)
{
    IssuePluginEventAndData(callback, kPluginExtensionEventId, const_cast<PluginExtensionParams*>(params), 0);
}

void GfxDevice::IssuePluginCustomTextureUpdate(GfxPluginEventFunc, const PluginTextureUpdateParams*)
{
    ErrorString("IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::IssuePluginEvent(int32_t eventId)
{
    if (GfxDeviceDefaultsDetail::g_PluginEventDispatcher != nullptr)
        GfxDeviceDefaultsDetail::g_PluginEventDispatcher(eventId);
}

void GfxDevice::IssuePluginEventWithCallback(GfxPluginEventCallback callback, int32_t eventId)
{
    BeforePluginEvent();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginEvent();
}

// ---- compute buffers and readback

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return GfxDeviceDefaultsDetail::g_ComputeBufferIDs.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID)
{
}

void GfxDevice::SetComputeBufferData(GfxBuffer*, const void*, uint64_t, uint64_t)
{
}

void GfxDevice::GetComputeBufferData(GfxBuffer*, void*, uint64_t, uint64_t)
{
}

void GfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t)
{
}

void GfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t)
{
}

void GfxDevice::CopyBuffer(GfxBuffer*, GfxBuffer*)
{
    ErrorString("CopyBuffer is not supported by this GfxDevice");
}

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return new GfxAsyncReadbackData();
}

void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    delete data;
    data = nullptr;
}

void GfxDevice::RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest*)
{
    ErrorString("This GfxDevice does not support asynchronous readback");
    if (data != nullptr)
        data->status = kAsyncReadbackStatusUnsupported;
}

void GfxDevice::UpdateAsyncReadbackData(GfxAsyncReadbackData*, bool)
{
}

bool GfxDevice::BeginRecordingDisplayList()
{
    return false;
}

bool GfxDevice::EndRecordingDisplayList(GfxDisplayList*& outList)
{
    outList = nullptr;
    return false;
}

// ---- random-write targets and compute programs

void GfxDevice::SetRandomWriteTargetTexture(int32_t, TextureID)
{
}

void GfxDevice::SetRandomWriteTargetBuffer(int32_t, ComputeBufferID)
{
}

void GfxDevice::ClearRandomWriteTargets()
{
}

bool GfxDevice::HasActiveRandomWriteTargets()
{
    return false;
}

ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, uint64_t, const char*)
{
    return nullptr;
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&)
{
}

void GfxDevice::ReflectComputeProgram(ComputeProgramHandle*, ComputeProgramReflection*, void*, void*, bool)
{
}

void GfxDevice::CreateComputeConstantBuffers(int32_t, const int32_t*, ConstantBufferHandle*)
{
}

void GfxDevice::DestroyComputeConstantBuffers(int32_t, ConstantBufferHandle*)
{
}

void GfxDevice::SetComputeUniform(const void*)
{
}

void GfxDevice::UpdateComputeConstantBuffers(int32_t, ConstantBufferHandle*, uint32_t, uint64_t, const uint8_t*,
    const int32_t*, const int32_t*, const int32_t*)
{
}

void GfxDevice::UpdateComputeResources(const ComputeResourceBindings&)
{
}

void GfxDevice::ReleaseComputeProgramBindings(ComputeProgramHandle*)
{
}

void GfxDevice::SetComputeProgram(ComputeProgramHandle)
{
}

void GfxDevice::SetConstantBufferSizes(const uint64_t*, const int32_t*, int32_t)
{
}

void GfxDevice::DispatchComputeProgram(ComputeProgramHandle*, uint32_t, uint32_t, uint32_t)
{
}

void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle*, ComputeBufferID, uint32_t)
{
}

// ---- procedural draws

void GfxDevice::SetGpuQueryCategory(int32_t)
{
}

void GfxDevice::DrawNullGeometry(int32_t, int32_t, int32_t)
{
}

void GfxDevice::DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t)
{
}

void GfxDevice::DrawIndexedNullGeometry(int32_t, GfxBuffer*, int32_t, int32_t, int32_t)
{
}

void GfxDevice::DrawIndexedNullGeometryIndirect(int32_t, GfxBuffer*, ComputeBufferID, uint32_t)
{
}

// ---- stereo, VR and displays

void GfxDevice::SetStereoTarget(int32_t eye)
{
    m_StereoEye = eye;
}

void GfxDevice::EndStereoTarget()
{
}

void GfxDevice::SetSinglePassStereo(int32_t mode)
{
    if (mode == m_StereoMode)
        return;
    m_StereoMode = mode;
    m_StateDirty = 1;
}

void GfxDevice::SendVRDeviceEvent(int32_t, int32_t)
{
}

bool GfxDevice::IsDeviceIdle()
{
    return true;
}

intptr_t GfxDevice::GetDeviceStateSerial()
{
    return 0;
}

void GfxDevice::SetActiveDisplay(uint32_t display)
{
    m_ActiveDisplay = display;
}

void GfxDevice::SetStereoEyeIndex(int32_t eye)
{
    m_Builtins.vectors[BuiltinShaderParamValues::kVectorStereoEye].x = eye != 0 ? 1.0f : 0.0f;
    m_StereoEyeIndex = eye;
    m_StateDirty = 1;
}

// ---- uploads, device state and execution

void GfxDevice::ProcessAsyncTextureUploads(int32_t timeSliceMs, const AsyncUploadSettings* settings)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManagerPtr())
        manager->UploadTimeSliced(*this, timeSliceMs, settings != nullptr ? *settings : AsyncUploadSettings());
}

// The request and data words are an upload handle (AsyncUploadHandleFromDeviceWords).
void GfxDevice::ProcessAsyncTextureUploadsUntil(AsyncUploadRequest* request, void* data,
    const AsyncUploadSettings* settings)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManagerPtr())
        manager->WaitForUpload(*this, AsyncUploadHandleFromDeviceWords(request, data),
            settings != nullptr ? *settings : AsyncUploadSettings());
}

void GfxDevice::SaveDeviceState(GfxDeviceState* out)
{
    out->builtins = m_Builtins;
    out->worldMatrix = m_WorldMatrix;
    out->projectionMatrix = m_ProjectionMatrix;
    out->worldViewMatrix = m_WorldViewMatrix;
    out->worldViewDirty = m_WorldViewDirty;
    out->insideFrame = m_InsideFrame;
    out->activeCubeFace = m_ActiveCubeFace;
    out->activeMipLevel = m_ActiveMipLevel;
    out->activeDepthSlice = m_ActiveDepthSlice;
    out->stereoEyeIndex = m_StereoEyeIndex;
    out->stereoMode = m_StereoMode;
    out->stereoActiveEye = m_StereoActiveEye;
    out->invertProjection = m_InvertProjection;
    out->userInvertedWinding = m_UserInvertedWinding;
    out->forcedCullMode = m_ForcedCullMode;
    out->depthBias = m_DepthBias;
    out->slopeDepthBias = m_SlopeDepthBias;
    out->stateDirty = m_StateDirty;
}

void GfxDevice::RestoreDeviceState(const GfxDeviceState* state)
{
    m_Builtins = state->builtins;
    m_WorldMatrix = state->worldMatrix;
    m_ProjectionMatrix = state->projectionMatrix;
    m_WorldViewMatrix = state->worldViewMatrix;
    m_WorldViewDirty = state->worldViewDirty != 0;
    m_InsideFrame = state->insideFrame != 0;
    m_ActiveCubeFace = state->activeCubeFace;
    m_ActiveMipLevel = state->activeMipLevel;
    m_ActiveDepthSlice = state->activeDepthSlice;
    m_StereoEyeIndex = state->stereoEyeIndex;
    m_StereoMode = state->stereoMode;
    m_StereoActiveEye = state->stereoActiveEye;
    m_InvertProjection = state->invertProjection != 0;
    m_UserInvertedWinding = state->userInvertedWinding;
    m_ForcedCullMode = state->forcedCullMode;
    m_DepthBias = state->depthBias;
    m_SlopeDepthBias = state->slopeDepthBias;
    m_StateDirty = state->stateDirty;
}

void GfxDevice::CopyStateFrom(GfxDevice* other)
{
    if (other == nullptr || other == this)
        return;
    GfxDeviceState state;
    other->SaveDeviceState(&state);
    RestoreDeviceState(&state);
}

void GfxDevice::OnRealDeviceThreadChanged(uint64_t)
{
}

void GfxDevice::ExecuteAsync(int32_t count, GfxAsyncCommandFunc callback, GfxDeviceAsyncArgScratch** scratches,
    const GfxDeviceAsyncArg* arg, JobFence*)
{
    for (int32_t i = 0; i < count; ++i)
    {
        GfxDeviceAsyncArgScratch* scratch = scratches != nullptr ? scratches[i] : nullptr;
        if (scratch != nullptr)
            scratch->device = this;
        callback(scratch, arg);
        if (scratch != nullptr)
            scratch->ReleaseReferences();
    }
}

int32_t GfxDevice::GetDefaultGfxJobsSyncPoint()
{
    return 0;
}

RenderSurfaceHandle GfxDevice::AllocRenderSurface()
{
    return nullptr;
}

void GfxDevice::AttachRenderSurface(RenderSurfaceHandle& handle, RenderSurfaceHandle real, int32_t)
{
    handle = real;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceHandle& handle)
{
    handle = nullptr;
}

void GfxDevice::BeginPooledGpuQuery(PooledGpuQuery*, int32_t)
{
}

void GfxDevice::EndPooledGpuQuery(PooledGpuQuery*, int32_t)
{
}

void GfxDevice::RunFrameCallbacks()
{
    // A callback may register another; index so the list may grow meanwhile.
    for (size_t i = 0; i < m_FrameCallbacks.size(); ++i)
    {
        const GfxFrameCallback callback = m_FrameCallbacks[i];
        callback(*this, false);
        callback(*this, true);
    }
}

void GfxDevice::RegisterFrameCallback(GfxFrameCallback callback)
{
    m_FrameCallbacks.push_back(callback);
}

bool GfxDevice::IsGpuQueryComplete(GpuQuery*)
{
    return true;
}

void GfxDevice::ReleaseGpuQuery(GpuQuery*)
{
}

// ---- the threadable device

GfxThreadableDevice::GfxThreadableDevice()
    : GfxThreadableDevice(kMemGfxDevice)
{
}

GfxThreadableDevice::GfxThreadableDevice(MemLabelId label)
    : GfxDevice(label)
{
    m_IsThreadable = 1;
}

void GfxThreadableDevice::SetShadersMainThread(const GpuShaderStageProgram*, const ShaderPropertySheet*,
    const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::OnDeviceThreadAttached(bool)
{
}

void GfxThreadableDevice::SetShadersThreadable(const GpuShaderStageProgram*, const void*, const uint8_t*)
{
}

// ---- the process-wide devices

GfxDevice* GetGfxDevicePtr()
{
    return GfxDeviceFile::g_Device;
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = GfxDeviceFile::g_Device;
    GfxDeviceFile::g_Device = device;
    return previous;
}

GfxDevice& GetGfxDevice()
{
    return *GfxDeviceFile::g_Device;
}

bool IsGfxDevice()
{
    return GfxDeviceFile::g_Device != nullptr;
}

GfxDevice& GetRealGfxDevice()
{
    return *GfxDeviceFile::g_RealDevice;
}

GfxDevice* GetRealGfxDevicePtr()
{
    return GfxDeviceFile::g_RealDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    GfxDeviceFile::g_RealDevice = device;
}

void SetRealGfxDeviceThread(uint64_t thread)
{
    GfxDeviceFile::g_RealDeviceThread.store(thread);
    if (GfxDeviceFile::g_RealDevice != nullptr)
        GfxDeviceFile::g_RealDevice->OnRealDeviceThreadChanged(thread);
}

bool IsRealGfxDeviceThread()
{
    return GfxDeviceFile::g_RealDeviceThread.load() == static_cast<uint64_t>(GetCurrentThreadID());
}

bool IsGpuQueryCompleteOnRealDevice(GpuQuery* query)
{
    return GfxDeviceFile::g_RealDevice == nullptr || GfxDeviceFile::g_RealDevice->IsGpuQueryComplete(query);
}

void ReleaseGpuQueryOnRealDevice(GpuQuery* query)
{
    if (GfxDeviceFile::g_RealDevice != nullptr)
        GfxDeviceFile::g_RealDevice->ReleaseGpuQuery(query);
}

// ---- asynchronous command records

void GfxDeviceAsyncArg::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId memoryLabel = label;
        this->~GfxDeviceAsyncArg();
        KELVO_FREE(memoryLabel, this);
    }
}

void GfxDeviceAsyncArgScratch::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId memoryLabel = label;
        this->~GfxDeviceAsyncArgScratch();
        KELVO_FREE(memoryLabel, this);
    }
}

void ReleaseAsyncCommandArg(GfxDevice&, GfxDeviceAsyncArg* arg)
{
    if (arg != nullptr)
        arg->Release();
}
