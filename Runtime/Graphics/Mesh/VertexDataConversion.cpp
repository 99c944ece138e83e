#include "Runtime/Graphics/Mesh/VertexDataConversion.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"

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

// The two hot paths get their own loops: positions and normals into halves, and colours or
// weights into bytes.
void FloatToHalfLoop(const ChannelWalk& w, uint32_t vertexCount, uint32_t n, bool positionW)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* in = w.source + size_t(v) * w.sourceStride;
        uint16_t out[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < n; ++k)
        {
            float f;
            std::memcpy(&f, in + 4 * k, 4);
            out[k] = FloatToHalf(f);
        }
        if (positionW && n <= 3 && w.destinationDimension > 3)
            out[3] = 0x3C00;
        std::memcpy(w.destination + size_t(v) * w.destinationStride, out, 2 * w.destinationDimension);
    }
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
        else if (in.format == kVertexFormatFloat && out.format == kVertexFormatFloat16 && walk.destinationDimension <= 4)
            FloatToHalfLoop(walk, vertexCount, n, positionW);
        else
            ConvertFloatLike(walk, vertexCount, n, positionW);
        if (c == kVertexChannelBlendWeight && out.format == kVertexFormatUNorm8)
            RebalanceWeights(walk.destination, walk.destinationStride, walk.destinationDimension, vertexCount);
    }
}
