#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace TextureSettingsDetail
{
int32_t g_MinAniso = 1;
int32_t g_MaxAniso = 16;
constexpr int32_t kLargestAnisoLimit = 16;
// The usage whose bit says a format can be filtered.
constexpr uint32_t kFormatUsageFilter = 1;

// Point filtering when the first format of the chain that supports `usage` cannot be filtered.
void RestrictFilter(int32_t& filterMode, uint32_t linearFormat, uint32_t usage)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return;
    const uint32_t found = caps->FindSupportedFallback(linearFormat, usage);
    if (!caps->IsFormatSupported(found, kFormatUsageFilter))
        filterMode = kTexFilterNearest;
}
}

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

template void GLTextureSettings::Transfer(BinaryWriteTransfer&);
template void GLTextureSettings::Transfer(BinaryReadTransfer&);
template void GLTextureSettings::Transfer(TypeTreeTransfer&);
template void GLTextureSettings::Transfer(TypeTreeReadTransfer&);
template void GLTextureSettings::Transfer(RemapReferencesTransfer&);

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode =
        std::clamp(m_FilterMode, static_cast<int32_t>(kTexFilterNearest), static_cast<int32_t>(kTexFilterTrilinear));
    for (int32_t* wrap : {&m_WrapU, &m_WrapV, &m_WrapW})
        *wrap = std::clamp(*wrap, static_cast<int32_t>(kTexWrapRepeat), static_cast<int32_t>(kTexWrapMirrorOnce));
}

void GLTextureSettings::RestrictFilterForRenderTextureFormat(uint32_t renderTextureFormat)
{
    const uint32_t linear = GetRenderTextureGraphicsFormats(renderTextureFormat).linear;
    TextureSettingsDetail::RestrictFilter(m_FilterMode, linear, kFormatUsageRender);
}

void GLTextureSettings::RestrictFilterForTextureFormat(int32_t textureFormat)
{
    const uint32_t linear = GetTextureGraphicsFormats(static_cast<uint32_t>(textureFormat)).linear;
    TextureSettingsDetail::RestrictFilter(m_FilterMode, linear, kFormatUsageSample);
}

GfxTextureSamplingParams GLTextureSettings::MakeSamplingParams(int32_t dimension, bool hasMipMaps, int32_t colorSpace,
    int32_t usage, bool nonPowerOfTwo) const
{
    using namespace TextureSettingsDetail;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t npotSupport = caps != nullptr ? caps->npotSupport : kNPOTFull;
    const bool mirrorOnce = caps != nullptr ? caps->supportsTextureWrapMirrorOnce : true;

    int32_t wraps[3] = {m_WrapU, m_WrapV, m_WrapW};
    for (int32_t& wrap : wraps)
        wrap = std::clamp(wrap, static_cast<int32_t>(kTexWrapRepeat), static_cast<int32_t>(kTexWrapMirrorOnce));
    // Restricted support samples non-power-of-two 2D textures only with clamping.
    if (nonPowerOfTwo && npotSupport < kNPOTFull && dimension == kTextureDimension2D)
        std::fill(std::begin(wraps), std::end(wraps), static_cast<int32_t>(kTexWrapClamp));
    if (!mirrorOnce)
    {
        if (std::find(std::begin(wraps), std::end(wraps), static_cast<int32_t>(kTexWrapMirrorOnce)) != std::end(wraps))
            WarningString(kMirrorOnceFallbackWarning);
        std::replace(std::begin(wraps), std::end(wraps), static_cast<int32_t>(kTexWrapMirrorOnce),
            static_cast<int32_t>(kTexWrapMirror));
    }
    const int32_t filter =
        m_FilterMode == kTexFilterTrilinear && !hasMipMaps ? static_cast<int32_t>(kTexFilterBilinear) : m_FilterMode;
    // Below the minimum gives the minimum: the limits are applied as min(max(a, lo), hi).
    const int32_t aniso =
        m_Aniso == 0 || m_FilterMode == kTexFilterNearest ? 1 : std::min(std::max(m_Aniso, g_MinAniso), g_MaxAniso);

    GfxTextureSamplingParams params{};
    params.dimension = dimension;
    params.words[kSamplingWordFilter] = filter;
    params.words[kSamplingWordWrapU] = wraps[0];
    params.words[kSamplingWordWrapV] = wraps[1];
    params.words[kSamplingWordWrapW] = wraps[2];
    params.words[kSamplingWordAniso] = aniso;
    std::memcpy(&params.words[kSamplingWordMipBias], &m_MipBias, sizeof(float));
    params.words[kSamplingWordHasMipMaps] = hasMipMaps ? 1 : 0;
    params.words[kSamplingWordColorSpace] = colorSpace;
    params.words[kSamplingWordUsage] = usage;
    return params;
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID texture, int32_t dimension, bool hasMipMaps,
    int32_t colorSpace, int32_t usage, bool nonPowerOfTwo) const
{
    const GfxTextureSamplingParams params = MakeSamplingParams(dimension, hasMipMaps, colorSpace, usage, nonPowerOfTwo);
    device.SetTextureSamplingParams(texture, params);
}

void GLTextureSettings::Apply(TextureID texture, int32_t dimension, bool hasMipMaps, int32_t colorSpace, int32_t usage,
    bool nonPowerOfTwo) const
{
    Apply(GetGfxDevice(), texture, dimension, hasMipMaps, colorSpace, usage, nonPowerOfTwo);
}

void SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    using namespace TextureSettingsDetail;
    g_MinAniso = minimum;
    g_MaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > kLargestAnisoLimit)
        ErrorString("gUserMaxAniso > 16");
}

void GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = TextureSettingsDetail::g_MinAniso;
    maximum = TextureSettingsDetail::g_MaxAniso;
}
