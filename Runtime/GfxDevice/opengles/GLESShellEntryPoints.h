#pragma once
// The entry points through which the application shell reaches the active OpenGL ES device
// (the shell's own glue calls them by these names). Each one works on the active device's
// API layer or its current context's framebuffer manager and does nothing (answers 0) while
// no OpenGL ES device exists.
//
// The thread that owns the GL context.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceGLES;

// 1 when the current context lists the extension (whole names); 0 with "-no-extensions".
int32_t QueryGLExtension(const char* name);
// Binding 0 draw, 1 read; skipped when the cache already holds the binding for the context.
void BindFramebufferCached(int32_t binding, uint32_t name, void* context);
// Tells the state cache which platform context is current.
void SetStateCacheContext(void* context);
// Clears the texture from every cached unit, the active unit restored.
void ForgetTextureInStateCache(uint32_t name);
// Records that an existing framebuffer serves the colour and depth pair.
void RegisterFramebufferForSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, uint32_t name, void* context);
// The framebuffer of the pair, made when missing.
uint32_t FindOrCreateFramebufferForSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
// Makes the pair and its framebuffer the back-buffer (default) framebuffer.
void SetBackBufferFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, uint32_t framebuffer);

// The size of a surface the shell makes over its own GL storage.
struct SurfaceDescGLES
{
    int32_t width = 0, height = 0;
    int32_t slices = 1, samples = 1;
    bool backBuffer = false;
};
// The surface record for GL storage made by the shell: the existing record is updated, else a
// new one is made. A texture name gets a texture id; the GL internal format is turned into
// the graphics format that has it (0 when none). Null without an OpenGL ES device.
RenderSurfaceHandle WrapGLESSurface(RenderSurfaceHandle existing, bool isColor, uint32_t textureName,
    uint32_t renderbufferName, uint32_t glInternalFormat, const SurfaceDescGLES& description);
// Destroys a record WrapGLESSurface or MakeStoragelessSurface made; the shell's GL storage and
// framebuffers stay. The handle becomes null; nothing without a device.
void DestroyShellGLESSurface(RenderSurfaceHandle& surface);
// A surface with a size and no storage (the depth partner of a colour buffer).
RenderSurfaceHandle MakeStoragelessSurface(RenderSurfaceHandle existing, bool isColor,
    const SurfaceDescGLES& description);
