#pragma once
// The OpenGL ES device's shell calls for benchmarks, which do not link the GL test host: one
// master OpenGL ES 3 context over the EAGLContext stand-in, made current on request. Installs
// itself; the destructor puts back what was installed. No target: a benchmark that draws
// installs its own.

#include <cstdint>
#include <memory>
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"

namespace KelvoTesting
{
class BenchGLESShell : public GLESShellServices
{
public:
    BenchGLESShell() { m_Previous = SetGLESShellServices(this); }
    ~BenchGLESShell() override { SetGLESShellServices(m_Previous); }
    int32_t GetRenderingAPI() override { return 3; }
    bool CreateMasterGraphicsContextGLES(int32_t) override
    {
        if (m_Context == nullptr)
            m_Context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        return m_Context != nullptr && EAGLContext::setCurrentContext(m_Context.get());
    }
    void MakeMasterGraphicsContextCurrentGLES() override { EAGLContext::setCurrentContext(m_Context.get()); }
    void* GetCurrentGLContext() override { return EAGLContext::currentContext(); }
    void SetCurrentGLContext(void* context) override { EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context)); }
    void* GetMainDisplayGLContext() override { return m_Context.get(); }

protected:
    EAGLContext* GetMasterContext() const { return m_Context.get(); }

private:
    GLESShellServices* m_Previous = nullptr;
    std::unique_ptr<EAGLContext> m_Context;
};
}
