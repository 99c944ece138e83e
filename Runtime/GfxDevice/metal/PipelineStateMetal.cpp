// Render pipeline states of the Metal device and the registry of pass attachment formats.
#include <algorithm>
#include <cstring>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"

namespace PipelineStateMetalDetail
{
const MTLBlendFactor kBlendFactors[11] = {MTLBlendFactorZero, MTLBlendFactorOne, MTLBlendFactorDestinationColor,
    MTLBlendFactorSourceColor, MTLBlendFactorOneMinusDestinationColor, MTLBlendFactorSourceAlpha,
    MTLBlendFactorOneMinusSourceColor, MTLBlendFactorDestinationAlpha, MTLBlendFactorOneMinusDestinationAlpha,
    MTLBlendFactorSourceAlphaSaturated, MTLBlendFactorOneMinusSourceAlpha};

MTLBlendFactor Factor(uint8_t engine)
{
    return engine < 11 ? kBlendFactors[engine] : MTLBlendFactorZero;
}

// Engine operations 0-4; the logical and advanced ones (5-35) have no Metal form and add.
MTLBlendOperation Operation(uint8_t engine)
{
    return engine <= 4 ? static_cast<MTLBlendOperation>(engine) : MTLBlendOperationAdd;
}

bool IsDefaultEntry(const GfxBlendTargetState& e)
{
    return e.writeMask == 15 && e.srcColor == 1 && e.dstColor == 0 && e.srcAlpha == 1 && e.dstAlpha == 0
        && e.colorOp == 0 && e.alphaOp == 0;
}

uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// The tessellated layout: control-point data at the first vertex buffer, per-patch data
// after it; returns the stride of the pass.
uint32_t LayOutPatchAttributes(MTLVertexDescriptor& descriptor, const std::vector<MTLVertexAttribute>& attributes,
    bool controlPoints, uint64_t bufferIndex)
{
    uint64_t offset = 0, largest = 0;
    for (const MTLVertexAttribute& a : attributes)
    {
        if ((controlPoints ? a.patchControlPointData : a.patchData) == false || a.attributeIndex >= 31)
            continue;
        uint32_t size = 0;
        const MTLVertexFormat format = DataTypeToVertexFormat(a.attributeType, &size);
        const uint64_t at = RoundUp(offset, size);
        descriptor.attributes[a.attributeIndex] = MTLVertexAttributeDescriptor{format, at, bufferIndex};
        offset = at + size;
        largest = std::max<uint64_t>(largest, size);
    }
    const uint64_t stride = RoundUp(offset, largest);
    if (stride != 0 && bufferIndex < 31)
        descriptor.layouts[bufferIndex] = MTLVertexBufferLayoutDescriptor{stride,
            controlPoints ? MTLVertexStepFunctionPerPatchControlPoint : MTLVertexStepFunctionPerPatch, 1};
    return static_cast<uint32_t>(stride);
}
}

uint16_t GfxDeviceMetal::GetRenderPassFormatsIndex(const RenderPassFormats& formats)
{
    std::array<uint8_t, sizeof(RenderPassFormats)> bytes;
    std::memcpy(bytes.data(), &formats, sizeof(formats));
    auto found = m_RenderPassFormatsMap.find(bytes);
    if (found != m_RenderPassFormatsMap.end())
        return found->second;
    const uint16_t index = static_cast<uint16_t>(m_RenderPassFormatsList.size());
    m_RenderPassFormatsStore.push_back(std::make_unique<RenderPassFormats>(formats));
    m_RenderPassFormatsList.push_back(m_RenderPassFormatsStore.back().get());
    m_RenderPassFormatsMap.emplace(bytes, index);
    return index;
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    std::unique_ptr<VertexDeclarationMetal>& entry = m_VertexDeclarations[channels];
    if (entry == nullptr)
        entry = std::make_unique<VertexDeclarationMetal>(channels);
    return entry.get();
}

MTLRef<MTLRenderPipelineState> GfxDeviceMetal::GetRenderPipelineState(GpuProgramMetal& vertexProgram,
    const metal::PipeKey& key)
{
    struct Creator
    {
        GfxDeviceMetal& device;
        MTLRef<MTLRenderPipelineState> Create(const metal::PipeKey& k) { return device.CreateRenderPipelineState(k); }
    } creator{*this};
    return vertexProgram.GetPipelineCache().Get(key, creator);
}

MTLRef<MTLRenderPipelineState> GfxDeviceMetal::CreateRenderPipelineState(const metal::PipeKey& key)
{
    using namespace PipelineStateMetalDetail;
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr || key.renderPassFormatsIndex >= m_RenderPassFormatsList.size())
        return nullptr;
    GpuProgramMetal& vertex = *const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal& fragment = *const_cast<GpuProgramMetal*>(key.fragmentProgram);
    const RenderPassFormats& formats = GetRenderPassFormats(key.renderPassFormatsIndex);
    MTLRenderPipelineDescriptor descriptor;
    descriptor.depthAttachmentPixelFormat = static_cast<MTLPixelFormat>(formats.depthFormat);
    descriptor.stencilAttachmentPixelFormat = static_cast<MTLPixelFormat>(formats.stencilFormat);
    descriptor.sampleCount = formats.sampleCount;
    descriptor.alphaToCoverageEnabled =
        formats.sampleCount >= 2 && key.blendState != nullptr && key.blendState->sourceState.alphaToCoverage != 0;
    for (int i = 0; i < formats.colorCount && i < 8; ++i)
    {
        MTLRenderPipelineColorAttachmentDescriptor attachment;
        attachment.pixelFormat = static_cast<MTLPixelFormat>(formats.colorFormats[i]);
        if (attachment.pixelFormat != MTLPixelFormatInvalid && key.blendState != nullptr)
        {
            const GfxBlendState& blend = key.blendState->sourceState;
            const GfxBlendTargetState& e = blend.targets[blend.separateTargetBlend ? i : 0];
            if (!IsDefaultEntry(e))
            {
                if (IsBlendableFormat(attachment.pixelFormat))
                {
                    attachment.blendingEnabled = true;
                    attachment.rgbBlendOperation = Operation(e.colorOp);
                    attachment.alphaBlendOperation = Operation(e.alphaOp);
                    attachment.sourceRGBBlendFactor = Factor(e.srcColor);
                    attachment.destinationRGBBlendFactor = Factor(e.dstColor);
                    attachment.sourceAlphaBlendFactor = Factor(e.srcAlpha);
                    attachment.destinationAlphaBlendFactor = Factor(e.dstAlpha);
                    attachment.writeMask = e.writeMask;
                }
                else
                    PrintfConsole("Metal: Blending not supported for format %d\n", int(attachment.pixelFormat));
            }
        }
        descriptor.colorAttachments[static_cast<size_t>(i)] = attachment;
    }
    descriptor.vertexFunction = vertex.GetFunction(kMetalDefaultRemap);
    descriptor.fragmentFunction = fragment.GetFunction(key.attachmentRemap);
    if (!fragment.name.empty())
        descriptor.label = fragment.name;
    descriptor.vertexDescriptor = BuildVertexDescriptor(key, vertex, descriptor.vertexFunction.get());
    if (key.tessellated)
    {
        descriptor.tessellationPartitionMode = vertex.tessellationPartitionMode;
        descriptor.maxTessellationFactor = std::min<uint32_t>(vertex.maxTessellationFactor, 16);
        descriptor.tessellationFactorScaleEnabled = false;
        descriptor.tessellationFactorFormat = 0;
        descriptor.tessellationControlPointIndexType = 0;
        descriptor.tessellationFactorStepFunction = vertex.GetPatchKernel() != nullptr
            ? MTLTessellationFactorStepFunctionPerPatch
            : MTLTessellationFactorStepFunctionConstant;
        descriptor.tessellationOutputWindingOrder = vertex.tessellationWinding;
    }
    MTLError error;
    MTLRef<MTLRenderPipelineState> state = m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error);
    if (state == nullptr)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "Metal: Error creating pipeline state (%s): %s\n%s",
            vertex.name.empty() ? "(null)" : vertex.name.c_str(), error.localizedDescription.c_str(),
            error.localizedFailureReason.c_str());
        PrintfConsole("%s", text);
    }
    return state;
}

MTLRef<MTLVertexDescriptor> GfxDeviceMetal::BuildVertexDescriptor(const metal::PipeKey& key, GpuProgramMetal& vertex,
    const MTLFunction* function)
{
    using namespace PipelineStateMetalDetail;
    auto descriptor = std::make_shared<MTLVertexDescriptor>();
    const uint64_t first = key.firstVertexBufferIndex;
    if (key.tessellated)
    {
        if (function != nullptr)
        {
            vertex.controlPointStride = LayOutPatchAttributes(*descriptor, function->stageInputAttributes(), true, first);
            vertex.patchDataStride = LayOutPatchAttributes(*descriptor, function->stageInputAttributes(), false, first + 1);
        }
        return descriptor;
    }
    if (key.vertexDeclaration != nullptr)
    {
        const auto* declaration = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration);
        const uint32_t mask = static_cast<uint32_t>(vertex.vertexChannelMask);
        bool used[4] = {};
        for (int c = 0; c < VertexChannelsInfo::kChannelCount && (1u << (c + 1)) <= mask * 2u; ++c)
        {
            if (!(mask & (1u << c)))
                continue;
            const ChannelInfo& channel = declaration->channels.channels[c];
            const int32_t slot = vertex.vertexInputBindings[c];
            if (slot < 0 || slot >= 31 || channel.stream >= 4)
                continue;
            descriptor->attributes[static_cast<size_t>(slot)] = MTLVertexAttributeDescriptor{
                VertexFormatToMetal(channel.format, channel.dimension), channel.offset, first + channel.stream};
            used[channel.stream] = true;
        }
        for (int s = 0; s < 4; ++s)
        {
            if (key.streamStrides[s] == 0xFF || !used[s] || first + s >= 31)
                continue;
            const uint8_t stride = key.streamStrides[s];
            descriptor->layouts[first + s] = stride != 0
                ? MTLVertexBufferLayoutDescriptor{stride, MTLVertexStepFunctionPerVertex, 1}
                : MTLVertexBufferLayoutDescriptor{16, MTLVertexStepFunctionConstant, 0};
        }
        return descriptor;
    }
    if (function != nullptr)
    {
        for (const MTLVertexAttribute& a : function->stageInputAttributes())
        {
            if (a.attributeIndex < 31)
                descriptor->attributes[a.attributeIndex] =
                    MTLVertexAttributeDescriptor{DataTypeToVertexFormat(a.attributeType, nullptr), 0, 0};
        }
        if (!function->stageInputAttributes().empty())
            descriptor->layouts[0] = MTLVertexBufferLayoutDescriptor{16, MTLVertexStepFunctionConstant, 0};
    }
    return descriptor;
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
    GpuProgramCreationParams& creation)
{
    if (programType == kGpuProgramMetalVertex && code.empty())
        return new GpuProgramDummyMetal();
    if (programType != kGpuProgramMetalVertex && programType != kGpuProgramMetalFragment)
        return GfxThreadableDevice::CreateGpuProgram(programType, code, creation);
    GpuProgramMetal* program = GpuProgramMetal::Create(*m_Device, programType, code);
    program->vertexChannelMask = creation.vertexChannelMask;
    std::copy(creation.vertexInputBindings, creation.vertexInputBindings + kGpuProgramVertexChannelCount,
        program->vertexInputBindings);
    return program;
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    auto* metal = dynamic_cast<GpuProgramMetal*>(program);
    if (metal == nullptr || name == nullptr)
        return;
    metal->name = name;
}
