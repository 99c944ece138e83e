#include "Runtime/Testing/GLTestHost.h"
#include <GLES3/gl3.h>
#include <png.h>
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

bool WritePng(const std::string& path, const Frame& frame)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // GL rows run bottom-up; image files top-down.
        for (int32_t y = frame.height - 1; y >= 0; --y)
            png_write_row(png, frame.rgba.data() + size_t(y) * frame.width * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

bool ReadPng(const std::string& path, Frame& frame)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    frame.width = image.width;
    frame.height = image.height;
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    // A negative stride stores the last file row first: GL's bottom-up order.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    const bool ok = png_image_finish_read(&image, nullptr, frame.rgba.data(), stride, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
}
