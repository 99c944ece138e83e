#pragma once
// The passes that draw the culled scene with one shader instead of each renderer's own: the
// depth pass that fills a camera's depth texture and the replacement pass that fills its
// depth-normals texture. The render node queues they walk come with the render loops; until
// then both passes draw nothing, which leaves the textures as their clears made them.
//
// Main thread, inside a camera render with the texture bound.

#include <cstdint>

class CullingOutput;
class Shader;
class ShaderPassContext;

// Depth of every visible node, with the results' replacement shader when it has one. No render
// node queue exists to walk yet: nothing is drawn.
inline void RenderDepthPass(CullingOutput& results, Shader* replacementShader, int32_t replacementTag,
    bool noDynamicBatching, ShaderPassContext& shaderState)
{
}
// Every visible node drawn with the pass of `shader` whose tag `tagName` matches the node's;
// nothing yet, as for the depth pass.
inline void RenderReplacementPass(CullingOutput& results, Shader* shader, const char* tagName, ShaderPassContext& shaderState)
{
}
