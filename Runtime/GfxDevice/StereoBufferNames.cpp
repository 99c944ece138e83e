#include "Runtime/GfxDevice/StereoBufferNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

StereoConstantBufferIds GetBuiltinStereoConstantBufferIds()
{
    StereoConstantBufferIds ids;
    ids.globals = uint32_t(ShaderPropertyID("KelvoStereoGlobals"));
    ids.globalsLeftRight = uint32_t(ShaderPropertyID("KelvoStereoGlobals_LeftRight"));
    ids.eyeIndex = uint32_t(ShaderPropertyID("KelvoStereoEyeIndex"));
    ids.eyeIndexLeft = uint32_t(ShaderPropertyID("KelvoEyeIndex_Left"));
    ids.eyeIndexRight = uint32_t(ShaderPropertyID("KelvoEyeIndex_Right"));
    return ids;
}
