#include "Runtime/Graphics/SystemInfoGraphics.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"

namespace SystemInfoGraphics
{
namespace
{
// Capability bits of the shader levels (the OpenGL ES device's numbering).
constexpr uint32_t kLevel35Bits = 0x8 | 0x400 | 0x800;
constexpr uint32_t kLevel40Bits = kLevel35Bits | 0x1000;
constexpr uint32_t kLevel45Bits = kLevel40Bits | kShaderCapsComputeShaders | 0x8000;
constexpr uint32_t kLevel50Bits = kLevel45Bits | 0x30000;

bool HasAll(uint32_t caps, uint32_t bits)
{
    return (caps & bits) == bits;
}

bool NeedsSampling(uint32_t usage)
{
    return usage == kFormatUsageSample || usage == kFormatUsageLinearFilter;
}

bool NeedsRendering(uint32_t usage)
{
    return usage == kFormatUsageRender || usage == 4 || (usage >= 7 && usage <= 12);
}
}

GraphicsDeviceType GetGraphicsDeviceType()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

bool GetGraphicsUVStartsAtTop()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps == nullptr || !caps->uvStartsAtBottom;
}

int32_t GetShaderLevelFromCaps(uint32_t shaderCaps)
{
    if (HasAll(shaderCaps, kLevel50Bits))
        return 50;
    if (HasAll(shaderCaps, kLevel45Bits))
        return 45;
    if (HasAll(shaderCaps, kLevel40Bits))
        return 40;
    if (HasAll(shaderCaps, kLevel35Bits))
        return 35;
    return 20;
}

int32_t GetGraphicsShaderLevel()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? GetShaderLevelFromCaps(caps->shaderCaps) : 0;
}

bool Supports3DRenderTextures()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->supports3DRenderTextures;
}

uint32_t GetCopyTextureSupport()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? caps->copyTextureSupport : 0;
}

bool SupportsComputeShaders()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && (caps->shaderCaps & kShaderCapsComputeShaders) != 0;
}

int32_t SupportedRenderTargetCount()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? caps->maxRenderTargets : 0;
}

bool UsesReversedZBuffer()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->usesReversedZBuffer;
}

bool HasRenderTextureNative(int32_t renderTextureFormat)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || renderTextureFormat < 0)
        return false;
    const uint32_t format = GetRenderTextureGraphicsFormats(static_cast<uint32_t>(renderTextureFormat)).linear;
    return caps->IsFormatSupported(format, kFormatUsageRender);
}

bool SupportsTextureFormatNative(int32_t textureFormat)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || textureFormat < 0)
        return false;
    const uint32_t format = GetTextureGraphicsFormats(static_cast<uint32_t>(textureFormat)).linear;
    if (caps->IsFormatSupported(format, kFormatUsageSample))
        return true;
    if ((GetFormatDesc(format).formatFlags & kNoAlternativeFormatFlags) != 0)
        return false;
    return caps->FindSupportedFallback(format, kFormatUsageSample) != 0;
}

bool IsFormatSupported(const GraphicsCaps& caps, uint32_t graphicsFormat, uint32_t usage)
{
    if (graphicsFormat == 0 || !caps.IsFormatSupported(graphicsFormat, usage))
        return false;
    if (NeedsSampling(usage))
        return caps.IsFormatSupported(graphicsFormat, kFormatUsageSample) && GetTextureFormat(graphicsFormat) != 0;
    if (NeedsRendering(usage))
        return caps.IsFormatSupported(graphicsFormat, kFormatUsageRender) &&
            GetRenderTextureFormat(graphicsFormat) != kRenderTextureFormatNone;
    return true;
}

bool IsFormatSupported(uint32_t graphicsFormat, uint32_t usage)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && IsFormatSupported(*caps, graphicsFormat, usage);
}
}
