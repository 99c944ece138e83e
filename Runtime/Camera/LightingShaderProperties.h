#pragma once
// The shader property names the lighting classes set when the render settings are applied
// and when lights and screen-space shadows are drawn. Resolved once at start-up (the
// names are queued by their static constructors), read-only afterwards.

#include "Runtime/Shaders/FastPropertyName.h"

namespace LightingShaderProperties
{
extern FastPropertyName kLightmapHDR; // "kelvo_Lightmap_HDR"
extern FastPropertyName kDynamicLightmapHDR; // "kelvo_DynamicLightmap_HDR"
extern FastPropertyName kLightTextureB0; // "_LightTextureB0"
extern FastPropertyName kLightTexture0; // "_LightTexture0"
extern FastPropertyName kShadowMapTexture; // "_ShadowMapTexture"
extern FastPropertyName kHaloFalloff; // "_HaloFalloff"
extern FastPropertyName kLightPos; // "_LightPos"
extern FastPropertyName kLightDir; // "_LightDir"
extern FastPropertyName kLightColor; // "_LightColor"
extern FastPropertyName kLightAsQuad; // "_LightAsQuad"
extern FastPropertyName kODSWorldTexture; // "_ODSWorldTexture"
}
