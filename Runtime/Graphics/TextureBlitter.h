#pragma once
// TextureBlitter: the full-target draws texture conversions and custom render textures need,
// behind one narrow interface: a plain blit of a texture, a blit of one cube face through the
// cube blit material (the global "_faceIndex" already set), and a blit through a given
// material. The default object forwards to the engine's blits (Runtime/Camera/Blit.h); tests
// install their own drawer. Main thread.

#include <cstdint>

class Material;
class RenderTexture;
class ShaderPassContext;
class Texture;

class TextureBlitter
{
public:
    virtual ~TextureBlitter() = default;
    // The source over the whole destination (null: the active target), default scale and offset.
    virtual void Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination);
    virtual void BlitCubeFace(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t face);
    // Every pass of the material over the destination's face (-1 none) and depth slice.
    virtual void BlitWithMaterial(ShaderPassContext& state, Texture* source, RenderTexture* destination,
        Material* material, int32_t cubeFace, int32_t depthSlice);
};

// The installed blitter (the default one when none is).
TextureBlitter& GetTextureBlitter();
// Installs the blitter (null: the default one); returns the previous one.
TextureBlitter* SetTextureBlitter(TextureBlitter* blitter);
