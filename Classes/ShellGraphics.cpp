#include "Classes/ShellGraphics.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

GfxDevice* CreateShellGfxDevice(GraphicsDeviceType renderer)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return nullptr;
    // The engine services (installed at process entry) answer the device from the main
    // display; its surface becomes the back buffer once the shell hears that the device exists.
    return CreateDeviceGLES(renderer);
}

void InstallShellGraphicsDevice()
{
    SetRealGfxDeviceFactory(&CreateShellGfxDevice);
}
