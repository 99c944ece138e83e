#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobQueue.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

namespace GfxDeviceFile
{
GfxDevice* g_Device = nullptr; // owned by whoever installed it
GfxDevice* g_RealDevice = nullptr; // the same object as g_Device when running direct
std::atomic<uint64_t> g_RealDeviceThread{static_cast<uint64_t>(GetCurrentThreadID())};

void NegateRow(Matrix4x4f& m, int row)
{
    for (int column = 0; column < 4; ++column)
        m.Get(row, column) = -m.Get(row, column);
}
}

// ---- statistics and built-in values

void GfxDeviceStats::ResetCounters()
{
    drawCalls = batches = triangles = vertices = 0;
    dynamicBatches = dynamicBatchedDrawCalls = 0;
    dynamicBatchedPrimitives = dynamicBatchedVertices = 0;
    setPassCalls = 0;
    dynamicBatchingTicks = 0;
    grabs = 0;
}

void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other)
{
    drawCalls = other.drawCalls;
    batches = other.batches;
    triangles = other.triangles;
    vertices = other.vertices;
    dynamicBatches = other.dynamicBatches;
    dynamicBatchedDrawCalls = other.dynamicBatchedDrawCalls;
    dynamicBatchedPrimitives = other.dynamicBatchedPrimitives;
    dynamicBatchedVertices = other.dynamicBatchedVertices;
    setPassCalls = other.setPassCalls;
    dynamicBatchingTicks = other.dynamicBatchingTicks;
    grabs = other.grabs;
    renderTime = other.renderTime;
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (int i = 8; i <= 15; ++i)
        vectors[i].x = 1.0f;
    for (Matrix4x4f& matrix : matrices)
        std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
    for (auto& texture : textures)
    {
        const int32_t values[6] = {0, 0, 1, 0, 0, -1};
        std::memcpy(texture, values, sizeof(values));
    }
}

// ---- construction

GfxDevice::GfxDevice()
    : GfxDevice(kMemGfxDevice)
{
}

namespace GfxDeviceFile
{
std::atomic<uint64_t> g_DeviceSerial{0};
}

GfxDevice::GfxDevice(MemLabelId label)
    : m_MemLabel(label)
    , m_CreationSerial(GfxDeviceFile::g_DeviceSerial.fetch_add(1, std::memory_order_relaxed) + 1)
{
    m_BufferListHead.m_LinkPrevious = m_BufferListHead.m_LinkNext = &m_BufferListHead;
    ResetRenderState();
    m_ImmediateMode = KELVO_NEW(ImmediateModeState, kMemGfxDevice)(*this);
    // The built-in stereo buffers are bound by the concrete device that installs its own
    // implementation; the base binds none.
    m_StereoSupport.Initialize(nullptr, *this, StereoConstantBufferIds{});
}

GfxDevice::~GfxDevice()
{
    if (DynamicVBO* vbo = m_DynamicVBO.load())
        KELVO_DELETE(vbo, m_MemLabel);
    KELVO_DELETE(m_ImmediateMode, kMemGfxDevice);
    KELVO_DELETE(m_FrameTiming, kMemGfxDevice);
    for (TextureID texture : m_OwnTextureIDs)
        FreeTextureID(texture);
    m_OwnTextureIDs.clear();
}

void GfxDevice::ResetRenderState()
{
    m_FrameStats.ResetCounters();
    m_SavedFrameStats.ResetCounters();
    m_ActiveCubeFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    m_StereoEyeIndex = 0;
    m_StereoMode = 0;
    m_StereoActiveEye = 3;
    m_InvertProjection = false;
    m_UserInvertedWinding = 0;
    m_DepthBias = m_SlopeDepthBias = 0.0f;
    m_ForcedCullMode = -1;
    m_StateDirty = 1;
    m_CurrentSubPass = -1;
    m_RenderPass.depthAttachment = -1;
}

// ---- first group

void GfxDevice::InvalidateState()
{
    m_UserInvertedWinding = 0;
    m_ForcedCullMode = -1;
    m_StateDirty = 1;
    m_ImmediateMode->ResetCurrent();
}

void GfxDevice::BeforePluginEvent()
{
    InvalidateState();
}

void GfxDevice::AfterPluginEvent()
{
    InvalidateState();
}

int32_t GfxDevice::GetGraphicsApiLevel()
{
    return 0;
}

void GfxDevice::SetActiveTier(int32_t tier)
{
    if (GraphicsCaps* caps = GetGraphicsCaps())
        caps->activeTier = static_cast<uint32_t>(tier);
}

void GfxDevice::SetMaxBufferedFrames(int32_t count)
{
    m_MaxBufferedFrames = count;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    if (m_InvertProjection == enable)
        return;
    m_InvertProjection = enable;
    m_StateDirty = 1;
    m_Builtins.vectors[BuiltinShaderParamValues::kVectorProjectionSign].x = enable ? -1.0f : 1.0f;
    GfxDeviceFile::NegateRow(m_Builtins.matrices[BuiltinShaderParamValues::kMatrixProjection], 1);
    m_BuiltinMatrixDirty |= 2;
    UpdateViewProjectionMatrix();
}

void GfxDevice::BlendBarrier()
{
}

int32_t GfxDevice::GetMaxParallelRenderJobs(int32_t)
{
    return 1;
}

int32_t GfxDevice::GetMinItemsPerRenderJob()
{
    return 128;
}

void GfxDevice::SetStencilRef(int32_t stencilRef)
{
    m_StencilRef = stencilRef;
}

void GfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDevice::GetSRGBWrite()
{
    return m_SRGBWrite;
}

// ---- transforms

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    constexpr uint32_t kOddNegativeScale = 1u << 2;
    SetWorldMatrix(matrix);
    SetInvertedWinding((transformType & kOddNegativeScale) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_WorldViewDirty = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    using B = BuiltinShaderParamValues;
    m_WorldViewDirty = true;
    m_Builtins.matrices[B::kMatrixView] = matrix;
    InvertAffineMatrix(matrix, m_Builtins.matrices[B::kMatrixInverseView]);
    m_WorldMatrix = Matrix4x4f();
    MultiplyMatrices4x4(m_Builtins.matrices[B::kMatrixProjection], m_Builtins.matrices[B::kMatrixView],
        m_Builtins.matrices[B::kMatrixViewProjection]);
    m_BuiltinMatrixDirty |= 1;
    m_Builtins.dirty = 1;
    if (m_StereoMode != 0)
    {
        SetStereoMatrix(0, 1, matrix);
        SetStereoMatrix(1, 1, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& device = m_Builtins.matrices[BuiltinShaderParamValues::kMatrixProjection];
    device = matrix;
    GfxDevice* real = GetRealGfxDevicePtr() != nullptr ? GetRealGfxDevicePtr() : this;
    const GraphicsCaps* caps = GetGraphicsCaps();
    real->CalculateDeviceProjectionMatrix(device, caps != nullptr && caps->usesOpenGLClipDepth, m_InvertProjection);
    m_ProjectionMatrix = matrix;
    m_BuiltinMatrixDirty |= 2;
    m_Builtins.dirty = 1;
    if (m_StereoMode != 0)
    {
        SetStereoMatrix(0, 0, matrix);
        SetStereoMatrix(1, 0, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    using B = BuiltinShaderParamValues;
    MultiplyMatrices4x4(m_Builtins.matrices[B::kMatrixProjection], m_Builtins.matrices[B::kMatrixView],
        m_Builtins.matrices[B::kMatrixViewProjection]);
    m_Builtins.dirty = 1;
}

const Matrix4x4f* GfxDevice::UpdateStereoViewProjection(int32_t eye)
{
    const int32_t index = eye == 1 ? 1 : 0;
    Matrix4x4f* matrices = m_StereoMatrices[index];
    MultiplyMatrices4x4(matrices[0], matrices[1], matrices[3]);
    return &matrices[3];
}

void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    if (eye < 0 || eye > 1)
    {
        ErrorString("Invalid param to SetStereoMatrix()");
        return;
    }
    if (kind < 0 || kind > 2)
    {
        ErrorString("Trying to set an unsupported stereo matrix.");
        return;
    }
    m_StereoMatrices[eye][kind] = matrix;
}

void GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out)
{
    if (eye < 0 || eye > 1 || kind < 0 || kind > 3)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return;
    }
    out = m_StereoMatrices[eye][kind];
}

void GfxDevice::SetStereoViewport(int32_t eye, const RectInt& rect)
{
    if (eye < 0 || eye > 1)
        return;
    m_StereoViewports[eye] = rect;
}

void GfxDevice::SetStereoEyeRects(const RectInt& left, const RectInt& right)
{
    m_StereoScissor = true;
    m_StereoEyeRects[0] = left;
    m_StereoEyeRects[1] = right;
}

void GfxDevice::LinkConstantBuffers(uint32_t, uint32_t, uint32_t, int64_t)
{
}

void GfxDevice::SetStereoActiveEye(int32_t eyeMask)
{
    m_StereoActiveEye = eyeMask;
    m_StateDirty = 1;
}

void GfxDevice::SaveStereoMatrices()
{
    std::memcpy(m_SavedStereoMatrices, m_StereoMatrices, sizeof(m_StereoMatrices));
}

void GfxDevice::RestoreStereoMatrices()
{
    std::memcpy(m_StereoMatrices, m_SavedStereoMatrices, sizeof(m_StereoMatrices));
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(m_Builtins.matrices[BuiltinShaderParamValues::kMatrixView], m_WorldMatrix,
            m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_Builtins.matrices[BuiltinShaderParamValues::kMatrixView];
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_Builtins.matrices[BuiltinShaderParamValues::kMatrixProjection];
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool openGLClipDepth, bool invertY)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool reversedZ = caps != nullptr && caps->usesReversedZBuffer;
    if (openGLClipDepth)
    {
        if (reversedZ)
            GfxDeviceFile::NegateRow(m, 2);
        return;
    }
    if (invertY)
        GfxDeviceFile::NegateRow(m, 1);
    const float scale = reversedZ ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
        m.Get(2, column) = scale * m.Get(2, column) + 0.5f * m.Get(3, column);
}

RectInt GfxDevice::GetStereoViewport(int32_t)
{
    return GetViewport();
}

// ---- textures, shader properties and programs

void GfxDevice::SetSamplerBindings(int32_t, int32_t, const SamplerParam*)
{
}

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
    GpuProgramCreationParams& creation)
{
    return ::CreateGpuProgram(programType, code, creation);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::UpdateConstantBuffer(uint64_t, const void*, uint64_t)
{
}

void GfxDevice::SetInstancingConstantBuffers(const uint64_t*, const uint64_t*, int32_t, int32_t)
{
}

void GfxDevice::AllocateInstancingConstantBufferMemory(void** out, const uint64_t*, const uint64_t* sizes,
    uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        out[i] = KELVO_MALLOC_ALIGNED(kMemTempAlloc, sizes[i], 16);
}

void GfxDevice::UpdateInstancingConstantBuffers(JobFence* fence, void** data, const uint64_t* ids,
    const uint64_t* sizes, uint64_t count)
{
    // The packing job still writes the blocks until its fence is reached.
    if (fence != nullptr)
        SyncFence(*fence);
    for (uint64_t i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(ids[i], data[i], sizes[i]);
        KELVO_FREE(kMemTempAlloc, data[i]);
        data[i] = nullptr;
    }
}

void GfxDevice::RestartFrameTimer()
{
    m_FrameTimerStart = GetTimeSinceStartup();
}
