#pragma once
// Asynchronous GPU readback: the request a caller hands the device and the check every
// device applies before it starts a copy. The record the device hands out
// (GfxAsyncReadbackData) and its status values are in GfxDeviceTypes.h.

#include <cstdint>

// Kinds of readback source.
enum AsyncReadbackKind : int32_t
{
    kAsyncReadbackBuffer = 0,
    kAsyncReadbackTexture2D = 1,
    kAsyncReadbackTexture3D = 2,
    kAsyncReadbackCube = 3,
    kAsyncReadbackTexture2DArray = 4,
    kAsyncReadbackCubeArray = 5,
};

// One request; copied byte for byte into the threaded device's command stream.
struct AsyncReadbackRequest
{
    uint32_t resourceID = 0; // texture id or compute-buffer id; 0 is invalid
    void* destination = nullptr; // the caller's memory
    int32_t format = 0; // graphics format of the destination; 0 for a buffer
    int32_t kind = kAsyncReadbackBuffer;
    int32_t x = 0, y = 0, z = 0; // a buffer: x is the byte offset
    int32_t width = 0, height = 0, depth = 0; // a buffer: width is the byte count, 1 and 1
    int32_t mipLevel = 0;
};
static_assert(sizeof(AsyncReadbackRequest) == 56);

// Whether a device may start the copy for `request` from a resource of the given size
// (a buffer: its length in bytes, 1, 1, 1): a resource and a destination, a format exactly
// for textures and never a compressed one, the mip level below the mip count, origins of 0
// or more, sizes of 1 or more, and the region inside the mip level (depth for 3D textures,
// the layer count for the other kinds). Sums are taken in 64 bits.
bool ValidateReadbackRequest(const AsyncReadbackRequest& request, int32_t resourceWidth, int32_t resourceHeight,
    int32_t resourceDepthOrLayers, int32_t mipCount);
