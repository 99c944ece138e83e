#include "Classes/Kelvo/DisplaySurfaceGLES.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "Classes/Kelvo/RenderPluginDelegate.h"
#include "Classes/KelvoAppController.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"

namespace DisplaySurfaceGLESDetail
{
constexpr const char* kSourceFile = "Classes/Kelvo/DisplaySurfaceGLES";
constexpr uint32_t kDepth24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8_OES
constexpr uint32_t kDepth24 = 0x81A6; // GL_DEPTH_COMPONENT24_OES

GLESDisplayCaps g_Caps;

bool QueryThroughDevice(const char* name)
{
    EAGLContext* current = EAGLContext::currentContext();
    if (current != nullptr && current->hidesExtension(name))
        return false;
    return QueryGLExtension(name) != 0;
}

DisplayGLFunctions DriverTable()
{
    DisplayGLFunctions gl{};
    gl.GenRenderbuffers = [](int32_t n, uint32_t* names) { glGenRenderbuffers(n, names); };
    gl.DeleteRenderbuffers = [](int32_t n, const uint32_t* names) { glDeleteRenderbuffers(n, names); };
    gl.BindRenderbuffer = [](uint32_t target, uint32_t name) { glBindRenderbuffer(target, name); };
    gl.RenderbufferStorage = [](uint32_t target, uint32_t format, int32_t w, int32_t h) { glRenderbufferStorage(target, format, w, h); };
    gl.RenderbufferStorageMultisample = [](uint32_t target, int32_t samples, uint32_t format, int32_t w, int32_t h) {
        glRenderbufferStorageMultisample(target, samples, format, w, h);
    };
    gl.GenFramebuffers = [](int32_t n, uint32_t* names) { glGenFramebuffers(n, names); };
    gl.DeleteFramebuffers = [](int32_t n, const uint32_t* names) { glDeleteFramebuffers(n, names); };
    gl.FramebufferRenderbuffer = [](uint32_t target, uint32_t attachment, uint32_t rbTarget, uint32_t name) {
        glFramebufferRenderbuffer(target, attachment, rbTarget, name);
    };
    gl.FramebufferTexture2D = [](uint32_t target, uint32_t attachment, uint32_t texTarget, uint32_t name, int32_t level) {
        glFramebufferTexture2D(target, attachment, texTarget, name, level);
    };
    gl.GenTextures = [](int32_t n, uint32_t* names) { glGenTextures(n, names); };
    gl.DeleteTextures = [](int32_t n, const uint32_t* names) { glDeleteTextures(n, names); };
    gl.BindTexture = [](uint32_t target, uint32_t name) { glBindTexture(target, name); };
    gl.TexParameteri = [](uint32_t target, uint32_t name, int32_t value) { glTexParameteri(target, name, value); };
    gl.TexImage2D = [](uint32_t target, int32_t level, int32_t internal, int32_t w, int32_t h, int32_t border, uint32_t format,
                        uint32_t type, const void* data) { glTexImage2D(target, level, internal, w, h, border, format, type, data); };
    gl.GetIntegerv = [](uint32_t name, int32_t* value) { glGetIntegerv(name, value); };
    gl.BlitFramebuffer = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1,
                             uint32_t mask, uint32_t filter) { glBlitFramebuffer(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter); };
    gl.InvalidateFramebuffer = [](uint32_t target, int32_t count, const uint32_t* attachments) {
        glInvalidateFramebuffer(target, count, attachments);
    };
    gl.Finish = [] { glFinish(); };
    gl.BindFramebuffer = [](uint32_t target, uint32_t name) { glBindFramebuffer(target, name); };
    gl.QueryExtension = &QueryThroughDevice;
    return gl;
}

DisplayGLFunctions& Table()
{
    static DisplayGLFunctions s_Table = DriverTable();
    return s_Table;
}

// Extension entries come from eglGetProcAddress only for extensions the context lists.
template <typename Function>
void LoadExtensionEntry(Function& entry, const char* name, const char* extension)
{
    if (entry != nullptr || !Table().QueryExtension(extension))
        return;
    entry = reinterpret_cast<Function>(eglGetProcAddress(name));
}

int32_t SelectedAPI()
{
    return KelvoSelectedRenderingAPI();
}

bool ContextIsES3(const KelvoDisplaySurfaceGLES* surface)
{
    return surface->context != nullptr && surface->context->API() > kEAGLRenderingAPIOpenGLES2;
}

bool Multisampled(const KelvoDisplaySurfaceGLES* surface)
{
    return g_Caps.msaaSupported && surface->sampleCount >= 2;
}

// Multisampled storage for the bound renderbuffer: the core call on OpenGL ES 3, the vendor
// call on OpenGL ES 2. The framebuffer it belongs to exists whenever this runs, so it always
// gets storage (an ES 2 framebuffer made without it would be incomplete).
void MultisampleStorage(const KelvoDisplaySurfaceGLES* surface, uint32_t format)
{
    DisplayGLFunctions& gl = DisplayGL();
    if (ContextIsES3(surface))
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format, surface->targetWidth, surface->targetHeight);
    else if (gl.RenderbufferStorageMultisampleAPPLE != nullptr)
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER, surface->sampleCount, format, surface->targetWidth, surface->targetHeight);
}

// OpenGL ES 3 invalidates the read or draw framebuffer; OpenGL ES 2 discards the one bound
// framebuffer (the device binds both there).
void Discard(const KelvoDisplaySurfaceGLES* surface, int32_t binding, std::initializer_list<uint32_t> attachments)
{
    DisplayGLFunctions& gl = DisplayGL();
    const std::vector<uint32_t> list(attachments);
    if (ContextIsES3(surface))
        gl.InvalidateFramebuffer(binding == 1 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, static_cast<int32_t>(list.size()), list.data());
    else if (gl.DiscardFramebufferEXT != nullptr)
        gl.DiscardFramebufferEXT(GL_FRAMEBUFFER, static_cast<int32_t>(list.size()), list.data());
}

// The multisampled colour goes into the target framebuffer (or the layer's); its depth and
// stencil are dropped first. OpenGL ES 2 has no separate read binding in the device's cache:
// the vendor resolve's read framebuffer is bound around the call and put back.
void Resolve(const KelvoDisplaySurfaceGLES* surface)
{
    DisplayGLFunctions& gl = DisplayGL();
    const uint32_t target = surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
    const int32_t width = static_cast<int32_t>(surface->targetWidth), height = static_cast<int32_t>(surface->targetHeight);
    if (ContextIsES3(surface))
    {
        BindFramebufferGLES(1, surface->msaaFramebuffer);
        BindFramebufferGLES(0, target);
        Discard(surface, 1, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return;
    }
    if (g_Caps.discardSupported)
    {
        BindFramebufferGLES(0, surface->msaaFramebuffer);
        Discard(surface, 0, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    BindFramebufferGLES(0, target);
    if (gl.ResolveMultisampleFramebufferAPPLE == nullptr)
        return;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, surface->msaaFramebuffer);
    gl.ResolveMultisampleFramebufferAPPLE();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target);
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name != 0)
        DisplayGL().DeleteFramebuffers(1, &name);
    name = 0;
}

void DeleteRenderbuffer(uint32_t& name)
{
    if (name != 0)
        DisplayGL().DeleteRenderbuffers(1, &name);
    name = 0;
}

// After a context switch the cache holds the other context's framebuffer bindings: it learns
// this context's (binding what is bound already changes nothing in GL).
void LearnBindings()
{
    int32_t draw = 0, read = 0;
    Table().GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    Table().GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    BindFramebufferGLES(1, static_cast<uint32_t>(read));
    BindFramebufferGLES(0, static_cast<uint32_t>(draw));
}

SurfaceDescGLES Descriptor(uint32_t width, uint32_t height, int32_t samples)
{
    SurfaceDescGLES description;
    description.width = static_cast<int32_t>(width);
    description.height = static_cast<int32_t>(height);
    description.slices = 1;
    description.samples = std::max(samples, 1);
    return description;
}
}

GLESDisplayCaps& GetGLESDisplayCaps()
{
    return DisplaySurfaceGLESDetail::g_Caps;
}

DisplayGLFunctions& DisplayGL()
{
    return DisplaySurfaceGLESDetail::Table();
}

void ResetDisplayGL()
{
    DisplaySurfaceGLESDetail::Table() = DisplaySurfaceGLESDetail::DriverTable();
}

KelvoDisplaySurfaceGLES::~KelvoDisplaySurfaceGLES() = default;

// ---- contexts and the state cache

GLESContextScope::GLESContextScope(EAGLContext* context)
    : m_Previous(EAGLContext::currentContext()), m_Wanted(context)
{
    Enter();
}

GLESContextScope::GLESContextScope(const KelvoDisplaySurfaceBase* surface)
{
    if (surface == nullptr || surface->api == apiMetal)
        return;
    m_Previous = EAGLContext::currentContext();
    m_Wanted = static_cast<const KelvoDisplaySurfaceGLES*>(surface)->context.get();
    Enter();
}

void GLESContextScope::Enter()
{
    if (m_Previous == m_Wanted)
        return;
    EAGLContext::setCurrentContext(m_Wanted);
    SetGLESStateContext(m_Wanted);
    if (m_Wanted != nullptr)
        DisplaySurfaceGLESDetail::LearnBindings();
}

GLESContextScope::~GLESContextScope()
{
    if (m_Previous == m_Wanted)
        return;
    EAGLContext::setCurrentContext(m_Previous);
    SetGLESStateContext(m_Previous);
    if (m_Previous == nullptr)
        return;
    DisplaySurfaceGLESDetail::LearnBindings();
}

void InitRenderingGLES()
{
    using namespace DisplaySurfaceGLESDetail;
    const int32_t api = SelectedAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        NSAssertionFailure(kSourceFile, __LINE__, "api == apiOpenGLES2 || api == apiOpenGLES3");
    DisplayGLFunctions& gl = DisplayGL();
    if (api == apiOpenGLES3)
    {
        g_Caps = GLESDisplayCaps{1, 1, 1};
        return;
    }
    g_Caps.discardSupported = gl.QueryExtension("GL_EXT_discard_framebuffer") ? 1 : 0;
    g_Caps.msaaSupported = gl.QueryExtension("GL_APPLE_framebuffer_multisample") ? 1 : 0;
    g_Caps.packedDepthStencilSupported = gl.QueryExtension("GL_OES_packed_depth_stencil") ? 1 : 0;
    LoadExtensionEntry(gl.RenderbufferStorageMultisampleAPPLE, "glRenderbufferStorageMultisampleAPPLE",
        "GL_APPLE_framebuffer_multisample");
    LoadExtensionEntry(gl.ResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE",
        "GL_APPLE_framebuffer_multisample");
    LoadExtensionEntry(gl.DiscardFramebufferEXT, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer");
}

std::unique_ptr<EAGLContext> CreateSharedGLESContext(EAGLContext* share, int32_t api)
{
    const EAGLRenderingAPI wanted = api == apiOpenGLES2 ? kEAGLRenderingAPIOpenGLES2 : kEAGLRenderingAPIOpenGLES3;
    return EAGLContext::initWithAPI(wanted, share != nullptr ? share->sharegroup() : nullptr);
}

void MakeGLESContextCurrent(EAGLContext* context)
{
    EAGLContext::setCurrentContext(context);
}

EAGLContext* GetCurrentGLESContext()
{
    return EAGLContext::currentContext();
}

void BindFramebufferGLES(int32_t binding, uint32_t framebuffer)
{
    BindFramebufferCached(binding, framebuffer, GetCurrentGLESContext());
}

void SetGLESStateContext(EAGLContext* context)
{
    SetStateCacheContext(context);
}

void ForgetGLESTexture(uint32_t texture)
{
    ForgetTextureInStateCache(texture);
}

void RegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    RegisterFramebufferForSurfaces(static_cast<RenderSurfaceGLES*>(color), static_cast<RenderSurfaceGLES*>(depth), framebuffer,
        GetCurrentGLESContext());
}

bool QueryGLESExtension(const char* name)
{
    return DisplaySurfaceGLESDetail::QueryThroughDevice(name);
}

uint32_t EngineFramebufferGLES(const KelvoDisplaySurfaceGLES* surface)
{
    if (surface->msaaFramebuffer != 0)
        return surface->msaaFramebuffer;
    return surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
}

// ---- system surface

void CreateSystemRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    DestroySystemRenderingSurfaceGLES(surface);
    DisplayGLFunctions& gl = DisplayGL();
    surface->colorFormat = GL_RGBA8;
    gl.GenRenderbuffers(1, &surface->systemColorRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    if (surface->layer != nullptr)
    {
        surface->layer->opaque = true;
        surface->layer->drawableProperties = EAGLDrawableProperties{false, kEAGLColorFormatRGBA8};
        surface->context->renderbufferStorage(GL_RENDERBUFFER, surface->layer.get());
    }
    gl.GenFramebuffers(1, &surface->systemFramebuffer);
    BindFramebufferGLES(0, surface->systemFramebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
}

void DestroySystemRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    GLESContextScope scope(surface);
    DisplayGLFunctions& gl = DisplayGL();
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    BindFramebufferGLES(0, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        gl.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        surface->context->renderbufferStorage(GL_RENDERBUFFER, nullptr);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without a target or MSAA framebuffer the depth buffer hangs on the system framebuffer.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

// ---- target surface

void CreateRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    GLESContextScope scope(surface);
    DestroyRenderingSurfaceGLES(surface);
    DisplayGLFunctions& gl = DisplayGL();
    const bool separateTarget = surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useVideoTextureCache;
    if (separateTarget)
    {
        // No texture cache exists here: the target is a plain texture, as after a failed cache.
        gl.GenTextures(1, &surface->targetTexture);
        int32_t previous = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        gl.BindTexture(GL_TEXTURE_2D, surface->targetTexture);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, surface->targetWidth, surface->targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.GenFramebuffers(1, &surface->targetFramebuffer);
        BindFramebufferGLES(0, surface->targetFramebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetTexture, 0);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<uint32_t>(previous));
    }
    if (Multisampled(surface))
    {
        gl.GenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        gl.GenFramebuffers(1, &surface->msaaFramebuffer);
        BindFramebufferGLES(0, surface->msaaFramebuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        MultisampleStorage(surface, surface->colorFormat);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
}

void DestroyRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    GLESContextScope scope(surface);
    DisplayGLFunctions& gl = DisplayGL();
    if (surface->targetTexture != 0)
    {
        if (surface->videoTextureCache == nullptr)
        {
            gl.DeleteTextures(1, &surface->targetTexture);
            ForgetGLESTexture(surface->targetTexture);
        }
        surface->targetTexture = 0;
    }
    BindFramebufferGLES(0, 0);
    BindFramebufferGLES(1, 0);
    surface->targetVideoTexture = surface->targetPixelBuffer = surface->videoTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

// ---- shared depth

void CreateSharedDepthbufferGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    GLESContextScope scope(surface);
    DestroySharedDepthbufferGLES(surface);
    if (surface->noDepthStencil)
        return;
    DisplayGLFunctions& gl = DisplayGL();
    const bool packed = g_Caps.packedDepthStencilSupported != 0;
    surface->depthFormat = packed ? kDepth24Stencil8 : kDepth24;
    gl.GenRenderbuffers(1, &surface->depthRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (!Multisampled(surface))
        gl.RenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, surface->targetWidth, surface->targetHeight);
    else
        MultisampleStorage(surface, surface->depthFormat);
    BindFramebufferGLES(0, EngineFramebufferGLES(surface));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (packed)
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
}

void DestroySharedDepthbufferGLES(KelvoDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    DisplaySurfaceGLESDetail::DeleteRenderbuffer(surface->depthRenderbuffer);
}

// ---- the engine's records

void DestroyDisplayRenderSurface(RenderSurfaceBase*& surface)
{
    DestroyShellGLESSurface(surface);
}

void CreateRenderBuffersGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    GLESContextScope scope(surface);
    const SurfaceDescGLES engine = Descriptor(surface->targetWidth, surface->targetHeight, surface->sampleCount);
    const SurfaceDescGLES system = Descriptor(surface->systemWidth, surface->systemHeight, 1);
    const uint32_t framebuffer = EngineFramebufferGLES(surface);
    if (surface->msaaFramebuffer != 0)
        surface->engineColorBuffer =
            WrapGLESSurface(surface->engineColorBuffer, true, 0, surface->msaaColorRenderbuffer, surface->colorFormat, engine);
    else if (surface->targetFramebuffer != 0)
        surface->engineColorBuffer = WrapGLESSurface(surface->engineColorBuffer, true, surface->targetTexture, 0, surface->colorFormat, engine);
    else
        surface->engineColorBuffer =
            WrapGLESSurface(surface->engineColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, engine);
    // A depth record of the other kind (storage-less or over a renderbuffer) is replaced.
    const RenderSurfaceGLES* depthRecord = static_cast<RenderSurfaceGLES*>(surface->engineDepthBuffer);
    if (depthRecord != nullptr && (depthRecord->renderbuffer != 0) != (surface->depthRenderbuffer != 0))
        DestroyDisplayRenderSurface(surface->engineDepthBuffer);
    if (surface->depthRenderbuffer != 0)
    {
        surface->engineDepthBuffer =
            WrapGLESSurface(surface->engineDepthBuffer, false, 0, surface->depthRenderbuffer, surface->depthFormat, engine);
    }
    else
        surface->engineDepthBuffer = MakeStoragelessSurface(surface->engineDepthBuffer, false, engine);
    RegisterFramebufferGLES(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    // Records of an earlier build are reused or destroyed: a rebuild (every rotation) must
    // not leave the replaced ones behind.
    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        surface->systemColorBuffer =
            WrapGLESSurface(surface->systemColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
        surface->systemDepthBuffer = MakeStoragelessSurface(surface->systemDepthBuffer, false, system);
        RegisterFramebufferGLES(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
    }
    else
    {
        DestroyDisplayRenderSurface(surface->systemColorBuffer);
        DestroyDisplayRenderSurface(surface->systemDepthBuffer);
    }
    if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        surface->resolvedColorBuffer =
            WrapGLESSurface(surface->resolvedColorBuffer, true, surface->targetTexture, 0, surface->colorFormat, engine);
    else
        DestroyDisplayRenderSurface(surface->resolvedColorBuffer);
}

void DestroyRenderBuffersGLES(KelvoDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    DestroyDisplayRenderSurface(surface->engineColorBuffer);
    DestroyDisplayRenderSurface(surface->systemColorBuffer);
    DestroyDisplayRenderSurface(surface->engineDepthBuffer);
    DestroyDisplayRenderSurface(surface->systemDepthBuffer);
    DestroyDisplayRenderSurface(surface->resolvedColorBuffer);
}

// ---- frames

void BindDisplayBackBuffer(KelvoDisplaySurfaceGLES* surface, RenderSurfaceBase* source)
{
    if (source == nullptr || surface->targetFramebuffer == 0)
        return;
    // The source is the target texture (resolved or rendered): its framebuffer is the target one.
    DisplayGLFunctions& gl = DisplayGL();
    BindFramebufferGLES(1, surface->targetFramebuffer);
    BindFramebufferGLES(0, surface->systemFramebuffer);
    gl.BlitFramebuffer(0, 0, static_cast<int32_t>(surface->targetWidth), static_cast<int32_t>(surface->targetHeight), 0, 0,
        static_cast<int32_t>(surface->systemWidth), static_cast<int32_t>(surface->systemHeight), GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void PreparePresentGLES(KelvoDisplaySurfaceGLES* surface)
{
    using namespace DisplaySurfaceGLESDetail;
    {
        GLESContextScope scope(surface);
        if (Multisampled(surface) && surface->msaaFramebuffer != 0)
            Resolve(surface);
    }
    if (RenderPluginDelegate* delegate = GetRenderDelegate(); delegate != nullptr && delegate->respondsToOnFrameResolved())
        delegate->onFrameResolved();
    if (surface->targetTexture != 0)
    {
        // The copy reads the target's framebuffer, which only the surface's own context has.
        GLESContextScope scope(surface);
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            NSAssertionFailure(kSourceFile, __LINE__, "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        BindDisplayBackBuffer(surface, surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer : surface->engineColorBuffer);
    }
    if (!g_Caps.discardSupported)
        return;
    GLESContextScope scope(surface);
    if (surface->msaaFramebuffer != 0)
    {
        BindFramebufferGLES(1, surface->msaaFramebuffer);
        Discard(surface, 1, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    if (surface->targetFramebuffer != 0)
    {
        BindFramebufferGLES(0, surface->targetFramebuffer);
        Discard(surface, 0, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
    BindFramebufferGLES(0, surface->systemFramebuffer);
    Discard(surface, 0, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
}

void PresentGLES(KelvoDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    GLESContextScope scope(surface);
    DisplayGLFunctions& gl = DisplayGL();
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->presentRenderbuffer(GL_RENDERBUFFER);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
}

void StartFrameRenderingGLES(KelvoDisplaySurfaceGLES*)
{
}

void EndFrameRenderingGLES(KelvoDisplaySurfaceGLES*)
{
}
