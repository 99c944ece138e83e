#include "Runtime/Camera/LightingShaderProperties.h"

namespace LightingShaderProperties
{
FastPropertyName kLightmapHDR("kelvo_Lightmap_HDR");
FastPropertyName kDynamicLightmapHDR("kelvo_DynamicLightmap_HDR");
FastPropertyName kLightTextureB0("_LightTextureB0");
FastPropertyName kLightTexture0("_LightTexture0");
FastPropertyName kShadowMapTexture("_ShadowMapTexture");
FastPropertyName kHaloFalloff("_HaloFalloff");
FastPropertyName kLightPos("_LightPos");
FastPropertyName kLightDir("_LightDir");
FastPropertyName kLightColor("_LightColor");
FastPropertyName kLightAsQuad("_LightAsQuad");
FastPropertyName kODSWorldTexture("_ODSWorldTexture");
}
