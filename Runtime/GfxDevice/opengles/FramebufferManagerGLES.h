#pragma once
// FramebufferManagerGLES: the framebuffers of one context. GL needs a framebuffer object per
// combination of attachments, and such objects belong to one context; the manager creates
// them on demand and caches them by attachment key, keeps the default framebuffer (the one
// the platform view provides), defers binding a new set-up until a draw, clear or read needs
// it, turns don't-care loads into clears (this platform's rule) and don't-care stores into
// invalidations, and caches viewport and scissor.
//
// Render surfaces are RenderSurfaceGLES records: the shared descriptor plus the GL objects.
// One manager per context record (ContextGLES.h); the thread that owns the context.

#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <tuple>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

class ApiLayerGLES;

// The device's render-surface record.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t renderbuffer; // GL renderbuffer name, 0 none
    uint32_t format; // graphics format
    uint32_t stencilRenderbuffer; // separate stencil renderbuffer, 0 none
    uint32_t glTexture; // GL texture name behind textureID, 0 none
    uint32_t* sharedCount; // owners of the GL objects (aliases share it); null until created
    bool ownsTextureID; // the device allocated textureID (a multisampled array) and frees it
};
// A placeholder surface: a size without storage, never attached.
constexpr uint32_t kSurfaceGLESNoStorage = 0x40;
// A surface whose texture stores sRGB colour.
constexpr uint32_t kSurfaceGLESSRGB = 0x4;
// A 2D-array surface rendered as multiview (all layers at once, one view each).
constexpr uint32_t kSurfaceGLESMultiview = 0x200;
// A surface whose texture is a 2D multisample texture.
constexpr uint32_t kSurfaceGLES2DMultisampleTexture = 0x4000;

// A render-target set-up of up to eight colour surfaces and a depth surface.
struct SurfaceSetupGLES
{
    RenderSurfaceGLES* colors[8] = {};
    int32_t colorCount = 0;
    RenderSurfaceGLES* depth = nullptr;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t slice = 0;
    uint8_t colorLoad[8] = {}, colorStore[8] = {};
    uint8_t depthLoad = 0, depthStore = 0;
};

// The attachments that decide which framebuffer a set-up uses.
struct FramebufferKeyGLES
{
    int32_t colorCount = 0;
    std::array<uint32_t, 8> colorTextures{}, colorRenderbuffers{};
    bool hasDepth = false;
    uint32_t depthTexture = 0, depthRenderbuffer = 0, stencilRenderbuffer = 0;
    int32_t mipLevel = 0, slice = 0, cubeFace = -1;
    bool operator<(const FramebufferKeyGLES& other) const;
    bool Uses(const RenderSurfaceGLES& surface) const;
};
FramebufferKeyGLES MakeFramebufferKey(const SurfaceSetupGLES& setup);

// Clears with the device's forced state: flags bit 0 colour, 1 depth, 2 stencil.
typedef std::function<void(uint32_t flags, const float color[4], float depth, int32_t stencil)> ForcedClearGLES;

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(ApiLayerGLES& api, ContextDataGLES& owner);

    // ---- default framebuffer
    // Copies the surfaces into the default surfaces and makes the framebuffer the default one.
    void SetDefaultFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, GLContextHandle framebuffer);
    GLContextHandle GetDefaultFramebufferHandle() const { return m_DefaultFramebuffer; }
    RenderSurfaceGLES& GetDefaultColor() { return m_DefaultColor; }
    RenderSurfaceGLES& GetDefaultDepth() { return m_DefaultDepth; }
    const SurfaceSetupGLES& GetDefaultSetup() const { return m_DefaultSetup; }

    // ---- framebuffers
    // The framebuffer of the set-up's attachments, created on first use.
    GLContextHandle GetFramebuffer(const SurfaceSetupGLES& setup);
    // Enters an externally made framebuffer under the set-up's key.
    void RegisterFramebuffer(const SurfaceSetupGLES& setup, GLContextHandle framebuffer);
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }

    // ---- set-ups
    // Records the set-up; GL sees it at the next ApplyPending.
    void SetRenderTargets(const SurfaceSetupGLES& setup);
    // Binds a pending set-up; don't-care loads become a clear unless the caller's clear covers
    // the target (clearCovered), else invalidations.
    void ApplyPending(bool clearCovered);
    // 0 the default set-up, 1 the active one.
    void BindCurrent(int32_t which);
    const SurfaceSetupGLES& GetActiveSetup() const { return m_Active; }
    bool HasActiveSetup() const { return m_ActiveValid; }
    bool IsPending() const { return m_Pending; }
    void SetViewport(const RectInt& rect);
    // The viewport last asked for (applied or pending).
    RectInt GetViewport() const { return m_RequestedViewport; }
    void SetScissor(const RectInt& rect);
    // flags bit 0 colour, 1 depth, 2 stencil.
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil);
    // The default set-up with don't-care loads.
    void BeginFrame();
    void InvalidateState();
    void InvalidateDefaultDepthStencil(bool onlyWhenDefaultBound);
    void InvalidateAttachments(uint32_t colorMask, bool depth);

    // ---- surfaces going away
    // Deletes the framebuffers that use the surface; destroying the active target logs
    // "RenderTexture warning: Destroying active render texture. Switching to main context."
    // and falls back to the default framebuffer.
    void ReleaseSurface(RenderSurfaceGLES& surface);
    void ForgetSurface(RenderSurfaceBase* surface);
    // A surface over the shell's own GL storage goes: the framebuffers recorded for it are
    // forgotten without deleting them (they are the shell's), and set-ups that used it fall
    // back to the default one.
    void ForgetShellSurface(const RenderSurfaceGLES& surface);
    // Forgets every framebuffer without GL calls (context loss).
    void ReleaseAll();

    // This context's blitter (alpha kept, no sRGB conversion), made on first use.
    TextureBlitterGLES& GetBlitter();

    // The device's forced clear (ClearWithForcedState).
    void SetForcedClear(ForcedClearGLES clear) { m_ForcedClear = std::move(clear); }

    // ---- attachments, labels and deferred releases (FramebufferAttachGLES.cpp)
    // Attaches the surface's texture at the set-up's mip level (clamped to the texture's
    // levels; level 0 without mip-level rendering, with the warning "Warning: Rendering to
    // mipmap levels other than zero is not supported on this device"): cube faces, single
    // layers, every layer at once for slice -1, or all layers as views for multiview surfaces.
    void AttachTexture(const SurfaceSetupGLES& setup, const RenderSurfaceGLES& surface, uint32_t target,
        uint32_t attachment);
    // Gives the framebuffer the label its attachments share, when every colour and depth
    // attachment carries the same one.
    void LabelFramebuffer(const SurfaceSetupGLES& setup, GLContextHandle framebuffer);
    // Deletes, once this context is current again, the framebuffers that use the texture
    // identifiers and renderbuffers of surfaces destroyed while another context was current.
    void ProcessDeferredReleases();
    size_t GetDeferredReleaseCount() const { return m_DeferredTextures.size() + m_DeferredRenderbuffers.size(); }

private:
    void AttachSurfaces(const SurfaceSetupGLES& setup, uint32_t target);
    void DeleteFramebuffersUsing(const std::function<bool(const FramebufferKeyGLES&)>& uses);

    ApiLayerGLES& m_Api;
    ContextDataGLES& m_Owner;
    std::map<FramebufferKeyGLES, GLContextHandle> m_Framebuffers;
    RenderSurfaceGLES m_DefaultColor{}, m_DefaultDepth{};
    SurfaceSetupGLES m_DefaultSetup;
    GLContextHandle m_DefaultFramebuffer{0, InvalidGLContext()};
    SurfaceSetupGLES m_Current;
    GLContextHandle m_CurrentFramebuffer{0, reinterpret_cast<void*>(uintptr_t(-1))};
    bool m_CurrentValid = false;
    SurfaceSetupGLES m_Active;
    GLContextHandle m_ActiveFramebuffer;
    bool m_ActiveValid = false;
    RectInt m_CachedViewport, m_CachedScissor, m_RequestedViewport, m_RequestedScissor;
    uint8_t m_ColorLoad[8] = {}, m_DepthLoad = 0, m_ColorStore[8] = {}, m_DepthStore = 0;
    bool m_Pending = false;
    ForcedClearGLES m_ForcedClear;
    TextureBlitterGLES m_Blitter;
    // Texture identifiers and renderbuffer names of surfaces destroyed while another context
    // was current; their framebuffers here are deleted when this context is current again.
    std::vector<uint32_t> m_DeferredTextures, m_DeferredRenderbuffers;
};
