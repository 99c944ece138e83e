#pragma once
// The pass helpers of the Metal device that stand alone: the subresource an attachment
// renders to, the Metal store action of an engine store action, and the flip of a
// bottom-left rectangle into the top-left space of back buffers and flipped surfaces.

#include <cstdint>
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLTexture;

// Level = mip clamped to the texture's levels; slice and depth plane by the surface's
// dimension (2D and cube arrays: slice; 3D: depth plane; cube: face clamped to 0-5).
void SetAttachmentSubresource(MTLRenderPassAttachmentDescriptor& attachment, RenderSurfaceHandle surface, int32_t mip,
    int32_t face, int32_t slice, const MTLTexture* texture);
// The Metal store action for an engine store action (RenderBufferStoreAction), the surface's
// Metal flags, the texture's storage mode, whether a resolve texture exists and whether a
// resolve was asked for; reads metalHasStoreAndResolve.
MTLStoreAction GetStoreAction(int32_t storeAction, uint32_t metalFlags, MTLStorageMode storageMode, bool hasResolve,
    bool resolveRequested);
// Back buffers and top-origin surfaces: y' = max(0, min(H - y - h, H - y)),
// h' = max(0, max(H - y - h, H - y) - y'); other targets keep the rectangle.
RectInt FlipRectForMetalTarget(RenderSurfaceHandle target, const RectInt& rect);
