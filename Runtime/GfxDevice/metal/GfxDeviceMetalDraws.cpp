// GfxDeviceMetal: draw state (fixed-function flags, programs, constant buffers, buffer
// bindings, the stereo eye's constants) and the draws that apply it.
#include <algorithm>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace GfxDeviceMetalDrawsDetail
{
// Metal primitive types and index types as the platform numbers them.
constexpr uint32_t kMTLPrimitivePoint = 0, kMTLPrimitiveLine = 1, kMTLPrimitiveLineStrip = 2,
                   kMTLPrimitiveTriangle = 3, kMTLPrimitiveTriangleStrip = 4;
constexpr uint32_t kMTLIndexType16 = 0, kMTLIndexType32 = 1;
constexpr uint32_t kMTLCullNone = 0, kMTLCullFront = 1, kMTLCullBack = 2;
constexpr uint32_t kMTLWindingClockwise = 0, kMTLWindingCounterClockwise = 1;
constexpr uint32_t kMTLDepthClip = 0, kMTLDepthClamp = 1;
constexpr uint32_t kMTLFillModeFill = 0, kMTLFillModeLines = 1;
// A depth surface with this flag shows neither depth nor stencil to the pipeline.
constexpr uint32_t kSurfaceHidesDepthFromPipeline = 0x40;

uint32_t PrimitiveType(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip: return kMTLPrimitiveTriangleStrip;
    case kPrimitiveLines: return kMTLPrimitiveLine;
    case kPrimitiveLineStrip: return kMTLPrimitiveLineStrip;
    case kPrimitivePoints: return kMTLPrimitivePoint;
    default: return kMTLPrimitiveTriangle; // triangles, and quads drawn from a triangle list
    }
}

uint32_t IndexType(int32_t indexStride)
{
    return indexStride == 4 ? kMTLIndexType32 : kMTLIndexType16;
}

// Primitives of n indices (or vertices) of the topology, as the frame statistics count them.
uint32_t PrimitiveCount(int32_t topology, uint32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n < 2 ? 0 : n - 2;
    case kPrimitiveQuads: return (n / 2) & ~1u;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n == 0 ? 0 : n - 1;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

BufferMetal* AsBuffer(GfxBuffer* buffer)
{
    return static_cast<BufferMetal*>(buffer);
}

// The built-in matrices' slots in a stage's constant buffers, found when programs are bound.
struct BuiltinMatrixSlot
{
    int32_t entry = -1;
    int32_t offset = -1;
};
}

// ---- fixed-function flags

void GfxDeviceMetal::SetGlobalInvertedWinding(bool flip)
{
    if (flip == m_TargetFlip)
        return;
    m_TargetFlip = flip;
    m_RasterDirty = m_DepthStencilDirty = 1;
}

void GfxDeviceMetal::SetInvertedWinding(bool inverted)
{
    if (inverted == m_UserBackface)
        return;
    m_UserBackface = inverted;
    m_RasterDirty = m_DepthStencilDirty = 1;
}

void GfxDeviceMetal::SetForceCullMode(int32_t mode)
{
    if (mode == m_MetalForcedCullMode)
        return;
    m_MetalForcedCullMode = mode;
    m_RasterDirty = 1;
}

void GfxDeviceMetal::SetWireframe(bool wireframe)
{
    if (wireframe != m_Wireframe)
        m_RasterDirty = 1;
    m_Wireframe = wireframe;
}

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RasterDirty = 1;
}

// ---- buffer bindings

void GfxDeviceMetal::BindingRange::Mark(int32_t index)
{
    lowestRecent = lowestRecent < 0 ? index : std::min(lowestRecent, index);
    highestRecent = std::max(highestRecent, index);
    lowestEver = lowestEver < 0 ? index : std::min(lowestEver, index);
    highestEver = std::max(highestEver, index);
}

void GfxDeviceMetal::ResetBufferBindings()
{
    for (BufferStage& stage : m_BufferStages)
        stage = BufferStage();
}

void GfxDeviceMetal::SetBuffer(int32_t stage, int32_t index, const MTLRef<MTLBuffer>& buffer, uint64_t offset,
    bool flushNow)
{
    if (stage < 0 || stage >= kBufferStages || index < 0 || index >= kBufferSlots)
        return;
    BufferStage& s = m_BufferStages[stage];
    if (s.buffers[index] != buffer)
    {
        s.buffers[index] = buffer;
        s.offsets[index] = offset;
        s.bufferChanges.Mark(index);
        s.offsetChanges.Mark(index);
        if (flushNow)
            FlushBuffers(stage, stage);
    }
    else if (s.offsets[index] != offset)
    {
        s.offsets[index] = offset;
        s.offsetChanges.Mark(index);
        if (s.bufferChanges.lowestRecent < 0 || flushNow)
            FlushBuffers(stage, stage);
    }
    else if (flushNow)
        FlushBuffers(stage, stage);
}

void GfxDeviceMetal::FlushBuffers(int32_t firstStage, int32_t lastStage)
{
    const bool offsetSetters = GetGraphicsCapsMetal().metalHasBufferOffsetSetters;
    for (int32_t stage = std::max(firstStage, 0); stage <= std::min(lastStage, kBufferStages - 1); ++stage)
    {
        BufferStage& s = m_BufferStages[stage];
        if (s.offsetChanges.lowestRecent < 0)
            continue;
        MTLComputeCommandEncoder* compute = stage == 0 ? GetComputeEncoder() : nullptr;
        MTLRenderCommandEncoder* render = stage == 0 ? nullptr : m_Context.renderEncoder.get();
        if (compute == nullptr && render == nullptr)
            continue; // kept for the next encoder
        const int32_t lo = s.offsetChanges.lowestRecent, hi = s.offsetChanges.highestRecent;
        const uint64_t count = uint64_t(hi - lo + 1);
        MTLBuffer* buffers[kBufferSlots];
        for (int32_t i = lo; i <= hi; ++i)
            buffers[i] = s.buffers[i].get();
        if (lo == hi && s.bufferChanges.lowestRecent < 0 && offsetSetters)
        {
            if (compute != nullptr)
                compute->setBufferOffset(s.offsets[lo], uint64_t(lo));
            else if (stage == 1)
                render->setVertexBufferOffset(s.offsets[lo], uint64_t(lo));
            else
                render->setFragmentBufferOffset(s.offsets[lo], uint64_t(lo));
        }
        else if (lo == hi)
        {
            if (compute != nullptr)
                compute->setBuffer(buffers[lo], s.offsets[lo], uint64_t(lo));
            else if (stage == 1)
                render->setVertexBuffer(buffers[lo], s.offsets[lo], uint64_t(lo));
            else
                render->setFragmentBuffer(buffers[lo], s.offsets[lo], uint64_t(lo));
        }
        else if (compute != nullptr)
            compute->setBuffers(buffers + lo, s.offsets + lo, uint64_t(lo), count);
        else if (stage == 1)
            render->setVertexBuffers(buffers + lo, s.offsets + lo, uint64_t(lo), count);
        else
            render->setFragmentBuffers(buffers + lo, s.offsets + lo, uint64_t(lo), count);
        s.offsetChanges.ClearRecent();
        s.bufferChanges.ClearRecent();
    }
}

bool GfxDeviceMetal::BindBufferById(ComputeBufferID id, int32_t index, int32_t stage, bool writtenByGPU)
{
    BufferMetal* buffer = GetComputeBuffer(id);
    if (buffer == nullptr)
        return false;
    buffer->allocation.frame = m_Scratch.CurrentFrame();
    SetBuffer(stage, index, buffer->allocation.buffer, buffer->allocation.offset, false);
    if (writtenByGPU)
    {
        EnsureCommandBuffer();
        buffer->gpuWriter = m_Context.commandBuffer;
        if (buffer->hasCounter)
            buffer->counterUser = m_Context.commandBuffer;
    }
    return true;
}

// ---- constant buffers and programs

void GfxDeviceMetal::WriteDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount)
{
    const int32_t entry = m_ConstantBuffers->GetDrawCallInfo();
    if (entry < 0)
        return;
    const uint32_t info[4] = {firstInstance, std::max(instanceCount, 1u), 0, 0};
    m_ConstantBuffers->Write(entry, 0, info, sizeof(info));
    m_ConstantBuffers->BindDrawGroup(*this);
}

void GfxDeviceMetal::UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size)
{
    if (data == nullptr || size > 0xFFFFFFFFu)
        return;
    const int32_t entry = m_ConstantBuffers->Find(id);
    if (entry >= 0)
        m_ConstantBuffers->Write(entry, 0, data, uint32_t(size));
}

const uint8_t* GfxDeviceMetal::WriteProgramParameterValues(int32_t stage, const GpuProgramParameters& parameters,
    const uint8_t* stream)
{
    auto elementBytes = [](int32_t index, int32_t scalars, int32_t vectors) {
        return index < scalars ? 4 : index < scalars + vectors ? 16 : 64;
    };
    // Metal programs keep every value in constant buffers: the global records are read past.
    for (;;)
    {
        uint32_t header;
        std::memcpy(&header, stream, 4);
        stream += 4;
        if ((header & 0xFFFFu) == 0xFFFFu)
            break;
        stream += size_t(elementBytes(int32_t(header & 0xFFFFu), parameters.scalarCount, parameters.vectorCount))
            * (header >> 16);
    }
    for (const GpuProgramParameters::ConstantBufferParam& cb : parameters.constantBuffers)
    {
        const int32_t entry = m_ConstantBuffers->Find(uint64_t(uint32_t(cb.size)) << 32 | uint32_t(cb.nameID));
        for (;;)
        {
            uint32_t header;
            std::memcpy(&header, stream, 4);
            stream += 4;
            if ((header & 0xFFFFu) == 0xFFFFu)
                break;
            const uint32_t index = header & 0xFFFFu, count = header >> 16;
            const int32_t bytes = elementBytes(int32_t(index), cb.scalarCount, cb.vectorCount);
            if (entry >= 0 && index < cb.values.size())
            {
                const GpuProgramParameters::ValueParam& value = cb.values[index];
                const uint32_t elements = std::min<uint32_t>(count, uint32_t(std::max(value.arraySize, 1)));
                const uint32_t perElement = bytes == 64 ? 16 : value.columnCount <= 1 ? 1 : value.columnCount == 2 ? 2 : 4;
                std::vector<float> floats(size_t(elements) * perElement);
                for (uint32_t e = 0; e < elements; ++e)
                    std::memcpy(&floats[size_t(e) * perElement], stream + size_t(e) * bytes, perElement * 4);
                std::vector<uint8_t> converted(floats.size() * 4);
                const size_t written =
                    WriteMetalParameterValues(converted.data(), floats.data(), floats.size(), value.type);
                if (value.index >= 0)
                    m_ConstantBuffers->Write(entry, uint32_t(value.index), converted.data(), uint32_t(written));
            }
            stream += size_t(bytes) * count;
        }
    }
    return ReadTextureBlock(stream, *this, stage);
}

void GfxDeviceMetal::SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount],
    const void* parameterBlocks, const uint8_t* valueData)
{
    EnsureRenderPass();
    m_ConstantBuffers->Clear();
    for (int32_t s = 0; s < kShaderStageCount; ++s)
        m_Stages[s] = stages[s];
    for (int32_t s : {int32_t(kGpuProgramStageVertex), int32_t(kGpuProgramStageFragment)})
    {
        if (m_Stages[s].program == nullptr || m_Stages[s].parameters == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBufferParam& cb : m_Stages[s].parameters->constantBuffers)
            if (cb.size > 0)
                m_ConstantBuffers->Register(uint64_t(uint32_t(cb.size)) << 32 | uint32_t(cb.nameID), uint32_t(cb.size),
                    cb.kind, s, cb.bindIndex);
    }
    const void* const* blocks = static_cast<const void* const*>(parameterBlocks);
    for (int32_t s : {int32_t(kGpuProgramStageVertex), int32_t(kGpuProgramStageFragment)})
    {
        if (m_Stages[s].program == nullptr || m_Stages[s].parameters == nullptr)
            continue;
        const uint8_t* stream = blocks != nullptr ? static_cast<const uint8_t*>(blocks[s])
            : s == kGpuProgramStageVertex ? valueData : nullptr;
        if (stream != nullptr)
            WriteProgramParameterValues(s, *m_Stages[s].parameters, stream);
    }
}

bool GfxDeviceMetal::IsShaderActive(int32_t stage)
{
    if (stage < 0 || stage >= kShaderStageCount)
        return false;
    if (stage == 4 || stage == 5)
    {
        const auto* vertex = dynamic_cast<const GpuProgramMetal*>(m_Stages[kGpuProgramStageVertex].program);
        return vertex != nullptr && vertex->patchControlPointCount > 0;
    }
    return m_Stages[stage].program != nullptr;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    for (GpuShaderStageProgram& stage : m_Stages)
        if (stage.program == program && program != nullptr)
            stage = GpuShaderStageProgram();
    delete program;
}

void GfxDeviceMetal::WriteBuiltinMatrices()
{
    using GfxDeviceMetalDrawsDetail::BuiltinMatrixSlot;
    Matrix4x4f values[kPerDrawMatrixCount];
    values[0] = GetWorldMatrix();
    InvertAffineMatrix(values[0], values[1]);
    values[2] = GetViewMatrix();
    InvertAffineMatrix(values[2], values[3]);
    values[4] = GetDeviceProjectionMatrix();
    MultiplyMatrices4x4(values[4], values[2], values[5]);
    for (int32_t s : {int32_t(kGpuProgramStageVertex), int32_t(kGpuProgramStageFragment)})
    {
        const GpuProgramParameters* parameters = m_Stages[s].parameters;
        if (m_Stages[s].program == nullptr || parameters == nullptr)
            continue;
        for (int32_t k = 0; k < kPerDrawMatrixCount; ++k)
        {
            const GpuProgramParameters::BuiltinMatrixParam& matrix = parameters->builtinMatrices[k];
            if (matrix.index < 0 || matrix.constantBufferKey == 0)
                continue;
            const int32_t entry = m_ConstantBuffers->Find(matrix.constantBufferKey);
            if (entry >= 0)
                m_ConstantBuffers->Write(entry, uint32_t(matrix.index), values[k].m_Data, sizeof(values[k].m_Data));
        }
    }
}

void GfxDeviceMetal::BeforeDrawCall()
{
    EnsureRenderPass();
    WriteBuiltinMatrices();
    SinglePassStereoSupport& stereo = GetSinglePassStereoSupport();
    stereo.BeginSingleEyeDraw();
    SetStereoEyeConstants(stereo.GetCurrentEye(), false);
    // Fragment programs write the random-write targets at their indices.
    for (int32_t i = 0; i <= m_RandomWriteHighest; ++i)
    {
        if (m_RandomWriteTextures[i] != 0)
        {
            const GfxTextureParam texture{i, -1, 0, m_RandomWriteTextures[i]};
            SetTextures(kGpuProgramStageFragment, 1, &texture);
        }
        else if (m_RandomWriteBuffers[i] != 0)
            BindBufferById(m_RandomWriteBuffers[i], i, kGpuProgramStageFragment, true);
    }
    FlushBuffers(1, 2);
}

void GfxDeviceMetal::SetStereoEyeConstants(int32_t eye, bool applyOnly)
{
    const int32_t eyeIndex = m_ConstantBuffers->GetStereoEyeIndex();
    if (eyeIndex >= 0)
    {
        const uint32_t value[4] = {uint32_t(eye == SinglePassStereoSupport::kMonoEye ? 0 : eye), 0, 0, 0};
        m_ConstantBuffers->Write(eyeIndex, 0, value, sizeof(value));
    }
    if (applyOnly)
    {
        m_ConstantBuffers->BindDrawGroup(*this);
        return;
    }
    const int32_t globals = m_ConstantBuffers->GetStereoGlobals();
    if (globals >= 0)
    {
        // The mono view lives in the first image, the eye pair in the second.
        const StereoGlobals& image = GetSinglePassStereoSupport().GetGlobalsImage(
            eye == SinglePassStereoSupport::kMonoEye ? 0 : 1);
        const uint32_t size = std::min<uint32_t>(sizeof(StereoGlobals), m_ConstantBuffers->GetEntries()[size_t(globals)].size);
        m_ConstantBuffers->Write(globals, 0, &image, size);
    }
    m_ConstantBuffers->BindGroups(*this);
}

// ---- draws

uint32_t GfxDeviceMetal::FirstVertexBufferSlot() const
{
    // Vertex streams follow every buffer the vertex program binds itself.
    const GpuProgramParameters* parameters = m_Stages[kGpuProgramStageVertex].parameters;
    int32_t first = 0;
    if (parameters != nullptr)
    {
        for (const GpuProgramParameters::ConstantBufferParam& cb : parameters->constantBuffers)
            first = std::max(first, cb.bindIndex + 1);
        for (const GpuProgramParameters::BufferParam& buffer : parameters->bufferParams)
            first = std::max(first, buffer.index + 1);
    }
    return uint32_t(std::min(first, kBufferSlots - 1));
}

bool GfxDeviceMetal::PrepareDraw(VertexDeclaration* declaration, const VertexStream* streams, int32_t streamCount,
    bool callBeforeDrawCall)
{
    using namespace GfxDeviceMetalDrawsDetail;
    auto* vertex = dynamic_cast<GpuProgramMetal*>(m_Stages[kGpuProgramStageVertex].program);
    auto* fragment = dynamic_cast<GpuProgramMetal*>(m_Stages[kGpuProgramStageFragment].program);
    if (vertex == nullptr || fragment == nullptr)
        return false;
    // The key names the open pass's formats, so the pass opens first.
    EnsureRenderPass();
    if (m_Context.renderEncoder == nullptr)
        return false;
    metal::PipeKey key;
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.vertexDeclaration = declaration;
    key.blendState = m_Context.blendState;
    std::memset(key.streamStrides, 0xFF, sizeof(key.streamStrides));
    for (int32_t j = 0; j < std::min(streamCount, 4); ++j)
        key.streamStrides[j] = uint8_t(std::min<uint32_t>(streams[j].stride, 0xFE));
    key.renderPassFormatsIndex = m_RenderPassFormatsIndex;
    key.firstVertexBufferIndex = uint16_t(FirstVertexBufferSlot());
    key.attachmentRemap = m_FragmentInputRemap;
    key.tessellated = vertex->patchControlPointCount > 0 ? 1 : 0;
    MTLRef<MTLRenderPipelineState> pipeline = GetRenderPipelineState(*vertex, key);
    if (pipeline == nullptr)
        return false;
    m_LastPipeKey = key;
    if (callBeforeDrawCall)
        BeforeDrawCall();
    MTLRenderCommandEncoder& encoder = *m_Context.renderEncoder;
    if (pipeline.get() != m_CurrentPipeline)
    {
        encoder.setRenderPipelineState(pipeline.get());
        m_CurrentPipeline = pipeline.get();
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = 0;
        DepthStencilKey depthKey = MakeDepthStencilKey();
        const RenderSurfaceBase* depth = m_Context.setup.depth;
        if (depth != nullptr && (depth->flags & kSurfaceHidesDepthFromPipeline) != 0)
            depthKey.hasDepthAttachment = depthKey.hasStencilAttachment = 0;
        MTLRef<MTLDepthStencilState> state = GetDepthStencilState(depthKey);
        if (depthKey.hasDepthAttachment)
            encoder.setDepthStencilState(state.get());
        encoder.setStencilReferenceValue(uint32_t(m_Context.stencilRef));
    }
    if (m_Context.rasterState != nullptr && m_RasterDirty)
    {
        m_RasterDirty = 0;
        const GfxRasterState& raster = m_Context.rasterState->sourceState;
        const int32_t cull = m_MetalForcedCullMode != -1 ? m_MetalForcedCullMode : raster.cullMode;
        encoder.setCullMode(cull == 1 ? kMTLCullFront : cull == 2 ? kMTLCullBack : kMTLCullNone);
        const bool counterClockwise = (m_TargetFlip != GetInvertProjectionMatrix()) != m_UserBackface;
        encoder.setFrontFacingWinding(counterClockwise ? kMTLWindingCounterClockwise : kMTLWindingClockwise);
        float bias = 0.0f, slopeBias = 0.0f;
        GetGlobalDepthBias(&bias, &slopeBias);
        // Depth is reversed, so the biases are negated.
        encoder.setDepthBias(-(float(raster.depthBias) + bias), -(raster.slopeScaledDepthBias + slopeBias), 0.0f);
        if (MTLProtocolHasMethod(MTLProtocolRenderCommandEncoder, "setDepthClipMode:"))
            encoder.setDepthClipMode(raster.depthClip == 0 ? kMTLDepthClamp : kMTLDepthClip);
        encoder.setTriangleFillMode(m_Wireframe ? kMTLFillModeLines : kMTLFillModeFill);
    }
    return true;
}

void GfxDeviceMetal::BindVertexStreams(const VertexStream* streams, int32_t streamCount, uint32_t baseVertex)
{
    const uint32_t first = FirstVertexBufferSlot();
    for (int32_t j = 0; j < streamCount && first + uint32_t(j) < uint32_t(kBufferSlots); ++j)
    {
        BufferMetal* buffer = GfxDeviceMetalDrawsDetail::AsBuffer(streams[j].buffer);
        if (buffer == nullptr)
            continue;
        buffer->allocation.frame = m_Scratch.CurrentFrame();
        SetBuffer(1, int32_t(first) + j, buffer->allocation.buffer,
            uint64_t(buffer->allocation.offset) + uint64_t(baseVertex) * streams[j].stride + buffer->counterPrefix,
            false);
    }
}

void GfxDeviceMetal::CountDraw(int32_t topology, uint32_t count, uint32_t vertices, uint32_t instances, bool first)
{
    GfxDeviceStats& stats = GetFrameStatsForWriting();
    stats.drawCalls += 1;
    stats.triangles += uint64_t(instances) * GfxDeviceMetalDrawsDetail::PrimitiveCount(topology, count);
    stats.vertices += uint64_t(instances) * vertices;
    if (first)
        stats.batches += 1;
}

void GfxDeviceMetal::DrawRanges(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t instanceShift)
{
    using namespace GfxDeviceMetalDrawsDetail;
    MTLRenderCommandEncoder& encoder = *m_Context.renderEncoder;
    BufferMetal* indices = AsBuffer(indexBuffer);
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        WriteDrawCallInfo(range.firstInstance, range.instanceCount);
        BindVertexStreams(streams, streamCount, indices != nullptr ? range.baseVertex : 0);
        FlushBuffers(1, 2);
        const uint32_t instances = std::max(range.instanceCount, 1u) << instanceShift;
        const uint32_t type = PrimitiveType(range.topology);
        if (indices != nullptr)
        {
            indices->allocation.frame = m_Scratch.CurrentFrame();
            encoder.drawIndexedPrimitives(type, range.indexCount, IndexType(indexStride), indices->allocation.buffer.get(),
                uint64_t(indices->allocation.offset) + range.firstIndex + indices->counterPrefix, instances);
        }
        else
            encoder.drawPrimitives(type, range.firstVertex, range.vertexCount, instances);
        CountDraw(range.topology, indices != nullptr ? range.indexCount : range.vertexCount, range.vertexCount,
            instances, r == 0);
    }
}

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    SinglePassStereoSupport& stereo = GetSinglePassStereoSupport();
    stereo.Draw(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    stereo.EndSingleEyeDraw();
}

void GfxDeviceMetal::DrawBuffersStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
    uint32_t, int32_t instanceShift)
{
    if (declaration == nullptr || !PrepareDraw(declaration, streams, streamCount, true))
        return;
    DrawRanges(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, instanceShift);
}

template<typename Draw>
void GfxDeviceMetal::DrawForEyes(Draw draw)
{
    SinglePassStereoSupport& stereo = GetSinglePassStereoSupport();
    const int32_t mode = GetStereoMode();
    if (mode != kStereoModeSideBySide)
    {
        draw(mode == kStereoModeInstanced ? 1 : 0);
        return;
    }
    const int32_t mask = GetStereoActiveEye();
    auto drawn = [mask](int32_t eye) { return (mask & (eye == 0 ? 1 : 2)) != 0; };
    if (drawn(stereo.GetCurrentEye()))
        draw(0);
    const int32_t other = stereo.GetCurrentEye() == 0 ? 1 : 0;
    if (!drawn(other))
        return;
    stereo.SwitchEye();
    FlushBuffers(1, 2);
    draw(0);
}

void GfxDeviceMetal::DrawIndirectArguments(uint32_t primitiveType, BufferMetal* indexBuffer, int32_t indexStride,
    BufferMetal& arguments, uint32_t offset)
{
    using namespace GfxDeviceMetalDrawsDetail;
    MTLRenderCommandEncoder& encoder = *m_Context.renderEncoder;
    const uint64_t address = uint64_t(arguments.allocation.offset) + arguments.counterPrefix + offset;
    arguments.allocation.frame = m_Scratch.CurrentFrame();
    if (indexBuffer != nullptr)
        indexBuffer->allocation.frame = m_Scratch.CurrentFrame();
    const uint64_t indexOffset = indexBuffer != nullptr ? indexBuffer->allocation.offset + indexBuffer->counterPrefix : 0;
    if (GetGraphicsCapsMetal().metalHasIndirectDraw)
    {
        if (indexBuffer != nullptr)
            encoder.drawIndexedPrimitivesIndirect(primitiveType, IndexType(indexStride),
                indexBuffer->allocation.buffer.get(), indexOffset, arguments.allocation.buffer.get(), address);
        else
            encoder.drawPrimitivesIndirect(primitiveType, arguments.allocation.buffer.get(), address);
        return;
    }
    // The GPU family cannot read the arguments itself: read them here, inside the buffer only.
    const uint32_t words = indexBuffer != nullptr ? 2 : 3;
    if (arguments.allocation.cpu == nullptr || uint64_t(offset) + words * 4 > arguments.GetDataSize())
    {
        ErrorString("Metal: indirect arguments out of bounds");
        return;
    }
    uint32_t values[3] = {};
    std::memcpy(values, arguments.allocation.cpu + address, words * 4);
    if (indexBuffer != nullptr)
        encoder.drawIndexedPrimitives(primitiveType, values[0], IndexType(indexStride),
            indexBuffer->allocation.buffer.get(), indexOffset, values[1]);
    else
        encoder.drawPrimitives(primitiveType, values[2], values[0], values[1]);
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
    VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset)
{
    BufferMetal* arguments = GetComputeBuffer(ComputeBufferID(argsBuffer));
    if (declaration == nullptr || arguments == nullptr || !PrepareDraw(declaration, streams, streamCount, true))
        return;
    BindVertexStreams(streams, streamCount, 0);
    WriteDrawCallInfo(0, 0);
    FlushBuffers(1, 2);
    BufferMetal* indices = GfxDeviceMetalDrawsDetail::AsBuffer(indexBuffer);
    const int32_t indexStride = indices != nullptr && indices->GetDesc().stride == 4 ? 4 : 2;
    const uint32_t type = GfxDeviceMetalDrawsDetail::PrimitiveType(topology);
    DrawForEyes([&](int32_t) { DrawIndirectArguments(type, indices, indexStride, *arguments, argsOffset); });
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}

void GfxDeviceMetal::DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount)
{
    if (!PrepareDraw(nullptr, nullptr, 0, true))
        return;
    const uint32_t type = GfxDeviceMetalDrawsDetail::PrimitiveType(primitiveType);
    const uint32_t vertices = uint32_t(std::max(vertexCount, 0));
    bool first = true;
    DrawForEyes([&](int32_t shift) {
        const uint32_t instances = uint32_t(std::max(instanceCount, 1)) << shift;
        m_Context.renderEncoder->drawPrimitives(type, 0, vertices, instances);
        CountDraw(primitiveType, vertices, vertices, instances, first);
        first = false;
    });
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}

void GfxDeviceMetal::DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
    int32_t instanceCount, int32_t firstIndex)
{
    BufferMetal* indices = GfxDeviceMetalDrawsDetail::AsBuffer(indexBuffer);
    if (indices == nullptr || !PrepareDraw(nullptr, nullptr, 0, true))
        return;
    const int32_t stride = indices->GetDesc().stride == 4 ? 4 : 2;
    const uint32_t type = GfxDeviceMetalDrawsDetail::PrimitiveType(primitiveType);
    const uint32_t count = uint32_t(std::max(indexCount, 0));
    bool first = true;
    DrawForEyes([&](int32_t shift) {
        const uint32_t instances = uint32_t(std::max(instanceCount, 1)) << shift;
        indices->allocation.frame = m_Scratch.CurrentFrame();
        m_Context.renderEncoder->drawIndexedPrimitives(type, count, GfxDeviceMetalDrawsDetail::IndexType(stride),
            indices->allocation.buffer.get(),
            uint64_t(indices->allocation.offset) + indices->counterPrefix + uint64_t(std::max(firstIndex, 0)) * stride,
            instances);
        CountDraw(primitiveType, count, count, instances, first);
        first = false;
    });
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}

void GfxDeviceMetal::DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset)
{
    BufferMetal* arguments = GetComputeBuffer(args);
    if (arguments == nullptr || !PrepareDraw(nullptr, nullptr, 0, true))
        return;
    const uint32_t type = GfxDeviceMetalDrawsDetail::PrimitiveType(primitiveType);
    DrawForEyes([&](int32_t) { DrawIndirectArguments(type, nullptr, 2, *arguments, argsOffset); });
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}

void GfxDeviceMetal::DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer,
    ComputeBufferID args, uint32_t argsOffset)
{
    BufferMetal* indices = GfxDeviceMetalDrawsDetail::AsBuffer(indexBuffer);
    BufferMetal* arguments = GetComputeBuffer(args);
    if (indices == nullptr || arguments == nullptr || !PrepareDraw(nullptr, nullptr, 0, true))
        return;
    const int32_t stride = indices->GetDesc().stride == 4 ? 4 : 2;
    const uint32_t type = GfxDeviceMetalDrawsDetail::PrimitiveType(primitiveType);
    DrawForEyes([&](int32_t) { DrawIndirectArguments(type, indices, stride, *arguments, argsOffset); });
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}
