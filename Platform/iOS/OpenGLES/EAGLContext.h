#pragma once
// EAGLContext: the platform's OpenGL ES rendering context, over EGL. Every context of the
// process lives on one EGL display (surfaceless, Mesa's software rasteriser), created the
// first time a context is asked for and kept to the end of the process. A context is made
// current without a surface: what it draws goes into framebuffer objects of its own.
//
// Contexts of one share group (EAGLSharegroup) share textures, buffers, programs and
// renderbuffers; framebuffers and vertex arrays stay per context, as GL says.
//
// Threads: any thread may create a context; currentContext and setCurrentContext work on
// the calling thread's current context, as on the device.

#include <cstdint>
#include <memory>
#include <string>

class CAEAGLLayer;

enum EAGLRenderingAPI : int
{
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3,
};

// The objects that contexts of one group share: it lives while any of them does.
class EAGLSharegroup
{
public:
    explicit EAGLSharegroup(void* firstContext) : m_FirstContext(firstContext) {}
    // The EGL context new members share with.
    void* GetShareContext() const { return m_FirstContext; }

private:
    void* m_FirstContext; // an EGLContext; the group's first member, kept alive by the group
};

class EAGLContext
{
public:
    // A new context of the API in a new share group; null when the API is not 2 or 3 or
    // EGL cannot give a context (the reason is in GetLastEGLError).
    static std::unique_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api);
    // The same in an existing group (null group: a new one).
    static std::unique_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup);
    // Releases the EGL context (the group's first context stays while the group lives); a
    // context current on this thread is released first.
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    EAGLRenderingAPI API() const { return m_API; }
    const std::shared_ptr<EAGLSharegroup>& sharegroup() const { return m_Sharegroup; }

    // Makes the context current on the calling thread (null: none); false when EGL refuses.
    static bool setCurrentContext(EAGLContext* context);
    // The calling thread's current context, or null.
    static EAGLContext* currentContext();

    // ---- drawables
    // renderbufferStorage:fromDrawable:. Gives the renderbuffer bound to GL_RENDERBUFFER (the
    // only target) RGBA8 storage of the layer's pixel size and makes it the layer's storage;
    // with null the layer that the bound renderbuffer stores is let go. False for another
    // target, a layer of no size, or without this context current.
    bool renderbufferStorage(uint32_t target, CAEAGLLayer* layer);
    // presentRenderbuffer:. The layer whose storage is the bound renderbuffer shows it: the
    // pixels are read back through a framebuffer of the context's own, and the read binding and
    // the pack state are as they were. False when the bound renderbuffer
    // is no layer's storage.
    bool presentRenderbuffer(uint32_t target);
    // The device profile's OpenGL ES 2 profile hides the extension from contexts of API 2.
    bool hidesExtension(const char* name) const;

    // ---- host side
    void* GetEGLContext() const { return m_Context; }
    // A layer going away forgets its storage (CAEAGLLayer's destructor).
    static void ForgetLayer(CAEAGLLayer* layer);
    // The process's EGL display (an EGLDisplay), started on first use; null when EGL cannot
    // start, with the reason in GetLastEGLError.
    static void* GetSharedEGLDisplay();
    static std::string GetLastEGLError();

private:
    EAGLContext(EAGLRenderingAPI api, void* context, std::shared_ptr<EAGLSharegroup> sharegroup);

    EAGLRenderingAPI m_API;
    void* m_Context; // EGLContext, owned
    std::shared_ptr<EAGLSharegroup> m_Sharegroup;
    uint32_t m_ReadFramebuffer = 0; // made by the first present, lives with the context
};
