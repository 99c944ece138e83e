// Bilinear ScaleImage of ARGB32 images (1024 x 1024 to 512 x 512, 256 x 256 to 1024 x 1024)
// against a plain loop computing the same formula channel by channel over the same images.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ScaleImage.h"

namespace ScaleImageBenchDetail
{
struct Images
{
    Images(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
        : source(size_t(sw) * sh * 4), destination(size_t(dw) * dh * 4)
    {
        std::mt19937 random(3);
        for (uint8_t& b : source)
            b = uint8_t(random());
        sourceView = ImageView(sw, sh, sw * 4, 5, source.data());
        destinationView = ImageView(dw, dh, dw * 4, 5, destination.data());
    }
    std::vector<uint8_t> source, destination;
    ImageView sourceView, destinationView;
};

void Axis(int32_t s, int32_t d, uint32_t& start, uint32_t& step)
{
    if (d < s)
    {
        step = uint32_t(int64_t(s) * 65536 / d);
        start = (step >> 1) - 32768;
    }
    else
    {
        step = uint32_t(int64_t(s - 1) * 65536 / (d > 1 ? d - 1 : 1));
        start = 0;
    }
}

// The baseline: every channel of every pixel with the two truncating steps, clamping the
// neighbours at the image's edges.
void PlainScale(const ImageView& s, const ImageView& d)
{
    uint32_t startX, stepX, startY, stepY;
    Axis(s.width, d.width, startX, stepX);
    Axis(s.height, d.height, startY, stepY);
    for (int32_t r = 0; r < d.height; ++r)
    {
        const uint32_t y = startY + uint32_t(r) * stepY;
        const int32_t top = int32_t(y >> 16), bottom = top + 1 < s.height ? top + 1 : top;
        const uint32_t wy = (y & 0xFFFF) >> 8;
        const uint8_t* rowA = s.GetRow(top);
        const uint8_t* rowB = s.GetRow(bottom);
        uint8_t* out = d.GetRow(r);
        uint32_t x = startX;
        for (int32_t c = 0; c < d.width; ++c, x += stepX)
        {
            const int32_t i = int32_t(x >> 16), right = i + 1 < s.width ? i + 1 : i;
            const uint32_t fx = (x >> 8) & 0xFF;
            for (int ch = 0; ch < 4; ++ch)
            {
                const uint32_t hA = (rowA[i * 4 + ch] * (256 - fx) + rowA[right * 4 + ch] * fx) >> 8;
                const uint32_t hB = (rowB[i * 4 + ch] * (256 - fx) + rowB[right * 4 + ch] * fx) >> 8;
                out[c * 4 + ch] = uint8_t((hA * (256 - wy) + hB * wy) >> 8);
            }
        }
    }
}

void BM_ScaleImageBilinear(benchmark::State& state)
{
    Images images(int32_t(state.range(0)), int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(1)));
    for (auto _ : state)
    {
        ScaleImage(images.sourceView, images.destinationView, kImageBlitBilinear);
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_ScaleImageBilinear)->Args({1024, 512})->Args({256, 1024})->Unit(benchmark::kMicrosecond);

void BM_PlainChannelLoop(benchmark::State& state)
{
    Images images(int32_t(state.range(0)), int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(1)));
    for (auto _ : state)
    {
        PlainScale(images.sourceView, images.destinationView);
        benchmark::DoNotOptimize(images.destination.data());
    }
}
BENCHMARK(BM_PlainChannelLoop)->Args({1024, 512})->Args({256, 1024})->Unit(benchmark::kMicrosecond);
}
