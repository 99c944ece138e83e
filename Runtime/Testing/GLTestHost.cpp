#include "Runtime/Testing/GLTestHost.h"
#include <GLES3/gl3.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace KelvoTesting
{
bool CanStartGL(std::string* reason)
{
    static const bool started = [] {
        std::unique_ptr<EAGLContext> probe = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        return probe != nullptr;
    }();
    if (!started && reason != nullptr)
        *reason = EAGLContext::GetLastEGLError();
    return started;
}

GLTestHost::GLTestHost(int32_t width, int32_t height, int32_t renderingAPI)
    : m_Width(width), m_Height(height), m_RenderingAPI(renderingAPI)
{
    m_Previous = SetGLESShellServices(this);
}

GLTestHost::~GLTestHost()
{
    if (m_Master != nullptr)
    {
        EAGLContext::setCurrentContext(m_Master.get());
        m_Layer.Release();
        EAGLContext::setCurrentContext(nullptr);
    }
    SetGLESShellServices(m_Previous);
}

bool GLTestHost::CreateMasterGraphicsContextGLES(int32_t)
{
    if (refuseMasterContext)
        return false;
    if (m_Master == nullptr)
    {
        m_Master = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        if (m_Master == nullptr)
            return false;
        EAGLContext::setCurrentContext(m_Master.get());
        m_Layer.Create(m_Width, m_Height);
    }
    return EAGLContext::setCurrentContext(m_Master.get());
}

void GLTestHost::MakeMasterGraphicsContextCurrentGLES()
{
    if (m_Master != nullptr)
        EAGLContext::setCurrentContext(m_Master.get());
}

void GLTestHost::SetCurrentGLContext(void* context)
{
    EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context));
}

void GLTestHost::InstallDefaultFramebuffer(GfxDeviceGLES& device)
{
    RenderSurfaceGLES color{};
    color.width = color.scaledWidth = static_cast<uint16_t>(m_Width);
    color.height = color.scaledHeight = static_cast<uint16_t>(m_Height);
    color.samples = 1;
    color.mipCount = 1;
    color.dim = 2;
    color.renderbuffer = m_Layer.color;
    color.format = 8;
    RenderSurfaceGLES depth = color;
    depth.renderbuffer = m_Layer.depthStencil;
    depth.format = 92;
    device.SetBackBufferFramebuffer(color, depth, m_Layer.framebuffer);
}

Frame GLTestHost::ReadColor() const
{
    Frame frame;
    frame.width = m_Width;
    frame.height = m_Height;
    frame.rgba.resize(size_t(m_Width) * m_Height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Layer.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previous);
    return frame;
}

void GLTestHost::PresentGLES()
{
    ++m_Presents;
    m_LastFrame = ReadColor();
}
}
