#pragma once
// The four-float vector shaders use to decode specially encoded texture colour (lightmaps,
// reflection probes, encoded HDR textures), from the texture's usage value
// (m_LightmapFormat) and colour space. Pure functions; any thread.

#include "Runtime/Math/Vector3.h"

// Usage values that change the vector.
enum TextureUsageMode : int
{
    kTexUsageDefault = 0,
    kTexUsageLightmapDoubleLDR = 1,
    kTexUsageLightmapRGBM = 2,
    kTexUsageNormalmapDXT5nm = 4,
    kTexUsageRGBMEncoded = 5,
    kTexUsageDoubleLDR = 7,
    kTexUsageHDREncodedRGBM = 9,
};

// (multiplier, exponent, normal-map flag, RGBM flag); sRGBInLinear is the texture's colour
// space when the active one is linear, else false. Without a texture: (0, false).
Vector4f GetTextureDecodeValues(int usage, bool sRGBInLinear);
// The same with an intensity folded in; activeColorSpace 1 is linear and puts the
// intensity through the sRGB curve first.
Vector4f GetTextureDecodeValuesWithIntensity(int usage, bool sRGBInLinear, int activeColorSpace, float intensity);
