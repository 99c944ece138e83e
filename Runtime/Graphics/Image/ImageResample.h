#pragma once
// High-quality resampling of CPU images with the separable filtering resampler.
//
// Filters: 0 the library's default, 1 box, 2 triangle, 3 cubic B-spline, 4 Catmull-Rom,
// 5 Mitchell-Netravali (B = C = 1/3), and 6, the engine's non-negative Mitchell kernel
// ((m(|x|) + 2/27) * 27/35 on |x| < 2), which shrinks high-dynamic-range images without
// ringing below their minimum. Each call takes all its work memory as one block from the
// allocator (TempAlloc by default) and frees it before returning. Any thread.

#include <cstdint>
#include "Runtime/Graphics/Image/ImageResampleAllocator.h"
#include "Runtime/Graphics/Image/ImageView.h"

enum ResampleDataType : int
{
    kResampleUInt8 = 0,
    kResampleUInt16 = 1,
    kResampleUInt32 = 2,
    kResampleFloat = 3,
};

enum ResampleEdge : int
{
    kResampleEdgeClamp = 1,
    kResampleEdgeReflect = 2,
    kResampleEdgeWrap = 3,
    kResampleEdgeZero = 4,
};

enum ResampleFlags : int
{
    kResampleAlphaPremultiplied = 1,
    kResampleAlphaUsesColorSpace = 2,
};

constexpr int kResampleFilterCubicBSpline = 3;
constexpr int kResampleFilterMitchell = 5;
constexpr int kResampleFilterNonNegativeMitchell = 6;
constexpr int kResampleMaxChannels = 64;

// Every parameter of one resize, in the order the resampler takes them.
struct ResampleParameters
{
    const void* input;
    int inputWidth, inputHeight, inputRowBytes;
    void* output;
    int outputWidth, outputHeight, outputRowBytes;
    int dataType;     // ResampleDataType
    int channels;     // 1 to 64
    int alphaChannel; // index, or -1 for none (then both flags are implied)
    int flags;        // ResampleFlags
    int edgeHorizontal, edgeVertical;     // ResampleEdge
    int filterHorizontal, filterVertical; // 0 to 6
    int colorSpace;   // 0 linear, 1 sRGB
    const ImageResampleAllocator* allocator; // null: 16-byte aligned TempAlloc blocks
};

// 1 on success; 0, writing nothing, for a channel count outside 0-64, a filter above 6, an
// alpha index not below the channel count, or work memory the allocator does not give.
int Resample(const ResampleParameters& parameters);

// The kernel of filter 6 at x.
float NonNegativeMitchellKernel(float x);

// Resamples source into destination, both of one working format (Alpha8, RGB24, BGR24,
// RGBA32, BGRA32, ARGB32, R16, RGBFloat, ARGBFloat or RGBAFloat): clamped edges, linear
// colour, alpha taken as premultiplied, and per axis filter 3 when enlarging, else 5 (6 for
// floating-point formats). False, writing nothing, for other or differing formats, views
// without data, or a failed resize.
bool ResampleImage(const ImageView& source, const ImageView& destination);
