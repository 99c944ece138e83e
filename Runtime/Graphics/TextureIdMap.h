#pragma once
// TextureIdMap: the process-wide map from a device texture id to the texture object that owns
// the device texture, for code that holds only the id (a texture bound to a material
// property). Every texture kind inserts its ids when its device texture is created and
// removes them when it is released. The map does not own the textures.
//
// The map exists between Initialize and Cleanup (the texture class's start-up and shutdown
// hooks); outside them inserts are dropped and lookups find nothing. Main thread only: the
// map has no lock of its own.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;

class TextureIdMap
{
public:
    static void Initialize();
    // Frees every entry and the map.
    static void Cleanup();

    // Adds the pair when the id is not in the map yet; an existing entry stays as it is.
    static void Insert(TextureID texture, Texture* owner);
    // Removes the entry; true when it was there.
    static bool Remove(TextureID texture);
    // The texture of the id, or null.
    static Texture* Find(TextureID texture);
    static size_t GetCount();
};
