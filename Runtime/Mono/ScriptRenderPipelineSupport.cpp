#include "Runtime/Mono/ScriptRenderPipelineSupport.h"

#include "Runtime/Mono/ScriptingCallOuts.h"

bool IsLightmapBakeTypeSupportedByRenderPipeline(int32_t bakeType)
{
    // The script method writes a managed bool: one byte.
    bool supported = false;
    ScriptingCallOuts::SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(bakeType, &supported);
    return supported;
}

ScriptRenderPipelineLightmapSupport& GetScriptRenderPipelineLightmapSupport()
{
    static ScriptRenderPipelineLightmapSupport s_Support;
    return s_Support;
}
