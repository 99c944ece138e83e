#pragma once
// Unpacking crunched texture data (DXT1Crunched, DXT5Crunched, ETC_RGBCrunched,
// ETC2_RGBACrunched) into plain DXT or ETC block data with all faces and mip levels,
// through the crunch texture kit (Platform/TextureKit). Any thread; nothing shared.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// Unpacks levels firstMip .. mipCount-1 of every face of the stream (data, size) into a
// new buffer (label, 16-byte aligned; the caller frees it): face-major, each face holding
// the whole chain from the start level down to 1 x 1. On success size holds the buffer's
// bytes and format the unpacked TextureFormat. Returns null after logging one of
// "Failed getting crunch texture info." (also for a kit format code other than DXT1, DXT3,
// DXT5, ETC1 or ETC2 RGBA), "The texture could not be loaded because it has been encoded
// with an older version of Crunch. ...", "Failed unpacking crunch mip level." (also when a
// level does not fit the room left in the buffer) or "Failed crunch end."; data is never
// changed, and size and format are unchanged when the stream's information is refused.
uint8_t* DecompressCrunchedTexture(const uint8_t* data, uint32_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelId label, int32_t firstMip);
// All levels from level 0, for crunched cube maps and textures alike.
uint8_t* DecodeCrunchedTexture(const uint8_t* data, uint32_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelId label);
