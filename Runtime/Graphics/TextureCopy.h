#pragma once
// Texture copies and conversions (the script API's Graphics.CopyTexture and
// Graphics.ConvertTexture, command buffers' copy command, custom render textures).
//
// CopyTexture copies texels between textures of one dimension on the device and keeps the
// CPU copies of readable textures in step; ConvertTexture draws an element of one texture
// into a texture of another format through a temporary render texture and then copies it
// on the device. Both check their arguments in a fixed order and log one error per refusal
// (against the source, destination-specific ones against the destination) and return false.
//
// CPU data follows each kind's own layout: 2D-family images and array slices hold their mip
// chains in the 2D layout; a Texture3D holds mip after mip of whole volumes, so its element
// (the z slice) is found inside the mip's volume.
//
// Main thread.

#include <cstdint>

class Texture;

// Copy-support bit a device needs for ConvertTexture (render texture into texture).
constexpr uint32_t kCopyTextureSupportRTToTexture = 16;

// Slices, faces or depth of a texture (1 for 2D).
int32_t GetTextureDataDepth(const Texture* texture);
// The texture format of a texture: Texture2D and Cubemap their stored format, the flat-block
// kinds their format, every other kind (render textures, sparse textures) -1.
int32_t GetTextureFormatOf(const Texture* texture);
// The CPU bytes of one element and their texture format (-1 and null when the kind has none):
// image e of a Texture2D or Cubemap (made its own first), slice e of a Texture2DArray, the
// whole block of a Texture3D.
uint8_t* GetTextureElementData(Texture* texture, int32_t element, int32_t& format);

// Null source, null destination, render textures that are neither created nor creatable.
bool CheckCopyTextureArgs(Texture* source, Texture* destination);
// The common checks, then the mips and elements inside both textures and not the very same
// element and mip of one texture.
bool CheckCopyTextureElementArgs(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
    int32_t destinationElement, int32_t destinationMip);

// Whole textures: same dimension, sizes and mip counts, never a texture onto itself
// ("Graphics.CopyTexture(Texture, Texture) called with identical source and destination
// texture."). CPU data of matching layouts is copied whole (every cube face); CPU data of
// different sizes refuses the copy before the device is touched.
bool CopyTexture(Texture* source, Texture* destination);
// One element with all its mips (mip counts must match).
bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
// One element and mip; the two mips must be of one size. Uncompressed CPU data of different
// formats is converted; compressed CPU data of different sizes warns "Graphics.CopyTexture
// with a region will not copy readable texture data for compressed formats (source texture
// format %i)" and copies nothing.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
    int32_t destinationElement, int32_t destinationMip);
// A region; compressed CPU data is skipped with the warning, the device still copies. A depth
// source copies only whole mips.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t sourceWidth, int32_t sourceHeight, Texture* destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY);

// Element srcElement of source into element dstElement of a Texture (never a render
// texture) of another format, drawn through the installed TextureBlitter; each refusal logs its
// message (see the .cpp's checks) and returns false. The device's sRGB-write
// state is put back and the temporary texture returns to the pool.
bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
