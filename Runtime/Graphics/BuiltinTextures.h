#pragma once
// The built-in textures: small textures every renderer may sample without any asset (neutral
// colours, a flat normal map, a default texture per dimension, the light attenuation and halo
// falloffs, the level-of-detail dither masks, random rotations for shadow filtering and a
// specular lobe table). InitializeBuiltinTextures creates them once, after the device and its
// capabilities exist, and binds them to the built-in global texture properties through the
// device's built-in table; a second call does nothing. ReleaseBuiltinTextures forgets them
// (the objects go with the other engine objects). Main thread.
//
// Texels are stored bottom row first; the 3D, 2D-array and cube-array defaults (and the 3D
// dither mask) exist only when the device supports those kinds.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Cubemap;
struct ShaderTextureSlot;
class Texture;
class Texture2D;

// Hide flags of the generated 2D textures and of every other built-in texture.
constexpr uint32_t kBuiltinGeneratedHideFlags = 125;
constexpr uint32_t kBuiltinTextureHideFlags = 61;

void InitializeBuiltinTextures();
void ReleaseBuiltinTextures();
// Binds the built-in global texture properties 0-22 to their textures on the current device.
void SetBuiltinTextureProperties();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetRedTexture();
Texture2D* GetNormalMapTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// Any built-in texture by name ("KelvoDitherMask2D", ...), null when absent.
Texture* FindBuiltinTexture(const char* name);
// The texture id of the default texture of a dimension (0-6), 0 when there is none.
TextureID GetDefaultTexture(int32_t dimension);
// The default texture property value of a dimension (its default texture, that dimension),
// or with `special` the multisampled 2D value. Empty values before InitializeBuiltinTextures.
const ShaderTextureSlot& GetDefaultTexEnv(int32_t dimension, bool special);

// The random-rotation generator's state words at program load (the engine generator seeded 0).
struct BuiltinRandomState
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
// The light attenuation curve: 1 / (1 + 25 t), faded to 0 from t = 0.64 to 1, 0 past 1.
float LightAttenuationCurve(float t);
