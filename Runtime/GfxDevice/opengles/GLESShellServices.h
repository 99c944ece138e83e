#pragma once
// GLESShellServices: what the OpenGL ES device asks of the application shell: the rendering
// API it chose, the master context, the thread's current context, and presenting the GL
// back buffer. The shell installs its implementation before it creates the device (the GL
// test host of Runtime/Testing is another); until then the installed object is the "none"
// form: no rendering API, no master context, no current context, presenting does nothing.
//
// Called on the thread that owns the GL context.

#include <cstdint>

class GLESShellServices
{
public:
    virtual ~GLESShellServices() = default;

    // 0 none, 2 an OpenGL ES 2 context was created, 3 OpenGL ES 3, 4 Metal.
    virtual int32_t GetRenderingAPI() { return 0; }
    // True when the shell has a master context, which is then current on this thread.
    virtual bool CreateMasterGraphicsContextGLES(int32_t /*api*/) { return false; }
    // Makes the master context current again (teardown).
    virtual void MakeMasterGraphicsContextCurrentGLES() {}
    // Releases the shell's record of the context (teardown).
    virtual void ReleaseGraphicsContextGLES() {}
    // The context current on the calling thread, or null.
    virtual void* GetCurrentGLContext() { return nullptr; }
    // Makes a context current on the calling thread (null: none).
    virtual void SetCurrentGLContext(void* /*context*/) {}
    // The main display's context (thread ownership), or null.
    virtual void* GetMainDisplayGLContext() { return nullptr; }
    // Presents the GL back buffer.
    virtual void PresentGLES() {}
    // False when the shell cannot answer; otherwise mustRecreate says whether the context has
    // to be made again.
    virtual bool CheckContextRecreation(bool& mustRecreate)
    {
        mustRecreate = false;
        return true;
    }
};

// The installed services, or the "none" form.
GLESShellServices& GetGLESShellServices();
// Installs services (null: the "none" form again); returns what was installed before.
GLESShellServices* SetGLESShellServices(GLESShellServices* services);

// The shell's current context as the device keeps it: the invalid-context value when none.
void* GetPlatformCurrentContext();
