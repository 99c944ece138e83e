#pragma once
// KelvoEngine.Texture and KelvoEngine.Texture2D: script objects over the engine's textures.
// Every member forwards to its internal call; the state lives in the native texture. Only
// the members script code uses so far are here: the size, and a 2D texture's raw pixel data
// and format.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Object.h"
#include "scriptapi/core/Screen.h" // TextureFormat

namespace KelvoEngine
{
class Texture : public Object
{
    KELVO_CLASS(Texture, Object)
public:
    virtual int32_t get_width();
    virtual int32_t get_height();
};

class Texture2D : public Texture
{
    KELVO_CLASS(Texture2D, Texture)
public:
    TextureFormat get_format();
    // A new array with a copy of the pixel data as stored (every mip level).
    managed::Ref<managed::Array<uint8_t>> GetRawTextureData();
};
}
