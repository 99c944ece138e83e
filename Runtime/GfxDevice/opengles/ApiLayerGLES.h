#pragma once
// ApiLayerGLES: the single object through which the OpenGL ES device reaches the driver. It
// holds the GL entry-point table (GLESFunctions, the seam tests record through), a cache of
// the GL state the device last set so that redundant calls are skipped, the translation
// tables, and small GL-level helpers: programs and link checks, bindings, buffers, textures,
// framebuffers and error checks.
//
// Cache rule: while the cache is valid (from InitStateCache to the next context switch) a
// request equal to the cached value makes no GL call; otherwise the cache takes the value and
// GL is called. Framebuffer and vertex-array handles pair a GL name with the context that
// made it: one of another context is sent as name 0xFFFFFFFF, never bound by accident.
//
// One instance per device; GetApiLayerGLES names the active one. All calls come from the
// thread that owns the GL context; no locks.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/TranslationGLES.h"

struct GfxStencilState;

// The sampling settings of a texture that reach GL as texture parameters.
struct TextureSamplingGLES
{
    int32_t filter = 0; // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU = 0, wrapV = 0, wrapW = 0; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t anisotropy = 0;
    bool hasMipmaps = false;
    int32_t compareMode = 1; // 0 compare with less-or-equal, 1 no comparison
};

constexpr uint32_t kInvalidGLName = 0xFFFFFFFFu;
inline bool IsValidGLName(uint32_t name) { return name != 0 && name != kInvalidGLName; }

// Buffer binding slots of the cache.
enum : int32_t
{
    kGLBindingUniformFirst = 6, // 64 uniform points
    kGLBindingTransformFeedbackFirst = 70, // 4 points
    kGLBindingShaderStorageFirst = 74, // 24 points
    kGLBindingAtomicCounterFirst = 98, // 8 points
    kGLBindingCount = 106,
};
constexpr int32_t kGLMaxCachedTextureUnits = 32;
constexpr int32_t kGLMaxVertexAttribs = 15;
// CheckErrors logs at most this many errors plus one, then stops.
constexpr int32_t kGLMaxReportedErrors = 10;

class ApiLayerGLES
{
public:
    ApiLayerGLES() = default;
    ApiLayerGLES(const ApiLayerGLES&) = delete;
    ApiLayerGLES& operator=(const ApiLayerGLES&) = delete;

    // ---- initialisation (needs a current context)
    // Loads the entry points, reads the extension list (none with "-no-extensions"), fills the
    // capability records (InitGLESGraphicsCaps; `level` in: requested, out: in use) and builds
    // the translation tables. False when the GLES library cannot be loaded.
    bool Init(int32_t& level);
    // The entry-point table: the seam for tests (GLCallRecorder).
    GLESFunctions& GetFunctions() { return m_GL; }
    const GLESFunctions& GL() const { return m_GL; }
    const TranslationGLES& GetTranslation() const { return m_Translation; }
    // The extension names the layer read (empty with "-no-extensions").
    const std::vector<std::string>& GetExtensionNames() const { return m_ExtensionNames; }
    // Whether the current context lists the extension. "-no-extensions": false. ES 2.0: whole
    // words of glGetString(GL_EXTENSIONS), every occurrence; otherwise glGetStringi by index.
    bool QueryExtension(const char* name) const;
    // glGetString(GL_VENDOR + kind): 0 vendor, 1 renderer, 2 version, 3 extensions; "" for none.
    std::string GetGLString(int32_t kind) const;

    // ---- context and cache
    // Refuses the invalid-context value (false); otherwise stores it.
    bool SetCurrentContext(void* context);
    void* GetCurrentContext() const { return m_CurrentContext; }
    // Forces GL and the cache to the defaults; run at every context activation.
    void InitStateCache(ContextTableGLES& table);
    bool IsCacheValid() const { return m_CacheValid; }

    // ---- programs and shaders
    // The compiled shader of a stage (0 vertex .. 5 compute); 0 when compilation fails, which
    // logs the info log or "GLSL compilation failed, no infolog provided".
    uint32_t CompileShader(int32_t stage, const char* source);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    void LinkProgram(uint32_t program);
    // True when linked. Otherwise logs "-------- GLSL link error: %s\n\n" with the info log (or
    // "-------- GLSL link failed, no info log provided."), unbinds the program when current,
    // deletes it and sets the name to 0xFFFFFFFF.
    bool CheckProgram(uint32_t& program);
    void UseProgram(uint32_t program, bool hasTessellation);
    void DeleteProgram(uint32_t& program);
    uint32_t GetCurrentProgram() const { return m_Program; }

    // ---- state switches (cached)
    void Enable(int32_t capIndex);
    void Disable(int32_t capIndex);
    bool IsEnabled(int32_t capIndex) const { return (m_EnabledCaps >> capIndex) & 1u; }
    // 0 off, 1 front, 2 back; other modes change nothing.
    void SetCullMode(int32_t mode);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int32_t count);
    void SetStencilState(const GfxStencilState* state, int32_t reference);
    int32_t GetInteger(uint32_t pname) const;
    // 0 glFlush, 1 glFinish.
    void Submit(int32_t kind);

    // ---- bindings
    // index 0 draw, 1 read.
    void BindFramebuffer(int32_t index, GLContextHandle handle);
    GLContextHandle GetBoundFramebuffer(int32_t index) const { return m_Framebuffers[index]; }
    void ActiveTexture(int32_t unit);
    int32_t GetActiveTexture() const { return m_ActiveUnit; }
    void BindTexture(uint32_t name, uint32_t target);
    void BindTextureOnUnit(int32_t unit, uint32_t name, uint32_t target);
    void BindSampler(int32_t unit, uint32_t sampler);
    // Binds the buffer to the target index (or the update target, see the capabilities);
    // returns the GL target used.
    uint32_t BindBuffer(uint32_t name, int32_t targetIndex);
    void BindElementArrayBuffer(uint32_t name);
    void BindUniformBuffer(int32_t index, uint32_t name);
    GLContextHandle GenVertexArray();
    void BindVertexArray(GLContextHandle handle);
    // Stride 0 disables the array and sets a constant value instead.
    void SetVertexAttrib(int32_t index, uint32_t buffer, int32_t format, int32_t components, uint32_t stride,
        uint64_t offset);
    void DisableVertexAttrib(int32_t index);

    // ---- errors
    // True when GL reports no error. Each pending error is logged (prefix + ": " + text, with
    // the file and line); after the 11th the console line "GLES: error count exceeds %i, stop
    // reporting errors\n" (10) ends the check.
    bool CheckErrors(const char* prefix, const char* file, int line);

    // ---- buffers
    uint32_t CreateBuffer(int32_t targetIndex, uint64_t size, const void* data, uint32_t hint);
    void BufferData(uint32_t name, int32_t targetIndex, uint64_t size, const void* data, uint32_t hint);
    void BufferSubData(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t size, const void* data);
    void* MapBufferRange(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, int32_t targetIndex);
    void ClearBuffer(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t size);
    // GPU-side copy: the destination through the copy-write target, the source as
    // GL_COPY_READ_BUFFER.
    void CopyBufferSubData(uint32_t source, uint32_t destination, uint64_t readOffset, uint64_t writeOffset,
        uint64_t size);
    // Every cache entry holding the name is unbound first; then glDeleteBuffers; name -1.
    void DeleteBuffer(uint32_t& name);

    // ---- textures
    uint32_t GenTexture();
    uint32_t CreateTexture(uint32_t target, uint32_t format, int32_t mipCount, int32_t samples, int32_t width,
        int32_t height, int32_t depth);
    // Mip levels actually allocated (levels smaller than a block are left out). A texture that
    // already has immutable storage is left alone.
    int32_t AllocateTextureStorage(uint32_t name, uint32_t target, uint32_t format, int32_t mipCount, int32_t samples,
        int32_t width, int32_t height, int32_t depth);
    // Levels of a texture that reach its storage: levels smaller than a block only where the
    // context can stop sampling at a copied maximum level; never more than mipCount.
    int32_t StorageLevelCount(uint32_t format, int32_t mipCount) const;
    void UploadTextureRegion(uint32_t name, uint32_t target, uint32_t format, int32_t level, int32_t x, int32_t y,
        int32_t width, int32_t height, const void* data);
    void DeleteTexture(uint32_t& name);
    // Every unit holding the name gets texture 0 of its target; the active unit is restored.
    void UnbindTextureEverywhere(uint32_t name);
    // Anisotropy above 0 is capped at the capabilities' maxAnisoLevel (with anisotropic filtering).
    uint32_t CreateSampler(uint32_t target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW,
        int32_t anisotropy = 0);
    void DeleteSampler(uint32_t& sampler);
    // The GL target of an existing texture of the dimension. With several candidate targets
    // the first query of a dimension chooses the probe that tells test textures of every
    // candidate apart (binding without a GL error, or completing a framebuffer); without one
    // the dimension's own target is the answer.
    uint32_t GetTextureTarget(int32_t dimension, uint32_t name);

    // ---- framebuffers and renderbuffers
    GLContextHandle GenFramebuffer();
    // Nothing for name 0 or the invalid handle; a bound framebuffer gives way to the fallback.
    void DeleteFramebuffer(GLContextHandle& handle, GLContextHandle fallback);
    // Copies a rectangle between framebuffers (only with hasBlitFramebuffer). readBufferIndex
    // picks the read buffer from the read-buffer table (1 keeps it); blitKind 0 colour, 1 depth,
    // 2 stencil, 3 colour and depth. Equal sizes filter with GL_NEAREST, others GL_LINEAR; a
    // scaled multisampled source without scaled resolves goes through `resolve` first. Both
    // bindings and the read buffer are put back.
    void BlitFramebuffer(GLContextHandle source, int32_t readBufferIndex, GLContextHandle destination,
        GLContextHandle resolve, const RectInt& sourceRect, const RectInt& destinationRect, int32_t blitKind);
    void BlitFramebufferSimple(GLContextHandle source, int32_t readBufferIndex, GLContextHandle destination,
        int32_t width, int32_t height, int32_t blitKind);
    uint32_t CreateRenderbuffer(int32_t samples, uint32_t format, int32_t width, int32_t height);
    void DeleteRenderbuffer(uint32_t& name);
    void DrawBuffers(int32_t count, const uint32_t* list);
    // glInvalidateFramebuffer(GL_FRAMEBUFFER, ...) when the list is not empty.
    void InvalidateFramebuffer(const std::vector<uint32_t>& attachments);

    // ---- draws
    void DrawElements(int32_t topology, uint32_t count, uint32_t indexType, uint64_t byteOffset);

    // ---- texture levels, copies and parameters (ApiLayerTexturesGLES.cpp); each binds the
    // texture on the active unit and puts the unit's texture back
    // A whole mip level (a face of a cube, a slice of an array). Immutable textures take
    // sub-image uploads at 0, 0; others are specified anew.
    void UploadTextureLevel(uint32_t name, uint32_t target, int32_t faceOrSlice, uint32_t format, int32_t level,
        int32_t width, int32_t height, int32_t depth, uint32_t dataSize, const void* data);
    // A region of a level; compressed formats take dataSize bytes, 3D textures a box.
    void UploadTextureRegion(uint32_t name, uint32_t target, uint32_t format, int32_t level, int32_t x, int32_t y,
        int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t dataSize, const void* data);
    // glCopyImageSubData per layer and mip level (nothing without copy support); z is the slice
    // of array and cube textures, the depth of 3D ones.
    void CopyTextureImage(uint32_t source, uint32_t sourceTarget, int32_t sourceSlice, int32_t sourceLevel,
        int32_t sourceX, int32_t sourceY, int32_t sourceZ, uint32_t destination, uint32_t destinationTarget,
        int32_t destinationSlice, int32_t destinationLevel, int32_t destinationX, int32_t destinationY,
        int32_t destinationZ, int32_t layerCount, int32_t mipCount, int32_t width, int32_t height, int32_t depth);
    // Nothing for external textures.
    void GenerateMipmaps(uint32_t name, uint32_t target);
    void SetTextureBuffer(uint32_t name, uint32_t format, uint32_t buffer);
    // Sampling as parameters of the texture bound to the target (multisample targets are left
    // alone); sRGBDecode 0 skips, 1 decodes (with the capability).
    void SetSamplingParameters(uint32_t target, const TextureSamplingGLES& sampling, int32_t sRGBDecode);
    // Channels 0 red, 1 green, 2 blue, 3 alpha.
    void SetSwizzle(uint32_t target, int32_t r, int32_t g, int32_t b, int32_t a);
    // Sparse storage for the texture bound to the target. A size that is not a multiple of the
    // format's tile logs "Sparse textures on OpenGL must be multiple of tile size. Tile size for
    // this format is %ix%i; trying to create texture of size %ix%i" and returns false. The mip
    // tail, from firstTailLevel, is committed at once.
    bool CreateSparseTexture(uint32_t target, uint32_t format, int32_t mipCount, int32_t width, int32_t height,
        int32_t& tileWidth, int32_t& tileHeight, int32_t& firstTailLevel);
    void CommitSparsePage(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
        int32_t height, int32_t depth, bool commit);

    // ---- debug labels and markers (ApiLayerDebugGLES.cpp); nothing without hasDebugLabel
    // Labels a GL object of the kind (GLLabelKind): glObjectLabel with the KHR debug interface,
    // else glLabelObjectEXT.
    void SetObjectLabel(int32_t kind, uint32_t name, const char* label);
    // The object's label, at most 128 characters; empty when it has none.
    std::string GetObjectLabel(int32_t kind, uint32_t name) const;
    // The text goes into the GL debug stream as an application notification.
    void InsertDebugMarker(const char* text);

private:
    uint32_t ProbeTarget(int32_t probe, uint32_t name, const std::vector<uint32_t>& candidates);
    int32_t ChooseTargetProbe(int32_t dimension, const std::vector<uint32_t>& candidates);
    typedef void (*GetObjectParameter)(GLuint, GLenum, GLint*);
    typedef void (*GetObjectLog)(GLuint, GLsizei, GLsizei*, GLchar*);
    // Logs the object's info log with the format, or `withoutLog` when it has none.
    static void LogInfoLog(GetObjectParameter getParameter, GetObjectLog getLog, uint32_t object, const char* format,
        const char* withoutLog);
    void SetCapability(int32_t capIndex, bool enable);
    uint32_t BufferTargetFor(int32_t targetIndex) const;
    int32_t BindingSlotFor(int32_t targetIndex) const;
    std::vector<std::string> ReadExtensionNames(int32_t level) const;

    GLESFunctions m_GL;
    TranslationGLES m_Translation;
    std::vector<std::string> m_ExtensionNames;
    int32_t m_Level = 0;

    uint32_t m_Program = 0;
    bool m_ProgramHasTessellation = false;
    GLContextHandle m_Framebuffers[2];
    uint32_t m_Buffers[kGLBindingCount] = {};
    GLContextHandle m_VertexArray;
    struct VertexAttrib
    {
        uint32_t buffer = 0;
        int32_t format = 0;
        int32_t components = 0;
        uint32_t stride = kInvalidGLName;
        uint64_t offset = 0;
    };
    VertexAttrib m_Attribs[kGLMaxVertexAttribs];
    uint32_t m_EnabledAttribs = 0;
    int32_t m_CullMode = 0;
    int32_t m_PatchVertices = -1;
    const GfxStencilState* m_StencilState = nullptr;
    int32_t m_StencilRef = 0;
    uint32_t m_EnabledCaps = 0;
    uint32_t m_ClipMask = 0;
    int32_t m_ActiveUnit = -1;
    struct TextureUnit
    {
        uint32_t name = 0;
        uint32_t target = GL_TEXTURE_2D;
        uint32_t sampler = 0;
    };
    TextureUnit m_Units[kGLMaxCachedTextureUnits];
    void* m_CurrentContext = InvalidGLContext();
    std::thread::id m_Thread;
    bool m_CacheValid = false;
    // The probe each texture dimension (2 to 7) answers target queries with, -1 until chosen,
    // and the framebuffer the framebuffer probe attaches to.
    int32_t m_TargetProbes[6] = {-1, -1, -1, -1, -1, -1};
    GLContextHandle m_ProbeFramebuffer{kInvalidGLName, InvalidGLContext()};
};

// The active layer (the device's), or null.
ApiLayerGLES* GetApiLayerGLES();
void SetApiLayerGLES(ApiLayerGLES* api);
