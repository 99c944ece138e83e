#pragma once
// A GL test host with an OpenGL ES device on it, its default framebuffer installed. The
// console text of the device's creation is kept. The process-wide capability record that the
// device fills is put back afterwards, so later tests see the defaults.
#include <memory>
#include <string>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GLTestHost.h"

namespace KelvoTesting
{
class ScopedGraphicsCaps
{
public:
    ScopedGraphicsCaps()
    {
        if (GetGraphicsCaps() != nullptr)
            m_Saved = std::make_unique<GraphicsCaps>(*GetGraphicsCaps());
    }
    ~ScopedGraphicsCaps()
    {
        if (m_Saved != nullptr && GetGraphicsCaps() != nullptr)
            *GetGraphicsCaps() = *m_Saved;
    }

private:
    std::unique_ptr<GraphicsCaps> m_Saved;
};

// The RGBA8 texel at (x, y) of one level of a texture (little end first: red), read through a
// framebuffer of its own: 2D textures and cube faces (layer = face) by glFramebufferTexture2D,
// array layers and volume slices by glFramebufferTextureLayer. The read binding is put back.
inline uint32_t ReadTexel(ApiLayerGLES& api, uint32_t texture, uint32_t target, int32_t layer, int32_t level,
    int32_t x, int32_t y)
{
    const GLESFunctions& gl = api.GL();
    GLContextHandle reader = api.GenFramebuffer();
    const GLContextHandle previous = api.GetBoundFramebuffer(1);
    api.BindFramebuffer(1, reader);
    if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP)
        gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
            target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer : GL_TEXTURE_2D, texture, level);
    else
        gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, layer);
    uint32_t texel = 0;
    gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    api.BindFramebuffer(1, previous);
    api.DeleteFramebuffer(reader, GLContextHandle{0, api.GetCurrentContext()});
    return texel;
}

// The device as the process's current and real device while it lives.
class ScopedDeviceInstall
{
public:
    explicit ScopedDeviceInstall(GfxDevice* device) : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(device);
    }
    ~ScopedDeviceInstall()
    {
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    ScopedDeviceInstall(const ScopedDeviceInstall&) = delete;
    ScopedDeviceInstall& operator=(const ScopedDeviceInstall&) = delete;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};

struct GLESDeviceFixture
{
    explicit GLESDeviceFixture(int32_t width = 64, int32_t height = 32,
        int32_t rendererKind = kGfxRendererOpenGLES3x)
        : host(width, height)
    {
        ConsoleCapture console;
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(rendererKind)));
        consoleText = console.Text();
        if (device != nullptr)
            host.InstallDefaultFramebuffer(*device);
    }
    ScopedGraphicsCaps savedCaps; // put back last
    GLTestHost host;
    std::unique_ptr<GfxDeviceGLES> device;
    std::string consoleText;
};
}
