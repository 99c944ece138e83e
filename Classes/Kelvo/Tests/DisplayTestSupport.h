#pragma once
// The displays over a real OpenGL ES device on Mesa: the API chosen with its main context,
// the display manager with the main connection on a rendering view of the given layer size,
// the engine services installed and the device made through them. Teardown puts back the
// capability records, the shell services and the GL table.

#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <memory>
#include "Classes/Kelvo/DisplayManager.h"
#include "Classes/Kelvo/DisplaySurfaceGLES.h"
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GLTestHost.h"

namespace DisplayTesting
{
class DisplayGLFixture
{
public:
    DisplayGLFixture(int32_t api, double width, double height, double scale = 1.0)
        : m_SavedServices(SetGLESShellServices(nullptr)), m_SavedCapsGLES(GetGraphicsCapsGLES())
    {
        if (GetGraphicsCaps() != nullptr)
            m_SavedCaps = std::make_unique<GraphicsCaps>(*GetGraphicsCaps());
        SetGLESShellServices(m_SavedServices);
        ResetRenderingForTests();
        ResetDisplayGL();
        DestroyDisplayManagerForTests();
        ResetEngineServicesForTests();
        if (!SelectRenderingAPIForTests(api))
            return;
        KelvoRenderingView::InitializeForAPI(api);
        DisplayManager::Initialize();
        window = std::make_shared<UIWindow>(CGRect{0, 0, width, height});
        view = std::make_shared<KelvoRenderingView>(CGRect{0, 0, width, height});
        view->setContentScaleFactor(scale);
        main()->createWithWindow(window, view);
        InstallEngineServices();
        KelvoTesting::ConsoleCapture console;
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(api == apiOpenGLES3 ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLES20)));
        if (device != nullptr)
            InitRenderingGLES();
    }
    ~DisplayGLFixture()
    {
        // The shell's order at shutdown: the records, the device, then the displays' storage.
        if (EAGLContext* context = GetMainDisplaySurfaceContext())
            EAGLContext::setCurrentContext(context);
        DestroyRenderBuffersAllDisplays();
        device.reset();
        DestroyDisplayManagerForTests();
        EAGLContext::setCurrentContext(nullptr);
        SetGLESShellServices(m_SavedServices);
        ResetRenderingForTests();
        ResetDisplayGL();
        ResetEngineServicesForTests();
        KelvoRenderingView::InitializeForAPI(kRenderingAPINone);
        GetGraphicsCapsGLES() = m_SavedCapsGLES;
        if (m_SavedCaps != nullptr && GetGraphicsCaps() != nullptr)
            *GetGraphicsCaps() = *m_SavedCaps;
    }
    DisplayGLFixture(const DisplayGLFixture&) = delete;
    DisplayGLFixture& operator=(const DisplayGLFixture&) = delete;

    DisplayConnection* main() const { return DisplayManager::Instance().mainDisplay(); }
    KelvoDisplaySurfaceGLES* surface() const { return main()->surfaceGLES(); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<KelvoRenderingView> view;
    std::unique_ptr<GfxDeviceGLES> device;

private:
    GLESShellServices* m_SavedServices;
    GraphicsCapsGLES m_SavedCapsGLES;
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
};

inline GLint GLInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The framebuffer's status with it bound for drawing; the draw binding is put back.
inline GLenum FramebufferStatus(uint32_t framebuffer)
{
    const GLint previous = GLInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    return status;
}

// Clears the engine framebuffer of the surface to the colour and presents the display.
inline void ClearAndPresent(DisplayConnection& connection, float r, float g, float b)
{
    KelvoDisplaySurfaceGLES* surface = connection.surfaceGLES();
    {
        GLESContextScope scope(surface);
        BindFramebufferGLES(0, EngineFramebufferGLES(surface));
        glViewport(0, 0, static_cast<GLsizei>(surface->targetWidth), static_cast<GLsizei>(surface->targetHeight));
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    connection.present();
}
}
