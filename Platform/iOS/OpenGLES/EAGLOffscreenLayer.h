#pragma once
// The drawable behind a headless OpenGL ES view: an RGBA8 colour renderbuffer and a
// DEPTH24_STENCIL8 renderbuffer attached to one framebuffer, made in the context current on
// the calling thread (the EAGL layer's storage, here without a window). Release in the same
// context's share group; the owner does so.

#include <cstdint>

struct EAGLOffscreenLayer
{
    int32_t width = 0, height = 0;
    uint32_t framebuffer = 0, color = 0, depthStencil = 0;

    // Makes the three objects in the current context, the bindings left at 0; false when the
    // size is not positive.
    bool Create(int32_t layerWidth, int32_t layerHeight);
    // Deletes what Create made (nothing when nothing was made).
    void Release();
};
