#include "Runtime/Testing/JournalGfxDevice.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace KelvoTesting
{
namespace JournalDetail
{
template<typename State, typename Key>
const State* FindOrAdd(std::vector<std::unique_ptr<State>>& states, const Key& key)
{
    for (const std::unique_ptr<State>& state : states)
    {
        if (std::memcmp(&state->sourceState, &key, sizeof(Key)) == 0)
            return state.get();
    }
    states.push_back(std::make_unique<State>());
    std::memcpy(&states.back()->sourceState, &key, sizeof(Key));
    return states.back().get();
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}
}

JournalGfxDevice::JournalGfxDevice()
    : m_Previous(SetGfxDevice(this))
    , m_Installed(true)
{
    CreateBackBuffer();
}

JournalGfxDevice::JournalGfxDevice(GraphicsDeviceType renderer)
{
    SetRenderer(renderer);
    CreateBackBuffer();
}

void JournalGfxDevice::CreateBackBuffer()
{
    m_BackBufferColor = AllocRenderSurfaceObject(true);
    m_BackBufferDepth = AllocRenderSurfaceObject(false);
    m_BackBufferColor->backBuffer = m_BackBufferDepth->backBuffer = 1;
}

JournalGfxDevice::~JournalGfxDevice()
{
    ReleaseDeviceResources();
    DeallocRenderSurfaceObject(m_BackBufferColor);
    DeallocRenderSurfaceObject(m_BackBufferDepth);
    if (GetGfxDevicePtr() == this)
        SetGfxDevice(m_Installed ? m_Previous : nullptr);
    if (GetRealGfxDevicePtr() == this)
        SetRealGfxDevice(nullptr);
}

// ---- frame and state operations

bool JournalGfxDevice::IsValidState()
{
    const bool valid = invalidStateAnswers <= 0;
    if (!valid)
        --invalidStateAnswers;
    Record(valid ? "IsValidState 1" : "IsValidState 0");
    return valid;
}

bool JournalGfxDevice::HandleInvalidState()
{
    Record(handleInvalidStateSucceeds ? "HandleInvalidState 1" : "HandleInvalidState 0");
    return handleInvalidStateSucceeds;
}

void JournalGfxDevice::BeginFrame()
{
    Record("BeginFrame");
    GfxDevice::BeginFrame();
}

void JournalGfxDevice::EndFrame()
{
    Record("EndFrame");
    GfxDevice::EndFrame();
}

void JournalGfxDevice::FinishFrameCommands(int32_t frameEndCode)
{
    Record("FinishFrameCommands " + std::to_string(frameEndCode));
}

void JournalGfxDevice::PresentFrame(int32_t display)
{
    Record("PresentFrame " + std::to_string(display));
}

int32_t JournalGfxDevice::GetPresentTiming()
{
    return presentTiming;
}

void JournalGfxDevice::ResetFrameStats()
{
    Record("ResetFrameStats");
    GfxDevice::ResetFrameStats();
}

void JournalGfxDevice::SetActiveDisplay(uint32_t display)
{
    Record("SetActiveDisplay " + std::to_string(display));
    GfxDevice::SetActiveDisplay(display);
}

void JournalGfxDevice::SetStereoTarget(int32_t eye)
{
    Record("SetStereoTarget " + std::to_string(eye));
    GfxDevice::SetStereoTarget(eye);
}

void JournalGfxDevice::SetSRGBWrite(bool enable)
{
    Record(enable ? "SetSRGBWrite 1" : "SetSRGBWrite 0");
    GfxDevice::SetSRGBWrite(enable);
}

bool JournalGfxDevice::GetSRGBWrite()
{
    return GfxDevice::GetSRGBWrite();
}

void JournalGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    Record(enable ? "SetInvertProjectionMatrix 1" : "SetInvertProjectionMatrix 0");
    GfxDevice::SetInvertProjectionMatrix(enable);
}

void JournalGfxDevice::BeforePluginEvent()
{
    Record("BeforePluginEvent");
    GfxDevice::BeforePluginEvent();
}

void JournalGfxDevice::AfterPluginEvent()
{
    Record("AfterPluginEvent");
    GfxDevice::AfterPluginEvent();
}

// ---- the concrete device's operations

void JournalGfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf&, float, int32_t)
{
    Record("Clear " + std::to_string(clearFlags));
}

const DeviceBlendState* JournalGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return JournalDetail::FindOrAdd(m_BlendStates, state);
}

const DeviceDepthState* JournalGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return JournalDetail::FindOrAdd(m_DepthStates, state);
}

const DeviceStencilState* JournalGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return JournalDetail::FindOrAdd(m_StencilStates, state);
}

const DeviceRasterState* JournalGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return JournalDetail::FindOrAdd(m_RasterStates, state);
}

void JournalGfxDevice::SetBlendState(const DeviceBlendState*)
{
    Record("SetBlendState");
}

void JournalGfxDevice::SetRasterState(const DeviceRasterState*)
{
    Record("SetRasterState");
}

void JournalGfxDevice::SetDepthState(const DeviceDepthState*)
{
    Record("SetDepthState");
}

void JournalGfxDevice::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    boundStencilState = state;
    Record("SetStencilState " + std::to_string(stencilRef));
}

void JournalGfxDevice::SetGlobalInvertedWinding(bool inverted)
{
    Record(inverted ? "SetGlobalInvertedWinding 1" : "SetGlobalInvertedWinding 0");
}

void JournalGfxDevice::SetForceCullMode(int32_t cullMode)
{
    Record("SetForceCullMode " + std::to_string(cullMode));
}

void JournalGfxDevice::SetWireframe(bool wireframe)
{
    Record(wireframe ? "SetWireframe 1" : "SetWireframe 0");
    m_Wireframe = wireframe;
}

bool JournalGfxDevice::GetWireframe()
{
    return m_Wireframe;
}

void JournalGfxDevice::SetInvertedWinding(bool inverted)
{
    Record(inverted ? "SetInvertedWinding 1" : "SetInvertedWinding 0");
}

void JournalGfxDevice::SetViewport(const RectInt& rect)
{
    Record("SetViewport");
    m_Viewport = rect;
}

RectInt JournalGfxDevice::GetViewport()
{
    return m_Viewport;
}

void JournalGfxDevice::SetScissorRect(const RectInt& rect)
{
    Record("SetScissorRect");
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

void JournalGfxDevice::DisableScissor()
{
    Record("DisableScissor");
    m_ScissorEnabled = false;
}

bool JournalGfxDevice::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt JournalGfxDevice::GetScissorRect()
{
    return m_Scissor;
}

void JournalGfxDevice::SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam*)
{
    Record("SetTextures " + std::to_string(shaderType) + " " + std::to_string(count));
}

void JournalGfxDevice::SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    m_SamplingParams = params;
    Record("SetTextureSamplingParams " + std::to_string(texture));
}

void JournalGfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    Record("SetShaderPropertiesCopied");
    if (!keepCopiedProperties)
        return;
    std::vector<uint8_t> flat(properties.GetFlatSize());
    properties.WriteFlat(flat.data());
    m_CopiedProperties.push_back(std::move(flat));
}

void JournalGfxDevice::SetInstancingConstantBuffers(const uint64_t*, const uint64_t* keys, int32_t count,
    int32_t instanceCount)
{
    std::string line = "SetInstancingConstantBuffers " + std::to_string(count) + " " + std::to_string(instanceCount);
    for (int32_t i = 0; i < count; ++i)
        line += " " + std::to_string(keys[i] >> 32);
    Record(line);
}

void JournalGfxDevice::UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size)
{
    Record("UpdateConstantBuffer " + std::to_string(size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_ConstantBufferUpdates.emplace_back(id, std::vector<uint8_t>(bytes, bytes + size));
}

void JournalGfxDevice::DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount)
{
    Record("DrawNullGeometry " + std::to_string(primitiveType) + " " + std::to_string(vertexCount) + " "
        + std::to_string(instanceCount));
}

void JournalGfxDevice::DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID, uint32_t argsOffset)
{
    Record("DrawNullGeometryIndirect " + std::to_string(primitiveType) + " " + std::to_string(argsOffset));
}

void JournalGfxDevice::DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
    int32_t instanceCount, int32_t baseVertex)
{
    m_NullGeometryIndexBuffers.push_back(indexBuffer);
    Record("DrawIndexedNullGeometry " + std::to_string(primitiveType) + " " + std::to_string(indexCount) + " "
        + std::to_string(instanceCount) + " " + std::to_string(baseVertex));
}

void JournalGfxDevice::DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer,
    ComputeBufferID, uint32_t argsOffset)
{
    m_NullGeometryIndexBuffers.push_back(indexBuffer);
    Record("DrawIndexedNullGeometryIndirect " + std::to_string(primitiveType) + " " + std::to_string(argsOffset));
}

GpuProgram* JournalGfxDevice::CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
    GpuProgramCreationParams&)
{
    Record("CreateGpuProgram " + std::to_string(programType) + " " + std::to_string(code.size()));
    GpuProgram* program = new GpuProgram();
    if (programSupported && !programSupported(programType, code))
        program->notSupported = true;
    program->vertexChannelMask = programChannelMask;
    return program;
}

void JournalGfxDevice::SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount], const void*,
    const uint8_t*)
{
    std::string line = "SetShadersThreadable ";
    for (int s = 0; s < kShaderStageCount; ++s)
    {
        boundStages[s] = stages[s];
        if (stages[s].program != nullptr)
            line += std::to_string(s);
    }
    Record(line);
}

void JournalGfxDevice::SetStencilRef(int32_t stencilRef)
{
    GfxThreadableDevice::SetStencilRef(stencilRef);
    Record("SetStencilRef " + std::to_string(stencilRef));
}

bool JournalGfxDevice::IsShaderActive(int32_t)
{
    return shaderActive;
}

void JournalGfxDevice::DestroyGpuProgramParameters(GpuProgramParameters*)
{
    Record("DestroyGpuProgramParameters");
}

JournalGfxDevice::Buffer* JournalGfxDevice::Find(GfxBuffer* buffer) const
{
    for (const std::unique_ptr<Buffer>& owned : m_Buffers)
    {
        if (owned.get() == buffer)
            return owned.get();
    }
    return nullptr;
}

GfxBuffer* JournalGfxDevice::CreateGfxBuffer(const GfxBufferDesc& desc)
{
    if (refuseBuffer && refuseBuffer(desc))
        return nullptr;
    Record("CreateGfxBuffer " + std::to_string(desc.target) + " " + JournalDetail::Number(desc.size));
    m_Buffers.push_back(std::make_unique<Buffer>(desc));
    LinkDeviceBuffer(m_Buffers.back().get());
    return m_Buffers.back().get();
}

void JournalGfxDevice::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    Buffer* owned = Find(buffer);
    if (owned == nullptr)
        return;
    owned->bytes.assign(static_cast<size_t>(owned->GetBufferSize()), 0);
    if (data != nullptr)
        std::memcpy(owned->bytes.data(), data, owned->bytes.size());
}

void JournalGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    InitializeBuffer(buffer, data, flags);
}

void* JournalGfxDevice::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    Buffer* owned = Find(buffer);
    if (owned == nullptr || buffer == unmappableBuffer || offset + size > owned->bytes.size())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_WriteMutex);
    OpenWrite& write = m_OpenWrites[buffer];
    write.offset = offset;
    write.staging.assign(static_cast<size_t>(size == 0 && offset == 0 ? owned->bytes.size() : size), 0);
    return write.staging.data();
}

void JournalGfxDevice::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    Buffer* owned = Find(buffer);
    if (owned == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_WriteMutex);
    m_EndedWrites.emplace_back(buffer, bytesWritten);
    auto it = m_OpenWrites.find(buffer);
    if (it == m_OpenWrites.end())
        return;
    const uint64_t count = std::min<uint64_t>(bytesWritten, it->second.staging.size());
    std::memcpy(owned->bytes.data() + it->second.offset, it->second.staging.data(), static_cast<size_t>(count));
    m_OpenWrites.erase(it);
}

std::vector<std::pair<GfxBuffer*, uint64_t>> JournalGfxDevice::EndedWrites()
{
    std::lock_guard<std::mutex> lock(m_WriteMutex);
    return m_EndedWrites;
}

void JournalGfxDevice::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset)
{
    Record("SetComputeBufferData " + JournalDetail::Number(size) + " " + JournalDetail::Number(offset));
    Buffer* owned = Find(buffer);
    if (owned != nullptr && data != nullptr && offset + size <= owned->bytes.size())
        std::memcpy(owned->bytes.data() + offset, data, static_cast<size_t>(size));
}

void JournalGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    auto it = std::find_if(m_Buffers.begin(), m_Buffers.end(),
        [buffer](const std::unique_ptr<Buffer>& owned) { return owned.get() == buffer; });
    if (it == m_Buffers.end())
        return;
    Record("DeleteBuffer " + JournalDetail::Number(buffer->GetBufferSize()));
    UnlinkDeviceBuffer(buffer);
    m_Buffers.erase(it);
}

void JournalGfxDevice::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Record("ResolveColorSurface " + std::to_string(source->textureID) + " " + std::to_string(destination->textureID));
}

void JournalGfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    Record("ResolveDepthIntoTexture " + std::to_string(color->textureID) + " " + std::to_string(depth->textureID));
}

void JournalGfxDevice::DiscardContents(RenderSurfaceHandle&)
{
    Record("DiscardContents");
}

RenderSurfaceHandle JournalGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < m_Targets.colorCount && index < kMaxColorRenderTargets ? m_Targets.colors[index]
                                                                                         : nullptr;
}

RenderSurfaceHandle JournalGfxDevice::GetActiveRenderDepthSurface()
{
    return m_Targets.depth;
}

int32_t JournalGfxDevice::GetActiveRenderTargetCount()
{
    return m_Targets.colorCount;
}

int32_t JournalGfxDevice::GetRenderSurfaceObjectSize(bool)
{
    return kSurfaceObjectSize;
}

bool JournalGfxDevice::CreateColorSurfacePlatform(RenderSurfaceHandle, int32_t format)
{
    Record("CreateColorSurfacePlatform " + std::to_string(format));
    return surfaceCreationSucceeds;
}

bool JournalGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceHandle, int32_t depthFormat)
{
    Record("CreateDepthSurfacePlatform " + std::to_string(depthFormat));
    return surfaceCreationSucceeds;
}

void JournalGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceHandle)
{
    Record("DestroyRenderSurfacePlatform");
}

void JournalGfxDevice::UploadTexture2D(TextureID texture, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
    int32_t, int32_t, uint32_t, int32_t)
{
    Record("UploadTexture2D " + std::to_string(texture));
}

void JournalGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
    int32_t, int32_t, int32_t, uint32_t)
{
    Record("UploadTextureSubData2D " + std::to_string(texture));
}

void JournalGfxDevice::UploadTextureCube(TextureID texture, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
    int32_t, uint32_t)
{
    Record("UploadTextureCube " + std::to_string(texture));
}

void JournalGfxDevice::UploadTexture3D(TextureID texture, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
    int32_t, int32_t, uint32_t)
{
    Record("UploadTexture3D " + std::to_string(texture));
}

void JournalGfxDevice::DeleteTexture(TextureID texture)
{
    Record("DeleteTexture " + std::to_string(texture));
}

void JournalGfxDevice::FinishRendering()
{
    Record("FinishRendering");
}

bool JournalGfxDevice::CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*)
{
    Record("CaptureScreenshot");
    return false;
}

bool JournalGfxDevice::ReadbackImage(ImageReference*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Record("ReadbackImage");
    return false;
}

void JournalGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t,
    int32_t)
{
    Record("GrabIntoRenderTexture");
}

void JournalGfxDevice::BeforeDrawCall()
{
    Record("BeforeDrawCall");
}

void JournalGfxDevice::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    Record("SetRenderTargetsImpl " + std::to_string(setup.colorCount));
    m_Targets = setup;
}

void JournalGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*)
{
    const Buffer* vertices = streamCount > 0 ? Find(streams[0].buffer) : nullptr;
    m_DrawnVertices.push_back(vertices != nullptr ? vertices->bytes : std::vector<uint8_t>());
    const Buffer* indices = indexBuffer != nullptr ? Find(indexBuffer) : nullptr;
    m_DrawnIndices.push_back(indices != nullptr ? indices->bytes : std::vector<uint8_t>());
    m_DrawnStreamCounts.push_back(streamCount);
    m_DrawnRanges.insert(m_DrawnRanges.end(), ranges, ranges + rangeCount);
    for (int32_t i = 0; i < rangeCount; ++i)
        Record("DrawBuffers " + std::to_string(ranges[i].topology) + " " + std::to_string(ranges[i].indexCount) + " "
            + std::to_string(ranges[i].vertexCount) + " " + std::to_string(indexStride));
}

void JournalGfxDevice::SetRenderSurfaceScale(RenderSurfaceHandle, float scaleX, float scaleY)
{
    Record("SetRenderSurfaceScale " + std::to_string(scaleX) + " " + std::to_string(scaleY));
}

void JournalGfxDevice::SetBackBufferNativeTarget(void*)
{
    Record("SetBackBufferNativeTarget");
}

VertexDeclaration* JournalGfxDevice::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    Record("GetVertexDeclaration");
    for (const auto& [layout, declaration] : m_Declarations)
    {
        if (layout == channels)
            return declaration.get();
    }
    m_Declarations.emplace_back(channels, std::make_unique<VertexDeclaration>(channels));
    return m_Declarations.back().second.get();
}

const VertexChannelsInfo* JournalGfxDevice::LayoutOf(const VertexDeclaration* declaration) const
{
    for (const auto& [layout, owned] : m_Declarations)
    {
        if (owned.get() == declaration)
            return &layout;
    }
    return nullptr;
}

// ---- the journal

int JournalGfxDevice::Count(const std::string& line) const
{
    return static_cast<int>(std::count(m_Journal.begin(), m_Journal.end(), line));
}

std::vector<std::string> JournalGfxDevice::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_Journal)
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}

bool JournalGfxDevice::ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function,
    GeometryJobCombineFunc combine, GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount,
    GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk)
{
    std::string line = "ScheduleDynamicGeometryJob";
    for (int32_t i = 0; i < chunkCount; ++i)
        line += " " + std::to_string(chunks[i].indexCount);
    Record(line);
    return GfxDevice::ScheduleDynamicGeometryJob(jobIndex, function, combine, fence, chunks, chunkCount, vertexChunk,
        indexChunk);
}

void JournalGfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    Record("ReleaseSharedMeshData");
    ReleaseSharedMeshDataReference(data);
}
// ---- second-group operations

namespace JournalSecondGroupDetail
{
std::string Numbers(std::initializer_list<int64_t> values)
{
    std::string text;
    for (int64_t value : values)
        text += " " + std::to_string(value);
    return text;
}

uint64_t ByteSum(const void* data, uint64_t size)
{
    uint64_t sum = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t i = 0; bytes != nullptr && i < size; ++i)
        sum += bytes[i];
    return sum;
}

int64_t SurfaceTexture(RenderSurfaceHandle surface)
{
    return surface != nullptr ? int64_t(surface->textureID) : -1;
}
}

using JournalSecondGroupDetail::ByteSum;
using JournalSecondGroupDetail::Numbers;

void JournalGfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    Record("SetStereoMatrix" + Numbers({eye, kind, int64_t(matrix.Get(0, 3))}));
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
}

void JournalGfxDevice::SetStereoViewport(int32_t eye, const RectInt& rect)
{
    Record("SetStereoViewport" + Numbers({eye, rect.x, rect.y, rect.width, rect.height}));
    GfxDevice::SetStereoViewport(eye, rect);
}

void JournalGfxDevice::SaveStereoMatrices()
{
    Record("SaveStereoMatrices");
    GfxDevice::SaveStereoMatrices();
}

void JournalGfxDevice::RestoreStereoMatrices()
{
    Record("RestoreStereoMatrices");
    GfxDevice::RestoreStereoMatrices();
}

void JournalGfxDevice::EndStereoTarget()
{
    Record("EndStereoTarget");
}

void JournalGfxDevice::SetSinglePassStereo(int32_t mode)
{
    Record("SetSinglePassStereo" + Numbers({mode}));
    GfxDevice::SetSinglePassStereo(mode);
}

void JournalGfxDevice::UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize,
    int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    Record("UploadTexture2DArray" + Numbers({texture, int64_t(elementSize), width, height, depth, format, mipCount,
        uploadFlags, int64_t(ByteSum(data, elementSize * uint64_t(std::max(depth, 0))))}));
}

void JournalGfxDevice::UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    Record("UploadTextureCubeArray" + Numbers({texture, int64_t(faceSize), size, cubeCount, format, mipCount,
        uploadFlags, int64_t(ByteSum(data, faceSize * uint64_t(std::max(cubeCount, 0)) * 6))}));
}

void JournalGfxDevice::CopyTexture(TextureID source, TextureID destination)
{
    Record("CopyTexture" + Numbers({source, destination}));
}

void JournalGfxDevice::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceDimension, TextureID destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationDimension)
{
    Record("CopyTextureElement" + Numbers({source, sourceElement, sourceMip, sourceDimension, destination,
        destinationElement, destinationMip, destinationDimension}));
}

void JournalGfxDevice::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceDimension, int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height,
    int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationDimension, int32_t destinationX, int32_t destinationY, int32_t destinationZ)
{
    Record("CopyTextureRegion" + Numbers({source, sourceElement, sourceMip, sourceDimension, sourceX, sourceY, sourceZ,
        width, height, depth, destination, destinationElement, destinationMip, destinationDimension, destinationX,
        destinationY, destinationZ}));
}

SparseTextureInfo JournalGfxDevice::CreateSparseTexture(TextureID texture, int32_t width, int32_t height,
    int32_t format, int32_t mipCount)
{
    Record("CreateSparseTexture" + Numbers({texture, width, height, format, mipCount}));
    return sparseTileSize;
}

void JournalGfxDevice::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
    const uint8_t* data, int32_t dataSize, int32_t rowPitch)
{
    Record("UploadSparseTextureTile" + Numbers({texture, tileX, tileY, mip, dataSize, rowPitch,
        int64_t(ByteSum(data, uint64_t(std::max(dataSize, 0))))}));
}

void JournalGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    Record("SetTextureName" + Numbers({texture}) + " " + (name != nullptr ? name : "(null)"));
}

void JournalGfxDevice::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    Record("SetRenderSurfaceName" + Numbers({JournalSecondGroupDetail::SurfaceTexture(surface)}) + " "
        + (name != nullptr ? name : "(null)"));
}

void JournalGfxDevice::SetBufferName(GfxBuffer* buffer, const char* name)
{
    Record("SetBufferName" + Numbers({buffer != nullptr ? int64_t(buffer->GetBufferSize()) : -1}) + " "
        + (name != nullptr ? name : "(null)"));
}

void JournalGfxDevice::SetColorSurfaceLoadStore(RenderSurfaceHandle surface, int32_t load, int32_t store, bool flag,
    float value)
{
    Record("SetColorSurfaceLoadStore" + Numbers({JournalSecondGroupDetail::SurfaceTexture(surface), load, store, flag,
        int64_t(value * 1000.0f)}));
}

void JournalGfxDevice::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
    VertexDeclaration*, int32_t topology, int32_t argsBuffer, uint32_t argsOffset)
{
    Record("DrawBuffersIndirect" + Numbers({indexBuffer != nullptr, streamCount,
        streamCount > 0 ? int64_t(streams[0].stride) : -1, topology, argsBuffer, argsOffset}));
}

void JournalGfxDevice::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    Record("SetRandomWriteTargetTexture" + Numbers({index, texture}));
}

void JournalGfxDevice::ClearRandomWriteTargets()
{
    Record("ClearRandomWriteTargets");
}

void JournalGfxDevice::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset)
{
    Record("GetComputeBufferData" + Numbers({int64_t(size), int64_t(offset)}));
    Buffer* found = Find(buffer);
    if (found == nullptr || destination == nullptr || offset > found->bytes.size()
        || size > found->bytes.size() - offset)
        return;
    std::memcpy(destination, found->bytes.data() + offset, size_t(size));
}

void JournalGfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    Record("SetGlobalDepthBias" + Numbers({int64_t(bias * 1000.0f), int64_t(slopeBias * 1000.0f)}));
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
}

void JournalGfxDevice::IssuePluginEvent(int32_t eventId)
{
    Record("IssuePluginEvent" + Numbers({eventId}));
}

void JournalGfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    Record("SetShaderPropertiesShared" + Numbers({properties.IsEmpty()}));
}

void JournalGfxDevice::DrawBatch(const GfxDrawBatch& batch)
{
    Record("DrawBatch" + Numbers({batch.itemCount, int64_t(batch.itemDataSize),
        int64_t(ByteSum(batch.itemData, batch.itemDataSize))}));
}

void JournalGfxDevice::SkinOnGPU(const VertexStream* streams, const SkinMeshInfo& info)
{
    int64_t strides = 0;
    for (int32_t i = 0; streams != nullptr && i < info.streamCount; ++i)
        strides += streams[i].stride;
    Record("SkinOnGPU" + Numbers({info.streamCount, strides, int64_t(info.vertexCount), info.bonesPerVertex,
        info.channelMask, info.destinationStride, info.lastThisFrame}));
}

void JournalGfxDevice::IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params)
{
    if (params == nullptr)
        Record("IssuePluginExtensionEvent none");
    else
        Record("IssuePluginExtensionEvent" + Numbers({params->kind, params->flags,
            JournalSecondGroupDetail::SurfaceTexture(params->surface), int64_t(params->userData[0])}));
    GfxDevice::IssuePluginExtensionEvent(callback, params);
}

void JournalGfxDevice::BeginPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin)
{
    Record("BeginPooledGpuQuery" + Numbers({query != nullptr ? query->category : -1, isBegin}));
}

void JournalGfxDevice::EndPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin)
{
    Record("EndPooledGpuQuery" + Numbers({query != nullptr ? query->category : -1, isBegin}));
}
}
