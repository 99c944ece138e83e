#pragma once
// The per-object light set the forward loop draws with, in the form that holds for a scene
// without lights, light probes, shadows and render settings: a header with no lights and zero
// SH. The lit forward rendering completes these functions under the same names.

#include <cstdint>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderPassContext;
typedef ShaderPassContext GlobalShaderState;

// Light flags BuildForwardLightsBlock receives.
constexpr uint32_t kForwardLightLightmapped = 1u << 0;
constexpr uint32_t kForwardLightVertexLit = 1u << 1;
constexpr uint32_t kForwardLightProbeModeShift = 2; // three bits
constexpr uint32_t kForwardLightNoAddPass = 1u << 5;
constexpr uint32_t kForwardLightOnlyDirectional = 1u << 6;

// The header of one object's light set; the light records would follow it.
struct ForwardLightsBlock
{
    int32_t mainLight = -1; // index into the active lights, -1 none
    int32_t additionalLightCount = 0; // per-pixel lights after the main one
    int32_t vertexLightCount = 0;
    int32_t probeMode = 0;
    float occlusionBias = 0.0f;
    float lastPixelLightFade = 1.0f;
    float vertexLightFade = 1.0f;
    ProbeSHValues sh;
};

// Appends the object's light set to the buffer.
void BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, uint32_t lightFlags, float occlusionBias);
const ForwardLightsBlock& ForwardLightsBlockAt(const dynamic_array<uint8_t>& buffer, int32_t offset);
// Same main light, counts and probe mode, and occlusion and fades within 0.000001.
bool ForwardLightBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b);

// Light set-ups of the passes: nothing to set without lights.
void SetupForwardBaseLights(const ForwardLightsBlock& block, GlobalShaderState& state);
void SetupVertexLightsFromBlock(const ForwardLightsBlock& block, GlobalShaderState& state);
void SetupVertexLightBuiltins(GlobalShaderState& state);
// The render settings' ambient into the device: nothing without render settings.
void ApplyAmbientToDevice();
