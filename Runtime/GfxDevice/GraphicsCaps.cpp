#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"

namespace GraphicsCapsDetail
{
// Its destructor is the process-exit step: it unlinks the start-up record and frees
// nothing (the clean-up run has freed the record by then).
RuntimeStatic<GraphicsCaps> g_GraphicsCaps(kMemGfxDevice, "Rendering", "GraphicsCaps", 16);

constexpr uint32_t kDefaultFormats[kDefaultFormatCount] = {4, 8, 48, 92, 90, 141};

bool HasUsage(const GraphicsCaps& caps, uint32_t format, uint32_t usage)
{
    return format < kGraphicsFormatCount && usage < kFormatUsageCount && (caps.formatUsage[format] & (1u << usage)) != 0;
}

void OrInto(GraphicsCaps& caps, GraphicsFormatPair pair, uint32_t bits)
{
    caps.formatUsage[pair.linear] |= bits;
    if (pair.srgb != 0)
        caps.formatUsage[pair.srgb] |= bits;
}

// The OpenGL ES minimum of a feature level: the version it needs (10 x major + minor) and
// the message when the driver is older.
struct GLESRequirement
{
    int32_t level;
    int32_t minimumVersion;
    const char* message;
};
const GLESRequirement kGLESRequirements[] = {
    {1, 20, "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i"},
    {2, 30, "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i"},
    {3, 31, "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i"},
    {4, 31, "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i"},
};
}

GraphicsCaps::GraphicsCaps()
{
    for (uint32_t& usage : formatUsage)
        usage = kDefaultFormatUsageMask;
    for (uint32_t format : kAllUsageGraphicsFormats)
        formatUsage[format] = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < kDefaultFormatCount; ++i)
        defaultFormats[i] = GraphicsCapsDetail::kDefaultFormats[i];
}

bool GraphicsCaps::IsFormatSupported(uint32_t format, uint32_t usage, FormatSupportMode mode) const
{
    const bool supported = GraphicsCapsDetail::HasUsage(*this, format, usage);
    if (supported || mode != kFormatSupportFallback)
        return supported;
    return FindSupportedFallback(format, usage) != 0;
}

uint32_t GraphicsCaps::FindSupportedFallback(uint32_t format, uint32_t usage) const
{
    return FindSupportedFallbackInChain(*this, format, usage, GetFallbackFormat);
}

uint32_t FindSupportedFallbackInChain(const GraphicsCaps& caps, uint32_t format, uint32_t usage,
    FallbackFormatFunc fallback)
{
    if (format == 0 || format >= kGraphicsFormatCount)
        return 0;
    if (GraphicsCapsDetail::HasUsage(caps, format, usage))
        return format;
    uint32_t current = format;
    // A chain that loops without passing its start again (A, B, C, B, ...) ends with the bound.
    for (uint32_t step = 0; step < kMaxFallbackSteps; ++step)
    {
        const uint32_t next = fallback(current);
        if (next == format || next == current || next >= kGraphicsFormatCount)
            return 0;
        if (GraphicsCapsDetail::HasUsage(caps, next, usage))
            return next;
        current = next;
    }
    return 0;
}

void GraphicsCaps::InitFormatSupport(uint32_t baseBits, const uint32_t textureFormatBits[66],
    const uint8_t renderTextureFormatFlags[29])
{
    for (uint32_t& usage : formatUsage)
        usage = baseBits | kDefaultFormatUsageMask;
    for (uint32_t j = 0; j < 66; ++j)
        GraphicsCapsDetail::OrInto(*this, GetTextureGraphicsFormats(j), textureFormatBits[j]);
    for (uint32_t k = 0; k < kRenderTextureFormatCount; ++k)
    {
        if (renderTextureFormatFlags[k] != 0)
            GraphicsCapsDetail::OrInto(*this, GetRenderTextureGraphicsFormats(k), 1u << kFormatUsageRender);
    }
}

int32_t GraphicsCaps::GetAttenuationTextureFormat() const
{
    if (attenuationTextureFormat != kAttenuationTextureFormatAutomatic)
        return attenuationTextureFormat;
    return IsFormatSupported(kAttenuationProbeGraphicsFormat, kFormatUsageSample) ? kAttenuationTextureFormatPreferred
                                                                                  : kAttenuationTextureFormatFallback;
}

void GraphicsCaps::ReleaseStrings()
{
    // Clearing keeps an owned buffer and drops borrowed text without touching it.
    rendererName.clear();
    vendorName.clear();
    versionText.clear();
    apiVersionText.clear();
    driverText.clear();
}

GraphicsCaps* GetGraphicsCaps()
{
    return GraphicsCapsDetail::g_GraphicsCaps.Get();
}

void ReleaseGraphicsCapsStrings()
{
    if (GraphicsCaps* caps = GetGraphicsCaps())
        caps->ReleaseStrings();
}

RuntimeStaticBase& GetGraphicsCapsHolder()
{
    return GraphicsCapsDetail::g_GraphicsCaps;
}

core::string CheckGpuRequirements(const GraphicsCaps& caps, ColorSpace activeColorSpace)
{
    const GfxDevice* device = GetGfxDevicePtr();
    const int32_t kind = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    const char* name = caps.rendererName.c_str();
    const int32_t major = caps.glCaps.glMajorVersion;
    const int32_t minor = caps.glCaps.glMinorVersion;
    const int32_t version = 10 * major + minor;
    if (!caps.linearRenderingSupported && kind != kGfxRendererNull && activeColorSpace == kColorSpaceLinear)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", name);
    if (kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x)
    {
        for (const GraphicsCapsDetail::GLESRequirement& requirement : GraphicsCapsDetail::kGLESRequirements)
        {
            if (requirement.level != caps.glCaps.glLevel || version >= requirement.minimumVersion)
                continue;
            if (requirement.level == 2 && version == 0)
                return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
            return Format(requirement.message, name, major, minor);
        }
        return core::string();
    }
    if (kind == kGfxRendererOpenGLCore && version < 32)
        return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name, major,
            minor);
    return core::string();
}

void FinalizeGraphicsCaps(GraphicsCaps& caps)
{
    const int memoryMB = GetPhysicalMemoryMB();
    if ((caps.shaderCaps & kShaderCapsDeferredPrecondition) != 0
        && caps.IsFormatSupported(kDeferredProbeGraphicsFormat, kFormatUsageRender))
    {
        caps.renderingPath2Usable = memoryMB == 0 || memoryMB >= kMinMemoryMBForRenderingPath2;
        caps.deferredShadingUsable = caps.renderingPath2Usable && caps.maxRenderTargets > 3;
    }
    else
        caps.renderingPath2Usable = caps.deferredShadingUsable = false;
    const GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && device->GetRenderer() == kGfxRendererMetal)
        caps.deferredShadingUsable = caps.deferredShadingUsable && caps.metalFamilyFlag;
    GetGlobalCallbacks().graphicsCapsReady.Invoke();
}
