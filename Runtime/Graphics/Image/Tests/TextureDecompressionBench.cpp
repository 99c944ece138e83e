// ASTC 4x4 decoding of a 2048 x 2048 image through DecodeCompressedImage against one direct
// astc-encoder decode of the same blocks into the same pixels (goal: at least 0.9 of the
// direct speed). The blocks are compressed once, at the fastest preset, from a gradient
// with noise.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/TextureDecompression.h"

#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

namespace TextureDecompressionBenchDetail
{
constexpr int kSide = 2048;

struct ASTCImage
{
    ASTCImage() : blocks(size_t(kSide / 4) * (kSide / 4) * 16), pixels(size_t(kSide) * kSide * 4)
    {
        std::mt19937 random(5);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                uint8_t* p = pixels.data() + (size_t(y) * kSide + x) * 4;
                p[0] = uint8_t(x / 8 + random() % 8);
                p[1] = uint8_t(y / 8);
                p[2] = uint8_t((x + y) / 16);
                p[3] = 255;
            }
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context_alloc(&config, 1, &context);
        void* slices[1] = {pixels.data()};
        astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
    }
    ~ASTCImage() { astcenc_context_free(context); }
    std::vector<uint8_t> blocks, pixels;
    astcenc_context* context = nullptr;
};

ASTCImage& GetImage()
{
    static ASTCImage image;
    return image;
}
}

static void BM_ASTCDecodeDirect(benchmark::State& state)
{
    using namespace TextureDecompressionBenchDetail;
    ASTCImage& data = GetImage();
    void* slices[1] = {data.pixels.data()};
    astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(data.context, data.blocks.data(), data.blocks.size(), &image, &identity, 0);
        benchmark::DoNotOptimize(data.pixels.data());
    }
}
BENCHMARK(BM_ASTCDecodeDirect)->Unit(benchmark::kMillisecond);

static void BM_ASTCDecodeCompressedImage(benchmark::State& state)
{
    using namespace TextureDecompressionBenchDetail;
    ASTCImage& data = GetImage();
    for (auto _ : state)
    {
        DecodeCompressedImage(48, 4, kSide, kSide, data.blocks.data(), data.blocks.size(), kSide, kSide, data.pixels.data());
        benchmark::DoNotOptimize(data.pixels.data());
    }
}
BENCHMARK(BM_ASTCDecodeCompressedImage)->Unit(benchmark::kMillisecond);
