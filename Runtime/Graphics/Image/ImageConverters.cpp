#include "Runtime/Graphics/Image/ImageConverters.h"

#include <mutex>
#include <string.h>
#include "Runtime/Graphics/Image/ImageFormatConversion.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/SharedExponentColor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ImageConvertersDetail
{
enum Kind
{
    kInteger,
    kFloat32,
    kHalf16,
    kShared,
};

// Channels in the order R, G, B, A, L.
constexpr int kR = 0, kG = 1, kB = 2, kA = 3, kL = 4;

// Where each channel lives: for integer formats a bit field of the little-endian pixel word
// (bits 0: absent); for float and half formats a component index (-1: absent).
struct Layout
{
    Kind kind;
    int bytes;
    int shift[5];
    int bits[5];
    int component[5];
};

// Luminance8 has a luminance byte; every other layout comes from the pixel descriptor.
constexpr Layout LayoutOf(int32_t format)
{
    const PixelFormatDesc desc = GetPixelFormatDesc(format);
    // Descriptor channels L, A, R, G, B against layout channels R, G, B, A, L.
    constexpr int kFromDesc[5] = {kPixelChannelR, kPixelChannelG, kPixelChannelB, kPixelChannelA, kPixelChannelL};
    Layout layout{kShared, desc.BytesPerPixel(), {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1}};
    if (format == kTexFormatLuminance8)
    {
        layout.kind = kInteger;
        layout.bits[kL] = 8;
        return layout;
    }
    if (desc.Kind() == kPixelKindInteger)
        layout.kind = kInteger;
    else if (desc.Kind() == kPixelKindFloat)
        layout.kind = kFloat32;
    else if (desc.Kind() == kPixelKindHalf)
        layout.kind = kHalf16;
    for (int c = 0; c < 5; ++c)
    {
        const int channel = kFromDesc[c];
        if (layout.kind == kInteger)
        {
            layout.shift[c] = desc.Shift(channel);
            layout.bits[c] = desc.Width(channel);
        }
        else if (layout.kind != kShared && desc.Width(channel) != 0)
            layout.component[c] = desc.Shift(channel);
    }
    return layout;
}

// ---- channel rules

// Narrowing keeps the top bits; widening replicates the value's own bits downwards.
constexpr uint32_t ConvertBits(uint32_t v, int from, int to)
{
    if (from >= to)
        return v >> (from - to);
    uint32_t result = v << (to - from);
    for (int shift = to - from - from; shift > -from; shift -= from)
        result |= shift >= 0 ? v << shift : v >> -shift;
    return result;
}

constexpr uint32_t MaxOf(int bits)
{
    return (1u << bits) - 1;
}

constexpr float kInverse255 = 0.003921569f;
constexpr uint16_t kHalfOne = 0x3C00;

inline uint32_t FloatToUnorm8(float x)
{
    if (!(x > 0.0f))
        return 0;
    return uint32_t(FloatToInt32Saturated((x < 1.0f ? x : 1.0f) * 255.0f + 0.5f));
}

struct LuminanceTables
{
    uint8_t red[256], green[256], blue[256];
    LuminanceTables()
    {
        for (int v = 0; v < 256; ++v)
        {
            red[v] = uint8_t(float(v) * 0.299f);
            green[v] = uint8_t(float(v) * 0.587f);
            blue[v] = uint8_t(float(v) * 0.114f);
        }
    }
};
const LuminanceTables g_Luminance;

template<int Bytes>
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v = 0;
    memcpy(&v, p, Bytes);
    return v;
}

template<int Bytes>
inline void StoreWord(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, Bytes);
}

inline float LoadFloat(const uint8_t* p, int index)
{
    float v;
    memcpy(&v, p + index * 4, 4);
    return v;
}

inline uint16_t LoadHalf(const uint8_t* p, int index)
{
    uint16_t v;
    memcpy(&v, p + index * 2, 2);
    return v;
}

// A source pixel read once, its channels ready in whichever form the destination needs.
template<int32_t S>
struct SourcePixel
{
    static constexpr Layout L = LayoutOf(S);
    uint32_t value[5] = {};
    float real[4] = {};
    uint16_t half[4] = {};

    explicit SourcePixel(const uint8_t* p)
    {
        if constexpr (L.kind == kInteger)
        {
            const uint32_t word = LoadWord<L.bytes>(p);
            for (int c = 0; c < 5; ++c)
                value[c] = L.bits[c] != 0 ? (word >> L.shift[c]) & MaxOf(L.bits[c]) : 0;
        }
        else if constexpr (L.kind == kFloat32)
        {
            for (int c = 0; c < 4; ++c)
                real[c] = L.component[c] >= 0 ? LoadFloat(p, L.component[c]) : 1.0f;
        }
        else if constexpr (L.kind == kHalf16)
        {
            for (int c = 0; c < 4; ++c)
            {
                half[c] = L.component[c] >= 0 ? LoadHalf(p, L.component[c]) : kHalfOne;
                real[c] = HalfToFloat(half[c]);
            }
        }
        else
            DecodeRGB9E5(LoadWord<4>(p), real);
    }

    // The channel as an integer of `bits` bits.
    uint32_t Integer(int channel, int bits) const
    {
        if constexpr (L.kind == kInteger)
        {
            if (L.bits[channel] != 0)
                return ConvertBits(value[channel], L.bits[channel], bits);
            if (channel == kA)
                return MaxOf(bits);
            if (L.bits[kL] != 0)
                return ConvertBits(value[kL], 8, bits);
            return S == kTexFormatAlpha8 ? 0 : MaxOf(bits);
        }
        else
            return ConvertBits(FloatToUnorm8(real[channel]), 8, bits);
    }

    uint32_t Luminance() const
    {
        if constexpr (L.kind == kInteger)
        {
            if (L.bits[kL] != 0)
                return value[kL];
        }
        return uint32_t(g_Luminance.red[Integer(kR, 8)]) + g_Luminance.green[Integer(kG, 8)] + g_Luminance.blue[Integer(kB, 8)];
    }

    float Real(int channel) const
    {
        if constexpr (L.kind == kInteger)
        {
            if (L.bits[channel] == 0 && L.bits[kL] != 0 && channel != kA)
                return float(value[kL]) * kInverse255;
            if (L.bits[channel] == 0)
                return channel != kA && S == kTexFormatAlpha8 ? 0.0f : 1.0f;
            return float(ConvertBits(value[channel], L.bits[channel], 8)) * kInverse255;
        }
        else
            return real[channel];
    }

    // The channel as a half: bit for bit from a half source.
    uint16_t Half(int channel) const
    {
        if constexpr (L.kind == kHalf16)
            return half[channel];
        else
            return FloatToHalf(Real(channel));
    }
};

template<int32_t S, int32_t D>
inline void ConvertPixel(const uint8_t* source, uint8_t* destination)
{
    constexpr Layout DL = LayoutOf(D);
    if constexpr (S == kTexFormatARGBFloat && D == kTexFormatR16)
    {
        // The alpha slot, unclamped: only its low 16 bits are kept.
        const int32_t v = FloatToInt32Saturated(LoadFloat(source, 0) * 65535.0f);
        StoreWord<2>(destination, uint32_t(v) & 0xFFFF);
    }
    else if constexpr (S == kTexFormatR16 && D == kTexFormatARGBFloat)
    {
        const float v = float(LoadWord<2>(source)) / 65535.0f;
        const float all[4] = {v, v, v, v};
        memcpy(destination, all, 16);
    }
    else if constexpr (D == kTexFormatRGB9e5Float)
    {
        constexpr Layout SL = LayoutOf(S);
        if constexpr (SL.kind == kInteger)
        {
            const SourcePixel<S> p(source);
            StoreWord<4>(destination, EncodeRGB9E5(float(p.Integer(kR, 8)) / 255.0f, float(p.Integer(kG, 8)) / 255.0f,
                                          float(p.Integer(kB, 8)) / 255.0f));
        }
        else
        {
            const SourcePixel<S> p(source);
            StoreWord<4>(destination, EncodeRGB9E5(p.Real(kR), p.Real(kG), p.Real(kB)));
        }
    }
    else if constexpr (DL.kind == kInteger)
    {
        const SourcePixel<S> p(source);
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            if (DL.bits[c] != 0)
                word |= p.Integer(c, DL.bits[c]) << DL.shift[c];
        }
        if constexpr (DL.bits[kL] != 0)
            word |= p.Luminance();
        StoreWord<DL.bytes>(destination, word);
    }
    else if constexpr (DL.kind == kFloat32)
    {
        const SourcePixel<S> p(source);
        for (int c = 0; c < 4; ++c)
        {
            if (DL.component[c] >= 0)
            {
                const float v = p.Real(c);
                memcpy(destination + DL.component[c] * 4, &v, 4);
            }
        }
    }
    else
    {
        const SourcePixel<S> p(source);
        for (int c = 0; c < 4; ++c)
        {
            if (DL.component[c] >= 0)
            {
                const uint16_t v = p.Half(c);
                memcpy(destination + DL.component[c] * 2, &v, 2);
            }
        }
    }
}

template<int32_t S, int32_t D>
void ConvertRow(const ImageRowArgs& args)
{
    const uint8_t* source = args.source;
    uint8_t* destination = args.destination;
    for (uint64_t i = 0; i < args.count; ++i, source += args.sourcePixelSize, destination += args.destinationPixelSize)
        ConvertPixel<S, D>(source, destination);
}

// ---- block variants: 16-byte loads and stores, 4, 8 or 16 pixels per step

#if defined(__SSE2__)
// A 4-byte pixel whose destination byte i is source byte kOrder[i].
template<int B0, int B1, int B2, int B3>
inline __m128i Permute4(__m128i v)
{
    const int order[4] = {B0, B1, B2, B3};
    __m128i result = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i)
    {
        const __m128i mask = _mm_set1_epi32(int(0xFFu << (8 * i)));
        const int move = 8 * (i - order[i]);
        __m128i moved = v;
        if (move > 0)
            moved = _mm_sll_epi32(v, _mm_cvtsi32_si128(move));
        else if (move < 0)
            moved = _mm_srl_epi32(v, _mm_cvtsi32_si128(-move));
        result = _mm_or_si128(result, _mm_and_si128(moved, mask));
    }
    return result;
}

template<int B0, int B1, int B2, int B3>
void PermuteBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(args.source + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(args.destination + i * 4), Permute4<B0, B1, B2, B3>(v));
    }
}

// Four bytes, one per 32-bit lane.
inline __m128i LoadBytesAsLanes(const uint8_t* p)
{
    uint32_t word;
    memcpy(&word, p, 4);
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), _mm_setzero_si128());
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}

// ARGB32 to one byte per pixel: byte `Byte` of each pixel.
template<int Byte>
void PickByteBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(args.source + i * 4));
        v = _mm_and_si128(_mm_srli_epi32(v, 8 * Byte), _mm_set1_epi32(0xFF));
        v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
        const uint32_t word = uint32_t(_mm_cvtsi128_si32(v));
        memcpy(args.destination + i, &word, 4);
    }
}

// One byte per pixel to ARGB32: `Fill` in every other byte, the value at byte `Byte`.
template<int Byte, uint32_t Fill>
void SpreadByteBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        __m128i v = LoadBytesAsLanes(args.source + i);
        v = _mm_or_si128(_mm_slli_epi32(v, 8 * Byte), _mm_set1_epi32(int(Fill)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(args.destination + i * 4), v);
    }
}

// Luminance8 to ARGB32: (255, L, L, L).
void LuminanceToArgbBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        __m128i v = LoadBytesAsLanes(args.source + i);
        v = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(v, 8), _mm_slli_epi32(v, 16)), _mm_slli_epi32(v, 24));
        v = _mm_or_si128(v, _mm_set1_epi32(0xFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(args.destination + i * 4), v);
    }
}

// Three-byte pixels to ARGB32: source bytes R, G, B at positions (R0, G0, B0) of each
// 3-byte pixel. Loads 16 bytes for 12, so reads 4 bytes past the block.
template<int R0, int G0, int B0>
void Expand24Blocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        uint8_t in[16];
        memcpy(in, args.source + i * 3, 16);
        uint32_t out[4];
        for (int k = 0; k < 4; ++k)
        {
            const uint8_t* p = in + 3 * k;
            out[k] = 0xFFu | uint32_t(p[R0]) << 8 | uint32_t(p[G0]) << 16 | uint32_t(p[B0]) << 24;
        }
        memcpy(args.destination + i * 4, out, 16);
    }
}

// ARGB32 to three-byte pixels with R, G, B at positions (R0, G0, B0): writes 16 bytes for 12.
template<int R0, int G0, int B0>
void Pack24Blocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        uint32_t in[4];
        memcpy(in, args.source + i * 4, 16);
        uint8_t out[16] = {};
        for (int k = 0; k < 4; ++k)
        {
            uint8_t* p = out + 3 * k;
            p[R0] = uint8_t(in[k] >> 8);
            p[G0] = uint8_t(in[k] >> 16);
            p[B0] = uint8_t(in[k] >> 24);
        }
        // The 4 bytes past the block belong to the next pixels: keep them.
        memcpy(out + 12, args.destination + i * 3 + 12, 4);
        memcpy(args.destination + i * 3, out, 16);
    }
}

// Luminance8 to RGB24: L, L, L.
void LuminanceTo24Blocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        uint8_t out[16];
        for (int k = 0; k < 4; ++k)
            out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = args.source[i + k];
        memcpy(out + 12, args.destination + i * 3 + 12, 4);
        memcpy(args.destination + i * 3, out, 16);
    }
}

// Four 8-bit channels to four floats times 1/255.
inline void BytesToFloats(__m128i bytes32, float* out)
{
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(bytes32), _mm_set1_ps(kInverse255));
    _mm_storeu_ps(out, v);
}

// Sixteen 8-bit values to sixteen floats times 1/255, stored unaligned.
inline void SixteenBytesToFloats(__m128i v, uint8_t* destination)
{
    const __m128i lo = _mm_unpacklo_epi8(v, _mm_setzero_si128());
    const __m128i hi = _mm_unpackhi_epi8(v, _mm_setzero_si128());
    float pixels[16];
    BytesToFloats(_mm_unpacklo_epi16(lo, _mm_setzero_si128()), pixels);
    BytesToFloats(_mm_unpackhi_epi16(lo, _mm_setzero_si128()), pixels + 4);
    BytesToFloats(_mm_unpacklo_epi16(hi, _mm_setzero_si128()), pixels + 8);
    BytesToFloats(_mm_unpackhi_epi16(hi, _mm_setzero_si128()), pixels + 12);
    memcpy(destination, pixels, sizeof(pixels));
}

// ARGB32 to RGBAFloat (Reorder true) or ARGBFloat: one pixel per 16-byte store.
template<bool Reorder>
void ArgbToFloatBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(args.source + i * 4));
        if (Reorder)
            v = Permute4<1, 2, 3, 0>(v);
        SixteenBytesToFloats(v, args.destination + i * 16);
    }
}

// Four floats to 8-bit by the float rule: NaN and negatives 0, else trunc(min(x, 1) * 255 + 0.5).
inline __m128i FloatsToBytes32(__m128 x)
{
    // max(x, 0) with x first gives 0 for NaN as well.
    x = _mm_max_ps(x, _mm_setzero_ps());
    x = _mm_min_ps(x, _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// RFloat (Channels 1), RGFloat (2), RGBFloat (3) or RGBAFloat (4) to ARGB32: missing colour
// and alpha 255. Loads 16 bytes per pixel of 2 or 3 floats, so RGFloat reads 8 past, RGBFloat 4.
template<int Channels>
void FloatsToArgbBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 4)
    {
        uint32_t out[4];
        if (Channels == 1)
        {
            // Four pixels in one load: nothing read past the block.
            alignas(16) int32_t c[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(c),
                FloatsToBytes32(_mm_loadu_ps(reinterpret_cast<const float*>(args.source + i * 4))));
            for (int k = 0; k < 4; ++k)
                out[k] = 0xFFFF00FFu | uint32_t(c[k]) << 8;
            memcpy(args.destination + i * 4, out, 16);
            continue;
        }
        for (int k = 0; k < 4; ++k)
        {
            const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(args.source + (i + k) * Channels * 4));
            alignas(16) int32_t c[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(c), FloatsToBytes32(x));
            const uint32_t r = uint32_t(c[0]);
            const uint32_t g = Channels >= 2 ? uint32_t(c[1]) : 255u;
            const uint32_t b = Channels >= 3 ? uint32_t(c[2]) : 255u;
            const uint32_t a = Channels >= 4 ? uint32_t(c[3]) : 255u;
            out[k] = a | r << 8 | g << 16 | b << 24;
        }
        memcpy(args.destination + i * 4, out, 16);
    }
}

// R8 to RFloat, 16 pixels per step.
void R8ToFloatBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(args.source + i));
        SixteenBytesToFloats(v, args.destination + i * 4);
    }
}

// RG16 to RGFloat, 8 pixels (16 bytes in, 64 out) per step.
void RG16ToFloatBlocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(args.source + i * 2));
        SixteenBytesToFloats(v, args.destination + i * 8);
    }
}

// RFloat to R8, 16 pixels per step.
void FloatToR8Blocks(const ImageRowArgs& args)
{
    for (uint64_t i = 0; i < args.count; i += 16)
    {
        const float* in = reinterpret_cast<const float*>(args.source + i * 4);
        const __m128i a = FloatsToBytes32(_mm_loadu_ps(in));
        const __m128i b = FloatsToBytes32(_mm_loadu_ps(in + 4));
        const __m128i c = FloatsToBytes32(_mm_loadu_ps(in + 8));
        const __m128i d = FloatsToBytes32(_mm_loadu_ps(in + 12));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(args.destination + i), bytes);
    }
}
#endif

struct Conversion
{
    int32_t source, destination;
    ImageRowFunction general;
    ImageRowFunction fast;
    uint8_t block, margin;
};

#define KELVO_CONVERSION(S, D) {S, D, &ConvertRow<S, D>, nullptr, 0, 0}
#if defined(__SSE2__)
#define KELVO_BLOCK_CONVERSION(S, D, FAST, BLOCK, MARGIN) {S, D, &ConvertRow<S, D>, FAST, BLOCK, MARGIN}
#else
#define KELVO_BLOCK_CONVERSION(S, D, FAST, BLOCK, MARGIN) KELVO_CONVERSION(S, D)
#endif

constexpr int32_t kARGB32 = kTexFormatARGB32, kLum = kTexFormatLuminance8, kAlpha8 = kTexFormatAlpha8,
                  k565 = kTexFormatRGB565, kRGB24 = kTexFormatRGB24, k1555 = kTexFormatARGB1555,
                  kARGB4444 = kTexFormatARGB4444, kBGR24 = kTexFormatBGR24, kABGR32 = kTexFormatABGR32,
                  kRGBA4444 = kTexFormatRGBA4444, kBGRA32 = kTexFormatBGRA32, kRGBA32 = kTexFormatRGBA32,
                  kR8 = kTexFormatR8, kRG16 = kTexFormatRG16, kR16 = kTexFormatR16, kRF = kTexFormatRFloat,
                  kRGF = kTexFormatRGFloat, kRGBF = kTexFormatRGBFloat, kRGBAF = kTexFormatRGBAFloat,
                  kARGBF = kTexFormatARGBFloat, kRH = kTexFormatRHalf, kRGH = kTexFormatRGHalf,
                  kRGBAH = kTexFormatRGBAHalf, k9e5 = kTexFormatRGB9e5Float;

// Every float format (not shared-exponent) to the other float formats, not to RGB9e5.
#define KELVO_FLOAT_ROW(S)                                                                                          \
    KELVO_CONVERSION(S, kRF), KELVO_CONVERSION(S, kRGF), KELVO_CONVERSION(S, kRGBF), KELVO_CONVERSION(S, kRGBAF), \
        KELVO_CONVERSION(S, kARGBF), KELVO_CONVERSION(S, kRH), KELVO_CONVERSION(S, kRGH), KELVO_CONVERSION(S, kRGBAH)

const Conversion kConversions[] = {
    // ARGB32 to all 23 others.
    KELVO_BLOCK_CONVERSION(kARGB32, kAlpha8, &PickByteBlocks<0>, 4, 0),
    KELVO_CONVERSION(kARGB32, kLum), KELVO_CONVERSION(kARGB32, k565),
    KELVO_BLOCK_CONVERSION(kARGB32, kRGB24, (&Pack24Blocks<0, 1, 2>), 4, 4),
    KELVO_CONVERSION(kARGB32, k1555), KELVO_CONVERSION(kARGB32, kARGB4444),
    KELVO_BLOCK_CONVERSION(kARGB32, kBGR24, (&Pack24Blocks<2, 1, 0>), 4, 4),
    KELVO_BLOCK_CONVERSION(kARGB32, kABGR32, (&PermuteBlocks<0, 3, 2, 1>), 4, 0),
    KELVO_CONVERSION(kARGB32, kRGBA4444),
    KELVO_BLOCK_CONVERSION(kARGB32, kBGRA32, (&PermuteBlocks<3, 2, 1, 0>), 4, 0),
    KELVO_BLOCK_CONVERSION(kARGB32, kRGBA32, (&PermuteBlocks<1, 2, 3, 0>), 4, 0),
    KELVO_BLOCK_CONVERSION(kARGB32, kR8, &PickByteBlocks<1>, 4, 0),
    KELVO_CONVERSION(kARGB32, kRG16), KELVO_CONVERSION(kARGB32, kR16), KELVO_CONVERSION(kARGB32, kRF),
    KELVO_CONVERSION(kARGB32, kRGF), KELVO_CONVERSION(kARGB32, kRGBF),
    KELVO_BLOCK_CONVERSION(kARGB32, kRGBAF, &ArgbToFloatBlocks<true>, 4, 0),
    KELVO_BLOCK_CONVERSION(kARGB32, kARGBF, &ArgbToFloatBlocks<false>, 4, 0),
    KELVO_CONVERSION(kARGB32, kRH), KELVO_CONVERSION(kARGB32, kRGH), KELVO_CONVERSION(kARGB32, kRGBAH),
    KELVO_CONVERSION(kARGB32, k9e5),
    // Luminance8
    KELVO_BLOCK_CONVERSION(kLum, kARGB32, &LuminanceToArgbBlocks, 4, 0), KELVO_CONVERSION(kLum, k565),
    KELVO_BLOCK_CONVERSION(kLum, kRGB24, &LuminanceTo24Blocks, 4, 4), KELVO_CONVERSION(kLum, kARGB4444),
    // Alpha8
    KELVO_CONVERSION(kAlpha8, kARGB32),
    // RGB565
    KELVO_CONVERSION(k565, kARGB32), KELVO_CONVERSION(k565, kLum), KELVO_CONVERSION(k565, kRGB24),
    KELVO_CONVERSION(k565, kARGB4444), KELVO_CONVERSION(k565, kBGR24),
    // RGB24
    KELVO_BLOCK_CONVERSION(kRGB24, kARGB32, (&Expand24Blocks<0, 1, 2>), 4, 4), KELVO_CONVERSION(kRGB24, kLum),
    KELVO_CONVERSION(kRGB24, k565), KELVO_CONVERSION(kRGB24, kARGB4444),
    // ARGB1555
    KELVO_CONVERSION(k1555, kARGB32), KELVO_CONVERSION(k1555, kRGBA32),
    // ARGB4444
    KELVO_CONVERSION(kARGB4444, kARGB32), KELVO_CONVERSION(kARGB4444, kLum), KELVO_CONVERSION(kARGB4444, k565),
    KELVO_CONVERSION(kARGB4444, kRGB24), KELVO_CONVERSION(kARGB4444, kABGR32),
    // BGR24, ABGR32
    KELVO_BLOCK_CONVERSION(kBGR24, kARGB32, (&Expand24Blocks<2, 1, 0>), 4, 4),
    KELVO_BLOCK_CONVERSION(kABGR32, kARGB32, (&PermuteBlocks<0, 3, 2, 1>), 4, 0),
    // RGBA4444
    KELVO_CONVERSION(kRGBA4444, kARGB32), KELVO_CONVERSION(kRGBA4444, kABGR32),
    // BGRA32
    KELVO_BLOCK_CONVERSION(kBGRA32, kARGB32, (&PermuteBlocks<3, 2, 1, 0>), 4, 0),
    KELVO_BLOCK_CONVERSION(kBGRA32, kABGR32, (&PermuteBlocks<3, 0, 1, 2>), 4, 0),
    KELVO_BLOCK_CONVERSION(kBGRA32, kRGBA32, (&PermuteBlocks<2, 1, 0, 3>), 4, 0),
    // RGBA32
    KELVO_BLOCK_CONVERSION(kRGBA32, kARGB32, (&PermuteBlocks<3, 0, 1, 2>), 4, 0), KELVO_CONVERSION(kRGBA32, k1555),
    KELVO_BLOCK_CONVERSION(kRGBA32, kABGR32, (&PermuteBlocks<3, 2, 1, 0>), 4, 0),
    // R8, RG16, R16
    KELVO_BLOCK_CONVERSION(kR8, kARGB32, (&SpreadByteBlocks<1, 0xFFFF00FFu>), 4, 0),
    KELVO_BLOCK_CONVERSION(kR8, kRF, &R8ToFloatBlocks, 16, 0),
    KELVO_CONVERSION(kRG16, kARGB32), KELVO_BLOCK_CONVERSION(kRG16, kRGF, &RG16ToFloatBlocks, 8, 0),
    KELVO_CONVERSION(kR16, kARGB32), KELVO_CONVERSION(kR16, kARGBF),
    // RFloat
    KELVO_BLOCK_CONVERSION(kRF, kARGB32, &FloatsToArgbBlocks<1>, 4, 0),
    KELVO_BLOCK_CONVERSION(kRF, kR8, &FloatToR8Blocks, 16, 0), KELVO_FLOAT_ROW(kRF),
    // RGFloat, RGBFloat, RHalf, RGHalf, RGBAHalf
    KELVO_BLOCK_CONVERSION(kRGF, kARGB32, &FloatsToArgbBlocks<2>, 4, 8), KELVO_FLOAT_ROW(kRGF),
    KELVO_BLOCK_CONVERSION(kRGBF, kARGB32, &FloatsToArgbBlocks<3>, 4, 4), KELVO_FLOAT_ROW(kRGBF),
    KELVO_CONVERSION(kRH, kARGB32), KELVO_FLOAT_ROW(kRH),
    KELVO_CONVERSION(kRGH, kARGB32), KELVO_FLOAT_ROW(kRGH),
    KELVO_CONVERSION(kRGBAH, kARGB32), KELVO_FLOAT_ROW(kRGBAH),
    // RGBAFloat: to every other float format, RGB9e5 included
    KELVO_BLOCK_CONVERSION(kRGBAF, kARGB32, &FloatsToArgbBlocks<4>, 4, 0), KELVO_FLOAT_ROW(kRGBAF),
    KELVO_CONVERSION(kRGBAF, k9e5),
    // ARGBFloat
    KELVO_CONVERSION(kARGBF, kARGB32), KELVO_CONVERSION(kARGBF, kR16), KELVO_FLOAT_ROW(kARGBF),
    // RGB9e5
    KELVO_CONVERSION(k9e5, kARGB32), KELVO_CONVERSION(k9e5, kRGBAF),
};

#undef KELVO_FLOAT_ROW
#undef KELVO_BLOCK_CONVERSION
#undef KELVO_CONVERSION

void RegisterAll()
{
    for (const Conversion& c : kConversions)
    {
        if (c.source == c.destination)
            continue; // the float rows list each format itself: a plain copy, not a conversion
        RegisterFormatConverter(c.source, c.destination, RowFunctionEntry{c.general, c.fast, c.block, c.margin});
    }
}
}

void EnsureImageConvertersRegistered()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, &ImageConvertersDetail::RegisterAll);
}

uint8_t ComputeLuminance8(uint8_t red, uint8_t green, uint8_t blue)
{
    using ImageConvertersDetail::g_Luminance;
    return uint8_t(g_Luminance.red[red] + g_Luminance.green[green] + g_Luminance.blue[blue]);
}
