#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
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

// ---- drawables

namespace EAGLContextImpl
{
// Layers and the renderbuffers that are their storage, per share group.
struct LayerBinding
{
    const EAGLSharegroup* group;
    uint32_t renderbuffer;
    CAEAGLLayer* layer;
};

std::mutex& LayerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<LayerBinding>& LayerBindings()
{
    static std::vector<LayerBinding> bindings;
    return bindings;
}

void Unbind(CAEAGLLayer* layer)
{
    auto& bindings = LayerBindings();
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(), [layer](const LayerBinding& b) { return b.layer == layer; }),
        bindings.end());
    layer->SetStorage(nullptr, 0);
}

CAEAGLLayer* LayerOf(const EAGLSharegroup* group, uint32_t renderbuffer)
{
    for (const LayerBinding& binding : LayerBindings())
        if (binding.group == group && binding.renderbuffer == renderbuffer)
            return binding.layer;
    return nullptr;
}

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The pack state a read-back changes, put back when it ends.
class PackStateScope
{
public:
    explicit PackStateScope(bool es3) : m_ES3(es3)
    {
        m_ReadFramebuffer = Integer(GL_READ_FRAMEBUFFER_BINDING);
        m_Alignment = Integer(GL_PACK_ALIGNMENT);
        if (m_ES3)
        {
            m_RowLength = Integer(GL_PACK_ROW_LENGTH);
            m_SkipRows = Integer(GL_PACK_SKIP_ROWS);
            m_SkipPixels = Integer(GL_PACK_SKIP_PIXELS);
            m_PackBuffer = Integer(GL_PIXEL_PACK_BUFFER_BINDING);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~PackStateScope()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, m_Alignment);
        if (m_ES3)
        {
            glPixelStorei(GL_PACK_ROW_LENGTH, m_RowLength);
            glPixelStorei(GL_PACK_SKIP_ROWS, m_SkipRows);
            glPixelStorei(GL_PACK_SKIP_PIXELS, m_SkipPixels);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_PackBuffer));
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_ReadFramebuffer));
    }
    PackStateScope(const PackStateScope&) = delete;
    PackStateScope& operator=(const PackStateScope&) = delete;

private:
    bool m_ES3;
    GLint m_ReadFramebuffer = 0, m_Alignment = 4, m_RowLength = 0, m_SkipRows = 0, m_SkipPixels = 0, m_PackBuffer = 0;
};
}

bool EAGLContext::renderbufferStorage(uint32_t target, CAEAGLLayer* layer)
{
    using namespace EAGLContextImpl;
    if (target != GL_RENDERBUFFER || currentContext() != this)
        return false;
    const uint32_t renderbuffer = static_cast<uint32_t>(Integer(GL_RENDERBUFFER_BINDING));
    std::lock_guard<std::mutex> lock(LayerMutex());
    if (layer == nullptr)
    {
        if (CAEAGLLayer* stored = LayerOf(m_Sharegroup.get(), renderbuffer))
            Unbind(stored);
        return true;
    }
    if (renderbuffer == 0 || layer->PixelWidth() <= 0 || layer->PixelHeight() <= 0)
        return false;
    Unbind(layer);
    if (CAEAGLLayer* previous = LayerOf(m_Sharegroup.get(), renderbuffer))
        Unbind(previous);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, layer->PixelWidth(), layer->PixelHeight());
    LayerBindings().push_back(LayerBinding{m_Sharegroup.get(), renderbuffer, layer});
    layer->SetStorage(m_Sharegroup.get(), renderbuffer);
    return true;
}

bool EAGLContext::presentRenderbuffer(uint32_t target)
{
    using namespace EAGLContextImpl;
    if (target != GL_RENDERBUFFER || currentContext() != this)
        return false;
    const uint32_t renderbuffer = static_cast<uint32_t>(Integer(GL_RENDERBUFFER_BINDING));
    CAEAGLLayer* layer = nullptr;
    {
        std::lock_guard<std::mutex> lock(LayerMutex());
        layer = LayerOf(m_Sharegroup.get(), renderbuffer);
    }
    if (layer == nullptr)
        return false;
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    IOSHost::PresentedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    {
        PackStateScope pack(m_API >= kEAGLRenderingAPIOpenGLES3);
        if (m_ReadFramebuffer == 0)
            glGenFramebuffers(1, &m_ReadFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFramebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        if (!frame.rgba.empty())
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    }
    layer->KeepPresentedFrame(std::move(frame));
    return true;
}

bool EAGLContext::hidesExtension(const char* name) const
{
    if (m_API != kEAGLRenderingAPIOpenGLES2 || name == nullptr)
        return false;
    for (const std::string& hidden : IOSHost::GetDeviceProfile().gles2HiddenExtensions)
        if (hidden == name)
            return true;
    return false;
}

void EAGLContext::ForgetLayer(CAEAGLLayer* layer)
{
    std::lock_guard<std::mutex> lock(EAGLContextImpl::LayerMutex());
    EAGLContextImpl::Unbind(layer);
}
