#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace EAGLContextImpl
{
struct DisplayState
{
    std::once_flag once;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::string error;
};

DisplayState& Display()
{
    static DisplayState state;
    return state;
}

std::mutex& ErrorMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& LastError()
{
    static std::string text;
    return text;
}

void SetError(const char* what)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%s (EGL error 0x%X)", what, static_cast<unsigned>(eglGetError()));
    std::lock_guard<std::mutex> lock(ErrorMutex());
    LastError() = text;
}

// A shared group whose first context goes with it.
struct OwningSharegroup : EAGLSharegroup
{
    explicit OwningSharegroup(void* context) : EAGLSharegroup(context) {}
    ~OwningSharegroup()
    {
        void* display = EAGLContext::GetSharedEGLDisplay();
        if (display != nullptr && GetShareContext() != nullptr)
            eglDestroyContext(display, GetShareContext());
    }
};

void StartDisplay(DisplayState& state)
{
    // Shader binaries are never cached between runs, so every run compiles what it uses.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        SetError("eglGetPlatformDisplayEXT is missing");
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        SetError("the surfaceless EGL display does not start");
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        SetError("eglBindAPI(EGL_OPENGL_ES_API) failed");
        return;
    }
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &state.config, 1, &count) || count == 0)
        state.config = nullptr; // contexts are made without a config (EGL_KHR_no_config_context)
    state.display = display;
}
}

void* EAGLContext::GetSharedEGLDisplay()
{
    EAGLContextImpl::DisplayState& state = EAGLContextImpl::Display();
    std::call_once(state.once, [&state] { EAGLContextImpl::StartDisplay(state); });
    return state.display;
}

std::string EAGLContext::GetLastEGLError()
{
    std::lock_guard<std::mutex> lock(EAGLContextImpl::ErrorMutex());
    return EAGLContextImpl::LastError();
}

std::unique_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api)
{
    return initWithAPI(api, nullptr);
}

std::unique_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup)
{
    if (api != kEAGLRenderingAPIOpenGLES2 && api != kEAGLRenderingAPIOpenGLES3)
        return nullptr;
    EGLDisplay display = GetSharedEGLDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext share = sharegroup ? sharegroup->GetShareContext() : EGL_NO_CONTEXT;
    EGLConfig config = EAGLContextImpl::Display().config;
    // A group keeps its first context alive: the member made here is a second one.
    if (!sharegroup)
    {
        EGLContext first = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
        if (first == EGL_NO_CONTEXT)
        {
            EAGLContextImpl::SetError("eglCreateContext failed");
            return nullptr;
        }
        sharegroup = std::make_shared<EAGLContextImpl::OwningSharegroup>(first);
        share = first;
    }
    EGLContext context = eglCreateContext(display, config, share, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        EAGLContextImpl::SetError("eglCreateContext failed");
        return nullptr;
    }
    return std::unique_ptr<EAGLContext>(new EAGLContext(api, context, std::move(sharegroup)));
}

EAGLContext::EAGLContext(EAGLRenderingAPI api, void* context, std::shared_ptr<EAGLSharegroup> sharegroup)
    : m_API(api), m_Context(context), m_Sharegroup(std::move(sharegroup))
{
}

namespace EAGLContextImpl
{
thread_local EAGLContext* t_Current = nullptr;
}

EAGLContext::~EAGLContext()
{
    if (EAGLContextImpl::t_Current == this)
        setCurrentContext(nullptr);
    eglDestroyContext(GetSharedEGLDisplay(), m_Context);
}

bool EAGLContext::setCurrentContext(EAGLContext* context)
{
    EGLDisplay display = GetSharedEGLDisplay();
    if (display == EGL_NO_DISPLAY)
        return context == nullptr;
    EGLContext egl = context != nullptr ? context->m_Context : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
    {
        EAGLContextImpl::SetError("eglMakeCurrent failed");
        return false;
    }
    EAGLContextImpl::t_Current = context;
    return true;
}

EAGLContext* EAGLContext::currentContext()
{
    return EAGLContextImpl::t_Current;
}
