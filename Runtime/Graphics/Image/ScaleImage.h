#pragma once
// The CPU image scaler: resizes one image into another, possibly of another format, one
// destination row at a time. It interpolates in an intermediate format (one of the two
// images' formats when a kernel exists for it, else ARGB32), converting source rows into
// it and results out of it with the format conversion table. Bilinear scaling between two
// images of one floating-point format uses that format's float kernel, row weights as floats.
//
// Each source row is converted at most once while it is one of the last two rows used.
// Keeps no state between calls; touches only the two images and its own buffers, so
// independent scales may run on any threads at once.

#include "Runtime/Graphics/Image/ImageFormatConversion.h"

// Positions are 16.16 fixed point, so every width and height must stay below this.
constexpr int32_t kScaleImageMaxSize = 32768;

// Writes every pixel of destination from source with mode kImageBlitPoint or
// kImageBlitBilinear; true when done. Refuses, logging an error and writing nothing:
// another mode ("ScaleImage: filter mode %d is not supported"); a size below 1 or at least
// kScaleImageMaxSize, an image without data or with rows shorter than its width ("ScaleImage:
// cannot scale a %dx%d image of format %d into a %dx%d image of format %d"); a format pair
// the conversion table cannot convert ("Remapping between formats %d -> %d is not
// supported", naming the missing conversion).
bool ScaleImage(const ImageView& source, const ImageView& destination, int mode);
