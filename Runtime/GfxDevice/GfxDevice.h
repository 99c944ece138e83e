#pragma once
// GfxDevice: the abstract graphics device through which every rendering subsystem reaches the
// GPU. The virtual operations are declared in one fixed order (the order of the virtual
// table, which the threaded device's command replay relies on); the operations marked
// "pure" are implemented by every concrete device, the others have the base behaviour
// stated with them. The base keeps the state those defaults use: transforms and the
// built-in shader values derived from them, the render-state fields that operations read
// back, the active render-target selection and render-pass state, the frame statistics,
// the device-owned helper buffers (default vertex buffers, quad index buffers, the dynamic
// vertex buffer) and the lists the concrete devices fill.
//
// One device at a time is installed process-wide (SetGfxDevice); none is installed until
// the player creates one, and the callers that need a device say what they do without one.
// The device never calls back into engine objects. Main thread, or the thread that owns
// the device when it runs threaded.

#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class DynamicVBO;
class FrameTimingManager;
class GfxDisplayList;
class GfxDevice;
class ImmediateModeState;

// The renderer kind of a device.
enum GraphicsDeviceType : int32_t
{
    kGfxRendererNull = 4, // no device
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

// The frame statistics the base device keeps.
struct GfxDeviceStats
{
    // Leading counters, written by the concrete devices and the renderers.
    uint64_t drawCalls = 0;
    uint64_t batches = 0;
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    int32_t dynamicBatches = 0;
    int32_t dynamicBatchedDrawCalls = 0;
    uint64_t dynamicBatchedPrimitives = 0;
    uint64_t dynamicBatchedVertices = 0;
    uint64_t setPassCalls = 0;
    uint64_t dynamicBatchingTicks = 0;
    // Set by the constructor and never changed here.
    int32_t constants[5] = {64, 64, 4, 4, 4};
    uint64_t constantBytes = 0xC000;
    uint64_t constantZero = 0;
    double renderTimeStart = 0.0; // seconds since start-up
    float renderTime = 0.0f; // seconds
    uint8_t timing = 0;
    // Screen copies into render textures (grab passes) this frame.
    uint64_t grabs = 0;

    void ResetCounters();
    // Counters and render time, neither the constructor values nor the timing start and flag.
    void CopyCountersFrom(const GfxDeviceStats& other);
};

// Values the shaders read as built-in parameters. The base writes vector 38 (projection
// sign), vector 114 (stereo eye) and matrices 0 to 3; the program-parameter code owns the
// rest.
struct BuiltinShaderParamValues
{
    static constexpr int kVectorCount = 121;
    static constexpr int kMatrixCount = 21;
    static constexpr int kTextureCount = 25;
    static constexpr int kVectorProjectionSign = 38;
    static constexpr int kVectorStereoEye = 114;
    enum MatrixIndex
    {
        kMatrixProjection = 0, // the device projection
        kMatrixView = 1,
        kMatrixInverseView = 2,
        kMatrixViewProjection = 3,
    };

    BuiltinShaderParamValues();

    uint8_t dirty = 1;
    Vector4f vectors[kVectorCount];
    Matrix4x4f matrices[kMatrixCount];
    int32_t textures[kTextureCount][6];
};

// The block SaveDeviceState and RestoreDeviceState copy.
struct GfxDeviceState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint8_t worldViewDirty = 1;
    // The render-state members from insideFrame through stateDirty.
    uint8_t insideFrame = 0;
    int32_t activeCubeFace = -1, activeMipLevel = 0, activeDepthSlice = 0;
    int32_t stereoEyeIndex = 0, stereoMode = 0, stereoActiveEye = 3;
    uint8_t invertProjection = 0, userInvertedWinding = 0;
    int32_t forcedCullMode = -1;
    float depthBias = 0.0f, slopeDepthBias = 0.0f;
    uint8_t stateDirty = 1;
};

// The state between BeginDynamicBatching and EndDynamicBatching.
struct DynamicBatchState
{
    uint8_t active = 0;
    uint64_t startTicks = 0;
    uint32_t channelWordA = 0, channelWordB = 0;
    uint64_t maxVertices = 0, maxIndices = 0;
    uint64_t indicesWritten = 0, verticesWritten = 0, meshesBatched = 0;
    uint32_t topology = 0;
    uint64_t vertexStride = 0;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    const VertexChannelsInfo* channels = nullptr;
};

typedef void (*GfxRenderThreadCallback)(GfxDevice& device, bool onRenderThread);
typedef void (*GfxFrameCallback)(GfxDevice& device, bool second);
typedef void (*GfxPluginEventFunc)(int32_t eventId, void* data);
typedef void (*GfxPluginEventCallback)(int32_t eventId);
typedef void (*GfxAsyncCommandFunc)(GfxDeviceAsyncArgScratch* scratch, const GfxDeviceAsyncArg* arg);

class GfxDevice
{
public:
    // Present timings (GetPresentTiming): when a drawn frame reaches the screen.
    enum PresentTiming : int32_t
    {
        kPresentBeforeNextUpdate = 0,
        kPresentAfterDraw = 1,
    };
    // The display argument of PresentFrame meaning every display.
    static constexpr int32_t kAllDisplays = -1;
    // The frame-end code FinishFrameCommands receives at the end of a player frame.
    static constexpr int32_t kPlayerFrameEnd = 0;
    // Element sizes of the default vertex buffers of kinds 0 and 1.
    static constexpr uint64_t kScratchElementSize[2] = {16, 28};
    // The 16-bit quad index buffer always holds this many quads.
    static constexpr int32_t kQuadIndexBuffer16Quads = 0x4000;
    // The plug-in event id of extension events.
    static constexpr int32_t kPluginExtensionEventId = 6;

    GfxDevice();
    explicit GfxDevice(MemLabelId label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ==== first group: lifetime, state reset and frame settings
    // Forgets cached GPU state: the global inverted winding off, no forced cull mode, state dirty.
    virtual void InvalidateState();
    // Around a native plug-in's rendering. Base: InvalidateState.
    virtual void BeforePluginEvent();
    virtual void AfterPluginEvent();
    // Base: 0.
    virtual int32_t GetGraphicsApiLevel();
    // Writes the tier into the graphics capabilities (when they exist).
    virtual void SetActiveTier(int32_t tier);
    virtual void SetMaxBufferedFrames(int32_t count);
    // Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil. Pure.
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) = 0;
    // When the flag changes: negates the device projection's y row, sets the projection-sign
    // built-in to -1 or +1, recomputes the view-projection and marks the projection dirty.
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier();
    // Base: 1.
    virtual int32_t GetMaxParallelRenderJobs(int32_t itemCount);
    // Base: 128.
    virtual int32_t GetMinItemsPerRenderJob();

    // ---- fixed-function state (pure)
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    // Stores the reference.
    virtual void SetStencilRef(int32_t stencilRef);
    // Stores the flag (a concrete device applies it too).
    virtual void SetSRGBWrite(bool enable);
    virtual bool GetSRGBWrite();
    virtual void SetGlobalInvertedWinding(bool inverted) = 0;
    virtual void SetForceCullMode(int32_t cullMode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() = 0;

    // ---- transforms and stereo matrices
    // SetWorldMatrix, then SetInvertedWinding with bit 2 of the transform type.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    // Stores the view and its affine inverse (zero for a singular view), resets the world
    // matrix to identity and recomputes the view-projection.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Stores the projection and the device projection (CalculateDeviceProjectionMatrix on the
    // real device); the view-projection is not recomputed.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    // Base: recomputes view-projection; returns the eye's view-projection (eye 2 is eye 0).
    virtual const Matrix4x4f* UpdateStereoViewProjection(int32_t eye);
    // Base: logs "Invalid param to SetStereoMatrix()" for a bad eye and "Trying to set an
    // unsupported stereo matrix." for a bad kind; else stores it.
    virtual void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    virtual void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out);
    virtual void SetStereoViewport(int32_t eye, const RectInt& rect);
    virtual void SetStereoEyeRects(const RectInt& left, const RectInt& right);
    virtual void LinkConstantBuffers(uint32_t idA, uint32_t idB, uint32_t targetId, int64_t keyHigh);
    virtual void SetStereoActiveEye(int32_t eyeMask);
    virtual void SaveStereoMatrices();
    virtual void RestoreStereoMatrices();
    virtual const Matrix4x4f& GetWorldViewMatrix();
    virtual const Matrix4x4f& GetWorldMatrix();
    virtual const Matrix4x4f& GetViewMatrix();
    virtual const Matrix4x4f& GetProjectionMatrix();
    virtual const Matrix4x4f& GetDeviceProjectionMatrix();
    // With openGLClipDepth: negates the z row under reversed depth, else leaves m. Without:
    // negates the y row when invertY, then z' = s z + 0.5 w with s = -0.5 under reversed
    // depth, else 0.5.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool openGLClipDepth, bool invertY);

    // ---- winding, viewport and scissor
    virtual void SetInvertedWinding(bool inverted) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() = 0;
    // Base: GetViewport.
    virtual RectInt GetStereoViewport(int32_t eye);
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() = 0;
    virtual RectInt GetScissorRect() = 0;

    // ---- textures, samplers and shader properties
    virtual void SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures) = 0;
    virtual void SetSamplerBindings(int32_t shaderType, int32_t count, const SamplerParam* samplers);
    virtual void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    // Base: SetShaderPropertiesCopied.
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);

    // ---- GPU programs
    // Base: the device-independent creation by program type (CreateGpuProgram of
    // Runtime/Shaders/GpuProgram.h).
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
        GpuProgramCreationParams& creation);
    // Pure; a threadable device logs "Don't call SetShadersMainThread on threadable device!
    // Use GraphicsHelper instead".
    virtual void SetShadersMainThread(const GpuShaderStageProgram stages[kShaderStageCount],
        const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) = 0;
    virtual bool IsShaderActive(int32_t stage) = 0;
    virtual void DestroyGpuProgramParameters(GpuProgramParameters* parameters) = 0;
    // Base: deletes a non-null program.
    virtual void DestroyGpuProgram(GpuProgram* program);

    // ---- instancing constant buffers
    virtual void UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size);
    // Each listed constant buffer ids[i] takes the size sizePairs[2 i + 1]; base: nothing.
    virtual void SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count);
    virtual void SetInstancingConstantBuffers(const uint64_t* ids, const uint64_t* keys, int32_t count,
        int32_t instanceCount);
    // out[i] = sizes[i] bytes, 16-byte aligned, from the temporary allocator.
    virtual void AllocateInstancingConstantBufferMemory(void** out, const uint64_t* ids, const uint64_t* sizes,
        uint64_t count);
    // Waits for the fence (the job that fills the blocks; may be null), then UpdateConstantBuffer
    // for each block and frees it.
    virtual void UpdateInstancingConstantBuffers(JobFence* fence, void** data, const uint64_t* ids,
        const uint64_t* sizes, uint64_t count);

    // ---- buffers
    virtual GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) = 0;
    // Flags bit 0: the data stays valid until the device consumed it.
    virtual void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // Base: no scratch memory, a plain dynamic buffer of that size.
    virtual GfxBuffer* CreateDynamicBuffer(DynamicBufferScratch** scratch, uint64_t size, int32_t target,
        int32_t mode);
    virtual void ResizeDynamicBuffer(DynamicBufferScratch* scratch, GfxBuffer* buffer, uint64_t size);
    // Base: BeginBufferWrite(buffer, 0, 0).
    virtual void* MapDynamicBuffer(GfxBuffer* buffer);
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // BeginBufferWrite(begin, end - begin), each range copied at its offset, EndBufferWrite.
    virtual void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint64_t begin,
        uint64_t end, uint32_t flags);
    // Offset and size 0 and 0: the whole buffer.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual void DrawBatch(const GfxDrawBatch& batch);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels);
    // A device-owned buffer of default vertex attribute values for at least vertexCount
    // vertices of the kind (0: 16-byte elements, 1: 28-byte elements), grown to the next
    // power of two; with zero-stride streams the existing buffer and stride 0.
    virtual GfxBuffer* AcquireScratchBuffer(int32_t kind, uint64_t vertexCount, uint64_t& stride);

    // ---- drawing and geometry jobs
    virtual void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
        int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
        VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset);
    virtual void ReserveSharedGeometryBuffer(int32_t kind, uint64_t count, uint64_t stride);
    // The geometry-job operations share the process-wide slot table of GeometryJobs.h.
    // Syncs the slot's job, then draws the chunks' buffers; ranges are shifted by the chunks'
    // offsets in the shared buffers (base vertex with an index buffer, first vertex without;
    // first index by the index offset) and drawn unchanged when both offsets are 0.
    virtual void DrawGeometryJobBuffers(GeometryBufferChunk* vertexChunk, uint32_t vertexStride,
        GeometryBufferChunk* indexChunk, int32_t indexStride, int32_t jobIndex, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration);
    // Maps each request's ranges (a failed mapping hands the job a null pointer and is never
    // ended) and schedules function(request.data) into the request's slot, 64 jobs a batch.
    virtual void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobRequest* requests, int32_t count);
    // One job over several chunks of the two reservations: each chunk's data starts at the
    // running total rounded up to its stride; function(chunks, i) runs per chunk, then
    // combine(chunks), into the slot's fence, which fenceCallback (when given) is told.
    // A chunk with a stride of 0 is logged ("ScheduleDynamicGeometryJob: chunk <i> has a
    // stride of 0 and is skipped") and gets null pointers. Returns false.
    virtual bool ScheduleDynamicGeometryJob(int32_t jobIndex, GeometryJobChunkFunc function,
        GeometryJobCombineFunc combine, GeometryJobFenceFunc fence, GeometryJobChunk* chunks, int32_t chunkCount,
        GeometryBufferChunk* vertexChunk, GeometryBufferChunk* indexChunk);
    // -1 does nothing; otherwise waits for the slot's job, ends its writes and the index
    // becomes -1. An inactive slot returns at once.
    virtual void SyncGeometryJob(int32_t& jobIndex);
    virtual void WaitForPendingJobs();
    // SyncGeometryJob for slots 0 to count - 1.
    virtual void SyncAllGeometryJobs(int32_t count);
    // Starts collecting small meshes into one draw through the dynamic vertex buffer; quads
    // are collected as triangles (maxIndices / 4 x 6 indices).
    virtual void BeginDynamicBatching(uint32_t channelWordA, uint32_t channelWordB, uint64_t vertexStride,
        const VertexChannelsInfo* channels, uint64_t maxVertices, uint64_t maxIndices, int32_t topology);
    // Appends one mesh, its positions transformed by the matrix (the first three floats of
    // each vertex); indices rebased to the batch.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t firstVertex,
        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t channelFlags);
    // Draws the batch and counts it in the frame statistics.
    virtual void EndDynamicBatching(uint32_t transformType);
    virtual void AddSetPassCallStat();

    // ---- release of shared data (the last user may be the device)
    // Drops a reference an upload or job took on mesh data. Calls the installed
    // SharedMeshDataRelease.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    // Drops an upload's reference to texture data once the device has consumed the upload: at
    // once here (the upload calls read the bytes before they return), after the worker's
    // upload on the threaded client. Calls the installed SharedTextureDataRelease.
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    virtual void ReleaseThreadSharedObject(class GfxThreadSharedObject* object);

    // ---- GPU skinning
    virtual SkinPoseBuffer* CreateSkinPoseBuffer();
    virtual void InitSkinPoseBuffer(SkinPoseBuffer* buffer);
    virtual SkinPoseBuffer* CreateAndInitSkinPoseBuffer();
    virtual void DeleteSkinPoseBuffer(SkinPoseBuffer* buffer);
    virtual void UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SkinBoneData* bones);
    virtual void SkinOnGPU(const VertexStream* streams, const SkinMeshInfo& info);
    virtual void SkinWithCompute(const ComputeSkinningInfo& info);
    virtual void ApplyBlendShapesWithCompute(const ComputeBlendShapeInfo& info);
    virtual void UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones);
    // Whether skinned meshes should be updated this frame. Base: yes.
    virtual bool NeedsSkinnedMeshUpdate() { return true; }

    // ---- render surfaces
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height,
        int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height,
        int32_t samples, int32_t depth, int32_t dimension, int32_t depthFormat, uint32_t createFlags);
    // A null or back-buffer surface is left alone; otherwise destroyed and the handle nulled.
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void IgnoreNextRestoreOnActiveTargets();
    virtual void IgnoreNextRestore(RenderSurfaceHandle surface);
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual int32_t GetActiveRenderTargetCount() = 0;
    virtual int32_t GetActiveRenderSurfaces(RenderSurfaceHandle* colors, RenderSurfaceHandle* depth);
    virtual int32_t GetActiveRenderTargetWidth();
    virtual int32_t GetActiveRenderTargetHeight();
    virtual bool IsActiveRenderTargetBackBuffer();
    virtual RenderSurfaceHandle GetBackBufferColorSurface();
    virtual RenderSurfaceHandle GetBackBufferDepthSurface();
    // Copies both descriptors into the back-buffer surfaces and sets their back-buffer flags.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual void SetBackBufferNativeTarget(void* target);
    virtual int32_t GetRenderSurfaceObjectSize(bool colorSurface) = 0;
    // GetRenderSurfaceObjectSize bytes, zeroed, 16-byte aligned; sample count 1.
    virtual RenderSurfaceHandle AllocRenderSurfaceObject(bool colorSurface);
    virtual void DeallocRenderSurfaceObject(RenderSurfaceHandle surface);
    virtual bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) = 0;
    virtual void SetColorSurfaceActiveHint(RenderSurfaceHandle surface, bool active);
    virtual void SetDepthSurfaceActiveHint(RenderSurfaceHandle surface, bool active);
    virtual void SetColorSurfaceLoadStore(RenderSurfaceHandle surface, int32_t load, int32_t store, bool flag,
        float value);
    virtual void SetDepthSurfaceLoadStore(RenderSurfaceHandle surface, bool stencil, int32_t load, int32_t store,
        bool flag, float value);
    virtual void SetRenderSurfaceScale(RenderSurfaceHandle surface, float scaleX, float scaleY);
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source);
    virtual void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID sourceTexture);

    // ==== second group: capability and texture-id helpers
    // Both sides at most the capabilities' maxRenderTextureSize.
    virtual bool IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, int32_t flags);
    virtual void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags);
    // The next id of the process-wide pool (first 11).
    virtual TextureID AllocateTextureID();
    virtual void EnsureRenderSurfaceTextureID(RenderSurfaceHandle surface);
    // Returns an id to the pool; 0 is ignored.
    virtual void FreeTextureID(TextureID texture);
    // Stores the object in the process-wide id table; an id of 0x100000 or more logs
    // "Resource ID out of range in UpdateResource: <id> (max is 1048575)" and stores nothing.
    virtual void RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t dimension);
    virtual void UnregisterTextureObject(TextureID texture);

    // ---- texture creation, uploads and copies
    virtual void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
        int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags,
        int32_t usageMode) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
        int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags);
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags);
    virtual void GenerateRenderSurfaceMips(RenderSurfaceHandle surface);
    virtual void CopyTexture(TextureID source, TextureID destination);
    virtual void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip,
        int32_t sourceDimension, TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension);
    virtual void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip,
        int32_t sourceDimension, int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height,
        int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension, int32_t destinationX, int32_t destinationY, int32_t destinationZ);
    // Base: tile size {1, 1}, no sparse textures.
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
        int32_t mipCount);
    virtual void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
        const uint8_t* data, int32_t dataSize, int32_t rowPitch);

    // ---- frame lifecycle and presentation
    // kPresentBeforeNextUpdate, kPresentAfterDraw, or another value for a device that neither
    // system presents. Base: kPresentAfterDraw.
    virtual int32_t GetPresentTiming();
    // The device's bookkeeping at the end of the drawing of a frame (kPlayerFrameEnd from the
    // player). Base: nothing.
    virtual void FinishFrameCommands(int32_t frameEndCode);
    // Starts a frame; callers call it only when IsInsideFrame is false. Sets the state dirty.
    virtual void BeginFrame();
    // Finishes the frame begun by BeginFrame.
    virtual void EndFrame();
    bool IsInsideFrame() const { return m_InsideFrame; }
    // Base: callback(this, true).
    virtual void ExecuteOnRenderThread(GfxRenderThreadCallback callback);
    // Presents display `display`, or every display for kAllDisplays. Base: nothing.
    virtual void PresentFrame(int32_t display);
    // Base: PresentFrame(kAllDisplays), the interval ignored.
    virtual void PresentFrameWithInterval(int32_t syncInterval);
    // True when the device can render now (false while it is lost). Base: true.
    virtual bool IsValidState();
    // Tries to bring a lost device back; true when it succeeded. Base: true.
    virtual bool HandleInvalidState();
    virtual void Flush();
    virtual void FinishRendering() = 0;

    // ---- CPU fences and thread ownership of the real device
    // Base: 0.
    virtual uint32_t InsertCPUFence();
    // Base: true.
    virtual bool HasCPUFencePassed(uint32_t fence);
    virtual void WaitOnCPUFence(uint32_t fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // ---- immediate-mode drawing: the base forwards to the device's ImmediateModeState
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z);
    virtual void ImmediateBegin(int32_t primitiveType, uint32_t channelMask);
    virtual void ImmediateEnd();

    // ---- readback and grabs (pure)
    virtual bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
        int32_t destX, int32_t destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
        int32_t width, int32_t height) = 0;

    // ---- draw hooks and contexts
    virtual void BeforeDrawCall() = 0;
    virtual void PrepareSinglePassStereoDraw();
    virtual void SetActiveContext(void* nativeContext);

    // ---- frame statistics
    // Clears the counters (not the render time).
    virtual void ResetFrameStats();
    virtual void BeginFrameStatsTiming();
    virtual void EndFrameStatsTiming();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SynchronizeFrameStats();

    // ---- depth bias
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float* bias, float* slopeBias);

    // ---- reserved hooks: they keep their places; nothing overrides or calls them
    virtual void ReservedHook1();
    virtual void ReservedHook2();
    virtual void ReservedHook3();
    virtual void ReservedHook4();
    virtual void* ReservedHook5();
    virtual void ReservedHook6();
    virtual void ReservedHook7();
    virtual void ReservedHook8();
    virtual int32_t ReservedHook9();

    // ---- debug names
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);

    // ---- defaults and native handles
    // The render-texture formats of the capabilities' default graphics formats.
    virtual int32_t GetDefaultRenderTextureFormat();
    virtual int32_t GetDefaultHDRRenderTextureFormat();
    virtual void* GetNativeGfxDevice();
    virtual intptr_t GetNativeTexturePointer(TextureID texture);
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer);

    // ---- native plug-in events
    // Base: callback(eventId, data).
    virtual void IssuePluginEventAndData(GfxPluginEventFunc callback, int32_t eventId, void* data, uint64_t size);
    // Base: IssuePluginEventAndData(callback, 6, params, 0).
    virtual void IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params);
    // Base: logs "IssuePluginCustomTextureUpdate is not supported by this GfxDevice".
    virtual void IssuePluginCustomTextureUpdate(GfxPluginEventFunc callback, const PluginTextureUpdateParams* params);
    // Hands the event to the plug-in event dispatcher (SetGfxPluginEventDispatcher).
    virtual void IssuePluginEvent(int32_t eventId);
    // BeforePluginEvent, callback(eventId), AfterPluginEvent.
    virtual void IssuePluginEventWithCallback(GfxPluginEventCallback callback, int32_t eventId);

    // ---- compute buffers
    // The next value of a process-wide counter (first 1); lock-free.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id);
    virtual void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset);
    virtual void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset);
    virtual void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value);
    virtual void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset);
    // Base: logs "CopyBuffer is not supported by this GfxDevice".
    virtual void CopyBuffer(GfxBuffer* source, GfxBuffer* destination);

    // ---- asynchronous readback
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data);
    // Base: logs "This GfxDevice does not support asynchronous readback" and sets the
    // record's status to kAsyncReadbackStatusUnsupported.
    virtual void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request);
    // With wait, returns once the record's request is final.
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait);

    // ---- random-write targets
    virtual void SetRandomWriteTargetTexture(int32_t index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasActiveRandomWriteTargets();

    // ---- compute programs and dispatch
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    virtual void ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* reflection,
        void* extraA, void* extraB, bool keepExisting);
    virtual void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles);
    virtual void DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles);
    virtual void SetComputeUniform(const void* uniformArguments);
    virtual void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t bindMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints);
    virtual void UpdateComputeResources(const ComputeResourceBindings& resources);
    virtual void ReleaseComputeProgramBindings(ComputeProgramHandle* program);
    // Makes the program current for the bindings and dispatch that follow; base: nothing.
    virtual void SetComputeProgram(ComputeProgramHandle program);
    virtual void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z);
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
        uint32_t argsOffset);

    // ---- procedural draws
    virtual void SetGpuQueryCategory(int32_t category);
    virtual void DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount);
    virtual void DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset);
    virtual void DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
        int32_t instanceCount, int32_t baseVertex);
    virtual void DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer, ComputeBufferID args,
        uint32_t argsOffset);

    // ---- stereo, VR and displays
    // Eye 0 or 1 of stereo rendering; the base remembers it.
    virtual void SetStereoTarget(int32_t eye);
    int32_t GetStereoTarget() const { return m_StereoEye; }
    virtual void EndStereoTarget();
    // Switches the single-pass stereo mode when it differs, state dirty.
    virtual void SetSinglePassStereo(int32_t mode);
    virtual void SendVRDeviceEvent(int32_t event, int32_t param);
    virtual bool IsDeviceIdle();
    virtual intptr_t GetDeviceStateSerial();
    // The display the following frame targets; the base remembers it.
    virtual void SetActiveDisplay(uint32_t display);
    uint32_t GetActiveDisplay() const { return m_ActiveDisplay; }

    // ---- asynchronous texture uploads (the upload queue is the texture layer's)
    virtual void ProcessAsyncTextureUploads(int32_t timeSliceMs, const AsyncUploadSettings* settings);
    virtual void ProcessAsyncTextureUploadsUntil(AsyncUploadRequest* request, void* data,
        const AsyncUploadSettings* settings);

    // ---- device state and execution
    virtual void SaveDeviceState(GfxDeviceState* out);
    virtual void RestoreDeviceState(const GfxDeviceState* state);
    // Takes over another device's state; nothing for this device itself.
    virtual void CopyStateFrom(GfxDevice* other);
    virtual void OnRealDeviceThreadChanged(uint64_t thread);
    // For each scratch: store this device in it, callback(scratch, arg). The dependency is the
    // caller's finished job set.
    virtual void ExecuteAsync(int32_t count, GfxAsyncCommandFunc callback, GfxDeviceAsyncArgScratch** scratches,
        const GfxDeviceAsyncArg* arg, JobFence* depends);
    // Base: 0 (end of frame).
    virtual int32_t GetDefaultGfxJobsSyncPoint();

    // ---- client render surfaces
    virtual RenderSurfaceHandle AllocRenderSurface();
    virtual void AttachRenderSurface(RenderSurfaceHandle& handle, RenderSurfaceHandle real, int32_t flags);
    virtual void DeallocRenderSurface(RenderSurfaceHandle& handle);

    // ---- remaining operations
    virtual void BeginPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin);
    virtual void EndPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin);
    // Every registered frame callback, in registration order, with (device, false) then (device, true).
    virtual void RunFrameCallbacks();
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;
    virtual bool IsGpuQueryComplete(GpuQuery* query);
    virtual void ReleaseGpuQuery(GpuQuery* query);
    // The render-pass emulation through render-target switches, clears and input textures.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl();

    // ==== non-virtual members
    // ---- render targets and passes (every caller enters here)
    // Refuses a depth surface among the colours ("SetRenderTargets: Cannot set a depth surface
    // as a color render target") and a colour surface as depth ("SetRenderTargets: Cannot set
    // a color surface as a depth render target"); otherwise stores the active mip, face and
    // slice and calls SetRenderTargetsImpl.
    void SetRenderTargets(const RenderTargetSetup& setup);
    // Validates the pass (each failure logs "BeginRenderPass: ..." and changes nothing), keeps
    // a copy, starts subpass 0 and calls BeginRenderPassImpl.
    void BeginRenderPass(const RenderPassSetup& setup);
    // "NextSubPass: Not inside a renderpass"; past the last: "NextSubPass: Already at the
    // last subpass" (the index stays advanced).
    void NextSubPass();
    // "EndRenderPass: Not inside a renderpass"; else EndRenderPassImpl and the pass ends.
    void EndRenderPass();
    int32_t GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassSetup& GetRenderPass() const { return m_RenderPass; }
    const std::vector<SubPassActions>& GetSubPassActions() const { return m_SubPassActions; }
    int32_t GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int32_t GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int32_t GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    // The global texture bound to framebuffer input k by the emulation (0 when none).
    TextureID GetFramebufferInputTexture(int32_t k) const;

    // ---- helpers kept with the device
    DynamicVBO& GetDynamicVBO();
    // The front caches of GetVertexDeclaration: 0 mesh vertex formats (immediate mode among
    // them), 1 dynamic batching, 2 UI batches, sprites and tilemaps; 3 has no user. A cache
    // index outside 0-3 asks the device directly. No lock: each cache has one kind of caller.
    VertexDeclaration* GetVertexDeclarationCached(const VertexChannelsInfo& channels, int32_t cacheIndex);
    static constexpr int32_t kVertexDeclarationFrontCaches = 4;
    // Different for every device made in the process (never 0), so caches of declarations kept
    // outside the device can tell a new device from a destroyed one at the same address.
    uint64_t GetCreationSerial() const { return m_CreationSerial; }
    ImmediateModeState& GetImmediateModeState() { return *m_ImmediateMode; }
    // Null until the concrete device creates one (it is deleted with the device).
    FrameTimingManager* GetFrameTimingManager() const { return m_FrameTiming; }
    // Frame timing starts again now (the shell calls this once the first scene load started,
    // so the load's long first frame is not counted); the start in seconds since start-up.
    void RestartFrameTimer();
    double GetFrameTimerStart() const { return m_FrameTimerStart; }
    // The single-pass stereo support, bound to this device with the do-nothing implementation
    // until a concrete device installs its own.
    SinglePassStereoSupport& GetSinglePassStereoSupport() { return m_StereoSupport; }
    void SetStereoEnabled(bool enabled) { m_StereoSupport.SetStereoEnabled(enabled); }
    RectInt GetEyeViewport(int32_t eye) const { return m_StereoSupport.GetEyeViewport(eye); }
    // Compute-buffer uploads filled by jobs: per request with a buffer, a block of uploadSize
    // bytes (label TempJobAlloc) whose address goes to *dataOut; function(block) is scheduled
    // into the slot and prepared(fence) told. The slot's sync uploads and frees the block.
    void ScheduleComputeBufferJobs(GeometryJobFunc function, GeometryJobFenceFunc prepared,
        const ComputeBufferJobRequest* requests, int32_t count);
    // DrawBuffers with the index buffer's stride (2 without one).
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);
    int32_t GetStereoActiveEye() const { return m_StereoActiveEye; }
    void SetStereoEyeIndex(int32_t eye);
    void RegisterFrameCallback(GfxFrameCallback callback);
    // The registered frame callbacks, in registration order.
    const std::vector<GfxFrameCallback>& GetFrameCallbacks() const { return m_FrameCallbacks; }
    void LinkDeviceBuffer(GfxBuffer* buffer);
    void UnlinkDeviceBuffer(GfxBuffer* buffer);
    // An id from the pool that the device frees when it is destroyed.
    TextureID AllocateOwnTextureID();
    // Quad q uses 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3. Up to 16384 quads: the 16-bit buffer for
    // 16384 quads. Above: the 32-bit buffer for at least quadCount quads (recreated for
    // exactly quadCount when smaller), or null without 32-bit index support.
    GfxBuffer* GetQuadIndexBuffer(int32_t quadCount);
    // Both default vertex buffers with one element each (concrete devices call it at start).
    void CreateDefaultVertexBuffers();
    // Deletes the default vertex buffers and the quad index buffers (concrete devices call it
    // before they go).
    void ReleaseDeviceResources();
    RenderSurfaceHandle CreateAliasRenderSurface(TextureID newID, RenderSurfaceHandle source);

    // ---- state readers
    GraphicsDeviceType GetRenderer() const { return m_Renderer; }
    void SetRenderer(GraphicsDeviceType renderer) { m_Renderer = renderer; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    bool IsThreadable() const { return m_IsThreadable != 0; }
    bool IsClientDevice() const { return m_IsClientDevice != 0; }
    int32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int32_t GetStencilRef() const { return m_StencilRef; }
    int32_t GetForcedCullMode() const { return m_ForcedCullMode; }
    bool GetUserInvertedWinding() const { return m_UserInvertedWinding != 0; }
    bool IsStateDirty() const { return m_StateDirty != 0; }
    void ClearStateDirty() { m_StateDirty = 0; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }
    uint32_t GetBuiltinMatrixDirty() const { return m_BuiltinMatrixDirty; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_Builtins; }
    // For code that publishes built-in values; marks them changed.
    BuiltinShaderParamValues& GetBuiltinParamValuesForWriting()
    {
        m_Builtins.dirty = 1;
        return m_Builtins;
    }
    const GfxDeviceStats& GetFrameStats() const { return m_FrameStats; }
    GfxDeviceStats& GetFrameStatsForWriting() { return m_FrameStats; }
    int32_t GetGfxJobsSyncPoint() const { return m_GfxJobsSyncPoint; }
    void SetGfxJobsSyncPoint(int32_t point) { m_GfxJobsSyncPoint = point; }
    int32_t GetStereoMode() const { return m_StereoMode; }
    int32_t GetStereoEyeIndex() const { return m_StereoEyeIndex; }

    // ---- display lists (a device that records commands keeps them; base: none)
    virtual bool BeginRecordingDisplayList();
    // The recorded list (null and false when none was kept).
    virtual bool EndRecordingDisplayList(GfxDisplayList*& outList);

protected:
    // A device that stands in front of another installs its own dynamic vertex buffer
    // (allocated with the device's label; deleted with the device).
    void InstallDynamicVBO(DynamicVBO* vbo) { m_DynamicVBO.store(vbo, std::memory_order_release); }
    // A device that stands in front of another hands out that device's default vertex buffer
    // of the kind (0 or 1); the other device keeps and deletes it.
    void BorrowDefaultVertexBuffer(int32_t kind, GfxBuffer* buffer) { m_DefaultVertexBuffers[kind == 1 ? 1 : 0] = buffer; }

    GraphicsDeviceType m_Renderer = kGfxRendererNull; // set by the concrete device
    int32_t m_MaxBufferedFrames = 1; // set by the concrete device
    int32_t m_DeviceSetting = 0;
    uint8_t m_IsThreadable = 0;
    uint8_t m_IsClientDevice = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr; // owned by the concrete device
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    FrameTimingManager* m_FrameTiming = nullptr; // created by the concrete device (label GfxDevice), deleted here
    double m_FrameTimerStart = 0.0;

private:
    void ResetRenderState();
    bool ValidateRenderPass(const RenderPassSetup& setup) const;
    void ResolveSubPassActions(const RenderPassSetup& setup);
    RenderSurfaceHandle CreateRenderSurface(bool color, TextureID texture, int32_t width, int32_t height,
        int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags);
    GfxBuffer* CreateFilledBuffer(GfxBufferTarget target, uint32_t stride, const void* data, uint64_t size);

    MemLabelId m_MemLabel = kMemGfxDevice;
    uint64_t m_CreationSerial = 0;
    BuiltinShaderParamValues m_Builtins;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    bool m_WorldViewDirty = true;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    bool m_InvertProjection = false;
    int32_t m_StereoEye = 0; // SetStereoTarget
    uint32_t m_ActiveDisplay = 0;
    int32_t m_ActiveCubeFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveDepthSlice = 0;
    int32_t m_StereoEyeIndex = 0;
    int32_t m_StereoMode = 0;
    int32_t m_StereoActiveEye = 3;
    uint8_t m_UserInvertedWinding = 0;
    int32_t m_ForcedCullMode = -1;
    float m_DepthBias = 0.0f;
    float m_SlopeDepthBias = 0.0f;
    uint8_t m_StateDirty = 1;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedFrameStats;
    GfxBuffer* m_DefaultVertexBuffers[2] = {}; // created through this device, deleted by ReleaseDeviceResources
    GfxBuffer* m_QuadIndexBuffer16 = nullptr;
    GfxBuffer* m_QuadIndexBuffer32 = nullptr;
    int32_t m_QuadIndexBuffer32Quads = 0;
    int32_t m_StencilRef = 0;
    uint32_t m_BuiltinMatrixDirty = 0; // bit 0 view, bit 1 projection
    Matrix4x4f m_StereoMatrices[2][4]; // per eye: projection, view, non-jittered projection, view-projection
    Matrix4x4f m_SavedStereoMatrices[2][4];
    RectInt m_StereoViewports[2];
    RectInt m_StereoEyeRects[2];
    bool m_StereoScissor = false;
    ImmediateModeState* m_ImmediateMode = nullptr; // label GfxDevice; created and deleted with the device
    VertexDeclarationMRU m_VertexDeclarationMRU[kVertexDeclarationFrontCaches];
    SinglePassStereoSupport m_StereoSupport;
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr}; // created by GetDynamicVBO, deleted with the device
    std::vector<GfxFrameCallback> m_FrameCallbacks;
    GfxBuffer m_BufferListHead{GfxBufferDesc{}}; // the list of device buffers links through it
    std::vector<TextureID> m_OwnTextureIDs;
    int32_t m_CurrentSubPass = -1;
    RenderPassSetup m_RenderPass;
    std::vector<SubPassActions> m_SubPassActions;
    TextureID m_FramebufferInputs[kMaxColorRenderTargets] = {};
    int32_t m_GfxJobsSyncPoint = 0;
    DynamicBatchState m_DynamicBatch;
};

// A thread-shared object the device may release last.
class GfxThreadSharedObject
{
public:
    virtual ~GfxThreadSharedObject() = default;
    std::atomic<int32_t> m_RefCount{1};
};

// The base of the concrete devices. Programs of a pass are bound with SetShadersThreadable.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice();
    explicit GfxThreadableDevice(MemLabelId label);

    // Logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead".
    void SetShadersMainThread(const GpuShaderStageProgram stages[kShaderStageCount],
        const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) override;
    // With false on the creating thread, with true by a worker thread when it starts. Empty.
    virtual void OnDeviceThreadAttached(bool onWorkerThread);
    // Binds the programs of a pass with parameter values prepared elsewhere. Empty.
    virtual void SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount],
        const void* parameterBlocks, const uint8_t* valueData);
};

// ---- how the devices drop references to mesh data (the mesh layer owns the record)
typedef void (*SharedMeshDataRelease)(SharedMeshData* data);
// Installs the release (null: none, references are then kept) and returns the previous one.
SharedMeshDataRelease SetSharedMeshDataRelease(SharedMeshDataRelease release);

// ---- how the devices drop references to texture data (the texture layer owns the record)
typedef void (*SharedTextureDataRelease)(SharedTextureData* data);
// Installs the release (null: none, references are then kept) and returns the previous one.
SharedTextureDataRelease SetSharedTextureDataRelease(SharedTextureDataRelease release);

// ---- the process-wide devices
// The installed (main-thread) device, or null before the player created one.
GfxDevice* GetGfxDevicePtr();
// Installs the device (null: none) and returns the previous one; the caller owns both.
GfxDevice* SetGfxDevice(GfxDevice* device);
// The main-thread device; callers assume it exists.
GfxDevice& GetGfxDevice();
bool IsGfxDevice();
// The device that executes commands: the main-thread device when running direct.
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDevicePtr();
void SetRealGfxDevice(GfxDevice* device);
// Stores the thread, then tells the real device (OnRealDeviceThreadChanged).
void SetRealGfxDeviceThread(uint64_t thread);
bool IsRealGfxDeviceThread();
// What the pending GPU query pool asks the real device.
bool IsGpuQueryCompleteOnRealDevice(GpuQuery* query);
void ReleaseGpuQueryOnRealDevice(GpuQuery* query);

// Where IssuePluginEvent hands its events: the native plug-in registry's dispatcher, which
// brackets each plug-in's call with the device's BeforePluginEvent and AfterPluginEvent. The
// registry sits above the device and installs it; without one the events go nowhere.
typedef void (*GfxPluginEventDispatcher)(int32_t eventId);
void SetGfxPluginEventDispatcher(GfxPluginEventDispatcher dispatcher);

// ---- free helpers kept with the device
// The graphics format for a depth format (0 none, 1 16-bit, 2 24-bit with stencil): the first
// of its three candidates that can be rendered, else the third.
uint32_t ChooseDepthGraphicsFormat(int32_t depthFormat);
// The shader model (20 to 50) the requirement bits need.
int32_t GetShaderRequirementsLevel(uint32_t requirements);
// The largest rectangle of the source's aspect inside the destination, centred; empty for
// an empty source.
RectInt FitRectKeepingAspect(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
// The first mip to keep when `skip` mips are asked to be dropped: fewer while the kept top
// mip would be smaller than 8 on a side (one fewer still with reduceByOne), at most
// mipCount - 1, and more while the top mip exceeds the capabilities' maxTextureSize.
int32_t ComputeMipSkip(int32_t skip, int32_t mipCount, int32_t width, int32_t height, bool reduceByOne);
// Render-texture format 17 for format 24 when graphics format 48 can be sampled, else 4.
int32_t ChooseDepthRenderTextureFormat(int32_t format);
// Whether the eye is drawn for the active-eye mask in the device's stereo mode.
bool IsEyeDrawnInMode(const GfxDevice& device, int32_t eye, int32_t mask, bool instanced);
// Flips a rectangle for top-origin surfaces (back buffers and kSurfaceCreateTopOrigin).
RectInt FlipRectForTopOrigin(RenderSurfaceHandle surface, const RectInt& rect);

// ---- the texture-object table (for tests and device destruction)
// The object registered for an id, 0 when none or out of range.
intptr_t GetRegisteredTextureObject(TextureID texture);
// Frees every page of the table.
void ReleaseTextureObjectTable();
