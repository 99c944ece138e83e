#pragma once
// GfxDeviceMetal: the graphics device over Metal. It turns the engine's device calls into
// Metal command buffers on the queue of the main display surface: targets set by the engine
// are only recorded, and a Metal render pass (descriptor and render encoder) opens lazily at
// the first draw or clear that needs it; a pass ends when the targets change, when blit or
// compute work needs the command buffer, or at the end of the frame. PresentFrame ends the
// pass, has the shell present, commits the frame with a completion handler that releases a
// slot of the frame semaphore (four frames in flight), and begins the next frame.
//
// The Metal platform is reached through Platform/iOS/Metal (on this machine a recording
// stand-in) and the shell through MetalShellServices. Depth-stencil states are kept in a
// device-wide double cache, render pipeline states in each vertex program's cache
// (GpuProgramMetal), keyed by zero-filled byte records.
//
// One device at a time; all operations on the thread that owns it (main thread or the
// graphics worker). Completion handlers run on the GPU thread: they only store the last
// completed frame number and signal the frame semaphore.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Platform/iOS/Metal/MTLTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalBase.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Threading/CappedSemaphore.h"

class MTLDevice;
class MTLCommandQueue;
class MTLCommandBuffer;
class MTLRenderCommandEncoder;
class MTLParallelRenderCommandEncoder;
class MTLComputeCommandEncoder;
class MTLBlitCommandEncoder;
class MTLTexture;
class MTLFunction;
class MTLDepthStencilState;
class MTLRenderPipelineState;
class GpuProgramMetal;
class BufferMetal;
class MetalDynamicVBOScratchMemory;
class MetalTextureBindings;
class FrameTimingManagerMetal;
class MetalConstantBuffers;
class MTLBuffer;
class MTLComputePipelineState;
struct MTLVertexDescriptor;
struct GpuProgramParameters;

// Surface flags the Metal device reads beside RenderSurfaceFlags.
constexpr uint32_t kSurfaceMetalAutoGenerateMips = 0x80; // with kSurfaceCreateMipmap: mips after rendering
constexpr uint32_t kSurfaceMetalSecondNotResolve = 0x4000; // the second texture is not a resolve target
// Bit of RenderSurfaceMetal::metalFlags: the surface resolves automatically.
constexpr uint32_t kMetalSurfaceAutoResolve = 4;

// The device's render-surface record: the shared part and the Metal textures. Made and
// destroyed by the device (AllocRenderSurfaceObject); label GfxDevice.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    MTLRef<MTLTexture> texture; // main texture
    MTLRef<MTLTexture> secondTexture; // colour: the resolve texture; depth: the stencil texture
    void* displaySurface = nullptr; // colour back buffer only: the source of the drawable (the shell's)
    uint32_t metalFlags = 0; // kMetalSurfaceAutoResolve
    int32_t depthFormat = 0;
    MTLRef<MTLTexture> depthResolve, stencilResolve;
};

// The device's vertex declaration: the channel records a pipeline's vertex descriptor is
// built from.
struct VertexDeclarationMetal : VertexDeclaration
{
    explicit VertexDeclarationMetal(const VertexChannelsInfo& info) : VertexDeclaration(info), channels(info) {}
    VertexChannelsInfo channels;
};

// The attachment formats of a pass, compared as raw bytes.
struct RenderPassFormats
{
    uint16_t colorFormats[8];
    uint16_t depthFormat;
    uint16_t stencilFormat;
    uint8_t sampleCount;
    uint8_t colorCount;
};

namespace metal
{
// Everything a render pipeline state is made from; zero-filled before fields are set.
struct PipeKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    uint64_t attachmentRemap;
    uint16_t renderPassFormatsIndex;
    uint16_t firstVertexBufferIndex;
    uint8_t tessellated;
    uint8_t streamStrides[4]; // 0: one value for all vertices; 0xFF: stream not used
};
}

// The subpass attachment remap meaning "none": entry i is i in both words.
constexpr uint64_t kMetalDefaultRemap = 0x0123456701234567ull;

// The per-encoder state of the device: what the current pass or compute encoder has bound.
struct MetalCommandContext
{
    MTLRef<MTLCommandBuffer> commandBuffer; // the frame's
    MTLRef<MTLCommandBuffer> computeCommandBuffer;
    MTLRef<MTLParallelRenderCommandEncoder> parallelEncoder;
    MTLRef<MTLRenderCommandEncoder> renderEncoder;
    MTLRef<MTLComputeCommandEncoder> computeEncoder;
    bool parallel = false;
    bool backBufferPass = false;
    bool splitPending = false;
    bool resolveFlags[8] = {};
    std::unique_ptr<MTLRenderPassDescriptor> passDescriptor;
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = 0;
    RenderTargetSetup setup{};
    void (*endOfPassCallback)(void*) = nullptr;
    void* endOfPassArgument = nullptr;
    bool inPass = false;
};

class GfxDeviceMetal final : public GfxDeviceMetalBase
{
public:
    // Depth-stencil cache key; zero-filled before the fields are set.
    struct DepthStencilKey
    {
        const DeviceDepthState* depthState;
        const DeviceStencilState* stencilState;
        uint8_t invertProjection;
        uint8_t hasDepthAttachment;
        uint8_t hasStencilAttachment;
    };
    static constexpr int32_t kFramesInFlight = 4;

    explicit GfxDeviceMetal(MTLDevice& device);
    ~GfxDeviceMetal() override;

    // ---- frames
    void InvalidateState() override;
    int32_t GetPresentTiming() override { return kPresentAfterDraw; }
    void BeginFrame() override;
    void EndFrame() override;
    // Ends the pass, presents through the shell, commits the frame and begins the next.
    void PresentFrame(int32_t display) override;
    void FinishRendering() override;
    void SetActiveDisplay(uint32_t) override {}
    void* GetNativeGfxDevice() override { return m_Device; }
    // FinishRenderPass (targets kept) and CommitCommandBuffer(wait: 0 none, 1 scheduled, 2 completed).
    void FinishRenderingAndWait(int32_t wait);
    // FinishRenderPass (back buffer), CommitFrame, ResetFrameScratch; no presentation.
    void FinishFrame();
    void FlushAndRestart() override;
    void SplitCommandBufferIfEnabled() override;
    // The frame's command buffer after committing whatever the frame did, as the shell sees it.
    MTLCommandBuffer* GetCurrentCommandBuffer() const { return m_Context.commandBuffer.get(); }
    // Waits for a frame-semaphore slot, adds the completion handler, commits without waiting.
    void CommitFrame();
    void BeginNextFrame(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    // Picks the queue (the second one while VR presents into the back buffer); a change of
    // queue with a buffer open commits it first and invalidates state.
    void EnsureCommandBuffer();
    void CommitCommandBuffer(int32_t wait);
    MTLComputeCommandEncoder* GetComputeEncoder();
    void EndComputeEncoder();
    // EnsureCommandBuffer and a new blit encoder on the frame's buffer; the caller ends it.
    MTLRef<MTLBlitCommandEncoder> GetBlitEncoder();
    uint32_t GetCurrentFrameNumber() const { return m_Scratch.currentFrame.load(std::memory_order_acquire); }
    uint32_t GetLastCompletedFrameNumber() const { return m_Scratch.lastCompletedFrame.load(std::memory_order_acquire); }
    int32_t GetFrameSemaphoreCount() const { return m_FrameSemaphore.GetCount(); }
    const MetalCommandContext& GetCommandContext() const { return m_Context; }
    FrameTimingManagerMetal& GetFrameTimingMetal() const;

    // ---- passes, clears and targets
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags) override;
    int32_t GetRenderSurfaceObjectSize(bool colorSurface) override;
    RenderSurfaceHandle AllocRenderSurfaceObject(bool colorSurface) override;
    void DeallocRenderSurfaceObject(RenderSurfaceHandle surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Context.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_Context.scissorEnabled; }
    RectInt GetScissorRect() override { return m_Context.scissor; }
    void SetViewportDirect(const RectInt& rect) override;
    void EnableScissorDirect() override { m_Context.scissorEnabled = true; }
    void SetScissorRectDirect(const RectInt& rect) override;
    // Opens a pass for the current set-up when none is open (every draw calls it first).
    void EnsureRenderPass();
    void FinishRenderPass(bool keepTargets);
    void ApplyRenderTargets(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depth,
        const int32_t* stencil);
    // Clear flags: 1 colour, 2 depth, 4 stencil.
    void BeginMetalRenderPass(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil);
    void BeginRenderEncoder(std::unique_ptr<MTLRenderPassDescriptor> descriptor, bool parallel);
    void EndRenderEncoder();
    uint16_t GetCurrentRenderPassFormatsIndex() const { return m_RenderPassFormatsIndex; }
    uint64_t GetFragmentInputRemap() const { return m_FragmentInputRemap; }
    // The texture registered for a texture id (only surfaces' textures here), or null.
    MTLRef<MTLTexture> GetTextureForID(TextureID texture) const;

    // ---- fixed-function states
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetInvertProjectionMatrix(bool enable) override;
    // The target flip: winding is mirrored for targets drawn upside down.
    void SetGlobalInvertedWinding(bool flip) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() override { return m_Wireframe; }
    // The user backface mode.
    void SetInvertedWinding(bool inverted) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // The depth-stencil state of the key: get-or-create in the device's cache.
    MTLRef<MTLDepthStencilState> GetDepthStencilState(const DepthStencilKey& key);
    MTLRef<MTLDepthStencilState> CreateDepthStencilState(const DepthStencilKey& key);
    // The key for the current depth and stencil states and the bound depth target.
    DepthStencilKey MakeDepthStencilKey() const;
    size_t GetDepthStencilCacheSize() const { return m_DepthStencilCache.Size(); }

    // ---- programs and pipelines
    GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code,
        GpuProgramCreationParams& creation) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // The index of an equal record, or a new index for a first use.
    uint16_t GetRenderPassFormatsIndex(const RenderPassFormats& formats);
    const RenderPassFormats& GetRenderPassFormats(uint16_t index) const { return *m_RenderPassFormatsList[index]; }
    size_t GetRenderPassFormatsCount() const { return m_RenderPassFormatsList.size(); }
    MTLRef<MTLRenderPipelineState> GetRenderPipelineState(GpuProgramMetal& vertexProgram, const metal::PipeKey& key);
    MTLRef<MTLRenderPipelineState> CreateRenderPipelineState(const metal::PipeKey& key);
    // The vertex layout of a pipeline: from the declaration, from the patch attributes of a
    // tessellated function (strides stored back into the program), or from the reflection.
    MTLRef<MTLVertexDescriptor> BuildVertexDescriptor(const metal::PipeKey& key, GpuProgramMetal& vertex,
        const MTLFunction* function);
    MTLDevice& GetMTLDevice() const { return *m_Device; }
    // One VertexDeclarationMetal per distinct layout, kept for the device's life.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;

    // ---- buffers: ranges of scratch chunks (BufferMetal.h)
    GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) override;
    // Gives the buffer its storage and, with data, its contents (a compute buffer its id
    // and "Compute_%d" name too).
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // Replaces the whole contents of a buffer with storage.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // Stamps the range as used this frame and returns its MTLBuffer.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // Ranges outside the buffer's data are refused with "Metal: buffer range out of bounds".
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;

    // ---- texture copies (GfxDeviceMetalCopies.cpp): blit-encoder copies where the formats allow,
    // otherwise a draw through the final blit program.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t depth,
        TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationDimension,
        int32_t destinationX, int32_t destinationY, int32_t destinationZ) override;
    // The compute buffer registered under the id, or null.
    BufferMetal* GetComputeBuffer(ComputeBufferID id) const;
    // A window buffer for dynamic geometry and its scratch memory (owned by the caller).
    BufferMetal* CreateDynamicVBOBuffer(GfxBufferTarget target, std::unique_ptr<MetalDynamicVBOScratchMemory>& memory);
    // Waits until the command buffer (a buffer's GPU writer or counter user) has completed,
    // committing the device's work first where it was not yet; the field is cleared.
    void WaitForBufferUser(BufferMetal& buffer, MTLRef<MTLCommandBuffer>& user);
    MetalScratchBuffer& GetGeneralScratch() { return *m_GeneralScratch; }
    MetalScratchBuffer& GetHeapScratch() { return *m_HeapScratch; }
    MetalScratchContext& GetScratchContext() { return m_Scratch; }
    // OnFrameStart on both pools and the device's retired chunks released.
    void ResetFrameScratch();

    // ---- textures and samplers (MetalTextures.h)
    // Shader type 1 binds vertex textures, 2 fragment ones; an open encoder gets the changes.
    void SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures) override;
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    // The graphics format gives the texture format and the sRGB flag.
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    // Refused with an error: this device offers no cube arrays.
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // Registers an outside MTLTexture (a pointer handed out by this process) for the id.
    void RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t dimension) override;
    void UnregisterTextureObject(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    MetalTextureBindings& GetTextureBindings() { return *m_TextureBindings; }
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    // Tessellation stages (4, 5): whether the vertex program tessellates.
    bool IsShaderActive(int32_t stage) override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    // ---- read-back (GfxDeviceMetalReadback.cpp)
    struct SurfacePixels
    {
        std::vector<uint8_t> bytes;
        int32_t width = 0, height = 0, rowBytes = 0;
        int32_t format = 0; // texture format
    };
    // The back buffer's rectangle (bottom-left origin) as 8-bit RGBA rows, bottom row first.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    // A rectangle of the active colour target into the image at (destX, destY); outside
    // either logs "Reading pixels out of bounds of the current active render texture" and
    // returns false; a memoryless target returns false.
    bool ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
        int32_t destX, int32_t destY) override;
    // Ends the pass, commits and waits, and reads the rectangle (bottom-left origin unless
    // the projection is inverted) of the surface's resolved texture, rows top first. A
    // framebuffer-only texture logs "Metal: Cannot read pixels from write-only backbuffer.
    // Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings." and returns false.
    bool ReadSurfacePixels(RenderSurfaceHandle surface, int32_t x, int32_t y, int32_t width, int32_t height,
        SurfacePixels& out);
    bool ReadSurfaceIntoRGBA(RenderSurfaceHandle surface, int32_t x, int32_t y, int32_t width, int32_t height,
        uint8_t* rgba32);
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    // Status 1 once the copy is committed, 0 when the GPU delivered it; every refused request
    // (unknown kind, missing resource, failed validation) leaves 0x7FFFFFFF.
    void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t) override {}
    // World and camera matrices into the stages that use them, the stereo eye's constants,
    // then the vertex and fragment buffer bindings.
    void BeforeDrawCall() override;

    // ---- draw state and draws (GfxDeviceMetalDraws.cpp)
    static constexpr int32_t kBufferStages = 3; // 0 compute, 1 vertex, 2 fragment
    static constexpr int32_t kBufferSlots = 31;
    // Empties the constant-buffer list, binds the stages' programs, lists their constant
    // buffers and writes the values the stream brings (its textures and buffers bound too).
    void SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount], const void* parameterBlocks,
        const uint8_t* valueData) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size) override;
    // Records a buffer binding; the encoder gets it at the next flush (at once for an offset
    // change with nothing else pending, or with flushNow).
    void SetBuffer(int32_t stage, int32_t index, const MTLRef<MTLBuffer>& buffer, uint64_t offset, bool flushNow);
    // Sends the pending bindings of the stages: one offset call where the platform has it,
    // one call for one slot, one ranged call otherwise.
    void FlushBuffers(int32_t firstStage, int32_t lastStage);
    // Binds a compute buffer by id (stamped as used; a GPU-written one remembers this frame's
    // command buffer). False when the id is unknown.
    bool BindBufferById(ComputeBufferID id, int32_t index, int32_t stage, bool writtenByGPU);
    void WriteDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount);
    void SetStereoEyeConstants(int32_t eye, bool applyOnly) override;
    MetalConstantBuffers& GetConstantBuffers() { return *m_ConstantBuffers; }
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override;
    void DrawBuffersStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
        int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
        uint32_t largestVertexCount, int32_t instanceShift) override;
    // Nothing without a declaration or with an unknown argument buffer.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
        VertexDeclaration* declaration, int32_t topology, int32_t argsBuffer, uint32_t argsOffset) override;
    void DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset) override;
    void DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
        int32_t instanceCount, int32_t baseVertex) override;
    void DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer, ComputeBufferID args,
        uint32_t argsOffset) override;
    // ---- compute (GfxDeviceMetalCompute.cpp)
    // Index above 7: logs "Random write target index out of bounds" (warning), changes nothing.
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() override { return m_RandomWriteHighest != -1; }
    // Metal source followed by the 12-byte thread-group size; entry "computeMain". Null when
    // compute is not offered, the code is shorter than 12 bytes ("Metal: compute code too
    // short\n"), the library or entry point fails ("Metal: Failed to create compute
    // library\n", "Metal: Failed to get shader entry point\n") or the pipeline state fails.
    // Too many threads print "Metal: Compute shader (%s) has %d threads in a threadgroup
    // which is more than the supported max of %d in this device\n" and the program is made.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name) override;
    // Removes the program's pipeline entries from the cache; the handle becomes null.
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // Ends the render pass and the compute encoder, opens a compute encoder, invalidates state
    // and makes the program current (its pipeline bound at the next resource update).
    void SetComputeProgram(ComputeProgramHandle program) override;
    // The kernel's constant buffers (bind point 0 or more) listed for the compute stage and
    // written from the shadow data; nothing when no buffer is bound.
    void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t dirtyMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints) override;
    // Textures, input buffers and outputs on the compute stage; nothing without a current program.
    void UpdateComputeResources(const ComputeResourceBindings& resources) override;
    void SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count) override;
    ComputeProgramHandle GetCurrentComputeProgram() const { return m_CurrentComputeProgram; }
    void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z) override;
    // Without GPU indirect dispatch the arguments are read on the CPU; {0, 0, 0} dispatches nothing.
    void DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
        uint32_t argsOffset) override;
    // Get-or-create for a plain kernel; a failed creation prints "Metal: Error creating compute
    // pipeline state: %s\n%s\n" and is remembered as nil.
    MTLRef<MTLComputePipelineState> GetComputePipelineState(const MTLRef<MTLFunction>& function);
    // The current program's pipeline on the compute encoder; false without a current program.
    bool BindComputePipeline();
    size_t GetComputePipelineCacheSize() const { return m_ComputePipelines.size(); }
    TextureID GetRandomWriteTexture(int32_t index) const { return m_RandomWriteTextures[index]; }
    ComputeBufferID GetRandomWriteBuffer(int32_t index) const { return m_RandomWriteBuffers[index]; }
    int32_t GetRandomWriteHighest() const { return m_RandomWriteHighest; }

    // Pipeline, depth-stencil and raster state for a draw; false (nothing drawn) without a
    // pipeline state.
    bool PrepareDraw(VertexDeclaration* declaration, const VertexStream* streams, int32_t streamCount,
        bool callBeforeDrawCall);

private:
    struct DepthStencilCreator
    {
        GfxDeviceMetal& device;
        MTLRef<MTLDepthStencilState> Create(const DepthStencilKey& key) { return device.CreateDepthStencilState(key); }
    };
    typedef GfxDoubleCache<DepthStencilKey, MTLRef<MTLDepthStencilState>, GfxGenericHash<DepthStencilKey>,
        MemCmpEqualTo<DepthStencilKey>>
        DepthStencilCache;

    void ResetViewportAndScissor();
    struct BindingRange
    {
        int32_t lowestEver = -1, lowestRecent = -1, highestEver = 0, highestRecent = 0;
        void Mark(int32_t index);
        void ClearRecent() { lowestRecent = -1, highestRecent = 0; }
    };
    struct BufferStage
    {
        MTLRef<MTLBuffer> buffers[kBufferSlots];
        uint64_t offsets[kBufferSlots] = {};
        BindingRange bufferChanges, offsetChanges;
    };
    void ResetBufferBindings();
    // Reads a value stream for one stage: values into its constant buffers, then its textures.
    const uint8_t* WriteProgramParameterValues(int32_t stage, const GpuProgramParameters& parameters,
        const uint8_t* stream);
    void WriteBuiltinMatrices();
    // Binds stream j at the vertex program's first vertex slot + j, shifted by base vertices.
    void BindVertexStreams(const VertexStream* streams, int32_t streamCount, uint32_t baseVertex);
    void DrawRanges(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, int32_t instanceShift);
    // One draw from arguments in a compute buffer (read on the CPU without GPU indirect draws).
    void DrawIndirectArguments(uint32_t primitiveType, BufferMetal* indexBuffer, int32_t indexStride,
        BufferMetal& arguments, uint32_t offset);
    // The eye passes of a draw without geometry: once, or per drawn eye in side-by-side mode.
    template<typename Draw>
    void DrawForEyes(Draw draw);
    void CountDraw(int32_t topology, uint32_t count, uint32_t vertices, uint32_t instances, bool first);
    uint32_t FirstVertexBufferSlot() const;

    BufferStage m_BufferStages[kBufferStages];
    std::unique_ptr<MetalConstantBuffers> m_ConstantBuffers;
    GpuShaderStageProgram m_Stages[kShaderStageCount];
    MTLRenderPipelineState* m_CurrentPipeline = nullptr; // compared only; the program's cache holds it
    metal::PipeKey m_LastPipeKey{};
    bool m_TargetFlip = false;
    static constexpr int32_t kRandomWriteTargets = 8;
    TextureID m_RandomWriteTextures[kRandomWriteTargets] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteTargets] = {};
    int32_t m_RandomWriteHighest = -1;
    ComputeProgramHandle m_CurrentComputeProgram = nullptr;
    MTLComputePipelineState* m_CurrentComputePipeline = nullptr; // set on the compute encoder
    // Every compute pipeline state made, by its function (nil: a failed creation).
    std::map<const MTLFunction*, std::pair<MTLRef<MTLFunction>, MTLRef<MTLComputePipelineState>>> m_ComputePipelines;
    bool m_UserBackface = false;
    int32_t m_MetalForcedCullMode = -1;
    // Binds the stereo support to this device with the built-in stereo buffer names.
    void InitializeStereo();
    bool RequestBufferReadback(GfxAsyncReadbackData& data, const AsyncReadbackRequest& request);
    bool RequestTextureReadback(GfxAsyncReadbackData& data, const AsyncReadbackRequest& request);
    void AttachDepthAndStencil(MTLRenderPassDescriptor& pass, RenderSurfaceMetal& depthSurface, uint32_t clearFlags,
        float depth, int32_t stencil, RenderPassFormats& formats);
    RectInt FlipRectForTarget(const RectInt& rect) const;
    void ClearByDraw(uint32_t clearFlags, const ColorRGBAf& color);
    void SetUpBackBufferSurfaces();
    void RegisterSurfaceTexture(RenderSurfaceMetal& surface);
    MTLRef<MTLCommandQueue> ChooseQueue() const;
    template<typename State, typename Key>
    const State* Canonical(std::vector<std::unique_ptr<State>>& states, const Key& key);

    MTLDevice* m_Device; // the system device; lives to the end of the process
    MTLRef<MTLCommandQueue> m_Queue; // the queue in use
    MetalCommandContext m_Context;
    float m_ClearColors[8][4] = {};
    float m_DepthClear = 0.0f;
    int32_t m_StencilClear = 0;
    uint16_t m_RenderPassFormatsIndex = 0;
    uint64_t m_FragmentInputRemap = kMetalDefaultRemap;
    uint8_t m_RasterDirty = 1, m_DepthStencilDirty = 1;
    bool m_Wireframe = false;
    int32_t m_DepthAttachmentIndex = -1; // of the engine render pass being executed
    CappedSemaphore m_FrameSemaphore{kFramesInFlight};
    MetalScratchContext m_Scratch; // the frame numbers and chunks outliving their pools
    std::unique_ptr<MetalScratchBuffer> m_GeneralScratch; // per-frame data and dynamic geometry
    std::unique_ptr<MetalScratchBuffer> m_HeapScratch; // GPU-only intermediate data
    std::map<ComputeBufferID, BufferMetal*> m_ComputeBuffers; // every compute buffer by id
    DepthStencilCache m_DepthStencilCache;
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    std::map<std::array<uint8_t, sizeof(RenderPassFormats)>, uint16_t> m_RenderPassFormatsMap;
    std::vector<const RenderPassFormats*> m_RenderPassFormatsList; // points into stored copies
    std::vector<std::unique_ptr<RenderPassFormats>> m_RenderPassFormatsStore;
    std::map<VertexChannelsInfo, std::unique_ptr<VertexDeclarationMetal>> m_VertexDeclarations;
    std::unique_ptr<MetalTextureBindings> m_TextureBindings; // texture records, samplers, bindings
    // The draw-based copy's program, quad and pipeline.
    struct FinalBlit
    {
        MTLRef<MTLFunction> vertexFunction, fragmentFunction;
        MTLRef<MTLBuffer> quadVertices, quadIndices;
        MTLRef<MTLVertexDescriptor> vertexDescriptor;
        MTLRef<MTLRenderPipelineState> pipeline; // for pipelineFormat; null after a failure
        uint32_t pipelineFormat = 0;
    };
    struct TextureCopy;
    void CopyTextureImage(const TextureCopy& copy);
    // The final blit pipeline for the destination's pixel format; false when it cannot be made.
    bool MatchFinalBlitPipeline(const MTLTexture& destination);
    // Draws the source's slice and level into the destination's slice and level.
    void BlitDraw(const MTLRef<MTLTexture>& source, uint32_t sourceSlice, uint32_t sourceMip,
        const MTLRef<MTLTexture>& destination, uint32_t destinationSlice, uint32_t destinationMip);
    std::unique_ptr<FinalBlit> m_FinalBlit; // made at the first copy that needs a draw
    GpuProgramMetal* m_ClearVertexProgram = nullptr; // owned; made at the first clear inside a pass
    GpuProgramMetal* m_ClearFragmentProgram = nullptr;
};

// Returns a new device, or null when the shell offers no Metal device (the caller then takes
// OpenGL ES); the capability record is left untouched then. Installs the descriptor classes
// and fills the capability record in place.
GfxDeviceMetal* CreateMetalGfxDevice();
// The current Metal device, or null.
GfxDeviceMetal* GetCurrentMetalGfxDevice();
// Its frame command buffer, or null.
MTLCommandBuffer* KelvoCurrentMTLCommandBuffer();
// Calls the device's member function inside a fresh autorelease pool.
template<typename Function, typename... Args>
void RunInAutoreleasePool(GfxDeviceMetal& device, Function function, Args... args);
void RunInAutoreleasePoolImpl(void (*call)(void*), void* context);
template<typename Function, typename... Args>
void RunInAutoreleasePool(GfxDeviceMetal& device, Function function, Args... args)
{
    auto bound = [&] { (device.*function)(args...); };
    RunInAutoreleasePoolImpl([](void* context) { (*static_cast<decltype(bound)*>(context))(); }, &bound);
}
