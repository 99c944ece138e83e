#pragma once
// A graphics device for tests that draws nothing and records every call it receives, in order,
// as one line each ("BeginFrame", "PresentFrame -1", "SetSRGBWrite 1", "Clear 7" ...). It
// stands where a concrete device stands (a threadable device) and implements every operation
// a concrete device must; everything else is the base device's. Its answers are settable:
// how many times IsValidState answers false before it answers true, whether
// HandleInvalidState succeeds, the present timing, whether platform surface creation
// succeeds. It keeps real state where tests read it back: the base device's state (inside-
// frame flag, sRGB output, eye, display, transforms), the buffers it created with their bytes,
// the bound render targets, the viewport and scissor.
//
//     KelvoTesting::JournalGfxDevice device;   // installed while it lives
//     PlayerRenderFrame(true);
//     EXPECT_EQ("BeginFrame", device.Journal()[2]);

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace KelvoTesting
{
class JournalGfxDevice final : public GfxThreadableDevice
{
public:
    // A device buffer that keeps its bytes.
    class Buffer : public GfxBuffer
    {
    public:
        explicit Buffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
        std::vector<uint8_t> bytes;
    };
    // The size of the surface objects it allocates: the shared part and 8 private bytes.
    static constexpr int32_t kSurfaceObjectSize = sizeof(RenderSurfaceBase) + 8;

    // Installs itself as the process's device; the destructor puts back the previous one.
    JournalGfxDevice();
    // A device of the renderer kind that installs nothing (a device factory's product).
    explicit JournalGfxDevice(GraphicsDeviceType renderer);
    ~JournalGfxDevice() override;

    // ---- the frame and state operations the player uses
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void FinishFrameCommands(int32_t frameEndCode) override;
    void PresentFrame(int32_t display) override;
    int32_t GetPresentTiming() override;
    void ResetFrameStats() override;
    void SetActiveDisplay(uint32_t display) override;
    void SetStereoTarget(int32_t eye) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;

    // ---- the operations every concrete device implements
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetGlobalInvertedWinding(bool inverted) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override;
    void SetInvertedWinding(bool inverted) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures) override;
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int32_t stage) override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // One write per buffer may be open at a time, from any thread; the bytes land in the buffer
    // at EndBufferWrite. Null for unmappableBuffer and for ranges past the end.
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    // "SetComputeBufferData <size> <offset>"; the bytes land in the buffer.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetRenderSurfaceObjectSize(bool colorSurface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void FinishRendering() override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
        int32_t destX, int32_t destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
        int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    // A program of every type: an empty GpuProgram the caller destroys with DestroyGpuProgram.
    // It reports itself unsupported when programSupported answers false for it, and its
    // vertex channel mask is programChannelMask.
    GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
        GpuProgramCreationParams& creation) override;
    // "SetShadersThreadable <stages with a program, as digits>"; keeps the stages and the
    // first stage's values.
    void SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount], const void* parameterBlocks,
        const uint8_t* valueData) override;
    // "SetStencilRef <reference>".
    void SetStencilRef(int32_t stencilRef) override;

    // ---- recorded defaults: calls the base device makes on itself
    using GfxDevice::DrawBuffers;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetRenderSurfaceScale(RenderSurfaceHandle surface, float scaleX, float scaleY) override;
    void SetBackBufferNativeTarget(void* target) override;
    // "ScheduleDynamicGeometryJob <index count of each chunk>", then the base device's.
    bool ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function, GeometryJobCombineFunc combine,
        GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount, GeometryBufferChunk* vertexChunk,
        GeometryBufferChunk* indexChunk) override;
    // "ReleaseSharedMeshData"; drops the reference the caller took.
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    // "GetVertexDeclaration"; one declaration per distinct layout, kept by the device.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    // "SetInstancingConstantBuffers <count> <instance count> <bound size of each new key>".
    void SetInstancingConstantBuffers(const uint64_t* ids, const uint64_t* keys, int32_t count,
        int32_t instanceCount) override;
    // "UpdateConstantBuffer <size>"; the bytes are kept (ConstantBufferUpdates).
    void UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size) override;
    // "DrawNullGeometry <topology> <vertex count> <instance count>" and the indexed
    // ("... <index count> <instance count> <base vertex>") and indirect ("... <topology> <offset>") forms.
    void DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset) override;
    void DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
        int32_t instanceCount, int32_t baseVertex) override;
    void DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer, ComputeBufferID args,
        uint32_t argsOffset) override;

    // ---- second-group operations: "<name> <arguments>" (textures by id, surfaces by texture
    // id, sizes and a byte sum for data), then the base device's behaviour
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int32_t eye, const RectInt& rect) override;
    void SaveStereoMatrices() override;
    void RestoreStereoMatrices() override;
    void EndStereoTarget() override;
    void SetSinglePassStereo(int32_t mode) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t depth,
        TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationDimension,
        int32_t destinationX, int32_t destinationY, int32_t destinationZ) override;
    // Answers sparseTileSize.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
        int32_t mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
        int32_t dataSize, int32_t rowPitch) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetColorSurfaceLoadStore(RenderSurfaceHandle surface, int32_t load, int32_t store, bool flag,
        float value) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
        VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void ClearRandomWriteTargets() override;
    // Copies the buffer's bytes from the offset.
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void IssuePluginEvent(int32_t eventId) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    // "DrawBatch <item count> <data size> <data byte sum>".
    void DrawBatch(const GfxDrawBatch& batch) override;
    // "SkinOnGPU <stream count> <sum of stream strides> <vertex count> <bones> <channel mask>
    // <destination stride> <last of frame>".
    void SkinOnGPU(const VertexStream* streams, const SkinMeshInfo& info) override;
    // ---- skinning (JournalGfxDeviceSkinning.cpp): "CreateAndInitSkinPoseBuffer",
    // "DeleteSkinPoseBuffer", "UpdateSkinPoseBuffer <bones>", "UpdateSkinBonePoses <bones>"
    // (both drop the pose data's reference, as devices do after the upload), "SkinWithCompute
    // <vertex count> <bones> <channel flags>", "ApplyBlendShapesWithCompute <first vertex>
    // <vertex count> <channel flags> <weight>", "CopyBuffer <source size> <destination size>"
    // (the bytes are copied).
    SkinPoseBuffer* CreateAndInitSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SkinBoneData* bones) override;
    void UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones) override;
    void SkinWithCompute(const ComputeSkinningInfo& info) override;
    void ApplyBlendShapesWithCompute(const ComputeBlendShapeInfo& info) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    // CreateAndInitSkinPoseBuffer answers null while set.
    bool skinPoseBufferCreationFails = false;
    // CreateGfxBuffer answers null (recording nothing) for descriptors it accepts.
    std::function<bool(const GfxBufferDesc&)> refuseBuffer;
    // The bytes of a buffer this device created (empty for another object).
    std::vector<uint8_t> BufferBytes(GfxBuffer* buffer) const;

    // "IssuePluginExtensionEvent <kind> <flags> <surface texture id, -1 none> <first user word>"
    // ("... none" without parameters), then the base device's call of the callback.
    void IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params) override;
    // "BeginPooledGpuQuery <category, -1 without a query> <isBegin>", likewise the end.
    void BeginPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin) override;
    void EndPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin) override;

    // ---- compute (JournalGfxDeviceCompute.cpp): "CreateComputeProgram <name> <code size>",
    // "DestroyComputeProgram", "CreateComputeConstantBuffers <sizes>", "DestroyComputeConstantBuffers
    // <count>", "SetComputeUniform <location> <bytes>", "UpdateComputeConstantBuffers <count>
    // <dirty mask> <data size>", "UpdateComputeResources <textures> <buffers> <outputs>",
    // "SetComputeProgram", "DispatchComputeProgram <x> <y> <z>", "DispatchComputeProgramIndirect
    // <buffer> <offset>", "SetComputeBufferCounterValue <value>", "CopyComputeBufferCount <offset>",
    // "SetConstantBufferSizes" with " <id> <size>" per buffer.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // Runs reflectCompute when set.
    void ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* reflection, void* extraA,
        void* extraB, bool keepExisting) override;
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles) override;
    void SetComputeUniform(const void* uniformArguments) override;
    // Keeps the bytes of the constant buffers the kernel binds (ComputeConstantData).
    void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t dirtyMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints) override;
    // Keeps a copy (LastComputeResources).
    void UpdateComputeResources(const ComputeResourceBindings& resources) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count) override;
    void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
        uint32_t argsOffset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    // CreateComputeProgram answers null while set (and always without code).
    bool computeProgramsFail = false;
    // Fills in what a device would find in the compiled program.
    std::function<void(ComputeProgramReflection&)> reflectCompute;
    // The whole shadow block of the last UpdateComputeConstantBuffers.
    const std::vector<uint8_t>& ComputeConstantData() const { return m_ComputeConstantData; }
    const ComputeResourceBindings& LastComputeResources() const;
    int LiveComputeProgramCount() const { return int(m_ComputePrograms.size()); }

    // ---- answers
    // BeginBufferWrite answers null for this buffer.
    GfxBuffer* unmappableBuffer = nullptr;
    // IsValidState answers false this many times, then true.
    int invalidStateAnswers = 0;
    bool handleInvalidStateSucceeds = true;
    int32_t presentTiming = kPresentAfterDraw;
    // Create*SurfacePlatform answers.
    bool surfaceCreationSucceeds = true;
    // CreateSparseTexture's answer.
    SparseTextureInfo sparseTileSize{1, 1};
    // IsShaderActive's answer for every stage.
    bool shaderActive = false;
    // SetShaderPropertiesCopied keeps each sheet's flat form (CopiedProperties) while set.
    bool keepCopiedProperties = false;
    // Whether a created program is supported (null: every program).
    std::function<bool(int32_t programType, const std::vector<uint8_t>& code)> programSupported;
    int32_t programChannelMask = -1;
    // The programs of the last SetShadersThreadable.
    GpuShaderStageProgram boundStages[kShaderStageCount];
    // The stencil state of the last SetStencilState.
    const DeviceStencilState* boundStencilState = nullptr;

    // ---- what it holds
    // Buffers created and not deleted.
    int LiveBufferCount() const { return static_cast<int>(m_Buffers.size()); }
    // The last render-target setup bound.
    const RenderTargetSetup& GetBoundTargets() const { return m_Targets; }
    // The bytes of the first vertex stream of every DrawBuffers, as drawn.
    const std::vector<std::vector<uint8_t>>& DrawnVertices() const { return m_DrawnVertices; }
    // The bytes of the index buffer of every DrawBuffers, as drawn (empty without one).
    const std::vector<std::vector<uint8_t>>& DrawnIndices() const { return m_DrawnIndices; }
    // The vertex stream count of every DrawBuffers.
    const std::vector<int32_t>& DrawnStreamCounts() const { return m_DrawnStreamCounts; }
    // The ranges of every DrawBuffers, as drawn.
    const std::vector<DrawBuffersRange>& DrawnRanges() const { return m_DrawnRanges; }
    // The layout a declaration of GetVertexDeclaration was made for; null for another object.
    const VertexChannelsInfo* LayoutOf(const VertexDeclaration* declaration) const;
    // The sampling parameters of the last SetTextureSamplingParams.
    const GfxTextureSamplingParams& LastSamplingParams() const { return m_SamplingParams; }

    // The bytes of every UpdateConstantBuffer, in order: (buffer key, bytes).
    const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& ConstantBufferUpdates() const
    {
        return m_ConstantBufferUpdates;
    }
    // The flat form (ShaderPropertySheet::WriteFlat) of every copied sheet while keepCopiedProperties.
    const std::vector<std::vector<uint8_t>>& CopiedProperties() const { return m_CopiedProperties; }
    // The index buffers of the indexed draws without geometry, in order.
    const std::vector<GfxBuffer*>& NullGeometryIndexBuffers() const { return m_NullGeometryIndexBuffers; }
    // Every EndBufferWrite, in order: (buffer, bytes written).
    std::vector<std::pair<GfxBuffer*, uint64_t>> EndedWrites();

    // ---- the journal
    const std::vector<std::string>& Journal() const { return m_Journal; }
    void ClearJournal() { m_Journal.clear(); }
    // How many lines equal `line`.
    int Count(const std::string& line) const;
    // Journal lines whose text starts with `prefix`, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

private:
    void Record(const std::string& line) { m_Journal.push_back(line); }
    // Back-buffer surfaces of size 0 x 0, as a device has before its first frame.
    void CreateBackBuffer();
    Buffer* Find(GfxBuffer* buffer) const;

    std::vector<std::string> m_Journal;
    GfxDevice* m_Previous = nullptr;
    bool m_Installed = false;
    std::vector<std::unique_ptr<Buffer>> m_Buffers;
    int m_SkinPoseBuffer = 0; // what CreateAndInitSkinPoseBuffer hands out points here
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    RenderTargetSetup m_Targets{};
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    GfxTextureSamplingParams m_SamplingParams{};
    bool m_Wireframe = false;
    struct OpenWrite
    {
        uint64_t offset = 0;
        std::vector<uint8_t> staging; // BeginBufferWrite's memory
    };
    std::mutex m_WriteMutex; // buffer writes may come from job threads
    std::map<GfxBuffer*, OpenWrite> m_OpenWrites;
    std::vector<std::pair<GfxBuffer*, uint64_t>> m_EndedWrites;
    std::vector<std::vector<uint8_t>> m_DrawnVertices;
    std::vector<DrawBuffersRange> m_DrawnRanges;
    std::vector<std::vector<uint8_t>> m_DrawnIndices;
    std::vector<int32_t> m_DrawnStreamCounts;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_ConstantBufferUpdates;
    std::vector<std::vector<uint8_t>> m_CopiedProperties;
    std::vector<GfxBuffer*> m_NullGeometryIndexBuffers;
    std::vector<std::pair<VertexChannelsInfo, std::unique_ptr<VertexDeclaration>>> m_Declarations;
    std::vector<std::unique_ptr<int32_t>> m_ComputePrograms; // a handle is the cell's address
    std::vector<uint8_t> m_ComputeConstantData;
    std::shared_ptr<ComputeResourceBindings> m_ComputeResources;
};
}
