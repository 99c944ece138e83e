#include "Runtime/Camera/RenderLoops/ForwardLights.h"

#include <cmath>
#include <cstring>

namespace ForwardLightsDetail
{
constexpr float kFadeEpsilon = 0.000001f;
}

void BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, uint32_t lightFlags, float occlusionBias)
{
    ForwardLightsBlock block;
    block.probeMode = 0; // no light probes: the SH stays zero whatever the renderer asks
    (void)lightFlags;
    block.occlusionBias = occlusionBias;
    for (Vector4f& v : block.sh.values)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const size_t offset = buffer.size();
    buffer.resize_uninitialized(offset + sizeof(ForwardLightsBlock));
    std::memcpy(buffer.data() + offset, &block, sizeof(block));
}

const ForwardLightsBlock& ForwardLightsBlockAt(const dynamic_array<uint8_t>& buffer, int32_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

bool ForwardLightBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    using namespace ForwardLightsDetail;
    return a.mainLight == b.mainLight && a.additionalLightCount == b.additionalLightCount
        && a.vertexLightCount == b.vertexLightCount && (a.probeMode != 0) == (b.probeMode != 0)
        && std::fabs(a.occlusionBias - b.occlusionBias) <= kFadeEpsilon
        && std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) <= kFadeEpsilon
        && std::fabs(a.vertexLightFade - b.vertexLightFade) <= kFadeEpsilon;
}

void SetupForwardBaseLights(const ForwardLightsBlock&, GlobalShaderState&)
{
}

void SetupVertexLightsFromBlock(const ForwardLightsBlock&, GlobalShaderState&)
{
}

void SetupVertexLightBuiltins(GlobalShaderState&)
{
}

void ApplyAmbientToDevice()
{
}
