#include "Classes/ShellGraphics.h"
#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

GfxDevice* CreateShellGfxDevice(GraphicsDeviceType renderer)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return nullptr;
    // The engine services answer the device from the main display; its surface becomes the
    // back buffer once the shell hears that the device exists.
    InstallEngineServices();
    return CreateDeviceGLES(renderer);
}

void InstallShellGraphicsDevice()
{
    SetRealGfxDeviceFactory(&CreateShellGfxDevice);
}
