#pragma once
// The records every rendering path of the shell shares: the display surface head
// (KelvoDisplaySurfaceBase) and its OpenGL ES form (KelvoDisplaySurfaceGLES). A display
// connection owns its record: made zero-filled by initRendering, torn down in its destructor.
// All GL names are 0 and all surfaces null while absent.
//
// Which framebuffer the engine draws into: msaaFramebuffer if it exists, else
// targetFramebuffer if it exists, else systemFramebuffer; the shared depth buffer hangs on
// that one. The system pair and the resolved buffer exist only when rendering goes to a
// separate target (see DisplaySurfaceGLES.h).

#include <cstdint>
#include <memory>

struct RenderSurfaceBase;
class CALayer;
class CAEAGLLayer;
class EAGLContext;

struct KelvoDisplaySurfaceBase
{
    virtual ~KelvoDisplaySurfaceBase() = default;

    RenderSurfaceBase* engineColorBuffer = nullptr; // what the engine renders into
    RenderSurfaceBase* engineDepthBuffer = nullptr; // its depth partner
    RenderSurfaceBase* systemColorBuffer = nullptr; // the layer's colour, when a target is separate
    RenderSurfaceBase* systemDepthBuffer = nullptr; // its storage-less depth partner
    void* videoTextureCache = nullptr; // none here: the texture cache falls back to a plain texture
    void* targetVideoTexture = nullptr;
    void* targetPixelBuffer = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0; // rendering size, pixels
    uint32_t systemWidth = 0, systemHeight = 0; // the layer's size, pixels
    int sampleCount = 0; // 0 when multisampling is unsupported
    int useVideoTextureCache = 0;
    int srgbColor = 0;
    int wideColorGamut = 0;
    int noDepthStencil = 0;
    int screenshotSource = 0; // 1 on the main display's surface
    int depthMemoryless = 0;
    int api = 0; // apiOpenGLES2, apiOpenGLES3 or apiMetal
};

struct KelvoDisplaySurfaceGLES final : KelvoDisplaySurfaceBase
{
    std::shared_ptr<CAEAGLLayer> layer; // the view's layer, held while the record lives
    std::unique_ptr<EAGLContext> context; // this display's context, in the main context's share group
    uint32_t systemFramebuffer = 0;
    uint32_t systemColorRenderbuffer = 0; // storage is the layer
    uint32_t targetFramebuffer = 0; // 0 when rendering straight to the layer
    uint32_t targetTexture = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    RenderSurfaceBase* resolvedColorBuffer = nullptr; // surface of targetTexture with MSAA and a target
    uint32_t depthRenderbuffer = 0;
    uint32_t colorFormat = 0; // GL_RGBA8
    uint32_t depthFormat = 0; // GL_DEPTH24_STENCIL8_OES, or GL_DEPTH_COMPONENT24_OES without packed depth-stencil

    ~KelvoDisplaySurfaceGLES() override;
};
