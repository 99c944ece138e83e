#include "Runtime/Graphics/TextureBlitter.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Math/Vector2.h"

namespace TextureBlitterDetail
{
TextureBlitter s_DefaultBlitter;
TextureBlitter* s_Blitter = &s_DefaultBlitter;
}

void TextureBlitter::Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination)
{
    ::Blit(state, source, destination, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), kBlitNone);
}

void TextureBlitter::BlitCubeFace(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t face)
{
    // Without a material the blit picks its built-in one for the source's kind (cube).
    ::BlitWithMaterial(state, source, destination, 0, nullptr, -1, kBlitNone, face, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
}

void TextureBlitter::BlitWithMaterial(ShaderPassContext& state, Texture* source, RenderTexture* destination,
    Material* material, int32_t cubeFace, int32_t depthSlice)
{
    ::BlitWithMaterial(state, source, destination, depthSlice, material, -1, kBlitNone, cubeFace,
        Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

TextureBlitter& GetTextureBlitter()
{
    return *TextureBlitterDetail::s_Blitter;
}

TextureBlitter* SetTextureBlitter(TextureBlitter* blitter)
{
    TextureBlitter* previous = TextureBlitterDetail::s_Blitter;
    TextureBlitterDetail::s_Blitter = blitter != nullptr ? blitter : &TextureBlitterDetail::s_DefaultBlitter;
    return previous;
}
