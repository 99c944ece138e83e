#pragma once
// GfxDeviceClient: the device the main thread talks to when rendering is threaded (a worker
// thread replays the recorded commands on the concrete device) and in the inline client mode
// (no worker thread: operations go straight to the concrete device, only display lists are
// recorded). It keeps on the main thread the state callers read back (matrices, viewport,
// scissor, bound targets, shader stages, sRGB and wireframe), and main-thread proxies of the
// objects the worker creates later: state objects, render surfaces, readback records.
//
// Every operation of one group either records a command (GfxCommands.h) into the current
// stream or calls the concrete device: the recording flag decides for state and resources, the
// threaded flag for draws. Operations the client does not specialise run the base device's
// behaviour on the client.
//
//     GfxDeviceClient* client = new GfxDeviceClient(kMemGfxDevice, 0, 0x800000, nullptr, true);
//     client->AttachRealDevice(real, true);   // the worker owns the concrete device
//     client->StartWorkerThread();
//
// Main thread only; the worker thread reads the streams and writes the result fields of the
// proxies (see GfxDeviceWorker).

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

class GfxDeviceWorker;
class ThreadedStreamBuffer;
class ThreadedDisplayList;

// A state object of the client: the key, then the concrete device's object (written once,
// directly or by the worker when it runs the creation command).
template<typename Key, typename Real> struct ClientStateObject
{
    Key key;
    const Real* real = nullptr;
};

// A render surface of the client: the shared descriptor part, then the concrete device's
// record (null until made), a flags word and the load state (0 nothing pending, 2 rendered).
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceHandle real;
    int32_t flagsWord;
    int32_t loadState;
};
static_assert(sizeof(ClientRenderSurface) == 56);
inline ClientRenderSurface* AsClientSurface(RenderSurfaceHandle handle)
{
    return static_cast<ClientRenderSurface*>(handle);
}

// The record a threaded client hands out for a readback: the main thread's view of the status
// (base field), the concrete device's record (made and used by the worker) and the pair the
// worker publishes after each request or update it ran.
struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;
    int32_t requestSerial = 0;
    std::atomic<int32_t> publishedSerial{-1};
    std::atomic<int32_t> publishedStatus{kAsyncReadbackStatusUnsupported};
};

// The client's compute handles: cells the worker fills with the concrete device's handles.
struct ClientComputeProgramCell
{
    ComputeProgramHandle real = nullptr;
};
struct ClientConstantBufferCell
{
    ConstantBufferHandle real = nullptr;
    int32_t size = 0;
};
// The concrete devices gather constant buffers into arrays of this many entries.
constexpr int32_t kMaxComputeConstantBuffers = 16;

// One recording level: level 0 feeds the worker, level 1 records a display list.
struct RecordingContext
{
    ThreadedStreamBuffer* stream = nullptr;
    ValuePatchList patches;
    uint8_t resourceWork = 0;
    uint8_t stateChanged = 0;
    uint8_t stageFlags[kShaderStageCount] = {};
    int32_t stencilRef = 0;

    // After a list was taken from it: empty patches, flags and stream.
    void Reset();
};

class GfxDeviceClient final : public GfxDevice
{
public:
    static constexpr uint32_t kFlagExternalWorker = 1;
    static constexpr uint32_t kDefaultStreamSize = 0x800000;

    // `threaded`: a worker thread will replay the main stream (mode 2), else the inline mode.
    GfxDeviceClient(MemLabelId label, uint32_t flags, uint32_t streamSize, GfxDeviceWorker* worker, bool threaded);
    ~GfxDeviceClient() override;

    // Gives the client (and its worker) the concrete device; with `workerOwnsDevice` the
    // worker deletes it. Links the back-buffer surfaces; with zero-stride streams the client
    // borrows the device's two default vertex buffers (the device keeps and deletes them).
    void AttachRealDevice(GfxDevice* real, bool workerOwnsDevice);
    // Starts the worker thread (threaded clients only), then one acquire/release pair so the
    // device learns it was attached on the main thread too.
    void StartWorkerThread();
    // Ends threaded rendering for good; the concrete device stays with the calling thread.
    void ShutdownWorker();

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsRecording() const { return m_Recording; }
    int32_t GetRecordingDepth() const { return m_RecordingDepth; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    RecordingContext& GetCurrentContext() { return m_Contexts[m_RecordingDepth]; }
    // Tests start the fence counter near its wrap (the worker's too).
    void PresetFenceCounter(uint32_t value) { m_FenceCounter = value; }
    int32_t GetPresentCount() const { return m_PresentCount; }
    // Nanoseconds the main thread waited for ring space since the last reset.
    static uint64_t GetWaitTimeTotal();
    static void ResetWaitTimeTotal();

    // ---- first group
    void InvalidateState() override;
    void SetMaxBufferedFrames(int32_t count) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    int32_t GetGraphicsApiLevel() override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetStencilRef(int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    void SetGlobalInvertedWinding(bool inverted) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetInvertedWinding(bool inverted) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorState == 1; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    void SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures) override;
    void SetSamplerBindings(int32_t shaderType, int32_t count, const SamplerParam* samplers) override;
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
        GpuProgramCreationParams& creation) override;
    void SetShadersMainThread(const GpuShaderStageProgram stages[kShaderStageCount],
        const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(int32_t stage) override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint64_t begin,
        uint64_t end, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // The 64-byte record travels as a copy.
    void DrawBatch(const GfxDrawBatch& batch) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    using GfxDevice::DrawBuffers;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override;

    // ---- render surfaces
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetActiveRenderTargetWidth() override;
    int32_t GetActiveRenderTargetHeight() override;
    int32_t GetRenderSurfaceObjectSize(bool) override { return int32_t(sizeof(ClientRenderSurface)); }
    RenderSurfaceHandle AllocRenderSurfaceObject(bool colorSurface) override;
    void DeallocRenderSurfaceObject(RenderSurfaceHandle surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    // ---- textures
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // Recording: the worker drops the reference after the uploads queued before it.
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    // Threaded: the upload step runs on the worker with a copy of the settings; the wait
    // returns once the worker finished it.
    void ProcessAsyncTextureUploads(int32_t timeSliceMs, const AsyncUploadSettings* settings) override;
    void ProcessAsyncTextureUploadsUntil(AsyncUploadRequest* request, void* data,
        const AsyncUploadSettings* settings) override;

    // ---- frames, fences, ownership
    int32_t GetPresentTiming() override;
    void FinishFrameCommands(int32_t frameEndCode) override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(int32_t display) override;
    void PresentFrameWithInterval(int32_t syncInterval) override;
    bool IsValidState() override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    bool HasCPUFencePassed(uint32_t fence) override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // ---- readback, grabs, draw hooks
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
        int32_t destX, int32_t destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
        int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    void IssuePluginEventAndData(GfxPluginEventFunc callback, int32_t eventId, void* data, uint64_t size) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;

    // ---- compute (more than kMaxComputeConstantBuffers buffers at once are refused)
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z) override;
    void SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count) override;
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles) override;
    void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t bindMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints) override;

    // ---- second group (GfxDeviceClientCommands.cpp): recorded when the recording flag is set
    const Matrix4x4f* UpdateStereoViewProjection(int32_t eye) override;
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int32_t eye, const RectInt& rect) override;
    void SetStereoEyeRects(const RectInt& left, const RectInt& right) override;
    void LinkConstantBuffers(uint32_t idA, uint32_t idB, uint32_t targetId, int64_t keyHigh) override;
    void SetStereoActiveEye(int32_t eyeMask) override;
    void SaveStereoMatrices() override;
    void RestoreStereoMatrices() override;
    // The sheet travels by address with one reference the worker drops.
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    void UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size) override;
    void SetInstancingConstantBuffers(const uint64_t* ids, const uint64_t* keys, int32_t count,
        int32_t instanceCount) override;
    // While recording from the job allocator (the worker frees the blocks).
    void AllocateInstancingConstantBufferMemory(void** out, const uint64_t* ids, const uint64_t* sizes,
        uint64_t count) override;
    // Recording: the fence travels and the caller's is cleared, so the worker alone waits for it.
    void UpdateInstancingConstantBuffers(JobFence* fence, void** data, const uint64_t* ids, const uint64_t* sizes,
        uint64_t count) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetBackBufferNativeTarget(void* target) override;
    void SetColorSurfaceActiveHint(RenderSurfaceHandle surface, bool active) override;
    void SetDepthSurfaceActiveHint(RenderSurfaceHandle surface, bool active) override;
    void SetColorSurfaceLoadStore(RenderSurfaceHandle surface, int32_t load, int32_t store, bool flag,
        float value) override;
    void SetDepthSurfaceLoadStore(RenderSurfaceHandle surface, bool stencil, int32_t load, int32_t store, bool flag,
        float value) override;
    void SetRenderSurfaceScale(RenderSurfaceHandle surface, float scaleX, float scaleY) override;
    void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID sourceTexture) override;
    void IgnoreNextRestoreOnActiveTargets() override;
    void IgnoreNextRestore(RenderSurfaceHandle surface) override;

    // ---- draws, geometry jobs, batching, skinning and shared data: recorded when threaded
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
        VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset) override;
    void ReserveSharedGeometryBuffer(int32_t kind, uint64_t count, uint64_t stride) override;
    void DrawGeometryJobBuffers(GeometryBufferChunk* vertexChunk, uint32_t vertexStride,
        GeometryBufferChunk* indexChunk, int32_t indexStride, int32_t jobIndex, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration) override;
    void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobRequest* requests, int32_t count) override;
    // Recorded (answering true) only with a worker and a given chunk that has no mapped memory yet.
    bool ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function, GeometryJobCombineFunc combine,
        GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount, GeometryBufferChunk* vertexChunk,
        GeometryBufferChunk* indexChunk) override;
    void SyncGeometryJob(int32_t& jobIndex) override;
    void SyncAllGeometryJobs(int32_t count) override;
    void BeginDynamicBatching(uint32_t channelWordA, uint32_t channelWordB, uint64_t vertexStride,
        const VertexChannelsInfo* channels, uint64_t maxVertices, uint64_t maxIndices, int32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t firstVertex,
        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t channelFlags) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void AddSetPassCallStat() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseThreadSharedObject(GfxThreadSharedObject* object) override;
    SkinPoseBuffer* CreateSkinPoseBuffer() override;
    void InitSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SkinBoneData* bones) override;
    void UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones) override;
    // The header and info.streamCount streams travel as copies (none for a negative count or
    // null streams).
    void SkinOnGPU(const VertexStream* streams, const SkinMeshInfo& info) override;
    int32_t GetMaxParallelRenderJobs(int32_t itemCount) override;
    int32_t GetMinItemsPerRenderJob() override;
    GfxBuffer* CreateDynamicBuffer(DynamicBufferScratch** scratch, uint64_t size, int32_t target,
        int32_t mode) override;
    void ResizeDynamicBuffer(DynamicBufferScratch* scratch, GfxBuffer* buffer, uint64_t size) override;
    void* MapDynamicBuffer(GfxBuffer* buffer) override;

    // ---- second group: textures, names, ids
    bool IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, int32_t flags) override;
    void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags) override;
    void RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t dimension) override;
    void UnregisterTextureObject(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void GenerateRenderSurfaceMips(RenderSurfaceHandle surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t depth,
        TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationDimension,
        int32_t destinationX, int32_t destinationY, int32_t destinationZ) override;
    // Waits for the worker's answer.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
        int32_t mipCount) override;
    // dataSize 0: the six words and no data.
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
        int32_t dataSize, int32_t rowPitch) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    int32_t GetDefaultRenderTextureFormat() override;
    int32_t GetDefaultHDRRenderTextureFormat() override;
    // Between an acquire and a release of the concrete device.
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    // ---- second group: frames, callbacks, immediate mode, statistics
    void ExecuteOnRenderThread(GfxRenderThreadCallback callback) override;
    void RunFrameCallbacks() override;
    bool HandleInvalidState() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveType, uint32_t channelMask) override;
    void ImmediateEnd() override;
    // Recording: the worker relinks the client's back-buffer surfaces after the switch.
    void SetActiveContext(void* nativeContext) override;
    void ResetFrameStats() override;
    void BeginFrameStatsTiming() override;
    // Recording: the time the main thread waited for ring space is not frame time.
    void EndFrameStatsTiming() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // ---- second group: plug-ins, compute, random writes, procedural draws, stereo, passes
    void IssuePluginCustomTextureUpdate(GfxPluginEventFunc callback, const PluginTextureUpdateParams* params) override;
    // The 32-byte block travels as a copy, so the caller's may die after the call; the device
    // receives the real surface in place of a client one.
    void IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params) override;
    void IssuePluginEvent(int32_t eventId) override;
    void IssuePluginEventWithCallback(GfxPluginEventCallback callback, int32_t eventId) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() override;
    void ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* reflection, void* extraA,
        void* extraB, bool keepExisting) override;
    void UpdateComputeResources(const ComputeResourceBindings& resources) override;
    void ReleaseComputeProgramBindings(ComputeProgramHandle* program) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
        uint32_t argsOffset) override;
    void SetGpuQueryCategory(int32_t category) override;
    // Recording: the query gains one reference that the worker drops after the call.
    void BeginPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin) override;
    void EndPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin) override;
    void DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset) override;
    void DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
        int32_t instanceCount, int32_t baseVertex) override;
    void DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer, ComputeBufferID args,
        uint32_t argsOffset) override;
    void SetStereoTarget(int32_t eye) override;
    void EndStereoTarget() override;
    void SetSinglePassStereo(int32_t mode) override;
    void SendVRDeviceEvent(int32_t event, int32_t param) override;
    bool IsDeviceIdle() override;
    intptr_t GetDeviceStateSerial() override { return m_DeviceStateSerial; }
    // Submits without waiting; the worker relinks the back-buffer surfaces.
    void SetActiveDisplay(uint32_t display) override;
    int32_t GetDefaultGfxJobsSyncPoint() override;
    void CopyStateFrom(GfxDevice* other) override;
    RenderSurfaceHandle AllocRenderSurface() override;
    void AttachRenderSurface(RenderSurfaceHandle& handle, RenderSurfaceHandle real, int32_t flags) override;
    void DeallocRenderSurface(RenderSurfaceHandle& handle) override;
    // Without native passes the base emulation runs on the client (its calls record as usual).
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // ---- display lists
    bool BeginRecordingDisplayList() override;
    bool EndRecordingDisplayList(GfxDisplayList*& outList) override;

    // ---- stream writing (the display list and the dynamic vertex buffer write through these)
    void WriteId(uint32_t id);
    void WriteWord(uint32_t value);
    void WriteBool(bool value) { WriteWord(value ? 1u : 0u); }
    void WritePointer(const void* pointer);
    void WriteUInt64(uint64_t value);
    // `size` bytes at the next multiple of `alignment` (4 or 8).
    void WriteRecord(const void* record, uint32_t size, uint32_t alignment);
    // size bytes of room at the next multiple of 4 (the size padded to 4).
    void* ReserveBytes(uint32_t size);
    // By reference: the pointer alone. Else in place, or in 4096-byte pieces when larger than
    // the stream's largest block.
    void WriteDataBlock(const void* data, uint32_t size, bool byReference);
    // Always in pieces (the dynamic vertex buffer's data).
    void WriteChunked(const void* data, uint32_t size);
    void Submit();
    // A list called while another is recorded: the recorded list holds it for its lifetime.
    void HoldListWhileRecording(GfxDisplayList* list);
    // Blocks on the worker's completion signal (not without a worker thread or with an
    // external worker).
    void WaitForWorker();

private:
    struct LocalUpdate;
    struct OwnershipScope;
    template<typename Key, typename Real>
    const Real* CreateState(std::map<std::string, std::unique_ptr<ClientStateObject<Key, Real>>>& cache,
        const Key& key, uint32_t command, const Real* (GfxDevice::*create)(const Key&));
    void MarkResourceWork() { m_CurrentContext->resourceWork = 1; }
    bool RecordsUploads() const { return m_Recording || m_Threaded; }
    void LinkBackBuffers();
    void PresentPacing();
    RenderSurfaceHandle RealSurface(RenderSurfaceHandle handle) const;
    RenderSurfaceHandle BindableRealSurface(RenderSurfaceHandle handle, bool color) const;
    void CopyClientDesc(ClientRenderSurface* destination, const ClientRenderSurface* source);
    void ReconcileReadback(ThreadedAsyncReadbackData& proxy);
    void WriteUpload(uint32_t command, const void* record, uint32_t recordSize, uint32_t recordAlignment,
        const uint8_t* data, uint64_t dataSize, uint32_t uploadFlags);
    bool CreateSurfacePlatform(RenderSurfaceHandle surface, int32_t format, bool color);
    // Data blocks carry 32-bit sizes: logs "<operation>: <size> bytes are more than a command
    // can carry" for a larger one.
    static bool RefuseLargeBlock(uint64_t size, const char* operation);
    // 4-byte words in order.
    void WriteWords(std::initializer_list<uint32_t> words);
    // The id, then the floats as 4-byte elements.
    void WriteFloats(uint32_t id, std::initializer_list<float> values);
    // A name with its terminator, its length first (the length includes the terminator).
    void WriteName(const char* name);
    // Records a naming command: the command, the object and its name (resource work).
    void RecordObjectName(uint32_t command, const void* object, const char* name);
    void RelinkBackBuffers();
    void WriteRenderPass(const RenderPassSetup& setup);
    void TakeOverScratchBuffers();
    void RecordPooledGpuQuery(uint32_t command, PooledGpuQuery* query, int32_t isBegin);
    RenderPassSetup RealRenderPass(const RenderPassSetup& setup) const;

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded = false;
    bool m_Recording = false;
    bool m_ExternalWorker = false;
    int32_t m_RecordingDepth = 0;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    RecordingContext m_Contexts[2];
    RecordingContext* m_CurrentContext = &m_Contexts[0];
    std::map<std::string, std::unique_ptr<ClientStateObject<GfxBlendState, DeviceBlendState>>> m_BlendStates;
    std::map<std::string, std::unique_ptr<ClientStateObject<GfxDepthState, DeviceDepthState>>> m_DepthStates;
    std::map<std::string, std::unique_ptr<ClientStateObject<GfxStencilState, DeviceStencilState>>> m_StencilStates;
    std::map<std::string, std::unique_ptr<ClientStateObject<GfxRasterState, DeviceRasterState>>> m_RasterStates;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorState = -1;
    RenderSurfaceHandle m_BoundColors[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle m_BoundDepth = nullptr;
    int32_t m_BoundColorCount = 1;
    uint32_t m_FenceCounter = 0;
    int32_t m_OwnershipNesting = 0;
    bool m_PresentPending = false;
    int32_t m_PresentCount = 0;
    intptr_t m_DeviceStateSerial = 0; // the concrete device's, taken at attach and at every BeginFrame
    bool m_RandomWriteTargets = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_LocalUpdate = false; // inside the base device's own transform updates
    struct BufferWrite
    {
        void* pointer = nullptr;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    std::unordered_map<GfxBuffer*, BufferWrite> m_BufferWrites;
    std::vector<GfxDisplayList*> m_ListsCalledWhileRecording;
};
