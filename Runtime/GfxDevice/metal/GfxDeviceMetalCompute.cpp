// GfxDeviceMetal: compute programs, their pipeline states, dispatches and the random-write
// targets that fragment programs write.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace GfxDeviceMetalComputeDetail
{
// The record behind a compute program handle (label GfxDevice).
struct ComputeProgramMetal
{
    MTLRef<MTLComputePipelineState> pipeline;
    uint32_t threadGroup[3];
};
constexpr uint64_t kThreadGroupBytes = 12;

ComputeProgramMetal* FromHandle(ComputeProgramHandle handle)
{
    return reinterpret_cast<ComputeProgramMetal*>(handle);
}
}

// ---- random-write targets

void GfxDeviceMetal::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (index < 0 || index >= kRandomWriteTargets)
        return WarningString("Random write target index out of bounds");
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteTargets)
        return WarningString("Random write target index out of bounds");
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = 0;
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), TextureID(0));
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), ComputeBufferID(0));
    m_RandomWriteHighest = -1;
}

// ---- programs and pipeline states

MTLRef<MTLComputePipelineState> GfxDeviceMetal::GetComputePipelineState(const MTLRef<MTLFunction>& function)
{
    auto found = m_ComputePipelines.find(function.get());
    if (found != m_ComputePipelines.end())
        return found->second.second;
    MTLComputePipelineDescriptor descriptor;
    descriptor.computeFunction = function;
    if (GetGraphicsCapsMetal().metalHasFunctionLabels && !function->label().empty())
        descriptor.label = function->label();
    MTLError error;
    MTLRef<MTLComputePipelineState> state = m_Device->newComputePipelineStateWithDescriptor(descriptor, &error);
    if (state == nullptr)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "Metal: Error creating compute pipeline state: %s\n%s\n",
            error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
        PrintfConsole("%s", text);
    }
    m_ComputePipelines[function.get()] = {function, state};
    return state;
}

ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name)
{
    using namespace GfxDeviceMetalComputeDetail;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || (caps->shaderCaps & kShaderCapsCompute) == 0)
        return nullptr;
    // The thread-group size follows the source: shorter code has no source length at all.
    if (code == nullptr || codeSize < kThreadGroupBytes)
    {
        PrintfConsole("%s", "Metal: compute code too short\n");
        return nullptr;
    }
    const uint64_t sourceLength = codeSize - kThreadGroupBytes;
    MTLRef<MTLLibrary> library = CreateMetalLibraryFromSource(*m_Device, reinterpret_cast<const char*>(code),
        size_t(sourceLength), kMetalDefaultRemap);
    if (library == nullptr)
    {
        PrintfConsole("%s", "Metal: Failed to create compute library\n");
        return nullptr;
    }
    MTLRef<MTLFunction> function = library->newFunctionWithName("computeMain");
    if (function == nullptr)
    {
        PrintfConsole("%s", "Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    if (name != nullptr && GetGraphicsCapsMetal().metalHasFunctionLabels)
        function->setLabel(name);
    MTLRef<MTLComputePipelineState> pipeline = GetComputePipelineState(function);
    if (pipeline == nullptr)
        return nullptr;
    auto* program = KELVO_NEW(ComputeProgramMetal, kMemGfxDevice)();
    program->pipeline = pipeline;
    std::memcpy(program->threadGroup, code + sourceLength, kThreadGroupBytes);
    const uint64_t threads =
        uint64_t(program->threadGroup[0]) * program->threadGroup[1] * program->threadGroup[2];
    const uint64_t maximum = pipeline->maxTotalThreadsPerThreadgroup();
    if (threads > maximum)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
            "Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in "
            "this device\n",
            name != nullptr ? name : "", int(threads), int(maximum));
        PrintfConsole("%s", text);
    }
    return reinterpret_cast<ComputeProgramHandle>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    using namespace GfxDeviceMetalComputeDetail;
    ComputeProgramMetal* program = FromHandle(handle);
    if (program == nullptr)
        return;
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
        it = it->second.second == program->pipeline ? m_ComputePipelines.erase(it) : std::next(it);
    KELVO_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

// ---- the current program and its bindings

void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle handle)
{
    if (handle == nullptr)
        return;
    FinishRenderPass(true);
    EndComputeEncoder();
    EnsureCommandBuffer();
    GetComputeEncoder();
    InvalidateState();
    m_CurrentComputeProgram = handle;
    m_CurrentComputePipeline = nullptr;
}

bool GfxDeviceMetal::BindComputePipeline()
{
    using namespace GfxDeviceMetalComputeDetail;
    if (m_CurrentComputeProgram == nullptr)
        return false;
    if (m_Context.commandBuffer == nullptr)
        EnsureCommandBuffer();
    MTLComputePipelineState* pipeline = FromHandle(m_CurrentComputeProgram)->pipeline.get();
    if (pipeline != m_CurrentComputePipeline)
    {
        GetComputeEncoder()->setComputePipelineState(pipeline);
        m_CurrentComputePipeline = pipeline;
    }
    return true;
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle*, uint32_t, uint64_t dataSize,
    const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    MetalConstantBuffers& buffers = *m_ConstantBuffers;
    int32_t registered[32];
    int32_t registeredFrom[32];
    int32_t registeredCount = 0;
    for (int32_t i = 0; i < count && i < 32; ++i)
    {
        if (bindPoints[i] < 0 || sizes[i] <= 0)
            continue;
        if (registeredCount == 0)
            buffers.Clear();
        const uint64_t id = uint64_t(uint32_t(i)) | uint64_t(uint32_t(sizes[i])) << 32;
        registered[registeredCount] = buffers.Register(id, uint32_t(sizes[i]), 0, kMetalStageCompute, bindPoints[i]);
        registeredFrom[registeredCount++] = i;
    }
    if (registeredCount == 0 || data == nullptr)
        return;
    for (int32_t r = 0; r < registeredCount; ++r)
    {
        const int32_t i = registeredFrom[r];
        // Shadow bytes outside the caller's block would be read past its end.
        if (offsets[i] < 0 || uint64_t(offsets[i]) + uint64_t(sizes[i]) > dataSize)
            continue;
        buffers.Write(registered[r], 0, data + offsets[i], uint32_t(sizes[i]));
    }
    buffers.BindGroups(*this);
}

void GfxDeviceMetal::UpdateComputeResources(const ComputeResourceBindings& resources)
{
    if (!BindComputePipeline())
        return;
    MetalTextureBindings& textures = GetTextureBindings();
    textures.ResetStageBindings(kMetalStageCompute);
    for (const ComputeResourceBindings::Texture& texture : resources.textures)
        if (texture.texture != 0)
            textures.SetTextureBinding(kMetalStageCompute, texture.unit, texture.samplerKey, 0, texture.texture);
    for (const ComputeResourceBindings::RandomWrite& output : resources.randomWrites)
        if (output.binding < 0)
            textures.SetTextureBinding(kMetalStageCompute, int32_t(uint32_t(output.binding) & 0x7FFFFFFFu), -1,
                output.mip, output.texture);
    textures.ApplyComputeTextureBindings(*GetComputeEncoder(), true);
    for (const ComputeResourceBindings::Buffer& buffer : resources.buffers)
        BindBufferById(buffer.buffer, buffer.binding, kMetalStageCompute, false);
    for (const ComputeResourceBindings::RandomWrite& output : resources.randomWrites)
        if (output.binding >= 0)
            BindBufferById(output.buffer, output.binding, kMetalStageCompute, true);
    FlushBuffers(kMetalStageCompute, kMetalStageCompute);
}

void GfxDeviceMetal::SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        m_ConstantBuffers->SetSize(ids[i], uint32_t(std::max(sizePairs[2 * i + 1], 0)));
}

// ---- dispatch

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle* handle, uint32_t x, uint32_t y, uint32_t z)
{
    using namespace GfxDeviceMetalComputeDetail;
    ComputeProgramMetal* program = handle != nullptr ? FromHandle(*handle) : nullptr;
    if (program == nullptr)
        return;
    FinishRenderPass(true);
    MTLComputeCommandEncoder* encoder = GetComputeEncoder();
    if (m_CurrentComputePipeline != program->pipeline.get())
        encoder->setComputePipelineState(program->pipeline.get());
    FlushBuffers(0, 0);
    encoder->dispatchThreadgroups(MTLSize{x, y, z},
        MTLSize{program->threadGroup[0], program->threadGroup[1], program->threadGroup[2]});
    EndComputeEncoder();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID args,
    uint32_t argsOffset)
{
    using namespace GfxDeviceMetalComputeDetail;
    ComputeProgramMetal* program = handle != nullptr ? FromHandle(*handle) : nullptr;
    BufferMetal* arguments = GetComputeBuffer(args);
    if (program == nullptr || arguments == nullptr)
        return;
    if (uint64_t(argsOffset) + kThreadGroupBytes > arguments->GetDataSize())
        return ErrorString("Metal: indirect arguments out of bounds");
    FinishRenderPass(true);
    MTLComputeCommandEncoder* encoder = GetComputeEncoder();
    encoder->setComputePipelineState(program->pipeline.get());
    FlushBuffers(0, 0);
    const MTLSize group{program->threadGroup[0], program->threadGroup[1], program->threadGroup[2]};
    const uint64_t address = uint64_t(arguments->allocation.offset) + arguments->counterPrefix + argsOffset;
    arguments->allocation.frame = m_Scratch.CurrentFrame();
    if (GetGraphicsCapsMetal().metalHasIndirectDraw)
        encoder->dispatchThreadgroupsWithIndirectBuffer(arguments->allocation.buffer.get(), address, group);
    else if (arguments->allocation.cpu != nullptr)
    {
        uint32_t counts[3];
        std::memcpy(counts, arguments->allocation.cpu + address, sizeof(counts));
        if (counts[0] != 0 || counts[1] != 0 || counts[2] != 0)
            encoder->dispatchThreadgroups(MTLSize{counts[0], counts[1], counts[2]}, group);
    }
    EndComputeEncoder();
}
