#pragma once
// The GL test host: answers the OpenGL ES device's shell calls (GLESShellServices) the way
// the shell does, over the EAGLContext stand-in. Its master context is an OpenGL ES 3 context
// with a default framebuffer of an RGBA8 colour and a DEPTH24_STENCIL8 renderbuffer; present
// reads the colour back (restoring the read binding it touched) and keeps the frame.
//
// GL tests share the process's one EGL display. RequireGL() fails the test when CI=true and
// EGL cannot start, and skips it elsewhere.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/OpenGLES/EAGLOffscreenLayer.h"
#include "Platform/iOS/Host/HostFrames.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"

class GfxDeviceGLES;

namespace KelvoTesting
{
// True when EGL gives a context here; otherwise the reason.
bool CanStartGL(std::string* reason);

#define KELVO_REQUIRE_GL()                                                        \
    do                                                                            \
    {                                                                             \
        std::string glReason;                                                     \
        if (!::KelvoTesting::CanStartGL(&glReason))                               \
        {                                                                         \
            const char* ci = std::getenv("CI");                                   \
            if (ci != nullptr && std::string(ci) == "true")                       \
                FAIL() << "EGL cannot start: " << glReason;                       \
            GTEST_SKIP() << "EGL cannot start: " << glReason;                     \
        }                                                                         \
    } while (0)

// 8-bit RGBA, bottom row first, as GL reads it.
using Frame = IOSHost::PresentedFrame;

class GLTestHost : public GLESShellServices
{
public:
    // Installs itself; the destructor puts back what was installed.
    GLTestHost(int32_t width, int32_t height, int32_t renderingAPI = 3);
    ~GLTestHost() override;

    // ---- shell calls
    int32_t GetRenderingAPI() override { return m_RenderingAPI; }
    bool CreateMasterGraphicsContextGLES(int32_t api) override;
    void MakeMasterGraphicsContextCurrentGLES() override;
    void* GetCurrentGLContext() override { return EAGLContext::currentContext(); }
    void SetCurrentGLContext(void* context) override;
    void* GetMainDisplayGLContext() override { return m_Master.get(); }
    void PresentGLES() override;
    bool CheckContextRecreation(bool& mustRecreate) override
    {
        mustRecreate = contextMustBeRecreated;
        return answersRecreation;
    }

    // ---- host controls
    // Gives the device the default framebuffer (the shell's SetBackBufferFramebuffer).
    void InstallDefaultFramebuffer(GfxDeviceGLES& device);
    EAGLContext* GetMasterContext() const { return m_Master.get(); }
    uint32_t GetDefaultFramebuffer() const { return m_Layer.framebuffer; }
    int PresentCount() const { return m_Presents; }
    const Frame& LastFrame() const { return m_LastFrame; }
    // Reads the default framebuffer's colour now.
    Frame ReadColor() const;
    // Makes the master context fail to exist (CreateMasterGraphicsContextGLES answers false).
    bool refuseMasterContext = false;
    // What CheckContextRecreation answers.
    bool answersRecreation = true;
    bool contextMustBeRecreated = false;

private:
    int32_t m_Width, m_Height, m_RenderingAPI;
    std::unique_ptr<EAGLContext> m_Master;
    EAGLOffscreenLayer m_Layer;
    int m_Presents = 0;
    Frame m_LastFrame;
    GLESShellServices* m_Previous = nullptr;
};

// PNG through the host's libpng writer (top row first in the file) and reader.
using IOSHost::ReadPng;
using IOSHost::WritePng;
}
