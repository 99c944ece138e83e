#pragma once
// RenderTextureDesc: everything that describes a render texture, eleven 32-bit fields in this
// order (the script API passes the same record in and out; the temporary pool keys on its
// bytes, so it has no padding). RenderTextureDescriptor is the same record.
//
// | field              | meaning                                                     | new texture |
// |--------------------|-------------------------------------------------------------|-------------|
// | width, height      | pixels                                                      | 256, 256    |
// | antiAliasing       | MSAA samples, 1 none                                        | 1           |
// | volumeDepth        | slices of 3D, 2D-array and cube-array textures              | 1           |
// | colorFormat        | RenderTextureFormat 0..28 (7 Default, 9 DefaultHDR)          | 0           |
// | depthFormat        | 0 none, 1 16-bit, 2 24-bit with stencil                     | 2           |
// | dimension          | TextureDimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array | 2        |
// | shadowSamplingMode | comparison mode, only for the Shadowmap colour format       | 2           |
// | vrUsage            | XR usage, 0 none                                            | 0           |
// | flags              | RenderTextureCreationFlags                                  | 0x82        |
// | memoryless         | RenderTextureMemoryless bits                                | 0           |

#include <cstdint>

enum RenderTextureCreationFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagEyeTexture = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagNoAcquireHint = 0x40, // the depth surface's flag 0x20; the pool sends no acquire hint
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolve = 0x100, // a multisampled texture gets no resolve surface
    kRTFlagBindDepthMS = 0x200, // a multisampled depth-only texture binds its id to the depth surface
    kRTFlagDynamicallyScalable = 0x400,
    kRTFlagBindMS = 0x800,
    kRTFlagDepthTexture = 0x1000, // the depth buffer gets its own texture id
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 0x1,
    kRTMemorylessDepth = 0x2,
    kRTMemorylessMSAA = 0x4,
};

enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowmap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 29,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24Stencil = 2,
    kDepthFormatCount = 3,
};

enum TextureDimension : int32_t
{
    kTexDimension2D = 2,
    kTexDimension3D = 3,
    kTexDimensionCube = 4,
    kTexDimension2DArray = 5,
    kTexDimensionCubeArray = 6,
};

struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = kRTFormatARGB32;
    int32_t depthFormat = kDepthFormat24Stencil;
    int32_t dimension = kTexDimension2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memoryless = 0;

    bool operator==(const RenderTextureDesc&) const = default;
};
static_assert(sizeof(RenderTextureDesc) == 44, "the pool hashes the record's bytes");
typedef RenderTextureDesc RenderTextureDescriptor;

