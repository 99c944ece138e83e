#include "Classes/ShellGraphics.h"
#include <GLES3/gl3.h>
#include "Classes/KelvoAppController.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/OpenGLES/EAGLOffscreenLayer.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace ShellGraphicsDetail
{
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
        if (m_Layer.framebuffer == 0)
        {
            const CGRect bounds = UIScreen::mainScreen().bounds();
            const auto side = [](double points) { return points >= 1 && points <= kMaxSide ? static_cast<int32_t>(points) : 1; };
            m_Layer.Create(side(bounds.width), side(bounds.height));
        }
        return true;
    }
    void MakeMasterGraphicsContextCurrentGLES() override { EAGLContext::setCurrentContext(GetMainGLESContext()); }
    void* GetCurrentGLContext() override { return EAGLContext::currentContext(); }
    void SetCurrentGLContext(void* context) override { EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context)); }
    void* GetMainDisplayGLContext() override { return GetMainGLESContext(); }
    void PresentGLES() override { NotifyPresent(nullptr); }

    // The layer becomes the new device's back buffer, through the entry points the display
    // part uses for its surfaces.
    void InstallBackBuffer() const
    {
        SurfaceDescGLES description;
        description.width = m_Layer.width;
        description.height = m_Layer.height;
        description.backBuffer = true;
        RenderSurfaceHandle color = WrapGLESSurface(nullptr, true, 0, m_Layer.color, GL_RGBA8, description);
        RenderSurfaceHandle depth = WrapGLESSurface(nullptr, false, 0, m_Layer.depthStencil, GL_DEPTH24_STENCIL8, description);
        SetBackBufferFramebuffer(static_cast<RenderSurfaceGLES*>(color), static_cast<RenderSurfaceGLES*>(depth), m_Layer.framebuffer);
    }

private:
    EAGLOffscreenLayer m_Layer; // lives to the end of the process, like the main context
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
        Services().InstallBackBuffer();
    return device;
}

void InstallShellGraphicsDevice()
{
    SetRealGfxDeviceFactory(&CreateShellGfxDevice);
}
