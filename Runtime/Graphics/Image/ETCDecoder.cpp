#include "Runtime/Graphics/Image/ETCDecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kIntensityTables[8][4] = {
    {2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};
const int kDistanceTable[8] = {3, 6, 11, 16, 23, 32, 41, 64};
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9}, {-2, -4, -8, -10, 1, 3, 7, 9}, {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9}, {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

uint32_t Bits(uint64_t v, int high, int count)
{
    return uint32_t(v >> (high - count + 1)) & ((1u << count) - 1);
}

uint8_t Clamp255(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

int Extend4(uint32_t v) { return int(v << 4 | v); }
int Extend5(uint32_t v) { return int(v << 3 | v >> 2); }
int Extend6(uint32_t v) { return int(v << 2 | v >> 4); }
int Extend7(uint32_t v) { return int(v << 1 | v >> 6); }

void Put(uint8_t out[64], int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = out + (y * 4 + x) * 4;
    p[0] = Clamp255(r);
    p[1] = Clamp255(g);
    p[2] = Clamp255(b);
    p[3] = uint8_t(a);
}

// The 2-bit pixel index of column x, row y: most significant bit in the upper half word.
int PixelIndex(uint64_t v, int x, int y)
{
    const int i = x * 4 + y;
    return int((v >> (16 + i)) & 1) << 1 | int((v >> i) & 1);
}

void DecodePaintColors(uint64_t v, const int paint[4][3], bool transparentIndex2, uint8_t out[64])
{
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int index = PixelIndex(v, x, y);
            if (transparentIndex2 && index == 2)
                Put(out, x, y, 0, 0, 0, 0);
            else
                Put(out, x, y, paint[index][0], paint[index][1], paint[index][2], 255);
        }
}

void DecodeTMode(uint64_t v, bool transparent, uint8_t out[64])
{
    const int c1[3] = {Extend4(Bits(v, 60, 2) << 2 | Bits(v, 57, 2)), Extend4(Bits(v, 55, 4)), Extend4(Bits(v, 51, 4))};
    const int c2[3] = {Extend4(Bits(v, 47, 4)), Extend4(Bits(v, 43, 4)), Extend4(Bits(v, 39, 4))};
    const int d = kDistanceTable[Bits(v, 35, 2) << 1 | Bits(v, 32, 1)];
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = c1[c];
        paint[1][c] = std::clamp(c2[c] + d, 0, 255);
        paint[2][c] = c2[c];
        paint[3][c] = std::clamp(c2[c] - d, 0, 255);
    }
    DecodePaintColors(v, paint, transparent, out);
}

void DecodeHMode(uint64_t v, bool transparent, uint8_t out[64])
{
    const uint32_t r1 = Bits(v, 62, 4), g1 = Bits(v, 58, 3) << 1 | Bits(v, 52, 1);
    const uint32_t b1 = Bits(v, 51, 1) << 3 | Bits(v, 49, 3);
    const uint32_t r2 = Bits(v, 46, 4), g2 = Bits(v, 42, 4), b2 = Bits(v, 38, 4);
    const uint32_t base1 = r1 << 8 | g1 << 4 | b1, base2 = r2 << 8 | g2 << 4 | b2;
    const int d = kDistanceTable[Bits(v, 34, 1) << 2 | Bits(v, 32, 1) << 1 | (base1 >= base2 ? 1 : 0)];
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        paint[0][c] = std::clamp(c1[c] + d, 0, 255);
        paint[1][c] = std::clamp(c1[c] - d, 0, 255);
        paint[2][c] = std::clamp(c2[c] + d, 0, 255);
        paint[3][c] = std::clamp(c2[c] - d, 0, 255);
    }
    DecodePaintColors(v, paint, transparent, out);
}

void DecodePlanar(uint64_t v, uint8_t out[64])
{
    const int ro = Extend6(Bits(v, 62, 6));
    const int go = Extend7(Bits(v, 56, 1) << 6 | Bits(v, 54, 6));
    const int bo = Extend6(Bits(v, 48, 1) << 5 | Bits(v, 44, 2) << 3 | Bits(v, 41, 3));
    const int rh = Extend6(Bits(v, 38, 5) << 1 | Bits(v, 32, 1));
    const int gh = Extend7(Bits(v, 31, 7)), bh = Extend6(Bits(v, 24, 6));
    const int rv = Extend6(Bits(v, 18, 6)), gv = Extend7(Bits(v, 12, 7)), bv = Extend6(Bits(v, 5, 6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Put(out, x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2, (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2, 255);
}
}

void DecodeETC2ColorBlock(const uint8_t* block, bool punchthrough, uint8_t out[64])
{
    const uint64_t v = ReadBigEndian64(block);
    const bool diffBit = Bits(v, 33, 1) != 0;
    // Punch-through blocks are always differential; their diff bit says "opaque".
    const bool differential = punchthrough || diffBit;
    const bool transparent = punchthrough && !diffBit;
    int base[2][3];
    if (differential)
    {
        const int r = int(Bits(v, 63, 5)), g = int(Bits(v, 55, 5)), b = int(Bits(v, 47, 5));
        auto delta = [](uint32_t d) { return int(d) - (d & 4 ? 8 : 0); };
        const int r2 = r + delta(Bits(v, 58, 3)), g2 = g + delta(Bits(v, 50, 3)), b2 = b + delta(Bits(v, 42, 3));
        if (r2 < 0 || r2 > 31)
            return DecodeTMode(v, transparent, out);
        if (g2 < 0 || g2 > 31)
            return DecodeHMode(v, transparent, out);
        if (b2 < 0 || b2 > 31)
            return DecodePlanar(v, out);
        const int values[2][3] = {{r, g, b}, {r2, g2, b2}};
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 3; ++c)
                base[s][c] = Extend5(uint32_t(values[s][c]));
    }
    else
    {
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = Extend4(Bits(v, 63 - 8 * c, 4));
            base[1][c] = Extend4(Bits(v, 59 - 8 * c, 4));
        }
    }
    const int tables[2] = {int(Bits(v, 39, 3)), int(Bits(v, 36, 3))};
    const bool flip = Bits(v, 32, 1) != 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = PixelIndex(v, x, y);
            if (transparent && index == 2)
            {
                Put(out, x, y, 0, 0, 0, 0);
                continue;
            }
            // Semi-transparent punch-through blocks have no small modifiers.
            const int modifier = transparent && (index & 1) == 0 ? 0 : kIntensityTables[tables[sub]][index];
            Put(out, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
        }
}

void DecodeEACBlock(const uint8_t* block, int channel, uint8_t out[64])
{
    const uint64_t v = ReadBigEndian64(block);
    const int base = int(Bits(v, 63, 8)), multiplier = int(Bits(v, 55, 4));
    const int* modifiers = kEACModifiers[Bits(v, 51, 4)];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int index = int(Bits(v, 47 - 3 * (x * 4 + y), 3));
            out[(y * 4 + x) * 4 + channel] = Clamp255(base + modifiers[index] * multiplier);
        }
}

namespace
{
enum class BlockKind
{
    kColor,
    kPunchthrough,
    kColorWithAlpha,
    kR,
    kRG,
};

typedef void (*PixelWriter)(uint8_t* pixel, const uint8_t* rgba);

void WriteRGB565(uint8_t* pixel, const uint8_t* c)
{
    const uint16_t v = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
    std::memcpy(pixel, &v, 2);
}

void WriteRGBA4444(uint8_t* pixel, const uint8_t* c)
{
    const uint16_t v = uint16_t((c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | c[3] >> 4);
    std::memcpy(pixel, &v, 2);
}

void WriteRGBA32(uint8_t* pixel, const uint8_t* c) { std::memcpy(pixel, c, 4); }
void WriteR8(uint8_t* pixel, const uint8_t* c) { pixel[0] = c[0]; }
void WriteRG16(uint8_t* pixel, const uint8_t* c)
{
    pixel[0] = c[0];
    pixel[1] = c[1];
}

void DecodeImage(BlockKind kind, PixelWriter write, int bytesPerPixel, uint8_t* dst, const uint8_t* src, int32_t width,
    int32_t height, int32_t dstWidth, int32_t dstHeight)
{
    if (width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const bool wide = kind == BlockKind::kColorWithAlpha || kind == BlockKind::kRG;
    const int blockBytes = wide ? 16 : 8;
    const bool half = dstWidth < width || dstHeight < height;
    const int step = half ? 2 : 4;
    const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int32_t by = 0; by < blocksY; ++by)
    {
        for (int32_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = src + (int64_t(by) * blocksX + bx) * blockBytes;
            uint8_t scratch[64];
            switch (kind)
            {
                case BlockKind::kColor: DecodeETC2ColorBlock(block, false, scratch); break;
                case BlockKind::kPunchthrough: DecodeETC2ColorBlock(block, true, scratch); break;
                case BlockKind::kColorWithAlpha:
                    DecodeETC2ColorBlock(block + 8, false, scratch);
                    DecodeEACBlock(block, 3, scratch);
                    break;
                case BlockKind::kR:
                    std::memset(scratch, 0, sizeof(scratch));
                    for (int i = 0; i < 16; ++i)
                        scratch[i * 4 + 3] = 255;
                    DecodeEACBlock(block, 0, scratch);
                    break;
                case BlockKind::kRG:
                    std::memset(scratch, 0, sizeof(scratch));
                    for (int i = 0; i < 16; ++i)
                        scratch[i * 4 + 3] = 255;
                    DecodeEACBlock(block, 0, scratch);
                    DecodeEACBlock(block + 8, 1, scratch);
                    break;
            }
            const int columns = std::min<int64_t>(step, int64_t(dstWidth) - int64_t(step) * bx);
            const int rows = std::min<int64_t>(step, int64_t(dstHeight) - int64_t(step) * by);
            for (int y = 0; y < rows; ++y)
            {
                uint8_t* row = dst + ((int64_t(by) * step + y) * dstWidth + int64_t(bx) * step) * bytesPerPixel;
                for (int x = 0; x < columns; ++x)
                    write(row + x * bytesPerPixel, scratch + (y * 4 + x) * 4);
            }
        }
    }
}
}

void DecodeETCRGBToRGB565(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kColor, WriteRGB565, 2, dst, src, w, h, dw, dh);
}
void DecodeETCRGBToRGBA32(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kColor, WriteRGBA32, 4, dst, src, w, h, dw, dh);
}
void DecodeETC2PunchthroughToRGBA4444(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kPunchthrough, WriteRGBA4444, 2, dst, src, w, h, dw, dh);
}
void DecodeETC2PunchthroughToRGBA32(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kPunchthrough, WriteRGBA32, 4, dst, src, w, h, dw, dh);
}
void DecodeETC2RGBAToRGBA4444(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kColorWithAlpha, WriteRGBA4444, 2, dst, src, w, h, dw, dh);
}
void DecodeETC2RGBAToRGBA32(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kColorWithAlpha, WriteRGBA32, 4, dst, src, w, h, dw, dh);
}
void DecodeEACRToR8(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kR, WriteR8, 1, dst, src, w, h, dw, dh);
}
void DecodeEACRToRGBA32(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kR, WriteRGBA32, 4, dst, src, w, h, dw, dh);
}
void DecodeEACRGToRG16(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kRG, WriteRG16, 2, dst, src, w, h, dw, dh);
}
void DecodeEACRGToRGBA32(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    DecodeImage(BlockKind::kRG, WriteRGBA32, 4, dst, src, w, h, dw, dh);
}
