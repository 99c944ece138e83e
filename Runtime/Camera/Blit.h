#pragma once
// Blits: draw a source texture into a render texture (or the back buffer) through the
// built-in blit materials or a given material, and the small render-texture helpers the image
// effects and camera stacks share.

#include <cstdint>
#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class ShaderPassContext;
class Texture;

// Options of a blit.
enum BlitOptions : uint32_t
{
    kBlitNone = 0,
};

void Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
          const Vector2f& scale, const Vector2f& offset, uint32_t options);

// Pass -1 draws every pass of the material's active subshader; cube face -1 means no face.
void BlitWithMaterial(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
                      Material* material, int32_t pass, uint32_t options, int32_t cubeFace, const Vector2f& scale,
                      const Vector2f& offset);

void SetRenderTextureSurfaceFlags(RenderTexture* texture, bool on);
void DiscardRenderTextureContents(RenderTexture* texture);
