#include "Classes/ShellGraphics.h"
#include <GLES3/gl3.h>
#include "Classes/KelvoAppController.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace ShellGraphicsDetail
{
constexpr uint32_t kColorFormatRGBA8 = 8;
constexpr uint32_t kDepthFormatD24S8 = 92;
constexpr int kMaxSide = 4096;

class ShellGLESServices final : public GLESShellServices
{
public:
    int32_t GetRenderingAPI() override { return KelvoSelectedRenderingAPI(); }
    bool CreateMasterGraphicsContextGLES(int32_t) override
    {
        EAGLContext* context = GetMainGLESContext();
        if (context == nullptr || !EAGLContext::setCurrentContext(context))
            return false;
        if (m_Framebuffer == 0)
            CreateBackBuffer();
        return true;
    }
    void MakeMasterGraphicsContextCurrentGLES() override { EAGLContext::setCurrentContext(GetMainGLESContext()); }
    void* GetCurrentGLContext() override { return EAGLContext::currentContext(); }
    void SetCurrentGLContext(void* context) override { EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context)); }
    void* GetMainDisplayGLContext() override { return GetMainGLESContext(); }
    void PresentGLES() override { NotifyPresent(nullptr); }

    void InstallBackBuffer(GfxDeviceGLES& device) const
    {
        RenderSurfaceGLES color{};
        color.width = color.scaledWidth = static_cast<uint16_t>(m_Width);
        color.height = color.scaledHeight = static_cast<uint16_t>(m_Height);
        color.samples = 1;
        color.mipCount = 1;
        color.dim = 2;
        color.renderbuffer = m_Color;
        color.format = kColorFormatRGBA8;
        RenderSurfaceGLES depth = color;
        depth.renderbuffer = m_DepthStencil;
        depth.format = kDepthFormatD24S8;
        device.SetBackBufferFramebuffer(color, depth, m_Framebuffer);
    }

private:
    void CreateBackBuffer()
    {
        const CGRect bounds = UIScreen::mainScreen().bounds();
        m_Width = bounds.width >= 1 && bounds.width <= kMaxSide ? static_cast<int>(bounds.width) : 1;
        m_Height = bounds.height >= 1 && bounds.height <= kMaxSide ? static_cast<int>(bounds.height) : 1;
        glGenRenderbuffers(1, &m_Color);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_Width, m_Height);
        glGenRenderbuffers(1, &m_DepthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_Width, m_Height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencil);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    int m_Width = 1, m_Height = 1;
    uint32_t m_Framebuffer = 0, m_Color = 0, m_DepthStencil = 0;
};

ShellGLESServices& Services()
{
    static ShellGLESServices s_Services;
    return s_Services;
}
}

GfxDevice* CreateShellGfxDevice(GraphicsDeviceType renderer)
{
    using namespace ShellGraphicsDetail;
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return nullptr;
    SetGLESShellServices(&Services());
    GfxDevice* device = CreateDeviceGLES(renderer);
    if (device != nullptr)
        Services().InstallBackBuffer(*static_cast<GfxDeviceGLES*>(device));
    return device;
}

void InstallShellGraphicsDevice()
{
    SetRealGfxDeviceFactory(&CreateShellGfxDevice);
}
