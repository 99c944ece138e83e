#pragma once
// The entry points through which the application shell reaches the active OpenGL ES device
// (the shell's own glue calls them by these names). Each one works on the active device's
// API layer or its current context's framebuffer manager and does nothing (answers 0) while
// no OpenGL ES device exists.
//
// The thread that owns the GL context.

#include <cstdint>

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
