#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

namespace GLESShellServicesImpl
{
GLESShellServices g_None;
GLESShellServices* g_Installed = nullptr;
}

GLESShellServices& GetGLESShellServices()
{
    using namespace GLESShellServicesImpl;
    return g_Installed != nullptr ? *g_Installed : g_None;
}

GLESShellServices* SetGLESShellServices(GLESShellServices* services)
{
    GLESShellServices* previous = GLESShellServicesImpl::g_Installed;
    GLESShellServicesImpl::g_Installed = services;
    return previous;
}

void* GetPlatformCurrentContext()
{
    void* context = GetGLESShellServices().GetCurrentGLContext();
    return context != nullptr ? context : InvalidGLContext();
}
