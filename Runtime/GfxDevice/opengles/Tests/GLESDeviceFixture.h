#pragma once
// A GL test host with an OpenGL ES device on it, its default framebuffer installed. The
// console text of the device's creation is kept.
#include <memory>
#include <string>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GLTestHost.h"

namespace KelvoTesting
{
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
    GLTestHost host;
    std::unique_ptr<GfxDeviceGLES> device;
    std::string consoleText;
};
}
