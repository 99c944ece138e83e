#pragma once
// The built-in pixel format converters: 129 direct conversions between the 24 conversion
// formats, 27 of them with a block variant that converts 4, 8 or 16 pixels per step.
//
// Every converter maps each destination pixel from the source pixel at the same index:
// integer channels narrow by keeping their top bits and widen by bit replication; colour
// becomes luminance through three 256-entry tables (0.299, 0.587, 0.114); channels the
// source lacks become the maximum (black colour from Alpha8); 8-bit values become floats
// times 1/255 and floats become 8-bit as trunc(min(x, 1) * 255 + 0.5), negatives and NaN
// giving 0; floats become halves with ties away from zero. Pairs without a direct
// converter go through ARGB32, or RGBAFloat between two floating-point formats
// (CreateRowConverter).

#include <cstdint>

// Enters every built-in converter into the conversion table, once per process; concurrent
// first callers wait until the table is complete. Blits and scales call it themselves.
void EnsureImageConvertersRegistered();

// Luminance of an 8-bit colour from the three tables; at most 254.
uint8_t ComputeLuminance8(uint8_t red, uint8_t green, uint8_t blue);
