#pragma once
// GfxDeviceGLES: the graphics device that renders through OpenGL ES 2.0 or 3.0 (context
// levels 1 and 2). CreateDeviceGLES makes it and runs Init, which asks the shell for the
// master context (GLESShellServices), initialises the API layer and the capability records
// and activates the master context. Every GL call goes through the layer and its cache.
//
// Render states are shared objects, one per distinct description, compared by pointer.
// Frames start on the default framebuffer with don't-care loads, which become clears here.
// Programs are GlslGpuProgramGLES objects (the device installs their back-end while it
// lives); draws and 2D texture uploads live in GfxDeviceDrawGLES.cpp, render surfaces,
// copies and read-back in GfxDeviceGLESSurfaces.cpp, compute in GfxDeviceGLESCompute.cpp,
// blending, labels and single-pass stereo in their own files.
//
// The thread that owns the GL context; no locks.

#include <map>
#include <memory>
#include <tuple>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCompute.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GlslGpuProgramGLES;
class GpuProgramBackend;
class GpuProgramBackendGLES;
class UniformBufferCacheGLES;

// The device's vertex declaration: the channel layout it was made for, read when the
// attributes are pointed at the streams.
struct VertexDeclarationGLES final : public VertexDeclaration
{
    explicit VertexDeclarationGLES(const VertexChannelsInfo& info) : VertexDeclaration(info), channels(info) {}
    VertexChannelsInfo channels;
};

// Every layout the device has seen; the declarations live as long as the cache.
class VertexDeclarationCacheGLES final : public VertexDeclarationCache
{
public:
    explicit VertexDeclarationCacheGLES(bool lockFree) : VertexDeclarationCache(lockFree) {}
    ~VertexDeclarationCacheGLES() override;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::vector<VertexDeclaration*> m_Created; // owned (label GfxDevice)
};

namespace GfxDeviceDrawGLESImpl
{
struct LayeredUpload;
}

class GfxDeviceGLES final : public GfxThreadableDevice, private ISinglePassStereoImpl
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // False for a level outside 1 to 12 (logged as "OpenGL ES device: no context level to
    // create (%d)"), when the shell has no master context or the GLES library cannot be loaded.
    bool Init(int32_t level);

    // ---- state objects
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    // The user back-face flag and the target-flip flag decide the front face: GL_CW when equal.
    void SetGlobalInvertedWinding(bool inverted) override;
    void SetInvertedWinding(bool inverted) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }

    // ---- viewport, scissor and clears
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    // Clears with colour mask, depth write and stencil write mask forced on (flags bit 0 colour,
    // 1 depth, 2 stencil).
    void ClearWithForcedState(uint32_t flags, const float color[4], float depth, int32_t stencil);

    // ---- frames and plug-ins
    void BeginFrame() override;
    void EndFrame() override;
    // Presents through the shell, then invalidates the default colour buffer.
    void PresentFrame(int32_t display) override;
    void FinishRendering() override;
    void InvalidateState() override;
    // Drain GL errors tagged "OPENGL NATIVE PLUG-IN ERROR".
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    void SetActiveContext(void* nativeContext) override;
    // Makes the main display's context current on the calling thread (asking twice when the
    // shell has none at first).
    void AcquireThreadOwnership() override;
    // glFlush, then no context is current on the calling thread.
    void ReleaseThreadOwnership() override;
    // False when the shell cannot say whether the context must be made again; after a
    // re-creation every pooled buffer and framebuffer is forgotten without GL calls.
    bool HandleInvalidState() override;

    // ---- the shell's framebuffer calls
    // SetBackBufferFramebuffer: the pair becomes the current context's default framebuffer.
    void SetBackBufferFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, uint32_t framebuffer);
    FramebufferManagerGLES& GetFramebufferManager();
    ApiLayerGLES& GetApiLayer() { return m_Api; }
    ContextTableGLES& GetContextTable() { return *m_Contexts; }
    TextureUnitsGLES& GetTextureUnits() { return *m_TextureUnits; }

    // ---- operations of later device parts (do nothing here)
    void SetTextureSamplingParams(TextureID, const GfxTextureSamplingParams&) override {}
    void DestroyGpuProgramParameters(GpuProgramParameters*) override {}

    // ---- programs and draws
    // Binds the vertex-stage program of a pass (a linked GLSL program holds every stage) and
    // applies `valueData`, that stage's value stream (none: no values). Any other program kind
    // leaves no current program.
    void SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount], const void* parameterBlocks,
        const uint8_t* valueData) override;
    // Writes the sheet's values and textures into the current program; nothing without one or
    // for an empty sheet.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // True when a program is current and has the stage (kGpuProgramStageVertex or ...Fragment).
    bool IsShaderActive(int32_t stage) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    // Nothing without a declaration. Quads are drawn as triangles from their index list.
    // 32-bit indices without device support log "OpenGL: GPU does not support 32 bit mesh
    // index buffers; skipped draw call" and draw nothing.
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override;
    using GfxDevice::DrawBuffers;
    // Draws without vertex streams: every attribute array is off and the program builds its
    // vertices from the vertex and instance index. The indexed form takes the index buffer's
    // stride (2 or 4); a base vertex shifts the vertex index.
    void DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount) override;
    void DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
        int32_t instanceCount, int32_t baseVertex) override;
    void SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures) override;
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_Program; }
    // ---- buffers (BufferGLES over the buffer pool)
    GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Copies (resolving samples) the source's colour into the destination's texture with a
    // framebuffer blit; two 2D arrays layer by layer. A depth source logs "RenderTexture:
    // Resolving non-color surfaces." and a destination without a texture the warning
    // "RenderTexture: Resolving NULL buffers."; the destination is left alone.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetRenderSurfaceObjectSize(bool) override { return sizeof(RenderSurfaceGLES); }
    // A colour surface renders into its texture (made on demand under its texture id, of the
    // surface's dimension and layers), a multisampled 2D one into a renderbuffer unless it asks
    // for a multisampled texture; a multisampled 2D array of two or more layers into a
    // multisampled array texture, under an id the device allocates when it has none. A surface
    // without storage only keeps its size.
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    // Depth surfaces are depth-stencil renderbuffers; depth format 0 keeps only the size.
    bool CreateDepthSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    // Creates the texture's storage on the first upload, then writes every mip level given.
    // A format Mesa cannot store directly, or data shorter than the levels, uploads nothing.
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    // Replaces a rectangle of one mip level of an uploaded texture. A rectangle outside the
    // level logs "Texture region upload outside mip level %d (%dx%d); upload ignored" and a
    // format other than the texture's, or too little data, uploads nothing.
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format, uint32_t uploadFlags) override;
    // Six faces of faceDataSize bytes, each with its chain in the 2D layout.
    void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    // Volume and 2D-array uploads: storage made on the first upload (again when the layout
    // changes), then every mip level the data covers; formats the context cannot sample and
    // data shorter than a level stop the upload there.
    void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
        int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // The plug-in fills a registered texture (GfxDevicePluginGLES.cpp): the block's form, the
    // texture's format, size and bytes per pixel go to the callback with the begin event (7, or
    // 9 for the second form); data the plug-in set is uploaded as level 0; then the end event
    // (8, or 10). The caller's block is not written; an id without a record does nothing.
    void IssuePluginCustomTextureUpdate(GfxPluginEventFunc callback, const PluginTextureUpdateParams* params) override;
    // Reads width x height RGBA8 pixels at (left, bottom) of the active target; false for an
    // empty or negative rectangle. A multisampled target is resolved into a temporary texture
    // first and a float target is read as floats and clamped to 0..1.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    // Reads width x height pixels at (left, bottom) of the active colour target into the image
    // at (destX, destY) (ImageReadback.h). A rectangle outside the target or the image logs
    // "Reading pixels out of bounds of the current active render texture" and reads nothing.
    bool ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
        int32_t destX, int32_t destY) override;
    // Copies (x, y, width, height) of the active colour target to the origin of the colour
    // surface's texture (resolving a multisampled target first): drawn with the blitter from a
    // non-integer 2D source texture, else glCopyTexSubImage2D between like formats, else a
    // framebuffer blit, else read into memory and uploaded (8-bit RGBA textures only). Nothing
    // for a back-buffer or textureless surface; a rectangle past the target or the texture
    // logs "Grabbing pixels out of bounds of the current render target or the destination
    // texture".
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
        int32_t width, int32_t height) override;
    // Blits the source depth surface into the destination's (only with framebuffer blits);
    // colour surfaces are left alone.
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // Pending framebuffer state, then the program's uniforms and the per-draw matrices.
    void BeforeDrawCall() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    // ---- blending (GfxDeviceBlendGLES.cpp)
    // glBlendBarrier when advanced equations are supported but not coherent; else nothing.
    void BlendBarrier() override;
    // The state with every target's write mask replaced (null: the current state); the input
    // itself when no mask changes.
    const DeviceBlendState* ForceColorMask(const DeviceBlendState* state, uint8_t mask);

    // ---- memory barriers
    MemoryBarriersGLES& GetMemoryBarriers() { return m_Barriers; }

    // ---- sRGB write (GfxDeviceBlendGLES.cpp)
    // Stores the request and applies it: GL_FRAMEBUFFER_SRGB follows it only where the device
    // has sRGB writes and their framebuffer control.
    void SetSRGBWrite(bool enable) override;
    // The request; false without sRGB writes or their framebuffer control.
    bool GetSRGBWrite() override;
    // Brings GL_FRAMEBUFFER_SRGB to the request when it differs from what was applied; with
    // the capabilities' suppression rule the request counts only while an sRGB surface or the
    // back buffer is bound.
    void ApplySRGBWrite();

    // ---- debug labels (GfxDeviceLabelsGLES.cpp); nothing without debug-label support
    // The GL texture of a registered id takes the name.
    void SetTextureName(TextureID texture, const char* name) override;
    // A surface with storage labels its texture, else its renderbuffer.
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    // The GL buffer the engine buffer uses now takes the name.
    void SetBufferName(GfxBuffer* buffer, const char* name) override;

    // ---- compute (GfxDeviceGLESCompute.cpp)
    // Null without compute support or when the shader does not compile; a failed link logs
    // "ERROR: Unable to link compute shader!".
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // The program's loose uniforms, blocks, storage buffers, images, textures and group size.
    bool ReflectComputeProgramGLES(ComputeProgramHandle program, ComputeReflectionGLES& out);
    // The kernel's lists (ComputeKernelRecords.h, GfxDeviceGLESKernels.cpp) from the program:
    // group size, uniforms and constant-buffer bindings always anew; without keepExisting the
    // texture, sampler, buffer and random-write lists are rebuilt (images with the image bit),
    // with it the entries already there take their reflected bindings and textures the program
    // lacks are dropped. The two trailing pointers are not read by this device.
    void ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* kernel, void* extraA,
        void* extraB, bool keepExisting) override;
    // Textures at their units (fetch barrier noted), read buffers through BindComputeBuffer
    // (used, not written), random-write targets as images (image bit) or written buffers.
    void UpdateComputeResources(const ComputeResourceBindings& resources) override;
    uint32_t GetComputeProgramName(ComputeProgramHandle program) const;
    // Reads a ComputeUniformArgsGLES.
    void SetComputeUniform(const void* uniformArguments) override;
    // More bytes than the uniform holds: warning "ComputeShader: Trying to set uniform with %i
    // elements whereas only %i were expected. The excess data is being discarded." and the
    // declared count is set; fewer: the error "... whereas %i were expected. Could not set
    // uniform." and nothing is set.
    void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformGLES& uniform, uint32_t byteSize,
        const void* data);
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles) override;
    // For each handle with a binding: uploads when its dirty bit is set (a buffer the GPU
    // still reads is replaced), then binds it as uniform buffer at the binding.
    void UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t dirtyMask,
        uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets,
        const int32_t* bindPoints) override;
    // Compute buffers are named by ids; the id map holds the buffer until it is deleted.
    void RegisterComputeBuffer(ComputeBufferID id, GfxBuffer* buffer);
    // Binds a compute buffer for a dispatch or draw: as storage buffer at `binding` (bits 30
    // and 31 clear; kComputeNoBinding binds nothing), else as a buffer texture (sampled with
    // bit 31, an image with bit 30), and its counter at the counter binding.
    void BindComputeBuffer(ComputeBufferID id, int32_t binding, ComputeCounterInfoGLES counter, bool markUsed,
        bool written);
    // Binds a texture id as image (read and write) at `unit`. An sRGB texture is bound through
    // a linear view of it (made once, deleted with the texture); without texture views nothing
    // is bound.
    void BindComputeImage(TextureID texture, int32_t unit, int32_t mip);
    // Ranges past the buffer's size are refused with "Compute buffer range out of bounds
    // (offset %llu, size %llu, buffer %llu)". Size 0: from the offset to the end.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    // Only between buffers of equal sizes that both have storage.
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    // Index 8 or more: warning "Random write target index out of bounds".
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() override;
    TextureID GetRandomWriteTexture(int32_t index) const;
    ComputeBufferID GetRandomWriteBuffer(int32_t index) const;
    void DispatchComputeProgram(ComputeProgramHandle* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
        uint32_t argsOffset) override;

    // ---- texture copies and surface aliases (GfxDeviceGLESSurfaces.cpp)
    // Copies need both GL textures ("Graphics.CopyTexture could not find source (destination)
    // GL texture object. ...") and equal block sizes ("Graphics.CopyTexture can only copy
    // between same texture format groups ..."). CopyTexture copies every common mip level
    // whole; an element copy one layer of one level; a region copy a rectangle, refused with
    // "Graphics.CopyTexture region outside the textures" when it leaves either level.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        TextureID destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationDimension) override;
    void CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceDimension,
        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t depth,
        TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationDimension,
        int32_t destinationX, int32_t destinationY, int32_t destinationZ) override;
    // An alias made by CreateAliasRenderSurface shares the GL objects of its source: the
    // shared count rises and the alias's id names a copy of the source's texture record.
    void AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID sourceTexture) override;
    void SetRenderSurfaceTextureID(RenderSurfaceHandle surface, TextureID texture);
    // A surface with a size and no storage (flag bit 6), back-buffer flag from the description.
    RenderSurfaceHandle CreateBackBufferSurface(bool isColor, const SurfaceDescGLES& description);
    void InitBackBufferSurface(RenderSurfaceHandle surface, const SurfaceDescGLES& description);
    // Gives an existing GL texture a texture id (a fresh one when the surface has none);
    // 0 when the name and the surface's id are both 0.
    TextureID SetSurfaceGLTexture(RenderSurfaceHandle surface, uint32_t glTexture);
    // Destroys a record made over the shell's GL storage (WrapGLESSurface,
    // MakeStoragelessSurface) and its texture id, leaving the storage and the shell's
    // framebuffers alone; the handle becomes null.
    void DestroyShellSurface(RenderSurfaceHandle& surface);
    // A surface over GL storage made outside the device (flags bit 6: storageless).
    RenderSurfaceHandle CreateSurfaceFromGL(RenderSurfaceHandle surface, bool isColor, int32_t dimension,
        TextureID texture, uint32_t renderbuffer, uint32_t format, uint32_t flags, const SurfaceDescGLES& description);
    // Render-target switches that changed the set-up (SetRenderTargetsImpl).
    uint64_t GetRenderTargetSwitchCount() const { return m_RenderTargetSwitches; }
    // The uniform buffers of the programs' blocks, uploaded and bound before each draw.
    UniformBufferCacheGLES& GetUniformBuffers();

    // ---- constant buffers and single-pass stereo (GfxDeviceGLESStereo.cpp)
    // The uniform buffer of {name id, size} (the id's low 32 bits) takes the data (zeros when
    // none); made when missing.
    void UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size) override;
    // The stereo support works through this device with the built-in stereo buffer names;
    // Init calls it.
    void InitializeStereo();
    // The uniform-buffer record of a stereo image (0 mono, 1 per eye), -1 before creation.
    int32_t GetStereoBufferRecord(int32_t image) const { return image == 0 || image == 1 ? m_StereoRecords[image] : -1; }
    // The uniform buffers {leftId, size} and {rightId, size} serve eyes 0 and 1 in place of
    // {centerId, size}.
    void LinkConstantBuffers(uint32_t leftId, uint32_t rightId, uint32_t centerId, int64_t size) override;
    // Eye 0 draws into the default framebuffer's left back buffer, eye 1 into the right one.
    void SetStereoTarget(int32_t eye) override;
    void EndStereoTarget() override;
    // Mode changes, eye viewports and eye scissor rectangles also reach the stereo support.
    void SetSinglePassStereo(int32_t mode) override;
    void SetStereoViewport(int32_t eye, const RectInt& rect) override;
    void SetStereoEyeRects(const RectInt& left, const RectInt& right) override;

private:
    // ---- volume and array uploads (GfxDeviceDrawGLES.cpp)
    void UploadLayeredTexture(const GfxDeviceDrawGLESImpl::LayeredUpload& upload, TextureID texture);
    // ---- ISinglePassStereoImpl (GfxDeviceGLESStereo.cpp)
    void SetEyeViewport(const RectInt& rect) override;
    void EnableEyeScissor() override;
    void SetEyeScissor(const RectInt& rect) override;
    void ApplyEye(int32_t eye, bool eyeIndexOnly) override;
    void CreateStereoBuffer(int32_t image, uint32_t nameId, uint32_t size, const void* data) override;
    void UploadStereoBuffer(int32_t image, const void* data) override;
    void UploadStereoMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix) override;
    void UploadStereoVector(int32_t image, uint32_t offset, const Vector4f& vector) override;
    void DrawStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, bool instanced) override;
    int32_t m_StereoRecords[2] = {-1, -1};
    // ---- grabs (GfxDeviceGLESGrab.cpp)
    // Draws `region` of the 2D GL texture (sourceWidth x sourceHeight) into the origin of the
    // colour surface with the blitter; the device's states, viewport, scissor and program stay.
    // False when the blitter did not link.
    bool DrawTextureRegion(RenderSurfaceGLES& destination, uint32_t sourceTexture, int32_t sourceWidth,
        int32_t sourceHeight, const RectInt& region);
    // The draw loop of DrawBuffers; doubleInstances draws every instance once per eye
    // (statistics count the instances asked for).
    void DrawRanges(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, bool doubleInstances);

    uint64_t m_RenderTargetSwitches = 0;
    std::unique_ptr<UniformBufferCacheGLES> m_UniformBuffers;
    // ---- compute helpers (GfxDeviceGLESCompute.cpp)
    ComputeBufferStateGLES* GetComputeBufferState(const GfxBuffer* buffer);
    void ForgetComputeBuffer(const GfxBuffer* buffer);
    // Draws write random-write targets too: textures bind as images and buffers as storage
    // buffers at their index, then pending barriers are issued.
    void BindRandomWriteTargetsForDraw();
    // Before a counter written at `stamp` is copied or overwritten: one barrier of the
    // atomic-counter and buffer-update kinds that are still needed.
    void CounterBarrierIfWritten(uint64_t stamp);
    // After the barriers before a dispatch or draw: the resources it binds for writing take
    // the write stamp now, so those barriers do not count as settling its writes.
    void StampComputeWrites();
    void BindComputeCounter(const GfxBuffer* buffer, ComputeBufferStateGLES& state, ComputeCounterInfoGLES counter);
    // A binding with bit 31 samples the buffer as a buffer texture of 32-bit floats at unit
    // (binding & 0xFFFF), one with bit 30 binds it as that image at the unit in the low 30
    // bits; the texture is made on first use (nothing without buffer textures).
    void BindComputeBufferTexture(ComputeBufferStateGLES& state, DataBufferGLES& data, uint32_t binding);
    bool CheckComputeBufferRange(const GfxBuffer* buffer, uint64_t& size, uint64_t offset);
    std::unique_ptr<ComputeStateGLES> m_Compute;

    void ApplyFrontFace();
    void DrawRange(GfxBuffer* indexBuffer, int32_t indexStride, const DrawBuffersRange& range);

    std::unique_ptr<GpuProgramBackendGLES> m_ProgramBackend;
    GpuProgramBackend* m_PreviousBackend = nullptr;
    GlslGpuProgramGLES* m_Program = nullptr; // the current program, owned by the shader system
    const GpuProgramParameters* m_Parameters = nullptr; // its parameter set
    uint32_t m_ApplyStamp = 1; // the program-apply counter
    std::unique_ptr<VertexDeclarationCacheGLES> m_VertexDeclarations;

    std::unique_ptr<ContextTableGLES> m_Contexts;
    ApiLayerGLES m_Api;
    std::unique_ptr<TextureUnitsGLES> m_TextureUnits; // made by Init, with the layer
    // State objects live as long as the device: equal descriptions share one.
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceRasterState>> m_RasterStates;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceRasterState* m_RequestedRaster = nullptr;
    const DeviceDepthState* m_DefaultDepth = nullptr;
    int32_t m_StencilRef = 0;
    bool m_UserBackface = false;
    bool m_TargetFlip = false;
    int32_t m_ForcedCull = -1;
    float m_GlobalBias = 0, m_GlobalSlopeBias = 0;
    RectInt m_Viewport, m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_Initialized = false;
    MemoryBarriersGLES m_Barriers{m_Api};
    bool m_SRGBWriteApplied = false; // the GL_FRAMEBUFFER_SRGB state last applied
    bool m_SRGBWriteSuppressed = false; // only linear render textures bound (suppression rule)
};

// The device factory's entry for renderer kinds 8 and 11: level 1 for kind 8, the shell's
// rendering API minus one for kind 11, else 0. Null when Init fails.
GfxDevice* CreateDeviceGLES(int32_t rendererKind);
