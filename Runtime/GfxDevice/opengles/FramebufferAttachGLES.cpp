// Texture attachments of the OpenGL ES framebuffer manager (mip levels, cube faces, layers,
// layered and multiview attachments), framebuffer labels and deferred releases.
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace FramebufferAttachGLESImpl
{
constexpr int32_t kLabelLength = 128;

// The label of a surface's GL object; empty without one.
std::string SurfaceLabel(const ApiLayerGLES& api, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return std::string();
    if (surface->glTexture != 0)
        return api.GetObjectLabel(kGLLabelTexture, surface->glTexture);
    if (surface->renderbuffer != 0)
        return api.GetObjectLabel(kGLLabelRenderbuffer, surface->renderbuffer);
    return std::string();
}
}

void FramebufferManagerGLES::AttachTexture(const SurfaceSetupGLES& setup, const RenderSurfaceGLES& surface,
    uint32_t target, uint32_t attachment)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLESFunctions& gl = m_Api.GL();
    int32_t level = setup.mipLevel;
    if (level != 0 && !caps.hasMipLevelRendering)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    level = std::clamp(level, 0, std::max(int32_t(surface.mipCount) - 1, 0));
    const uint32_t name = surface.glTexture;
    const bool allLayers = setup.slice == -1;
    switch (surface.dim)
    {
        case kTexDimCube:
            if (allLayers && gl.glFramebufferTexture != nullptr)
                gl.glFramebufferTexture(target, attachment, name, level);
            else
                gl.glFramebufferTexture2D(target, attachment,
                    GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubeFace, 0, 5), name, level);
            return;
        case kTexDim2DArray:
            if (allLayers && (surface.flags & kSurfaceGLESMultiview) && caps.hasMultiview)
            {
                const int32_t views = std::max<int32_t>(surface.depth, 1);
                for (uint32_t point : {attachment, uint32_t(GL_DEPTH_STENCIL_ATTACHMENT)})
                {
                    if (surface.samples > 1 && caps.hasMultiviewMSAA && gl.glFramebufferTextureMultisampleMultiviewOVR)
                        gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level,
                            surface.samples, 0, views);
                    else if (gl.glFramebufferTextureMultiviewOVR != nullptr)
                        gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, 0, views);
                    // Packed depth-stencil views are attached at both points.
                    if (attachment != GL_STENCIL_ATTACHMENT)
                        break;
                }
                return;
            }
            [[fallthrough]];
        case kTexDim3D:
        case kTexDimCubeArray:
            if (allLayers && gl.glFramebufferTexture != nullptr)
                gl.glFramebufferTexture(target, attachment, name, level);
            else
                gl.glFramebufferTextureLayer(target, attachment, name, level, std::max(setup.slice, 0));
            return;
        default:
            break;
    }
    if (surface.flags & kSurfaceGLES2DMultisampleTexture)
        gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D_MULTISAMPLE, name, level);
    else if (surface.samples > 1 && caps.hasMultisampledRenderToTexture && gl.glFramebufferTexture2DMultisampleEXT)
        gl.glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, name, level, surface.samples);
    else
        gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
}

void FramebufferManagerGLES::LabelFramebuffer(const SurfaceSetupGLES& setup, GLContextHandle framebuffer)
{
    using namespace FramebufferAttachGLESImpl;
    if (!GetGraphicsCapsGLES().hasDebugLabel)
        return;
    std::vector<std::string> labels;
    const int32_t colorCount = MakeFramebufferKey(setup).colorCount;
    for (int32_t i = 0; i < colorCount; ++i)
        if (setup.colors[i] != nullptr && !(setup.colors[i]->flags & kSurfaceGLESNoStorage))
            labels.push_back(SurfaceLabel(m_Api, setup.colors[i]));
    if (labels.empty())
        return;
    if (setup.depth != nullptr && !(setup.depth->flags & kSurfaceGLESNoStorage))
        labels.push_back(SurfaceLabel(m_Api, setup.depth));
    const bool shared = std::all_of(labels.begin(), labels.end(), [&](const std::string& l) { return l == labels[0]; });
    if (shared && !labels[0].empty())
        m_Api.SetObjectLabel(kGLLabelFramebuffer, framebuffer.name, labels[0].substr(0, kLabelLength).c_str());
}

void FramebufferManagerGLES::ProcessDeferredReleases()
{
    if (m_DeferredTextures.empty() && m_DeferredRenderbuffers.empty())
        return;
    auto listed = [](const std::vector<uint32_t>& list, uint32_t value) {
        return value != 0 && std::find(list.begin(), list.end(), value) != list.end();
    };
    DeleteFramebuffersUsing([&](const FramebufferKeyGLES& key) {
        for (int32_t i = 0; i < key.colorCount; ++i)
            if (listed(m_DeferredTextures, key.colorTextures[i]) || listed(m_DeferredRenderbuffers, key.colorRenderbuffers[i]))
                return true;
        return key.hasDepth
            && (listed(m_DeferredTextures, key.depthTexture) || listed(m_DeferredRenderbuffers, key.depthRenderbuffer)
                || listed(m_DeferredRenderbuffers, key.stencilRenderbuffer));
    });
    m_DeferredTextures.clear();
    m_DeferredRenderbuffers.clear();
}
