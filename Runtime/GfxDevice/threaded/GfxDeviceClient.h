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
    // worker deletes it. Links the back-buffer surfaces.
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
    void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z) override;
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles) override;
    void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t bindMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints) override;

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
