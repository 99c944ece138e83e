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
