#pragma once
// The OpenGL ES side of a display's surface: the layer's framebuffer (system surface), the
// off-screen target texture and the multisampled framebuffer (target surface), the shared
// depth-stencil renderbuffer, the engine's render-surface records over them, and the
// per-frame resolve, copy, discard and present.
//
// Every function that touches GL runs inside a GLESContextScope for the surface's own context,
// so the context current before a call is current after it, and the device's state cache is
// told of every switch (SetGLESStateContext), framebuffer bind (BindFramebufferGLES) and
// deleted texture (ForgetGLESTexture). The thread that owns the OpenGL ES device.
//
// Shell GL calls go through one table (DisplayGL), so a test can record them; the ES 2
// vendor calls (multisample storage and resolve, discard) are looked up only when the
// context lists their extension.

#include <cstdint>
#include <memory>
#include "Classes/Kelvo/DisplaySurface.h"

class EAGLContext;

// The process-wide capability flags set by InitRenderingGLES.
struct GLESDisplayCaps
{
    uint8_t discardSupported = 0;
    uint8_t msaaSupported = 0;
    uint8_t packedDepthStencilSupported = 0;
};
GLESDisplayCaps& GetGLESDisplayCaps();

// The GL entry points the display code calls.
struct DisplayGLFunctions
{
    void (*GenRenderbuffers)(int32_t, uint32_t*);
    void (*DeleteRenderbuffers)(int32_t, const uint32_t*);
    void (*BindRenderbuffer)(uint32_t, uint32_t);
    void (*RenderbufferStorage)(uint32_t, uint32_t, int32_t, int32_t);
    void (*RenderbufferStorageMultisample)(uint32_t, int32_t, uint32_t, int32_t, int32_t);
    void (*GenFramebuffers)(int32_t, uint32_t*);
    void (*DeleteFramebuffers)(int32_t, const uint32_t*);
    void (*FramebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
    void (*FramebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
    void (*GenTextures)(int32_t, uint32_t*);
    void (*DeleteTextures)(int32_t, const uint32_t*);
    void (*BindTexture)(uint32_t, uint32_t);
    void (*TexParameteri)(uint32_t, uint32_t, int32_t);
    void (*TexImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*);
    void (*GetIntegerv)(uint32_t, int32_t*);
    void (*BlitFramebuffer)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t);
    void (*InvalidateFramebuffer)(uint32_t, int32_t, const uint32_t*);
    void (*Finish)();
    void (*BindFramebuffer)(uint32_t, uint32_t);
    // Extension forms (null when the context does not list the extension).
    void (*RenderbufferStorageMultisampleAPPLE)(uint32_t, int32_t, uint32_t, int32_t, int32_t);
    void (*ResolveMultisampleFramebufferAPPLE)();
    void (*DiscardFramebufferEXT)(uint32_t, int32_t, const uint32_t*);
    // The extension query the capability flags ask (QueryGLESExtension).
    bool (*QueryExtension)(const char*);
};
// The table in use (the driver's entries until a test changes them).
DisplayGLFunctions& DisplayGL();
// Puts the driver's entries back (tests).
void ResetDisplayGL();

// A stack-held switch to a context: the wanted one is made current when it is not, and the
// previous one is made current again at the end; the device's state cache follows both.
class GLESContextScope
{
public:
    explicit GLESContextScope(EAGLContext* context);
    // The surface's context; nothing at all for a Metal surface.
    explicit GLESContextScope(const KelvoDisplaySurfaceBase* surface);
    ~GLESContextScope();
    GLESContextScope(const GLESContextScope&) = delete;
    GLESContextScope& operator=(const GLESContextScope&) = delete;

private:
    void Enter();

    EAGLContext* m_Previous = nullptr;
    EAGLContext* m_Wanted = nullptr;
};

// Sets the three capability flags for the selected API: OpenGL ES 3 has all three, OpenGL
// ES 2 each when its extension is listed. Asserts "api == apiOpenGLES2 || api ==
// apiOpenGLES3" for any other API.
void InitRenderingGLES();
// A context of the API in the share group of `share` (none: a new group).
std::unique_ptr<EAGLContext> CreateSharedGLESContext(EAGLContext* share, int32_t api);
void MakeGLESContextCurrent(EAGLContext* context);
EAGLContext* GetCurrentGLESContext();

// ---- the four stages, in rebuild order (each destroys its earlier form first)
void CreateSystemRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface);
void DestroySystemRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface);
void CreateRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface);
void DestroyRenderingSurfaceGLES(KelvoDisplaySurfaceGLES* surface);
void CreateSharedDepthbufferGLES(KelvoDisplaySurfaceGLES* surface);
void DestroySharedDepthbufferGLES(KelvoDisplaySurfaceGLES* surface);
// The engine's records over the storage. Records of an earlier build are reused; the
// system pair and the resolved buffer are destroyed when the new build has no use for them.
void CreateRenderBuffersGLES(KelvoDisplaySurfaceGLES* surface);
void DestroyRenderBuffersGLES(KelvoDisplaySurfaceGLES* surface);

// ---- frames
// Resolve, screenshot, the render delegate's onFrameResolved, copy to the layer, discard.
// The copy asserts "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0".
void PreparePresentGLES(KelvoDisplaySurfaceGLES* surface);
// Presents the layer's renderbuffer; nothing without a context or a colour renderbuffer.
void PresentGLES(KelvoDisplaySurfaceGLES* surface);
void StartFrameRenderingGLES(KelvoDisplaySurfaceGLES*);
void EndFrameRenderingGLES(KelvoDisplaySurfaceGLES*);

// ---- the device's state cache
// Binding 0 draw, 1 read, through the cache for the current context.
void BindFramebufferGLES(int32_t binding, uint32_t framebuffer);
void SetGLESStateContext(EAGLContext* context);
void ForgetGLESTexture(uint32_t texture);
void RegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// The device's extension query, less what the current context hides (the host's ES 2 profile).
bool QueryGLESExtension(const char* name);
// The engine framebuffer of the surface (MSAA, else target, else system).
uint32_t EngineFramebufferGLES(const KelvoDisplaySurfaceGLES* surface);

// ---- engine side of the display surfaces
// Destroys a display's render-surface record (its GL storage stays the shell's).
void DestroyDisplayRenderSurface(RenderSurfaceBase*& surface);
// Copies `source` into the system pair (scaled to it): the system framebuffer becomes the
// draw framebuffer.
void BindDisplayBackBuffer(KelvoDisplaySurfaceGLES* surface, RenderSurfaceBase* source);
