#include "Runtime/Graphics/Mesh/VertexDataConversion.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KELVO_VERTEX_CONVERSION_SSE2 1
#endif

namespace VertexDataConversionFile
{
// The float nearest to 1/127 (bits 0x3C010204).
constexpr float kInv127 = 0.007874016f;

struct Tables
{
    uint16_t unorm8[256];
    uint16_t snorm8[256];
};

// The half nearest to value: FloatToHalf's answer or one of its two neighbours.
uint16_t NearestHalf(double value)
{
    const uint16_t guess = FloatToHalf(float(value));
    uint16_t best = guess;
    double bestError = std::fabs(double(HalfToFloat(guess)) - value);
    for (int delta : {-1, 1})
    {
        const uint16_t candidate = uint16_t(guess + delta);
        if ((candidate & 0x7C00) == 0x7C00 || (candidate & 0x8000) != (guess & 0x8000))
            continue;
        const double error = std::fabs(double(HalfToFloat(candidate)) - value);
        if (error < bestError)
        {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

const Tables& GetTables()
{
    static const Tables tables = [] {
        Tables t;
        for (int i = 0; i < 256; ++i)
        {
            t.unorm8[i] = NearestHalf(i / 255.0);
            t.snorm8[i] = NearestHalf(int8_t(uint8_t(i)) / 127.0);
        }
        return t;
    }();
    return tables;
}

bool IsFloatLike(uint32_t format)
{
    return format <= kVertexFormatSNorm8;
}

bool IsInteger(uint32_t format)
{
    return format >= kVertexFormatUInt8 && format <= kVertexFormatSInt32;
}

bool IsSupported(uint32_t source, uint32_t destination)
{
    if (IsInteger(source) && IsInteger(destination))
        return true;
    if (!IsFloatLike(source) || !IsFloatLike(destination))
        return false;
    if (source == kVertexFormatFloat || source == kVertexFormatFloat16)
        return true;
    // 8-bit normalised sources only widen to the two float formats.
    return destination == kVertexFormatFloat || destination == kVertexFormatFloat16;
}

// NaN becomes 0 so the byte conversion never sees it.
uint8_t FloatToUNorm8(float x)
{
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

int8_t FloatToSNorm8(float x)
{
    if (std::isnan(x))
        return 0;
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    float scaled = clamped * 127.0f + 0.5f;
    if (scaled < 0.0f)
        scaled += -0.99999994f;
    return int8_t(scaled);
}

float LoadFloat(const uint8_t* p, uint32_t format)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case kVertexFormatFloat16:
        {
            uint16_t h;
            std::memcpy(&h, p, 2);
            return HalfToFloat(h);
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8: return float(*p) / 255.0f;
        default: return float(int8_t(*p)) * kInv127;
    }
}

void StoreFromFloat(uint8_t* p, uint32_t format, float x)
{
    switch (format)
    {
        case kVertexFormatFloat: std::memcpy(p, &x, 4); break;
        case kVertexFormatFloat16:
        {
            const uint16_t h = FloatToHalf(x);
            std::memcpy(p, &h, 2);
            break;
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8: *p = FloatToUNorm8(x); break;
        default: *p = uint8_t(FloatToSNorm8(x)); break;
    }
}

int64_t LoadInteger(const uint8_t* p, uint32_t format)
{
    switch (format)
    {
        case kVertexFormatUInt8: return *p;
        case kVertexFormatSInt8: return int8_t(*p);
        case kVertexFormatUInt16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case kVertexFormatSInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
        case kVertexFormatUInt32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        default: { int32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

void StoreInteger(uint8_t* p, uint32_t format, int64_t value)
{
    const uint64_t bits = uint64_t(value);
    const uint32_t size = VertexFormatSize(format);
    for (uint32_t b = 0; b < size; ++b)
        p[b] = uint8_t(bits >> (8 * b));
}

// The value one in the format: 1.0, 0x3C00, 255, 127, or 1 for integers.
void StoreOne(uint8_t* p, uint32_t format)
{
    switch (format)
    {
        case kVertexFormatFloat: StoreFromFloat(p, format, 1.0f); break;
        case kVertexFormatFloat16: p[0] = 0x00; p[1] = 0x3C; break;
        case kVertexFormatColor:
        case kVertexFormatUNorm8: *p = 255; break;
        case kVertexFormatSNorm8: *p = 127; break;
        default: StoreInteger(p, format, 1); break;
    }
}

struct ChannelWalk
{
    const uint8_t* source;
    uint8_t* destination;
    uint32_t sourceStride, destinationStride;
    uint32_t sourceFormat, destinationFormat;
    uint32_t sourceDimension, destinationDimension;
};

void CopySameFormat(const ChannelWalk& w, uint32_t vertexCount)
{
    const uint32_t size = VertexFormatSize(w.sourceFormat);
    const uint32_t sourceBytes = size * w.sourceDimension, destinationBytes = size * w.destinationDimension;
    const uint32_t copied = sourceBytes < destinationBytes ? sourceBytes : destinationBytes;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* out = w.destination + size_t(v) * w.destinationStride;
        std::memcpy(out, w.source + size_t(v) * w.sourceStride, copied);
        std::memset(out + copied, 0, destinationBytes - copied);
    }
}

// The common pairs get loops of their own, with the component counts fixed at compile time
// and no per-component dispatch: Float into Float16 (positions, normals) and Float into the
// 8-bit unsigned normalised formats (colours, weights). Their results are those of the
// general path bit for bit.
// Four floats on their way to a converter; lanes past the source's components hold 1, a
// harmless value whose result is replaced.
#if KELVO_VERTEX_CONVERSION_SSE2
using Lanes = __m128;

// Loaded straight into the register: a copy through memory would stall the wide load.
template <uint32_t n>
Lanes LoadLanes(const uint8_t* p)
{
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (n == 4)
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    else if constexpr (n == 1)
        return _mm_move_ss(one, _mm_load_ss(reinterpret_cast<const float*>(p)));
    else
    {
        const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        if constexpr (n == 2)
            return _mm_movelh_ps(low, one);
        else
            return _mm_movelh_ps(low, _mm_unpacklo_ps(_mm_load_ss(reinterpret_cast<const float*>(p + 8)), one));
    }
}

void StoreLanes(float* out, Lanes lanes)
{
    _mm_storeu_ps(out, lanes);
}
#else
struct Lanes
{
    float f[4];
};

template <uint32_t n>
Lanes LoadLanes(const uint8_t* p)
{
    Lanes lanes{{1.0f, 1.0f, 1.0f, 1.0f}};
    std::memcpy(lanes.f, p, n * sizeof(float));
    return lanes;
}

void StoreLanes(float* out, const Lanes& lanes)
{
    std::memcpy(out, lanes.f, sizeof(lanes.f));
}
#endif

// Each converter turns one float into the destination format exactly as StoreFromFloat does,
// and four lanes at once (Four) with the same results.
struct HalfConverter
{
    using Out = uint16_t;
    static constexpr Out kOne = 0x3C00;
    Out operator()(float f) const { return FloatToHalfWithTable(f, table); }
    void Four(Lanes lanes, Out* out) const
    {
#if KELVO_VERTEX_CONVERSION_SSE2
        // Exponents of normal halves need no table: (exponent - 112) << 11 | mantissa >> 12,
        // rounded. Any other lane (zero, subnormal, overflow, NaN) takes the table.
        const __m128i bits = _mm_castps_si128(lanes);
        const __m128i exponent = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(exponent, _mm_set1_epi32(113)),
            _mm_cmpgt_epi32(exponent, _mm_set1_epi32(142)));
        if (_mm_movemask_epi8(outside) == 0)
        {
            const __m128i mantissa = _mm_srli_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), 12);
            const __m128i v = _mm_or_si128(_mm_slli_epi32(_mm_sub_epi32(exponent, _mm_set1_epi32(112)), 11), mantissa);
            const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
            __m128i half = _mm_or_si128(sign, _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(1)), 1));
            // Sign-extended so that the saturating pack keeps the 16-bit pattern.
            half = _mm_srai_epi32(_mm_slli_epi32(half, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(half, half));
            return;
        }
#endif
        float f[4];
        StoreLanes(f, lanes);
        for (int k = 0; k < 4; ++k)
            out[k] = (*this)(f[k]);
    }
    const uint32_t* table = GetFloatToHalfTable();
};

struct UNorm8Converter
{
    using Out = uint8_t;
    static constexpr Out kOne = 255;
    Out operator()(float f) const { return FloatToUNorm8(f); }
    void Four(Lanes lanes, Out* out) const
    {
#if KELVO_VERTEX_CONVERSION_SSE2
        // max(x, 0) answers 0 for NaN as the scalar test does; then min(., 1), the same
        // multiply and add, and truncation.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(lanes, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        const __m128i integers =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        const __m128i words = _mm_packs_epi32(integers, integers);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &bytes, 4);
#else
        for (int k = 0; k < 4; ++k)
            out[k] = (*this)(lanes.f[k]);
#endif
    }
};

template <class Converter, uint32_t kIn, uint32_t kOut>
void FloatFixed(const ChannelWalk& w, uint32_t vertexCount, bool positionW)
{
    using Out = typename Converter::Out;
    constexpr uint32_t n = kIn < kOut ? kIn : kOut;
    const Converter convert{};
    const Out fourth = positionW ? Converter::kOne : Out(0);
    if (kIn == kOut && w.sourceStride == 4 * kIn && w.destinationStride == kOut * sizeof(Out))
    {
        // Packed on both sides: one flat run, four values at a time.
        const size_t count = size_t(vertexCount) * kIn;
        size_t i = 0;
        for (Out converted[4]; i + 4 <= count; i += 4)
        {
            convert.Four(LoadLanes<4>(w.source + 4 * i), converted);
            std::memcpy(w.destination + sizeof(Out) * i, converted, sizeof(converted));
        }
        for (float f; i < count; ++i)
        {
            std::memcpy(&f, w.source + 4 * i, 4);
            const Out value = convert(f);
            std::memcpy(w.destination + sizeof(Out) * i, &value, sizeof(Out));
        }
        return;
    }
    const uint8_t* in = w.source;
    uint8_t* out = w.destination;
    for (uint32_t v = 0; v < vertexCount; ++v, in += w.sourceStride, out += w.destinationStride)
    {
        // The padding goes straight to the destination: patching it into `converted` and copying
        // the whole would read back across two stores, which the store buffer cannot forward.
        Out converted[4];
        convert.Four(LoadLanes<n>(in), converted);
        std::memcpy(out, converted, n * sizeof(Out));
        for (uint32_t k = n; k < kOut; ++k)
        {
            const Out padding = k == 3 ? fourth : Out(0);
            std::memcpy(out + k * sizeof(Out), &padding, sizeof(Out));
        }
    }
}

using FixedLoop = void (*)(const ChannelWalk&, uint32_t, bool);

// Indexed [source dimension - 1][destination dimension - 1].
#define KELVO_FIXED_LOOP_ROW(converter, i)                                                                             \
    {                                                                                                                  \
        &FloatFixed<converter, i, 1>, &FloatFixed<converter, i, 2>, &FloatFixed<converter, i, 3>,                      \
            &FloatFixed<converter, i, 4>                                                                               \
    }
#define KELVO_FIXED_LOOP_TABLE(converter)                                                                              \
    {                                                                                                                  \
        KELVO_FIXED_LOOP_ROW(converter, 1), KELVO_FIXED_LOOP_ROW(converter, 2), KELVO_FIXED_LOOP_ROW(converter, 3),    \
            KELVO_FIXED_LOOP_ROW(converter, 4)                                                                         \
    }
constexpr FixedLoop kFloatToHalfLoops[4][4] = KELVO_FIXED_LOOP_TABLE(HalfConverter);
constexpr FixedLoop kFloatToUNorm8Loops[4][4] = KELVO_FIXED_LOOP_TABLE(UNorm8Converter);
#undef KELVO_FIXED_LOOP_TABLE
#undef KELVO_FIXED_LOOP_ROW

// The specialised loop of the pair, or null: both dimensions must be 1 to 4.
FixedLoop FindFixedLoop(const ChannelWalk& w)
{
    const uint32_t in = w.sourceDimension, out = w.destinationDimension;
    if (w.sourceFormat != kVertexFormatFloat || in < 1 || in > 4 || out < 1 || out > 4)
        return nullptr;
    if (w.destinationFormat == kVertexFormatFloat16)
        return kFloatToHalfLoops[in - 1][out - 1];
    if (w.destinationFormat == kVertexFormatUNorm8 || w.destinationFormat == kVertexFormatColor)
        return kFloatToUNorm8Loops[in - 1][out - 1];
    return nullptr;
}

void ConvertFloatLike(const ChannelWalk& w, uint32_t vertexCount, uint32_t n, bool positionW)
{
    const Tables& tables = GetTables();
    const uint32_t sourceSize = VertexFormatSize(w.sourceFormat);
    const uint32_t destinationSize = VertexFormatSize(w.destinationFormat);
    const bool viaTable = w.destinationFormat == kVertexFormatFloat16 && sourceSize == 1;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* in = w.source + size_t(v) * w.sourceStride;
        uint8_t* out = w.destination + size_t(v) * w.destinationStride;
        for (uint32_t k = 0; k < n; ++k)
        {
            if (viaTable)
            {
                const uint16_t h = w.sourceFormat == kVertexFormatSNorm8 ? tables.snorm8[in[k]] : tables.unorm8[in[k]];
                std::memcpy(out + 2 * k, &h, 2);
            }
            else
                StoreFromFloat(out + destinationSize * k, w.destinationFormat, LoadFloat(in + sourceSize * k, w.sourceFormat));
        }
        for (uint32_t k = n; k < w.destinationDimension; ++k)
        {
            std::memset(out + destinationSize * k, 0, destinationSize);
            if (k == 3 && positionW)
                StoreOne(out + destinationSize * k, w.destinationFormat);
        }
    }
}

void ConvertIntegers(const ChannelWalk& w, uint32_t vertexCount, uint32_t n, bool positionW)
{
    const uint32_t sourceSize = VertexFormatSize(w.sourceFormat);
    const uint32_t destinationSize = VertexFormatSize(w.destinationFormat);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* in = w.source + size_t(v) * w.sourceStride;
        uint8_t* out = w.destination + size_t(v) * w.destinationStride;
        for (uint32_t k = 0; k < n; ++k)
            StoreInteger(out + destinationSize * k, w.destinationFormat, LoadInteger(in + sourceSize * k, w.sourceFormat));
        for (uint32_t k = n; k < w.destinationDimension; ++k)
            StoreInteger(out + destinationSize * k, w.destinationFormat, k == 3 && positionW ? 1 : 0);
    }
}

// Byte weights that miss 255 by less than one step per component are nudged to exactly 255.
void RebalanceWeights(uint8_t* destination, uint32_t stride, uint32_t dimension, uint32_t vertexCount)
{
    const int32_t d = int32_t(dimension);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* w = destination + size_t(v) * stride;
        int32_t sum = 0;
        for (int32_t k = 0; k < d; ++k)
            sum += w[k];
        if (sum > 255 - d && sum <= 254)
        {
            for (int32_t k = 0; k < d && sum < 255; ++k)
                if (w[k] != 0)
                {
                    ++w[k];
                    ++sum;
                }
        }
        else if (sum >= 256 && sum < 255 + d)
        {
            for (int32_t k = d - 1; k >= 0 && sum > 255; --k)
                if (w[k] != 0)
                {
                    --w[k];
                    --sum;
                }
        }
    }
}
}

uint16_t UNorm8ToHalf(uint8_t value)
{
    return VertexDataConversionFile::GetTables().unorm8[value];
}

uint16_t SNorm8ToHalf(uint8_t value)
{
    return VertexDataConversionFile::GetTables().snorm8[value];
}

void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const VertexChannelsInfo& sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const VertexChannelsInfo& destinationChannels, uint8_t* destinationData)
{
    using namespace VertexDataConversionFile;
    if (sourceData == nullptr || destinationData == nullptr)
        return;
    for (int32_t c = 0; c < kMeshChannelCount && (channelMask >> c) != 0; ++c)
    {
        if ((channelMask & ChannelBit(c)) == 0)
            continue;
        const ChannelInfo& in = sourceChannels.channels[c];
        const ChannelInfo& out = destinationChannels.channels[c];
        const StreamInfo& inStream = sourceStreams[in.stream & 3];
        const StreamInfo& outStream = destinationStreams[out.stream & 3];
        ChannelWalk walk{sourceData + inStream.offset + in.offset, destinationData + outStream.offset + out.offset,
            inStream.stride & 0xFF, outStream.stride & 0xFF, in.format, out.format, uint32_t(in.dimension & 0x0F),
            uint32_t(out.dimension & 0x0F)};
        const uint32_t n = walk.sourceDimension < walk.destinationDimension ? walk.sourceDimension
                                                                           : walk.destinationDimension;
        const bool positionW = c == kVertexChannelPosition;
        if (in.format == out.format && in.format < kVertexFormatCount)
            CopySameFormat(walk, vertexCount);
        else if (!IsSupported(in.format, out.format))
            ErrorStringMsg("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                int(in.format), int(out.format), int(walk.sourceDimension), int(walk.destinationDimension));
        else if (IsInteger(in.format))
            ConvertIntegers(walk, vertexCount, n, positionW);
        else if (const FixedLoop loop = FindFixedLoop(walk))
            loop(walk, vertexCount, positionW);
        else
            ConvertFloatLike(walk, vertexCount, n, positionW);
        if (c == kVertexChannelBlendWeight && out.format == kVertexFormatUNorm8)
            RebalanceWeights(walk.destination, walk.destinationStride, walk.destinationDimension, vertexCount);
    }
}
#undef KELVO_VERTEX_CONVERSION_SSE2
