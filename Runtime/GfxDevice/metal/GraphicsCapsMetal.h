#pragma once
// GraphicsCapsMetal: the Metal part of the capability record, and InitMetalGraphicsCaps,
// which fills it and the common GraphicsCaps fields once, while the device is created, from
// the Metal device's feature sets, sample counts and name, the optional methods of the Metal
// protocols, the system version and the physical memory (MetalShellServices). Everything
// else of the device reads these values and never asks the platform again.
//
// Written by the thread that creates the device; read by the device's thread.

#include <cstdint>

class GraphicsCaps;
class MTLDevice;

// Shader capability bits the Metal device decides.
enum MetalShaderCapsBits : uint32_t
{
    kMetalShaderCapsBase = 0x0010CEEB,
    kMetalShaderCaps8RenderTargets = 0x10,
    kMetalShaderCapsTessellation = 0x30000,
};

// Multisample usage bits of the format words: 2, 4 and 8 samples.
constexpr uint32_t kMetalFormatUsageMSAA2 = 0x200, kMetalFormatUsageMSAA4 = 0x400, kMetalFormatUsageMSAA8 = 0x800;

struct GraphicsCapsMetal
{
    // The system version as major * 10000 + minor * 100 + patch.
    int32_t osVersion = 0;
    bool hasMultiSample = false;
    bool hasSRGBWrite = false;
    bool hasMemorylessRenderTargets = false;
    bool memorylessWithStoreAndResolve = false;
    bool srgbWriteFamily3v2 = false;
    bool hasMipMaxLevel = false;
    bool hasTimerQuery = false;
    bool isDesktop = false;
    bool isES2 = false;
    bool has3DTextures = false;
    bool has2DArrayTextures = false;
    bool hasDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool isTileBasedGPU = false;
    bool isPowerVROrAdrenoFamily = false;
    int32_t gpuSkinningCaps = 0;
    uint8_t vertexFormatDims[14] = {};
    int32_t singlePassStereo = 0;
    int32_t reverseZWord = 0;
    uint32_t multisampleBits = 0; // kMetalFormatUsageMSAA* the device offers

    bool metalHasStoreAndResolve = false;
    bool metalHasDeferredStoreActions = false;
    bool metalFamily3v2 = false;
    bool metalHasDepthResolve = false;
    bool metalHasIndirectDraw = false;
    bool metalNeedsSurfaceWorkaround = false;
    bool metalOS9 = false;
    bool metalOS10 = false;
    bool metalOS10Family1v3 = false;
    bool metalBeforeOS8_1 = false;
    bool metalHasBufferOffsetSetters = false;
    bool metalHasTextureViews = false;
    bool metalHasFunctionLabels = false;
    bool metalFamily2 = false;
    bool isAMD = false, isApple = false, isIntel = false, isNVIDIA = false;
    bool metalSplitCommandBuffers = false;
};

GraphicsCapsMetal& GetGraphicsCapsMetal();

// Fills the record (GraphicsCapsMetal is reset first) and the Metal part. Prints
// "Initializing Metal device caps: %s\n" with the device name, and "Metal command buffer
// splitting enabled: %d" when "KELVO_METAL_SPLITTING_CB_COMMITS" is set.
void InitMetalGraphicsCaps(MTLDevice& device, GraphicsCaps& caps);

// The system version text ("%d.%d.%d", missing parts 0) as major * 10000 + minor * 100 + patch.
int32_t ParseMetalOSVersion(const char* text);
