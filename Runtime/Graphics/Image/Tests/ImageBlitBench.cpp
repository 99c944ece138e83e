// BlitImage mode 0 of 1024 x 1024 images through the block converters against the same
// conversion with the per-pixel converters only (ARGB32 -> RGBA32, RGB24 -> ARGB32,
// RFloat -> R8), and mode 3 (1024 x 1024 -> 512 x 512 RGBA32) against the unpatched
// resampler called directly with the same parameters.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageConverters.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBIR_ASSERT(condition) ((void)0)
#include <stb/stb_image_resize.h>

namespace ImageBlitBenchDetail
{
struct Images
{
    Images(int32_t from, int32_t to, int32_t sourceSize, int32_t destinationSize)
        : source(size_t(GetBytesPerPixel(from)) * sourceSize * sourceSize),
          destination(size_t(GetBytesPerPixel(to)) * destinationSize * destinationSize)
    {
        std::mt19937 random(3);
        for (uint8_t& b : source)
            b = uint8_t(random());
        if (from == kTexFormatRFloat)
        {
            float* values = reinterpret_cast<float*>(source.data());
            for (size_t i = 0; i < source.size() / 4; ++i)
                values[i] = float(random() % 1000) / 999.0f;
        }
        sourceView = ImageView(sourceSize, sourceSize, GetBytesPerPixel(from) * sourceSize, from, source.data());
        destinationView = ImageView(destinationSize, destinationSize, GetBytesPerPixel(to) * destinationSize, to, destination.data());
    }
    std::vector<uint8_t> source, destination;
    ImageView sourceView, destinationView;
};

const int32_t kPairs[][2] = {{kTexFormatARGB32, kTexFormatRGBA32}, {kTexFormatRGB24, kTexFormatARGB32}, {kTexFormatRFloat, kTexFormatR8}};

void BM_BlitImageConvert(benchmark::State& state)
{
    const int32_t* pair = kPairs[state.range(0)];
    Images images(pair[0], pair[1], 1024, 1024);
    for (auto _ : state)
    {
        BlitImage(images.destinationView, images.sourceView, kImageBlitCopy);
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_BlitImageConvert)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The baseline: the same rows through the per-pixel converter of the same table entry.
void BM_PerPixelConvert(benchmark::State& state)
{
    const int32_t* pair = kPairs[state.range(0)];
    Images images(pair[0], pair[1], 1024, 1024);
    EnsureImageConvertersRegistered();
    const RowFunctionEntry entry = GetFormatConverterEntry(pair[0], pair[1]);
    for (auto _ : state)
    {
        ImageRowArgs args = {};
        args.sourcePixelSize = uint8_t(GetBytesPerPixel(pair[0]));
        args.destinationPixelSize = uint8_t(GetBytesPerPixel(pair[1]));
        args.count = 1024;
        for (int32_t r = 0; r < 1024; ++r)
        {
            args.source = images.sourceView.GetRow(r);
            args.destination = images.destinationView.GetRow(r);
            entry.general(args);
        }
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_PerPixelConvert)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_BlitImageHighQuality(benchmark::State& state)
{
    Images images(kTexFormatRGBA32, kTexFormatRGBA32, 1024, 512);
    for (auto _ : state)
    {
        BlitImage(images.destinationView, images.sourceView, kImageBlitHighQuality);
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_BlitImageHighQuality)->Unit(benchmark::kMillisecond);

// The baseline: the library's resize with the parameters mode 3 passes.
void BM_ResizeDirect(benchmark::State& state)
{
    Images images(kTexFormatRGBA32, kTexFormatRGBA32, 1024, 512);
    for (auto _ : state)
    {
        stbir_resize(images.source.data(), 1024, 1024, 4096, images.destination.data(), 512, 512, 2048, STBIR_TYPE_UINT8, 4, 3,
            STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL,
            STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_ResizeDirect)->Unit(benchmark::kMillisecond);
}
