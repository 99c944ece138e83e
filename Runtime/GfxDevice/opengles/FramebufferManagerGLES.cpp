#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace FramebufferManagerGLESImpl
{
bool Attachable(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && !(surface->flags & kSurfaceGLESNoStorage);
}
}

bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    auto tie = [](const FramebufferKeyGLES& k) {
        return std::tie(k.colorCount, k.colorTextures, k.colorRenderbuffers, k.hasDepth, k.depthTexture,
            k.depthRenderbuffer, k.stencilRenderbuffer, k.mipLevel, k.slice, k.cubeFace);
    };
    return tie(*this) < tie(o);
}

bool FramebufferKeyGLES::Uses(const RenderSurfaceGLES& surface) const
{
    for (int32_t i = 0; i < colorCount; ++i)
        if ((surface.textureID != 0 && colorTextures[i] == surface.textureID)
            || (surface.renderbuffer != 0 && colorRenderbuffers[i] == surface.renderbuffer))
            return true;
    return hasDepth
        && ((surface.textureID != 0 && depthTexture == surface.textureID)
            || (surface.renderbuffer != 0 && depthRenderbuffer == surface.renderbuffer)
            || (surface.stencilRenderbuffer != 0 && stencilRenderbuffer == surface.stencilRenderbuffer));
}

FramebufferKeyGLES MakeFramebufferKey(const SurfaceSetupGLES& setup)
{
    FramebufferKeyGLES key;
    const bool onlyPlaceholder = setup.colorCount == 1 && setup.colors[0] != nullptr
        && (setup.colors[0]->flags & kSurfaceGLESNoStorage);
    key.colorCount = onlyPlaceholder ? 0 : setup.colorCount;
    for (int32_t i = 0; i < key.colorCount; ++i)
        if (setup.colors[i] != nullptr)
        {
            key.colorTextures[i] = setup.colors[i]->textureID;
            key.colorRenderbuffers[i] = setup.colors[i]->renderbuffer;
        }
    key.hasDepth = FramebufferManagerGLESImpl::Attachable(setup.depth);
    if (key.hasDepth)
    {
        key.depthTexture = setup.depth->textureID;
        key.depthRenderbuffer = setup.depth->renderbuffer;
        key.stencilRenderbuffer = setup.depth->stencilRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.slice = setup.slice;
    key.cubeFace = setup.cubeFace;
    return key;
}

FramebufferManagerGLES::FramebufferManagerGLES(ApiLayerGLES& api, ContextDataGLES& owner) : m_Api(api), m_Owner(owner)
{
    m_DefaultColor.colorSurface = m_DefaultColor.backBuffer = 1;
    m_DefaultDepth.backBuffer = 1;
    m_DefaultSetup.colors[0] = &m_DefaultColor;
    m_DefaultSetup.colorCount = 1;
    m_DefaultSetup.depth = &m_DefaultDepth;
}

void FramebufferManagerGLES::SetDefaultFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
    GLContextHandle framebuffer)
{
    m_DefaultColor = color;
    m_DefaultDepth = depth;
    m_DefaultColor.colorSurface = m_DefaultColor.backBuffer = 1;
    m_DefaultDepth.colorSurface = 0;
    m_DefaultDepth.backBuffer = 1;
    m_DefaultSetup = SurfaceSetupGLES();
    m_DefaultSetup.colors[0] = &m_DefaultColor;
    m_DefaultSetup.colorCount = 1;
    m_DefaultSetup.depth = &m_DefaultDepth;
    RegisterFramebuffer(m_DefaultSetup, framebuffer);
    m_DefaultFramebuffer = framebuffer;
    // Set-ups on the default surfaces now mean the new framebuffer.
    if (m_Active.colors[0] == &m_DefaultColor)
    {
        m_Active = m_DefaultSetup;
        m_ActiveFramebuffer = framebuffer;
        m_RequestedViewport = m_RequestedScissor = RectInt{0, 0, m_DefaultColor.width, m_DefaultColor.height};
    }
    if (m_Current.colors[0] == &m_DefaultColor)
    {
        m_Current = m_DefaultSetup;
        m_CurrentFramebuffer = framebuffer;
    }
}

void FramebufferManagerGLES::RegisterFramebuffer(const SurfaceSetupGLES& setup, GLContextHandle framebuffer)
{
    m_Framebuffers[MakeFramebufferKey(setup)] = framebuffer;
}

void FramebufferManagerGLES::AttachSurfaces(const SurfaceSetupGLES& setup, uint32_t target)
{
    const GLESFunctions& gl = m_Api.GL();
    const int32_t colorCount = MakeFramebufferKey(setup).colorCount;
    uint32_t drawBuffers[8] = {};
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* color = setup.colors[i];
        drawBuffers[i] = FramebufferManagerGLESImpl::Attachable(color) ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (!FramebufferManagerGLESImpl::Attachable(color))
            continue;
        if (color->glTexture != 0)
            AttachTexture(setup, *color, target, GL_COLOR_ATTACHMENT0 + i);
        else
            gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, color->renderbuffer);
    }
    const RenderSurfaceGLES* depth = setup.depth;
    if (FramebufferManagerGLESImpl::Attachable(depth))
    {
        const bool stencil = TranslationGLES::HasStencil(depth->format);
        if (depth->glTexture != 0)
        {
            AttachTexture(setup, *depth, target, GL_DEPTH_ATTACHMENT);
            if (!stencil || GetGraphicsCapsGLES().isAdreno2xxES2)
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            else if (depth->stencilRenderbuffer != 0)
                gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilRenderbuffer);
            else
                AttachTexture(setup, *depth, target, GL_STENCIL_ATTACHMENT);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            const uint32_t stencilName = !stencil ? 0 : (depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer
                                                                                          : depth->renderbuffer);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
        }
    }
    if (colorCount > 0 && GetGraphicsCapsGLES().hasDrawBuffers)
        m_Api.DrawBuffers(colorCount, drawBuffers);
}

GLContextHandle FramebufferManagerGLES::GetFramebuffer(const SurfaceSetupGLES& setup)
{
    const FramebufferKeyGLES key = MakeFramebufferKey(setup);
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;
    const GLContextHandle framebuffer = m_Api.GenFramebuffer();
    const GLContextHandle previous = m_Api.GetBoundFramebuffer(0);
    m_Api.BindFramebuffer(0, framebuffer);
    const int32_t target = GetGraphicsCapsGLES().drawFramebufferTarget;
    AttachSurfaces(setup, target != 0 ? target : GL_FRAMEBUFFER);
    LabelFramebuffer(setup, framebuffer);
    m_Api.BindFramebuffer(0, previous);
    m_Framebuffers.emplace(key, framebuffer);
    return framebuffer;
}

void FramebufferManagerGLES::SetRenderTargets(const SurfaceSetupGLES& setup)
{
    // Don't-care stores of the outgoing target are discarded.
    if (m_CurrentValid)
    {
        uint32_t colorMask = 0;
        for (int32_t i = 0; i < m_Current.colorCount; ++i)
            if (m_Current.colorStore[i] == kStoreActionDontCare)
                colorMask |= 1u << i;
        const bool depth = m_Current.depth != nullptr && m_Current.depthStore == kStoreActionDontCare;
        if (colorMask != 0 || depth)
            InvalidateAttachments(colorMask, depth);
    }
    m_Active = setup;
    m_ActiveValid = true;
    m_Pending = true;
    const RenderSurfaceGLES* first = setup.colors[0] != nullptr ? setup.colors[0] : setup.depth;
    if (first != nullptr)
        m_RequestedViewport = m_RequestedScissor = RectInt{0, 0, first->width, first->height};
    m_ActiveFramebuffer = GetFramebuffer(m_Active);
    for (int32_t i = 0; i < 8; ++i)
        m_ColorLoad[i] = setup.colorLoad[i];
    m_DepthLoad = setup.depthLoad;
}

void FramebufferManagerGLES::BindCurrent(int32_t which)
{
    m_Current = which == 1 ? m_Active : m_DefaultSetup;
    m_CurrentFramebuffer = which == 1 ? m_ActiveFramebuffer : m_DefaultFramebuffer;
    m_CurrentValid = true;
    m_Api.BindFramebuffer(0, m_CurrentFramebuffer);
    const GLESFunctions& gl = m_Api.GL();
    if (!(m_RequestedViewport == m_CachedViewport))
    {
        m_CachedViewport = m_RequestedViewport;
        gl.glViewport(m_CachedViewport.x, m_CachedViewport.y, m_CachedViewport.width, m_CachedViewport.height);
    }
    if (!(m_RequestedScissor == m_CachedScissor))
    {
        m_CachedScissor = m_RequestedScissor;
        gl.glScissor(m_CachedScissor.x, m_CachedScissor.y, m_CachedScissor.width, m_CachedScissor.height);
    }
}

void FramebufferManagerGLES::ApplyPending(bool clearCovered)
{
    if (!m_Pending)
        return;
    uint32_t dontCare = 0;
    bool allDontCare = m_Active.colorCount > 0;
    for (int32_t i = 0; i < m_Active.colorCount; ++i)
    {
        if (m_ColorLoad[i] == kLoadActionDontCare)
            dontCare |= 1u << i;
        else
            allDontCare = false;
    }
    const bool depthDontCare = m_DepthLoad == kLoadActionDontCare;
    BindCurrent(1);
    for (int32_t i = 0; i < 8; ++i)
        m_ColorStore[i] = m_Current.colorStore[i];
    m_DepthStore = m_Current.depthStore;
    m_Pending = false;
    if (clearCovered)
        return;
    if (allDontCare && GetGraphicsCapsGLES().clearDontCareLoads && m_ForcedClear)
    {
        // Don't-care loads become clears on this platform.
        const float black[4] = {0, 0, 0, 1};
        m_ForcedClear(1u | (depthDontCare ? 6u : 0u), black, 1.0f, 0);
        return;
    }
    InvalidateAttachments(dontCare, depthDontCare);
}

void FramebufferManagerGLES::InvalidateAttachments(uint32_t colorMask, bool depth)
{
    if (!GetGraphicsCapsGLES().hasInvalidateFramebuffer)
        return;
    const bool isDefault = m_CurrentFramebuffer.name == 0;
    std::vector<uint32_t> list;
    for (int32_t i = 0; i < 8; ++i)
        if ((colorMask >> i) & 1u)
            list.push_back(isDefault ? GL_COLOR : GL_COLOR_ATTACHMENT0 + i);
    if (depth)
    {
        list.push_back(isDefault ? GL_DEPTH : GL_DEPTH_ATTACHMENT);
        list.push_back(isDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT);
    }
    m_Api.InvalidateFramebuffer(list);
}

void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    if (m_Pending || rect == m_CachedViewport)
        return;
    m_CachedViewport = rect;
    m_Api.GL().glViewport(rect.x, rect.y, rect.width, rect.height);
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (m_Pending || rect == m_CachedScissor)
        return;
    m_CachedScissor = rect;
    m_Api.GL().glScissor(rect.x, rect.y, rect.width, rect.height);
}

void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    bool covered = false;
    if (m_Pending)
    {
        const RenderSurfaceGLES* first = m_Active.colors[0];
        const bool fullViewport = first != nullptr
            && m_RequestedViewport == RectInt{0, 0, first->width, first->height};
        const bool colorCovered = (flags & 1u) || (first != nullptr && (first->flags & kSurfaceGLESNoStorage));
        bool depthCovered = true;
        if (FramebufferManagerGLESImpl::Attachable(m_Active.depth))
        {
            const bool hasStencil = m_Active.depth->backBuffer || TranslationGLES::HasStencil(m_Active.depth->format);
            depthCovered = (flags & 2u) && (!hasStencil || (flags & 4u));
        }
        covered = fullViewport && colorCovered && depthCovered;
    }
    ApplyPending(covered);
    uint32_t effective = 0;
    if ((flags & 1u) && !(m_Current.colors[0] != nullptr && (m_Current.colors[0]->flags & kSurfaceGLESNoStorage)))
        effective |= 1u;
    if ((flags & 2u) && FramebufferManagerGLESImpl::Attachable(m_Current.depth))
        effective |= 2u;
    if ((flags & 4u) && FramebufferManagerGLESImpl::Attachable(m_Current.depth)
        && (m_Current.depth->backBuffer || TranslationGLES::HasStencil(m_Current.depth->format)))
        effective |= 4u;
    if (m_ForcedClear)
        m_ForcedClear(effective, color, depth, stencil);
}

void FramebufferManagerGLES::BeginFrame()
{
    SetRenderTargets(m_DefaultSetup);
    for (uint8_t& load : m_ColorLoad)
        load = kLoadActionDontCare;
    m_DepthLoad = kLoadActionDontCare;
}

void FramebufferManagerGLES::InvalidateState()
{
    m_Pending = true;
    for (uint8_t& load : m_ColorLoad)
        load = kLoadActionLoad;
    if (m_Active.depth != nullptr)
        m_DepthLoad = kLoadActionLoad;
    m_CurrentFramebuffer = m_Api.GetBoundFramebuffer(0);
    m_CachedViewport = m_CachedScissor = RectInt{};
    if (!m_ActiveValid)
    {
        m_Active = m_DefaultSetup;
        m_ActiveFramebuffer = m_DefaultFramebuffer;
        m_ActiveValid = true;
        m_RequestedViewport = m_RequestedScissor = RectInt{0, 0, m_DefaultColor.width, m_DefaultColor.height};
    }
}

void FramebufferManagerGLES::InvalidateDefaultDepthStencil(bool onlyWhenDefaultBound)
{
    if (!GetGraphicsCapsGLES().hasInvalidateFramebuffer
        || (onlyWhenDefaultBound && !(m_CurrentFramebuffer == m_DefaultFramebuffer)))
        return;
    InvalidateAttachments(0, true);
}

void FramebufferManagerGLES::DeleteFramebuffersUsing(const std::function<bool(const FramebufferKeyGLES&)>& uses)
{
    const GLContextHandle previous = m_Api.GetBoundFramebuffer(0);
    bool previousDeleted = false;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!uses(it->first) || it->second == m_DefaultFramebuffer)
        {
            ++it;
            continue;
        }
        previousDeleted = previousDeleted || it->second == previous;
        GLContextHandle handle = it->second;
        m_Api.DeleteFramebuffer(handle, m_DefaultFramebuffer);
        it = m_Framebuffers.erase(it);
    }
    if (!previousDeleted)
        m_Api.BindFramebuffer(0, previous);
}

void FramebufferManagerGLES::ReleaseSurface(RenderSurfaceGLES& surface)
{
    DeleteFramebuffersUsing([&surface](const FramebufferKeyGLES& key) { return key.Uses(surface); });
    m_CurrentFramebuffer = m_Api.GetBoundFramebuffer(0);
    const bool activeUses = m_ActiveValid && MakeFramebufferKey(m_Active).Uses(surface);
    const bool currentUses = m_CurrentValid && MakeFramebufferKey(m_Current).Uses(surface);
    if (activeUses)
    {
        m_ActiveValid = false;
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    if (currentUses)
        m_CurrentValid = false;
    if (!m_CurrentValid)
    {
        if (m_ActiveValid)
            BindCurrent(1);
        else
        {
            m_Active = m_DefaultSetup;
            m_ActiveFramebuffer = m_DefaultFramebuffer;
            m_ActiveValid = true;
            BindCurrent(0);
        }
    }
    else if (!m_ActiveValid)
        SetRenderTargets(m_DefaultSetup);
}

void FramebufferManagerGLES::ForgetSurface(RenderSurfaceBase* base)
{
    // Objects of this context are deleted when it is current again; until then set-ups
    // using the surface are no longer valid.
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(base);
    if (m_ActiveValid && MakeFramebufferKey(m_Active).Uses(surface))
        m_ActiveValid = false;
    if (m_CurrentValid && MakeFramebufferKey(m_Current).Uses(surface))
        m_CurrentValid = false;
    if (surface.textureID != 0)
        m_DeferredTextures.push_back(surface.textureID);
    for (uint32_t renderbuffer : {surface.renderbuffer, surface.stencilRenderbuffer})
        if (renderbuffer != 0)
            m_DeferredRenderbuffers.push_back(renderbuffer);
}

void FramebufferManagerGLES::ForgetShellSurface(const RenderSurfaceGLES& surface)
{
    const auto usesByPointer = [&surface](const SurfaceSetupGLES& setup) {
        for (int32_t i = 0; i < setup.colorCount; ++i)
            if (setup.colors[i] == &surface)
                return true;
        return setup.depth == &surface;
    };
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
        it = it->first.Uses(surface) ? m_Framebuffers.erase(it) : std::next(it);
    const bool activeUses = m_ActiveValid && (usesByPointer(m_Active) || MakeFramebufferKey(m_Active).Uses(surface));
    const bool currentUses = m_CurrentValid && (usesByPointer(m_Current) || MakeFramebufferKey(m_Current).Uses(surface));
    if (activeUses)
    {
        m_Active = m_DefaultSetup;
        m_ActiveFramebuffer = m_DefaultFramebuffer;
    }
    if (currentUses)
    {
        m_Current = m_DefaultSetup;
        m_CurrentFramebuffer = m_Api.GetBoundFramebuffer(0);
        m_CurrentValid = false;
    }
}

void FramebufferManagerGLES::ReleaseAll()
{
    m_Framebuffers.clear();
}

TextureBlitterGLES& FramebufferManagerGLES::GetBlitter()
{
    m_Blitter.Create(m_Api, true, false);
    return m_Blitter;
}
