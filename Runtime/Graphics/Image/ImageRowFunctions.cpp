#include "Runtime/Graphics/Image/ImageRowFunctions.h"

#include <string.h>
#include "Runtime/Graphics/Image/ImageFormatConversion.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/SharedExponentColor.h"

namespace ImageRowFunctionsDetail
{
template<int Bytes>
inline uint32_t Load(const uint8_t* p)
{
    uint32_t v = 0;
    memcpy(&v, p, Bytes); // pixel words are little-endian, as is this machine
    return v;
}

template<int Bytes>
inline void Store(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, Bytes);
}

template<int Bytes>
void PointRow(const ImageRowArgs& args)
{
    uint8_t* out = args.destination;
    uint32_t x = args.x;
    for (uint64_t n = 0; n < args.count; ++n, out += Bytes, x += args.step)
        memcpy(out, args.source + size_t(x >> 16) * Bytes, Bytes);
}

// Two 8-bit channels per word, in the lanes of mask 0x00FF00FF: each lane's sum stays below
// 2^16, so the lanes never carry into each other and each truncates on its own.
constexpr uint32_t kLaneMask = 0x00FF00FFu;

inline uint32_t LerpLanes8(uint32_t a, uint32_t b, uint32_t f)
{
    return ((a * (256 - f) + b * f) >> 8) & kLaneMask;
}

// One pixel of four (or three) byte channels: horizontal on both rows, then vertical.
inline uint32_t Bilinear8888Pixel(uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1, uint32_t fx, uint32_t wy)
{
    const uint32_t evenA = LerpLanes8(a0 & kLaneMask, a1 & kLaneMask, fx);
    const uint32_t oddA = LerpLanes8((a0 >> 8) & kLaneMask, (a1 >> 8) & kLaneMask, fx);
    const uint32_t evenB = LerpLanes8(b0 & kLaneMask, b1 & kLaneMask, fx);
    const uint32_t oddB = LerpLanes8((b0 >> 8) & kLaneMask, (b1 >> 8) & kLaneMask, fx);
    return LerpLanes8(evenA, evenB, wy) | LerpLanes8(oddA, oddB, wy) << 8;
}

template<int Bytes>
void BilinearRowBytes(const ImageRowArgs& args)
{
    uint8_t* out = args.destination;
    const uint32_t wy = args.weight >> 8;
    uint32_t x = args.x;
    for (uint64_t n = 0; n < args.count; ++n, out += Bytes, x += args.step)
    {
        const size_t offset = size_t(x >> 16) * Bytes;
        const uint32_t fx = (x >> 8) & 0xFF;
        const uint32_t result = Bilinear8888Pixel(Load<Bytes>(args.source + offset), Load<Bytes>(args.source + offset + Bytes),
            Load<Bytes>(args.sourceBelow + offset), Load<Bytes>(args.sourceBelow + offset + Bytes), fx, wy);
        Store<Bytes>(out, result);
    }
}

// A channel field of a pixel word: `bits` wide at `shift`.
struct Field
{
    int shift;
    int bits;
};

template<int P>
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f)
{
    return (a * ((1u << P) - f) + b * f) >> P;
}

// The plain form for pixel words of 1 or 2 bytes: every field on its own with P bits of weight.
template<int Bytes, int P, int FieldCount>
void BilinearRowFields(const ImageRowArgs& args, const Field (&fields)[FieldCount])
{
    uint8_t* out = args.destination;
    const uint32_t wy = args.weight >> (16 - P);
    uint32_t x = args.x;
    for (uint64_t n = 0; n < args.count; ++n, out += Bytes, x += args.step)
    {
        const size_t offset = size_t(x >> 16) * Bytes;
        const uint32_t fx = (x >> (16 - P)) & ((1u << P) - 1);
        const uint32_t a0 = Load<Bytes>(args.source + offset), a1 = Load<Bytes>(args.source + offset + Bytes);
        const uint32_t b0 = Load<Bytes>(args.sourceBelow + offset), b1 = Load<Bytes>(args.sourceBelow + offset + Bytes);
        uint32_t result = 0;
        for (const Field& field : fields)
        {
            const uint32_t mask = (1u << field.bits) - 1;
            const uint32_t hA = Lerp<P>((a0 >> field.shift) & mask, (a1 >> field.shift) & mask, fx);
            const uint32_t hB = Lerp<P>((b0 >> field.shift) & mask, (b1 >> field.shift) & mask, fx);
            result |= Lerp<P>(hA, hB, wy) << field.shift;
        }
        Store<Bytes>(out, result);
    }
}

// ---- float kernels
struct FloatPixel
{
    static float Read(const uint8_t* p, int channel)
    {
        float v;
        memcpy(&v, p + channel * 4, 4);
        return v;
    }
    static void Write(uint8_t* p, int channel, float v) { memcpy(p + channel * 4, &v, 4); }
};

struct HalfPixel
{
    static float Read(const uint8_t* p, int channel)
    {
        uint16_t h;
        memcpy(&h, p + channel * 2, 2);
        return HalfToFloat(h);
    }
    static void Write(uint8_t* p, int channel, float v)
    {
        const uint16_t h = FloatToHalf(v);
        memcpy(p + channel * 2, &h, 2);
    }
};

template<typename Pixel, int Channels>
void BilinearRowFloatChannels(const ImageRowArgs& args, int pixelBytes)
{
    uint8_t* out = args.destination;
    float w;
    memcpy(&w, &args.weight, 4);
    uint32_t x = args.x;
    for (uint64_t n = 0; n < args.count; ++n, out += pixelBytes, x += args.step)
    {
        const size_t offset = size_t(x >> 16) * pixelBytes;
        const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
        for (int c = 0; c < Channels; ++c)
        {
            const float ra = (1.0f - fx) * Pixel::Read(args.source + offset, c) + fx * Pixel::Read(args.source + offset + pixelBytes, c);
            const float rb = (1.0f - fx) * Pixel::Read(args.sourceBelow + offset, c) + fx * Pixel::Read(args.sourceBelow + offset + pixelBytes, c);
            Pixel::Write(out, c, (1.0f - w) * ra + w * rb);
        }
    }
}

struct FormatKernel
{
    int32_t format;
    ImageRowFunction kernel;
};

// Searched in this order; the first match wins.
const FormatKernel kBilinearKernels[] = {
    {-1, nullptr}, {5, BilinearRow8888}, {1001, BilinearRow8}, {1, BilinearRow8}, {7, BilinearRow565},
    {3, BilinearRow888}, {1002, nullptr}, {2, BilinearRow4444}, {8, BilinearRow888}, {1000, BilinearRow8888},
    {13, BilinearRow4444}, {14, BilinearRow8888}, {4, BilinearRow8888}, {63, BilinearRow8}, {62, BilinearRow88},
    {9, BilinearRow16},
};
const FormatKernel kFloatKernels[] = {
    {18, BilinearRowFloat}, {19, BilinearRowFloat2}, {23, BilinearRowFloat3}, {20, BilinearRowFloat4},
    {6, BilinearRowFloat4}, {15, BilinearRowHalf}, {16, BilinearRowHalf2}, {17, BilinearRowHalf4},
    {22, BilinearRowRGB9E5},
};

template<size_t N>
RowCallback FindKernel(const FormatKernel (&table)[N], int32_t format)
{
    for (const FormatKernel& entry : table)
    {
        if (entry.format != format)
            continue;
        if (entry.kernel == nullptr)
            return RowCallback();
        return RowCallback{&InvokeRowFunction, reinterpret_cast<const void*>(entry.kernel)};
    }
    return RowCallback();
}

uint64_t CeilDivOrZero(uint64_t value, uint64_t divisor)
{
    return divisor == 0 ? 0 : (value + divisor - 1) / divisor;
}
}

// ---- invoking

void InvokeRowFunction(const ImageRowArgs& args, const void* function)
{
    reinterpret_cast<ImageRowFunction>(const_cast<void*>(function))(args);
}

void InvokeSplitRowFunction(const ImageRowArgs& args, const void* context)
{
    const RowFunctionEntry& entry = *static_cast<const RowFunctionEntry*>(context);
    const uint64_t n = args.count;
    const uint64_t block = entry.block;
    if (block == 0 || n / block <= 1)
        return entry.general(args);

    uint64_t reserve = 0;
    if (entry.margin != 0)
    {
        const uint64_t bySource = ImageRowFunctionsDetail::CeilDivOrZero(entry.margin, args.sourcePixelSize);
        const uint64_t byDestination = ImageRowFunctionsDetail::CeilDivOrZero(entry.margin, args.destinationPixelSize);
        reserve = bySource > byDestination ? bySource : byDestination;
    }
    if (reserve >= n)
        return entry.general(args);
    const uint64_t blocks = (n - reserve) / block;
    if (blocks <= 1)
        return entry.general(args);

    ImageRowArgs piece = args;
    piece.count = block * blocks;
    entry.fast(piece);
    piece.source += size_t(args.sourcePixelSize) * piece.count;
    piece.destination += size_t(args.destinationPixelSize) * piece.count;
    piece.count = n - piece.count;
    entry.general(piece);
}

RowCallback GetRowCallback(const RowFunctionEntry& entry)
{
    if (entry.general == nullptr)
        return RowCallback();
    if (entry.fast != nullptr)
        return RowCallback{&InvokeSplitRowFunction, &entry};
    return RowCallback{&InvokeRowFunction, reinterpret_cast<const void*>(entry.general)};
}

// ---- lookups

RowCallback GetPointRowKernel(int32_t format)
{
    static const ImageRowFunction kBySize[] = {nullptr, PointRow8, PointRow16, PointRow24, PointRow32};
    const int size = GetBytesPerPixel(format);
    if (size < 1 || size > 4)
        return RowCallback();
    return RowCallback{&InvokeRowFunction, reinterpret_cast<const void*>(kBySize[size])};
}

RowCallback GetBilinearRowKernel(int32_t format)
{
    return ImageRowFunctionsDetail::FindKernel(ImageRowFunctionsDetail::kBilinearKernels, format);
}

RowCallback GetFloatBilinearRowKernel(int32_t format)
{
    return ImageRowFunctionsDetail::FindKernel(ImageRowFunctionsDetail::kFloatKernels, format);
}

bool IsFloatImageFormat(int32_t format)
{
    return IsHalfTextureFormat(format) || format == 22 || IsFloatTextureFormat(format);
}

// ---- kernels

void PointRow8(const ImageRowArgs& args) { ImageRowFunctionsDetail::PointRow<1>(args); }
void PointRow16(const ImageRowArgs& args) { ImageRowFunctionsDetail::PointRow<2>(args); }
void PointRow24(const ImageRowArgs& args) { ImageRowFunctionsDetail::PointRow<3>(args); }
void PointRow32(const ImageRowArgs& args) { ImageRowFunctionsDetail::PointRow<4>(args); }

void BilinearRow8888(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowBytes<4>(args); }
void BilinearRow888(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowBytes<3>(args); }

void BilinearRow8(const ImageRowArgs& args)
{
    static const ImageRowFunctionsDetail::Field kFields[] = {{0, 8}};
    ImageRowFunctionsDetail::BilinearRowFields<1, 8>(args, kFields);
}

void BilinearRow565(const ImageRowArgs& args)
{
    static const ImageRowFunctionsDetail::Field kFields[] = {{11, 5}, {5, 6}, {0, 5}};
    ImageRowFunctionsDetail::BilinearRowFields<2, 5>(args, kFields);
}

void BilinearRow4444(const ImageRowArgs& args)
{
    static const ImageRowFunctionsDetail::Field kFields[] = {{12, 4}, {8, 4}, {4, 4}, {0, 4}};
    ImageRowFunctionsDetail::BilinearRowFields<2, 4>(args, kFields);
}

void BilinearRow88(const ImageRowArgs& args)
{
    static const ImageRowFunctionsDetail::Field kFields[] = {{0, 8}, {8, 8}};
    ImageRowFunctionsDetail::BilinearRowFields<2, 16>(args, kFields);
}

void BilinearRow16(const ImageRowArgs& args)
{
    static const ImageRowFunctionsDetail::Field kFields[] = {{0, 16}};
    ImageRowFunctionsDetail::BilinearRowFields<2, 16>(args, kFields);
}

void BilinearRowFloat(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::FloatPixel, 1>(args, 4); }
void BilinearRowFloat2(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::FloatPixel, 2>(args, 8); }
void BilinearRowFloat3(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::FloatPixel, 3>(args, 12); }
void BilinearRowFloat4(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::FloatPixel, 4>(args, 16); }
void BilinearRowHalf(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::HalfPixel, 1>(args, 2); }
void BilinearRowHalf2(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::HalfPixel, 2>(args, 4); }
void BilinearRowHalf4(const ImageRowArgs& args) { ImageRowFunctionsDetail::BilinearRowFloatChannels<ImageRowFunctionsDetail::HalfPixel, 4>(args, 8); }

void BilinearRowRGB9E5(const ImageRowArgs& args)
{
    using namespace ImageRowFunctionsDetail;
    uint8_t* out = args.destination;
    float w;
    memcpy(&w, &args.weight, 4);
    uint32_t x = args.x;
    for (uint64_t n = 0; n < args.count; ++n, out += 4, x += args.step)
    {
        const size_t offset = size_t(x >> 16) * 4;
        const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
        float a0[4], a1[4], b0[4], b1[4], result[4];
        DecodeRGB9E5(Load<4>(args.source + offset), a0);
        DecodeRGB9E5(Load<4>(args.source + offset + 4), a1);
        DecodeRGB9E5(Load<4>(args.sourceBelow + offset), b0);
        DecodeRGB9E5(Load<4>(args.sourceBelow + offset + 4), b1);
        for (int c = 0; c < 4; ++c)
        {
            const float ra = (1.0f - fx) * a0[c] + fx * a1[c];
            const float rb = (1.0f - fx) * b0[c] + fx * b1[c];
            result[c] = (1.0f - w) * ra + w * rb;
        }
        Store<4>(out, EncodeRGB9E5(result[0], result[1], result[2]));
    }
}
