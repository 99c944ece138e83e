#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Memory/RuntimeStatic.h"

namespace GraphicsCapsDetail
{
// Its destructor is the process-exit step: it unlinks the start-up record and frees
// nothing (the clean-up run has freed the record by then).
RuntimeStatic<GraphicsCaps> g_GraphicsCaps(kMemGfxDevice, "Rendering", "GraphicsCaps", 16);

constexpr uint32_t kDefaultFormats[kDefaultFormatCount] = {4, 8, 48, 92, 90, 141};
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

bool GraphicsCaps::IsFormatSupported(uint32_t format, uint32_t usage, FormatSupportMode) const
{
    if (format >= kGraphicsFormatCount || usage >= kFormatUsageCount)
        return false;
    return (formatUsage[format] & (1u << usage)) != 0;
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
