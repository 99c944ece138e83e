#pragma once
// The engine's render-target entry and the routines every renderer shares with it:
// - SetRenderTargets binds up to eight colour surfaces and a depth surface with their
//   pending load and store actions (which apply to one binding only) and corrects the
//   actions of memoryless surfaces (ValidateMemorylessLoadStore), which exist only inside a
//   render pass: their contents can neither be loaded nor stored.
// - ClearActiveRenderTarget clears with the device's clear when that covers exactly what
//   must be cleared, else draws a quad with pass (flags & 7) of the built-in clear shader.
// - FillFullScreenQuad / DrawFullScreenQuad: the unit-square blit quad in the device's
//   dynamic vertex buffer (position xyz, texture coordinate uv; 20 bytes a vertex).
// The recording thread only (the main thread, or the client side of a threaded device).

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class ShaderPassContext;

enum RenderTargetLoadAction : uint8_t
{
    kRenderTargetLoad = 0,
    kRenderTargetClear = 1,
    kRenderTargetDontCareLoad = 2,
};
enum RenderTargetStoreAction : uint8_t
{
    kRenderTargetStore = 0,
    kRenderTargetResolve = 1,
    kRenderTargetStoreAndResolve = 2,
    kRenderTargetDontCareStore = 3,
};

// The device's back-buffer binding passes one colour surface, mip 0, face -1, slice 0, no flags.
void SetRenderTargets(GfxDevice& device, int32_t colorCount, const RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t flags);
// Load 0 on a memoryless surface becomes 2, store 0 becomes 3, each correction warned once a run.
void ValidateMemorylessLoadStore(RenderTargetSetup& setup);

// True when the viewport covers the active colour surface 0 at the active mip level.
bool CoversWholeRenderTarget(GfxDevice& device);
// Clear flags: 1 colour, 2 depth, 4 stencil.
void ClearActiveRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, int32_t stencil, ShaderPassContext& context,
    float depth);

struct BlitRect
{
    float x, y, width, height;
};
// Writes the unit quad with texture coordinates over `source` (v flipped on request); false
// when the dynamic vertex buffer refuses the chunk.
bool FillFullScreenQuad(GfxDevice& device, bool flipVertically, const struct BlitRect& source);
// Draws the chunk FillFullScreenQuad filled, with the position and first texture-coordinate
// channels (the mask a pass's vertex program reported picks among them).
void DrawFullScreenQuad(GfxDevice& device, uint32_t channelMask);
