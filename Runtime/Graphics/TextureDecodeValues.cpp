#include "Runtime/Graphics/TextureDecodeValues.h"

#include <cmath>
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// 5 and 2 raised to 2.2: the RGBM and double-LDR ranges in linear space.
constexpr float kRGBMRangeLinear = 34.493244f;
constexpr float kDoubleLDRRangeLinear = 4.5947938f;
constexpr int kColorSpaceLinear = 1;

bool IsRGBMUsage(int usage)
{
    return usage == kTexUsageLightmapRGBM || usage == kTexUsageRGBMEncoded || usage == kTexUsageHDREncodedRGBM;
}

bool IsDoubleLDRUsage(int usage)
{
    return usage == kTexUsageLightmapDoubleLDR || usage == kTexUsageDoubleLDR;
}
}

Vector4f GetTextureDecodeValues(int usage, bool sRGBInLinear)
{
    if (IsRGBMUsage(usage))
        return sRGBInLinear ? Vector4f(kRGBMRangeLinear, 2.2f, 0, 1) : Vector4f(5, 1, 0, 1);
    if (IsDoubleLDRUsage(usage))
        return Vector4f(sRGBInLinear ? kDoubleLDRRangeLinear : 2.0f, 1, 0, 0);
    if (usage == kTexUsageNormalmapDXT5nm)
        return Vector4f(2, 1, -1, 0);
    return Vector4f(1, 1, 0, 0);
}

Vector4f GetTextureDecodeValuesWithIntensity(int usage, bool sRGBInLinear, int activeColorSpace, float intensity)
{
    const float i = activeColorSpace == kColorSpaceLinear ? ShaderGammaToLinear(intensity) : intensity;
    if (usage == kTexUsageDefault)
        return Vector4f(i, 1, 0, 0);
    if (IsDoubleLDRUsage(usage))
    {
        const float x = intensity * 2.0f;
        return Vector4f(sRGBInLinear ? ShaderGammaToLinear(x) : x, 1, 0, 0);
    }
    if (IsRGBMUsage(usage))
        return sRGBInLinear ? Vector4f(ShaderGammaToLinear(intensity) * kRGBMRangeLinear, 2.2f, 0, 1) : Vector4f(i * 5.0f, 1, 0, 1);
    if (usage == kTexUsageNormalmapDXT5nm)
        return Vector4f(2, 1, -1, 0);
    return Vector4f(1, 1, 0, 0);
}
