#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace RenderingCommandBufferDetail
{
const char* const kUnnamed = "Unnamed command buffer";

// Saturating float -> int for whole-pixel rounding (NaN gives 0).
int32_t ToPixel(double value)
{
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

RectPayload RoundRect(const Rectf& rect)
{
    const int32_t x = ToPixel(std::floor(double(rect.x) + 0.5));
    const int32_t y = ToPixel(std::floor(double(rect.y) + 0.5));
    const int32_t right = ToPixel(std::trunc(double(rect.x) + double(rect.width) + 0.5));
    const int32_t top = ToPixel(std::trunc(double(rect.y) + double(rect.height) + 0.5));
    return RectPayload{x, y, int32_t(int64_t(right) - x), int32_t(int64_t(top) - y)};
}

void ReleaseFence(GpuFenceRecord* fence)
{
    if (GpuFencePool* pool = GetGpuFencePool())
        pool->Release(fence);
    else
        fence->refCount.fetch_sub(1, std::memory_order_acq_rel);
}

int16_t ToInt16(int32_t value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : m_Label(label), m_Stream(label, kInitialStreamCapacity, kStreamGrowthStep, false),
      m_Name(RenderingCommandBufferDetail::kUnnamed)
{
}

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& source)
    : m_Label(source.m_Label), m_Stream(source.m_Stream), m_PropertyBlocks(source.m_PropertyBlocks),
      m_DrawRecords(source.m_DrawRecords), m_SourceTextureIDs(source.m_SourceTextureIDs),
      m_MaterialIDs(source.m_MaterialIDs), m_TargetTextureIDs(source.m_TargetTextureIDs), m_Name(source.m_Name),
      m_Fences(source.m_Fences), m_ReadsCameraTarget(source.m_ReadsCameraTarget)
{
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        block->Retain();
    for (GpuFenceRecord* fence : m_Fences)
        fence->refCount.fetch_add(1, std::memory_order_relaxed);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
    m_Stream.Free();
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelId label)
{
    return KELVO_NEW(RenderingCommandBuffer, label)(label);
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    return KELVO_NEW(RenderingCommandBuffer, source.m_Label)(source);
}

void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const MemLabelId label = m_Label;
    this->~RenderingCommandBuffer();
    KELVO_FREE(label, this);
}

void RenderingCommandBuffer::ReleaseScriptReference(RenderingCommandBuffer*& handle)
{
    RenderingCommandBuffer* buffer = handle;
    handle = nullptr;
    if (buffer != nullptr)
        buffer->Release();
}

void RenderingCommandBuffer::Clear()
{
    m_Stream.Reset();
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        block->Release();
    m_PropertyBlocks.clear_dealloc();
    m_DrawRecords.clear_dealloc();
    m_SourceTextureIDs.clear_dealloc();
    m_MaterialIDs.clear_dealloc();
    m_TargetTextureIDs.clear_dealloc();
    for (GpuFenceRecord* fence : m_Fences)
        RenderingCommandBufferDetail::ReleaseFence(fence);
    m_Fences.clear_dealloc();
}

// ---- raw recording

void* RenderingCommandBuffer::AppendCommand(uint32_t kind, size_t payloadSize, size_t alignment)
{
    m_Stream.AppendValue<uint32_t>(kind, 4);
    void* payload = m_Stream.Append(payloadSize, alignment);
    std::memset(payload, 0, payloadSize);
    return payload;
}

int32_t RenderingCommandBuffer::AddMaterialID(int32_t materialID)
{
    m_MaterialIDs.push_back(materialID);
    return int32_t(m_MaterialIDs.size()) - 1;
}

int32_t RenderingCommandBuffer::AddDrawRecord(const CommandBufferDrawRecord& record)
{
    m_DrawRecords.push_back(record);
    return int32_t(m_DrawRecords.size()) - 1;
}

int32_t RenderingCommandBuffer::AddSourceTextureID(int32_t instanceID)
{
    m_SourceTextureIDs.push_back(instanceID);
    return int32_t(m_SourceTextureIDs.size()) - 1;
}

int32_t RenderingCommandBuffer::AddTargetTextureID(int32_t instanceID)
{
    m_TargetTextureIDs.push_back(instanceID);
    return int32_t(m_TargetTextureIDs.size()) - 1;
}

int32_t RenderingCommandBuffer::AddPropertyBlockCopy(const ShaderPropertySheet& properties)
{
    ShaderPropertySheet* copy = KELVO_NEW(ShaderPropertySheet, m_Label)(properties, m_Label);
    m_PropertyBlocks.push_back(copy);
    return int32_t(m_PropertyBlocks.size()) - 1;
}

RecordedTarget RenderingCommandBuffer::RecordTarget(const RenderTargetIdentifier& identifier, bool source)
{
    const int32_t index = source ? AddSourceTextureID(identifier.instanceID) : AddTargetTextureID(identifier.instanceID);
    return RecordedTarget{index, identifier.type, identifier.nameID};
}

void RenderingCommandBuffer::NoteReadsCameraTarget(int32_t type)
{
    if (type == kRTIdentifierCurrentActive || type == kRTIdentifierCameraTarget)
        m_ReadsCameraTarget = true;
}

// ---- draws

void RenderingCommandBuffer::DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMesh,
    int32_t shaderPass, const ShaderPropertySheet* properties)
{
    const int32_t block = properties != nullptr ? AddPropertyBlockCopy(*properties) : -1;
    const int32_t material = AddMaterialID(materialID);
    const int32_t record = AddDrawRecord(CommandBufferDrawRecord{0, meshID, material, 0});
    DrawMeshPayload& payload = Append<DrawMeshPayload>(kRenderCommandDrawMesh);
    payload.matrix = matrix;
    payload.material = material;
    payload.subMesh = RenderingCommandBufferDetail::ToInt16(subMesh);
    payload.shaderPass = RenderingCommandBufferDetail::ToInt16(shaderPass);
    payload.propertyBlock = block;
    payload.record = record;
}

void RenderingCommandBuffer::DrawMeshInstanced(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t shaderPass,
    const ShaderPropertySheet* properties)
{
    const int32_t block = properties != nullptr ? AddPropertyBlockCopy(*properties) : -1;
    const int32_t material = AddMaterialID(materialID);
    const int32_t record =
        AddDrawRecord(CommandBufferDrawRecord{0, meshID, material, CommandBufferDrawRecord::kFlagInstanced});
    DrawMeshInstancedPayload& payload = Append<DrawMeshInstancedPayload>(kRenderCommandDrawMeshInstanced);
    payload.material = material;
    payload.subMesh = RenderingCommandBufferDetail::ToInt16(subMesh);
    payload.shaderPass = RenderingCommandBufferDetail::ToInt16(shaderPass);
    payload.propertyBlock = block;
    payload.record = record;
}

void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMesh, int32_t shaderPass)
{
    const int32_t material = AddMaterialID(materialID);
    const int32_t record = AddDrawRecord(CommandBufferDrawRecord{rendererID, 0, material, 0});
    DrawRendererPayload& payload = Append<DrawRendererPayload>(kRenderCommandDrawRenderer);
    payload.material = material;
    payload.subMesh = RenderingCommandBufferDetail::ToInt16(subMesh);
    payload.shaderPass = RenderingCommandBufferDetail::ToInt16(shaderPass);
    payload.record = record;
}

// ---- compute

void RenderingCommandBuffer::SetComputeVectorParam(int32_t computeShaderID, int32_t nameID, const Vector4f& value)
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    SetComputeFloats(computeShaderID, nameID, values, 4);
}

void RenderingCommandBuffer::SetComputeFloats(int32_t computeShaderID, int32_t nameID, const float* values, int32_t count)
{
    count = values != nullptr ? std::max(count, 0) : 0;
    const int32_t bytes = count * int32_t(sizeof(float));
    SetComputeParamPayload& payload = Append<SetComputeParamPayload>(kRenderCommandSetComputeParam);
    payload.computeShader = computeShaderID;
    payload.nameID = nameID;
    payload.byteCount = bytes;
    if (bytes > 0)
        std::memcpy(m_Stream.Append(size_t(bytes), 1), values, size_t(bytes));
}

void RenderingCommandBuffer::SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
    const RenderTargetIdentifier& texture, int32_t mipLevel)
{
    SetComputeTextureParamPayload& payload = Append<SetComputeTextureParamPayload>(kRenderCommandSetComputeTextureParam);
    payload = SetComputeTextureParamPayload{computeShaderID, kernel, nameID, texture.instanceID, texture.type,
        texture.nameID, mipLevel};
}

void RenderingCommandBuffer::SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
    uint32_t bufferHandle)
{
    Append<SetComputeBufferParamPayload>(kRenderCommandSetComputeBufferParam) =
        SetComputeBufferParamPayload{computeShaderID, kernel, nameID, int32_t(bufferHandle)};
}

void RenderingCommandBuffer::DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    Append<DispatchComputePayload>(kRenderCommandDispatchCompute) =
        DispatchComputePayload{computeShaderID, kernel, x, y, z, 0, 0};
}

// ---- targets

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, uint8_t colorLoad,
    uint8_t colorStore, uint8_t depthLoad, uint8_t depthStore)
{
    const RecordedTarget recorded = RecordTarget(target, false);
    SetRenderTargetPayload& payload = Append<SetRenderTargetPayload>(kRenderCommandSetRenderTarget);
    payload.target = recorded;
    payload.mipLevel = target.mipLevel;
    payload.cubeFace = target.cubeFace;
    payload.depthSlice = target.depthSlice;
    payload.colorLoad = colorLoad;
    payload.colorStore = colorStore;
    payload.depthLoad = depthLoad;
    payload.depthStore = depthStore;
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth,
    uint8_t colorLoad, uint8_t colorStore, uint8_t depthLoad, uint8_t depthStore)
{
    const RecordedTarget colorTarget = RecordTarget(color, false);
    const RecordedTarget depthTarget = RecordTarget(depth, false);
    SetRenderTargetMultiPayload& payload = Append<SetRenderTargetMultiPayload>(kRenderCommandSetRenderTargetMulti);
    payload.colorCount = 1;
    payload.colorList[0] = colorTarget.listIndex;
    payload.colorType[0] = colorTarget.type;
    payload.colorNameID[0] = colorTarget.nameID;
    payload.depth = depthTarget;
    payload.mipLevel = color.mipLevel;
    payload.cubeFace = color.cubeFace;
    payload.depthSlice = color.depthSlice;
    payload.colorLoad[0] = colorLoad;
    payload.colorStore[0] = colorStore;
    payload.depthLoad = depthLoad;
    payload.depthStore = depthStore;
}

bool RenderingCommandBuffer::SetRenderTargetMulti(const RenderTargetIdentifier* colors, int32_t colorCount,
    const RenderTargetIdentifier& depth, const uint8_t* colorLoads, const uint8_t* colorStores, uint8_t depthLoad,
    uint8_t depthStore)
{
    if (colors == nullptr || colorCount < 1 || colorCount > SetRenderTargetMultiPayload::kMaxColors)
        return false;
    RecordedTarget recorded[SetRenderTargetMultiPayload::kMaxColors];
    for (int32_t i = 0; i < colorCount; ++i)
        recorded[i] = RecordTarget(colors[i], false);
    const RecordedTarget depthTarget = RecordTarget(depth, false);
    SetRenderTargetMultiPayload& payload = Append<SetRenderTargetMultiPayload>(kRenderCommandSetRenderTargetMulti);
    payload.colorCount = colorCount;
    for (int32_t i = 0; i < colorCount; ++i)
    {
        payload.colorList[i] = recorded[i].listIndex;
        payload.colorType[i] = recorded[i].type;
        payload.colorNameID[i] = recorded[i].nameID;
        payload.colorLoad[i] = colorLoads != nullptr ? colorLoads[i] : 0;
        payload.colorStore[i] = colorStores != nullptr ? colorStores[i] : 0;
    }
    payload.depth = depthTarget;
    payload.mipLevel = 0;
    payload.cubeFace = -1;
    payload.depthSlice = 0;
    payload.depthLoad = depthLoad;
    payload.depthStore = depthStore;
    return true;
}

void RenderingCommandBuffer::SetRandomWriteTarget(int32_t slot, const RenderTargetIdentifier& target)
{
    const RecordedTarget recorded = RecordTarget(target, false);
    Append<SetRandomWriteTargetPayload>(kRenderCommandSetRandomWriteTarget) = SetRandomWriteTargetPayload{slot, recorded};
}

void RenderingCommandBuffer::ClearRandomWriteTargets()
{
    AppendCommand(kRenderCommandClearRandomWriteTargets, 0, 4);
}

void RenderingCommandBuffer::SetViewport(const Rectf& rect)
{
    Append<RectPayload>(kRenderCommandSetViewport) = RenderingCommandBufferDetail::RoundRect(rect);
}

void RenderingCommandBuffer::EnableScissorRect(const Rectf& rect)
{
    Append<RectPayload>(kRenderCommandEnableScissorRect) = RenderingCommandBufferDetail::RoundRect(rect);
}

void RenderingCommandBuffer::DisableScissorRect()
{
    AppendCommand(kRenderCommandDisableScissorRect, 0, 4);
}

// ---- copies and blits

void RenderingCommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
    const RenderTargetIdentifier& destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY, int32_t mode)
{
    const RecordedTarget from = RecordTarget(source, true);
    const RecordedTarget to = RecordTarget(destination, true);
    Append<CopyTexturePayload>(kRenderCommandCopyTexture) = CopyTexturePayload{from, sourceElement, sourceMip, sourceX,
        sourceY, sourceWidth, sourceHeight, to, destinationElement, destinationMip, destinationX, destinationY, mode};
}

void RenderingCommandBuffer::BlitTexture(int32_t sourceTextureID, const RenderTargetIdentifier& destination,
    int32_t materialID, int32_t pass, const Vector2f& scale, const Vector2f& offset)
{
    RenderTargetIdentifier source;
    source.type = kRTIdentifierTexture;
    source.nameID = -1;
    source.instanceID = sourceTextureID;
    Blit(source, destination, materialID, pass, scale, offset);
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
    int32_t materialID, int32_t pass, const Vector2f& scale, const Vector2f& offset)
{
    const RecordedTarget from = RecordTarget(source, true);
    const RecordedTarget to = RecordTarget(destination, false);
    const int32_t material = AddMaterialID(materialID);
    NoteReadsCameraTarget(source.type);
    BlitPayload& payload = Append<BlitPayload>(kRenderCommandBlit);
    payload.source = from;
    payload.destination = to;
    payload.material = material;
    payload.shaderPass = RenderingCommandBufferDetail::ToInt16(pass);
    payload.scaleX = scale.x;
    payload.scaleY = scale.y;
    payload.offsetX = offset.x;
    payload.offsetY = offset.y;
}

void RenderingCommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth)
{
    const int32_t flags = (clearColor ? kClearColor : 0) | (clearDepth ? kClearDepth | kClearStencil : 0);
    Append<ClearRenderTargetPayload>(kRenderCommandClearRenderTarget) = ClearRenderTargetPayload{color, flags, depth, 0};
}

// ---- temporaries

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer,
    int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite,
    uint32_t memoryless, bool useDynamicScale)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = 1;
    desc.colorFormat = format;
    desc.depthFormat = depthBuffer <= 0 ? kDepthFormatNone : depthBuffer <= 16 ? kDepthFormat16 : kDepthFormat24Stencil;
    desc.dimension = kTexDimension2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.flags = kRTFlagCreatedFromScript | (readWrite == 1 ? 0x82u : 0x86u) | (enableRandomWrite ? 0x10u : 0u) |
        (useDynamicScale ? 0x400u : 0u);
    desc.memoryless = memoryless;
    GetTemporaryRTPayload& payload = Append<GetTemporaryRTPayload>(kRenderCommandGetTemporaryRT);
    payload.nameID = nameID;
    payload.descriptor = desc;
    payload.filterMode = filter;
    payload.deriveFromDevice = 1;
}

void RenderingCommandBuffer::GetTemporaryRTWithDescriptor(int32_t nameID, const RenderTextureDesc& descriptor,
    int32_t filter)
{
    GetTemporaryRTPayload& payload = Append<GetTemporaryRTPayload>(kRenderCommandGetTemporaryRT);
    payload.nameID = nameID;
    payload.descriptor = descriptor;
    payload.descriptor.flags |= kRTFlagCreatedFromScript;
    payload.filterMode = filter;
    payload.deriveFromDevice = 0;
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    Append<NamePayload>(kRenderCommandReleaseTemporaryRT) = NamePayload{nameID};
}

// ---- globals

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    Append<SetGlobalFloatPayload>(kRenderCommandSetGlobalFloat) = SetGlobalFloatPayload{nameID, value};
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    Append<SetGlobalVectorPayload>(kRenderCommandSetGlobalVector) =
        SetGlobalVectorPayload{nameID, {value.x, value.y, value.z, value.w}};
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    Append<SetGlobalMatrixPayload>(kRenderCommandSetGlobalMatrix) = SetGlobalMatrixPayload{nameID, value};
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture)
{
    const RecordedTarget recorded = RecordTarget(texture, true);
    NoteReadsCameraTarget(texture.type);
    Append<SetGlobalTexturePayload>(kRenderCommandSetGlobalTexture) = SetGlobalTexturePayload{nameID, recorded};
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count)
{
    count = values != nullptr ? std::max(count, 0) : 0;
    Append<SetGlobalArrayPayload>(kRenderCommandSetGlobalFloatArray) = SetGlobalArrayPayload{nameID, count};
    if (count > 0)
        std::memcpy(m_Stream.Append(size_t(count) * sizeof(float), 4), values, size_t(count) * sizeof(float));
}

void RenderingCommandBuffer::SetShaderKeyword(int32_t keyword, bool enable)
{
    SetShaderKeywordPayload& payload = Append<SetShaderKeywordPayload>(kRenderCommandSetShaderKeyword);
    payload.keyword = keyword;
    payload.enable = enable ? 1 : 0;
}

void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection)
{
    SetViewProjectionPayload& payload = Append<SetViewProjectionPayload>(kRenderCommandSetViewProjectionMatrices);
    if (view != nullptr)
        payload.view = *view;
    if (projection != nullptr)
        payload.projection = *projection;
    payload.hasView = view != nullptr;
    payload.hasProjection = projection != nullptr;
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    Append<DepthBiasPayload>(kRenderCommandSetGlobalDepthBias) = DepthBiasPayload{bias, slopeBias};
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int32_t mode)
{
    const RecordedTarget recorded = RecordTarget(shadowMap, false);
    Append<SetShadowSamplingModePayload>(kRenderCommandSetShadowSamplingMode) =
        SetShadowSamplingModePayload{recorded, mode};
}

void RenderingCommandBuffer::SignalFence(GpuFenceRecord* fence, int32_t stage)
{
    if (fence == nullptr)
        return;
    fence->refCount.fetch_add(1, std::memory_order_relaxed);
    m_Fences.push_back(fence);
    FencePayload& payload = Append<FencePayload>(kRenderCommandSignalFence);
    payload.fence = fence;
    payload.stage = stage;
}

void RenderingCommandBuffer::WaitOnFence(GpuFenceRecord* fence, int32_t stage)
{
    if (fence == nullptr)
        return;
    fence->refCount.fetch_add(1, std::memory_order_relaxed);
    m_Fences.push_back(fence);
    FencePayload& payload = Append<FencePayload>(kRenderCommandWaitOnFence);
    payload.fence = fence;
    payload.stage = stage;
}
