#pragma once
// The shared-exponent colour word (RGB9E5): three 9-bit mantissas sharing one 5-bit
// exponent, as lighting data and HDR images store colours in 32 bits.
//
// | bits  | meaning                          |
// |-------|----------------------------------|
// | 0-8   | red mantissa                     |
// | 9-17  | green mantissa                   |
// | 18-26 | blue mantissa                    |
// | 27-31 | shared exponent, bias 15         |
//
// A channel is mantissa * 2^(exponent - 24). Pure functions; any thread.

#include <cstdint>

// The largest value a channel can hold: 511/512 * 2^16.
constexpr float kRGB9E5MaxValue = 65408.0f;

// Encodes red, green and blue. Each channel is clamped to [0, kRGB9E5MaxValue] (NaN and
// negatives give 0); mantissas round to nearest, and the exponent goes up by one when the
// largest mantissa rounds up to 512.
uint32_t EncodeRGB9E5(float red, float green, float blue);
// Decodes into out[0..3]: red, green, blue, and alpha 1.
void DecodeRGB9E5(uint32_t word, float out[4]);
