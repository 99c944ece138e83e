#pragma once
// Projection of one cube-map face onto second-order spherical harmonics: the ambient probe
// of the render settings is the sum of the six skybox faces. Each face is normalised by its
// own texel-weight sum and counts for a sixth, so the six faces must be projected with
// equal sizes. Pure function; any thread.

#include <stddef.h>
#include <stdint.h>

#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

// One face: square, size x size texels, rows rowPitch bytes apart. Only kTexFormatARGB32
// (bytes alpha, red, green, blue) and kTexFormatARGBFloat (four floats in the same order)
// are read.
struct CubeFaceImage
{
    TextureFormat format = kTexFormatNone;
    int size = 0;
    size_t rowPitch = 0;
    const uint8_t* pixels = nullptr;
};

// Adds the face's projection into probe. The texel at row i, column j looks along
// normalise(center + u' axisU + v' axisV), u' and v' running over (-1, 1) through the texel
// centres. With convertFromSRGB each channel is linearised first (values above 1, only
// possible in float faces, are raised to 2.2). Another format, or a face of size 0, adds
// nothing.
void ProjectCubeFaceToSH(SphericalHarmonicsL2& probe, const CubeFaceImage& face, const Vector3f& axisU,
    const Vector3f& axisV, const Vector3f& center, bool convertFromSRGB);
