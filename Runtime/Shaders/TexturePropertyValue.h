#pragma once
// Writing a texture into a texture property value (a property sheet's texture record or a
// device built-in texture entry) with the dimension check every writer shares.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ShaderTextureSlot;

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "Invalid" otherwise.
const char* GetTextureDimensionName(int32_t dimension);
// Writes texture and dimension; a texture the declared dimension does not accept (neither
// "any" nor its own, and not a cleared value) is logged and written all the same. Mode 1
// marks the value multisampled.
void SetTexturePropertyValue(ShaderTextureSlot& value, TextureID texture, int32_t dimension, int32_t xrUsage,
    int32_t mode, int32_t nameID);
