#include "Runtime/Camera/Blit.h"

// The blit family draws nothing yet; callers already route their copies through it.
void Blit(ShaderPassContext&, Texture*, RenderTexture*, int32_t, const Vector2f&, const Vector2f&, uint32_t)
{
}

void BlitWithMaterial(ShaderPassContext&, Texture*, RenderTexture*, int32_t, Material*, int32_t, uint32_t, int32_t,
                      const Vector2f&, const Vector2f&)
{
}

void SetRenderTextureSurfaceFlags(RenderTexture*, bool)
{
}

void DiscardRenderTextureContents(RenderTexture*)
{
}
