#pragma once
// The per-format pixel descriptor of CPU images: kind, bytes per pixel and, per channel
// (luminance, alpha, red, green, blue), a bit width, shift and mask within the
// little-endian pixel word. Float and half formats give each channel width 1, its
// component index as shift and 1 << index as mask. Constant; any thread.
//
// word 0: kind bits 0-2, bytes per pixel 3-7, widths L 8-12, A 13-17, R 18-22, G 23-27;
// word 1: width B 0-4, shifts L 5-9, A 10-14, R 15-19, G 20-24, B 25-29.

#include <cstdint>
#include "Runtime/Graphics/GraphicsFormat.h"

enum PixelFormatKind : uint32_t
{
    kPixelKindOther = 0, // no channel of its own kind: the shared-exponent format, format 21
    kPixelKindInteger = 1,
    kPixelKindFloat = 2,
    kPixelKindHalf = 4,
};

enum PixelChannel : int
{
    kPixelChannelL = 0,
    kPixelChannelA = 1,
    kPixelChannelR = 2,
    kPixelChannelG = 3,
    kPixelChannelB = 4,
};

struct PixelFormatDesc
{
    uint32_t word0;
    uint32_t word1;
    uint32_t masks[5]; // L, A, R, G, B

    constexpr uint32_t Kind() const { return word0 & 7; }
    constexpr int BytesPerPixel() const { return int((word0 >> 3) & 31); }
    constexpr int Width(int channel) const
    {
        return channel == kPixelChannelB ? int(word1 & 31) : int((word0 >> (8 + 5 * channel)) & 31);
    }
    constexpr int Shift(int channel) const { return int((word1 >> (5 + 5 * channel)) & 31); }
    constexpr uint32_t Mask(int channel) const { return masks[channel]; }
};

namespace PixelFormatDescDetail
{
// Channels given as (shift, width) for L, A, R, G, B; width 0 for none.
constexpr PixelFormatDesc Make(uint32_t kind, int bytes, const int (&shift)[5], const int (&width)[5])
{
    PixelFormatDesc desc{kind | uint32_t(bytes) << 3, 0, {0, 0, 0, 0, 0}};
    for (int c = 0; c < 5; ++c)
    {
        if (c < 4)
            desc.word0 |= uint32_t(width[c]) << (8 + 5 * c);
        else
            desc.word1 |= uint32_t(width[c]);
        desc.word1 |= uint32_t(shift[c]) << (5 + 5 * c);
        desc.masks[c] = width[c] == 0 ? 0 : uint32_t(((uint64_t(1) << width[c]) - 1) << shift[c]);
    }
    return desc;
}

// Integer formats: (shift, width) of A, R, G, B.
constexpr PixelFormatDesc Integer(int bytes, int as, int aw, int rs, int rw, int gs, int gw, int bs, int bw)
{
    return Make(kPixelKindInteger, bytes, {0, as, rs, gs, bs}, {0, aw, rw, gw, bw});
}

// Float and half formats: the component index of A, R, G, B (-1: none).
constexpr PixelFormatDesc Components(uint32_t kind, int a, int r, int g, int b)
{
    const int count = (a >= 0) + (r >= 0) + (g >= 0) + (b >= 0);
    const int bytes = count * (kind == kPixelKindHalf ? 2 : 4);
    return Make(kind, bytes, {0, a < 0 ? 0 : a, r < 0 ? 0 : r, g < 0 ? 0 : g, b < 0 ? 0 : b},
        {0, a < 0 ? 0 : 1, r < 0 ? 0 : 1, g < 0 ? 0 : 1, b < 0 ? 0 : 1});
}
}

// The descriptor of a format; formats without one, Luminance8 among them, get Alpha8's.
constexpr PixelFormatDesc GetPixelFormatDesc(int32_t format)
{
    using namespace PixelFormatDescDetail;
    switch (format)
    {
        case kTexFormatARGB4444: return Integer(2, 12, 4, 8, 4, 4, 4, 0, 4);
        case kTexFormatRGB24: return Integer(3, 0, 0, 0, 8, 8, 8, 16, 8);
        case kTexFormatRGBA32: return Integer(4, 24, 8, 0, 8, 8, 8, 16, 8);
        case kTexFormatARGB32: return Integer(4, 0, 8, 8, 8, 16, 8, 24, 8);
        case kTexFormatARGBFloat: return Components(kPixelKindFloat, 0, 1, 2, 3);
        case kTexFormatRGB565: return Integer(2, 0, 0, 11, 5, 5, 6, 0, 5);
        case kTexFormatBGR24: return Integer(3, 0, 0, 16, 8, 8, 8, 0, 8);
        case kTexFormatR16: return Integer(2, 0, 0, 0, 16, 0, 0, 0, 0);
        case kTexFormatRGBA4444: return Integer(2, 0, 4, 12, 4, 8, 4, 4, 4);
        case kTexFormatBGRA32: return Integer(4, 24, 8, 16, 8, 8, 8, 0, 8);
        case kTexFormatRHalf: return Components(kPixelKindHalf, -1, 0, -1, -1);
        case kTexFormatRGHalf: return Components(kPixelKindHalf, -1, 0, 1, -1);
        case kTexFormatRGBAHalf: return Components(kPixelKindHalf, 3, 0, 1, 2);
        case kTexFormatRFloat: return Components(kPixelKindFloat, -1, 0, -1, -1);
        case kTexFormatRGFloat: return Components(kPixelKindFloat, -1, 0, 1, -1);
        case kTexFormatRGBAFloat: return Components(kPixelKindFloat, 3, 0, 1, 2);
        case kTexFormatYUV: return Make(kPixelKindOther, 2, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
        case kTexFormatRGB9e5Float: return Make(kPixelKindOther, 4, {0, 0, 0, 9, 18}, {0, 0, 9, 9, 9});
        case kTexFormatRGBFloat: return Components(kPixelKindFloat, -1, 0, 1, 2);
        case kTexFormatRG16: return Integer(2, 0, 0, 0, 8, 8, 8, 0, 0);
        case kTexFormatR8: return Integer(1, 0, 0, 0, 8, 0, 0, 0, 0);
        case kTexFormatABGR32: return Integer(4, 0, 8, 24, 8, 16, 8, 8, 8);
        case kTexFormatARGB1555: return Integer(2, 15, 1, 10, 5, 5, 5, 0, 5);
        default: return Integer(1, 0, 8, 0, 0, 0, 0, 0, 0);
    }
}
