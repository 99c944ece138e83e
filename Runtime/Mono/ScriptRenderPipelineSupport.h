#pragma once
// The render pipeline's lightmap answers taken from its script code: the core module's
// SupportedRenderingFeatures.IsLightmapBakeTypeSupportedByRef sets a flag whose address it is
// given. Asked anew on every call (the pipeline may change); an exception is logged by the
// invocation and answers false. Main thread.

#include <cstdint>
#include "Runtime/Graphics/LightmapSettings.h"

// False when the method is missing or throws.
bool IsLightmapBakeTypeSupportedByRenderPipeline(int32_t bakeType);

class ScriptRenderPipelineLightmapSupport final : public RenderPipelineLightmapSupport
{
public:
    bool IsLightmapBakeTypeSupported(int32_t bakeType) override { return IsLightmapBakeTypeSupportedByRenderPipeline(bakeType); }
};

// The one instance player start-up installs.
ScriptRenderPipelineLightmapSupport& GetScriptRenderPipelineLightmapSupport();
