#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalShellServices.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace GraphicsCapsMetalDetail
{
GraphicsCapsMetal g_Caps;

constexpr uint32_t kFormatUsageBlend = 0x10, kFormatUsageRenderBit = 0x8, kFormatUsageSampleBit = 0x1;
constexpr uint32_t kFormatUsage7 = 0x80;

bool NameContains(const std::string& lowerName, const char* text)
{
    return lowerName.find(text) != std::string::npos;
}

uint32_t NextPowerOfTwo(uint64_t value)
{
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    return static_cast<uint32_t>(std::min<uint64_t>(p, 0x80000000u));
}

void FillFormatUsage(GraphicsCaps& caps, bool family2, bool family3v2, uint32_t msaa)
{
    uint32_t textureBits[66] = {};
    auto supportTextures = [&textureBits](int first, int last) {
        for (int f = first; f <= last; ++f)
            textureBits[f] = kFormatUsageSampleBit;
    };
    supportTextures(1, 9);
    supportTextures(13, 22);
    supportTextures(30, 34);
    supportTextures(41, 47);
    supportTextures(62, 63);
    if (family2)
        supportTextures(48, 59);
    uint8_t renderFlags[29] = {};
    for (int f : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28})
        renderFlags[f] = 1;
    if (family3v2)
        renderFlags[26] = renderFlags[27] = 1;
    caps.InitFormatSupport(msaa | 0x110, textureBits, renderFlags);
    for (uint32_t f : {32u, 41u, 42u, 44u})
        caps.formatUsage[f] &= ~kFormatUsageBlend;
    caps.formatUsage[52] &= ~0x1E10u;
    for (uint32_t f : {92u, 93u, 94u})
        caps.formatUsage[f] |= kFormatUsageSampleBit | kFormatUsageRenderBit;
    for (uint32_t f : {0u, 142u, 143u, 144u, 145u})
        caps.formatUsage[f] = msaa | 0x119;
    for (uint32_t f = 0; f < kGraphicsFormatCount; ++f)
    {
        if ((caps.formatUsage[f] & kFormatUsageRenderBit) && (GetFormatDesc(f).formatFlags & kFormatFlagRenderGrantsUsage7))
            caps.formatUsage[f] |= kFormatUsage7;
    }
}

void FillMetalFlags(GraphicsCapsMetal& m, MTLDevice& device, const std::string& lowerName)
{
    const bool f2 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily2_v1);
    const bool f3 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1);
    const bool f13 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily1_v3);
    const bool f32 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v2);
    m.metalHasStoreAndResolve = m.metalHasDeferredStoreActions = m.metalFamily3v2 = f32;
    m.metalHasDepthResolve = m.metalHasIndirectDraw = f3;
    m.metalNeedsSurfaceWorkaround = !f32 && !f3;
    m.metalOS9 = m.osVersion >= 90000;
    m.metalOS10 = m.osVersion >= 100000;
    m.metalOS10Family1v3 = m.metalOS10 && f13;
    m.metalBeforeOS8_1 = m.osVersion < 80100;
    m.metalHasBufferOffsetSetters = MTLProtocolHasMethod(MTLProtocolRenderCommandEncoder, "setVertexBufferOffset:atIndex:");
    m.metalHasTextureViews =
        MTLProtocolHasMethod(MTLProtocolTexture, "newTextureViewWithPixelFormat:textureType:levels:slices:");
    m.metalHasFunctionLabels = MTLProtocolHasMethod(MTLProtocolFunction, "setLabel:");
    m.metalFamily2 = f2;
    m.isAMD = NameContains(lowerName, "amd");
    m.isApple = NameContains(lowerName, "apple");
    m.isIntel = NameContains(lowerName, "intel");
    m.isNVIDIA = NameContains(lowerName, "nvidia");
    m.hasMemorylessRenderTargets = m.metalOS10;
    m.memorylessWithStoreAndResolve = m.hasMemorylessRenderTargets && m.metalHasStoreAndResolve;
    m.srgbWriteFamily3v2 = f32;
    m.hasMultiSample = m.hasSRGBWrite = m.hasMipMaxLevel = true;
    m.has3DTextures = m.has2DArrayTextures = m.hasDepthTexture = m.hasStencilInDepthTexture = true;
    m.isTileBasedGPU = m.isPowerVROrAdrenoFamily = true;
    m.gpuSkinningCaps = 113;
    const uint8_t dims[14] = {15, 10, 8, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15, 7};
    std::copy(dims, dims + 14, m.vertexFormatDims);
    m.singlePassStereo = 1;
    m.reverseZWord = 1;
    const char* split = std::getenv("KELVO_METAL_SPLITTING_CB_COMMITS");
    m.metalSplitCommandBuffers = split != nullptr && std::atoi(split) != 0;
}

void FillCommonFields(GraphicsCaps& caps, const GraphicsCapsMetal& m, MTLDevice& device)
{
    const bool f2 = m.metalFamily2, f3 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1);
    const bool f13 = device.supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily1_v3);
    caps.rendererName = device.name().c_str();
    caps.vendorName = "Apple";
    caps.driverText = "Metal";
    caps.apiVersionText = "Metal";
    caps.versionText = "Metal";
    caps.shaderCaps = kMetalShaderCapsBase | (f2 ? uint32_t(kMetalShaderCaps8RenderTargets) : 0u)
        | (m.metalFamily3v2 ? uint32_t(kMetalShaderCapsTessellation) : 0u);
    caps.activeTier = 1;
    caps.videoMemoryMB = static_cast<float>(NextPowerOfTwo(GetMetalShellServices().GetPhysicalMemoryMB()) / 4);
    caps.usesReversedZBuffer = true;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = 31;
    const int32_t size = f3 ? 16384 : (f13 ? 8192 : 16384);
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = size;
    caps.maxTextureArrayLayers = 2048;
    caps.maxRenderTargets = f2 ? 8 : 4;
    caps.maxRandomWriteTargets = 8;
    caps.hasAnisoFilter = true;
    caps.supports3DRenderTextures = true;
    caps.deviceNumbers[0] = caps.deviceNumbers[1] = 0;
    caps.maxConstantBufferSize = 65536;
    caps.hasSeparateBlend = true;
    caps.has32BitIndexBuffers = !(m.isIntel && m.osVersion <= 101303);
    caps.supportsTextureWrapMirrorOnce = false;
    caps.clearHonoursScissor = false;
    const bool wideGamut = GetMetalShellServices().GetActiveColorGamut() == 3 && m.metalFamily3v2;
    caps.defaultFormats[0] = wideGamut ? 83 : 4;
    caps.defaultFormats[1] = wideGamut ? 84 : 8;
    caps.defaultFormats[2] = 48;
    caps.npotSupport = kNPOTFull;
    caps.secondSupportLevel = kNPOTFull;
    caps.supportsDynamicResolution = true;
    caps.copyTextureSupport = 31;
    caps.metalFamilyFlag = m.metalFamily3v2;
}
}

GraphicsCapsMetal& GetGraphicsCapsMetal()
{
    return GraphicsCapsMetalDetail::g_Caps;
}

int32_t ParseMetalOSVersion(const char* text)
{
    int major = 0, minor = 0, patch = 0;
    if (text != nullptr)
        std::sscanf(text, "%d.%d.%d\n", &major, &minor, &patch);
    return major * 10000 + minor * 100 + patch;
}

void InitMetalGraphicsCaps(MTLDevice& device, GraphicsCaps& caps)
{
    using namespace GraphicsCapsMetalDetail;
    GraphicsCapsMetal& m = g_Caps;
    m = GraphicsCapsMetal();
    const std::string name = device.name();
    PrintfConsole("Initializing Metal device caps: %s\n", name.c_str());
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    m.osVersion = ParseMetalOSVersion(GetMetalShellServices().GetSystemVersion().c_str());
    FillMetalFlags(m, device, lower);
    if (std::getenv("KELVO_METAL_SPLITTING_CB_COMMITS") != nullptr)
        PrintfConsole("Metal command buffer splitting enabled: %d", m.metalSplitCommandBuffers ? 1 : 0);
    FillCommonFields(caps, m, device);
    m.multisampleBits = (device.supportsTextureSampleCount(2) ? kMetalFormatUsageMSAA2 : 0)
        | (device.supportsTextureSampleCount(4) ? kMetalFormatUsageMSAA4 : 0)
        | (device.supportsTextureSampleCount(8) ? kMetalFormatUsageMSAA8 : 0);
    FillFormatUsage(caps, m.metalFamily2, m.metalFamily3v2, m.multisampleBits);
}
