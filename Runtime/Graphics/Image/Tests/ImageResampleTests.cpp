#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageResample.h"

// The unpatched library, private to this file, as the reference for filters 0 to 5.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBIR_ASSERT(condition) ((void)0)
#include <stb/stb_image_resize.h>

namespace ImageResampleTestsDetail
{
// Counts the work blocks of each call.
struct CountingAllocator
{
    static void* Allocate(size_t size, void* user)
    {
        CountingAllocator& self = *static_cast<CountingAllocator*>(user);
        ++self.allocations;
        self.open++;
        return ::operator new(size);
    }
    static void Free(void* pointer, void* user)
    {
        static_cast<CountingAllocator*>(user)->open--;
        ::operator delete(pointer);
    }
    int allocations = 0;
    int open = 0;
    ImageResampleAllocator hook{&Allocate, &Free, this};
};

ResampleParameters Params(const void* in, int inW, int inH, void* out, int outW, int outH, int channels, int type, int filter)
{
    const int size = type == kResampleFloat ? 4 : type == kResampleUInt16 ? 2 : 1;
    ResampleParameters p = {};
    p.input = in;
    p.inputWidth = inW;
    p.inputHeight = inH;
    p.inputRowBytes = inW * channels * size;
    p.output = out;
    p.outputWidth = outW;
    p.outputHeight = outH;
    p.outputRowBytes = outW * channels * size;
    p.dataType = type;
    p.channels = channels;
    p.alphaChannel = -1;
    p.flags = 0;
    p.edgeHorizontal = p.edgeVertical = kResampleEdgeClamp;
    p.filterHorizontal = p.filterVertical = filter;
    return p;
}

TEST(ImageResampleTests, FilterSixIsTheLiftedMitchellKernel)
{
    EXPECT_NEAR(0.7429, NonNegativeMitchellKernel(0.0f), 1e-4);
    EXPECT_NEAR(0.1, NonNegativeMitchellKernel(1.0f), 1e-6);
    EXPECT_NEAR(0.1, NonNegativeMitchellKernel(-1.0f), 1e-6);
    EXPECT_GT(NonNegativeMitchellKernel(1.5f), 0.0f);
    EXPECT_EQ(0.0f, NonNegativeMitchellKernel(2.0f));
    // Its integral over the support is 1.
    double sum = 0;
    for (int i = -20000; i < 20000; ++i)
        sum += NonNegativeMitchellKernel((i + 0.5f) / 10000.0f) / 10000.0;
    EXPECT_NEAR(1.0, sum, 1e-4);
}

TEST(ImageResampleTests, FilterSixNeverRingsBelowZero)
{
    // An RGBAFloat row with a sharp 0/1 edge, shrunk 16 -> 5.
    std::vector<float> input(16 * 4);
    for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 4; ++c)
            input[x * 4 + c] = x < 8 ? 0.0f : 1.0f;
    float lowest[2];
    const int filters[2] = {6, 5};
    for (int i = 0; i < 2; ++i)
    {
        std::vector<float> output(5 * 4, -9.0f);
        ASSERT_EQ(1, Resample(Params(input.data(), 16, 1, output.data(), 5, 1, 4, kResampleFloat, filters[i])));
        lowest[i] = *std::min_element(output.begin(), output.end());
    }
    EXPECT_GE(lowest[0], 0.0f);
    EXPECT_LT(lowest[1], 0.0f);
}

TEST(ImageResampleTests, BadParametersFailLeavingTheOutputUntouched)
{
    std::vector<uint8_t> input(8 * 8 * 65, 100);
    const struct
    {
        int channels, filter, alpha;
    } cases[] = {{4, 7, -1}, {65, 5, -1}, {-1, 5, -1}, {4, 5, 4}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> output(4 * 4 * 65, 0xEE);
        ResampleParameters p = Params(input.data(), 8, 8, output.data(), 4, 4, c.channels, kResampleUInt8, c.filter);
        p.alphaChannel = c.alpha;
        EXPECT_EQ(0, Resample(p)) << c.channels << " " << c.filter;
        EXPECT_EQ(std::vector<uint8_t>(output.size(), 0xEE), output);
    }
}

TEST(ImageResampleTests, FiltersZeroToFiveGiveTheUnpatchedLibrarysBytes)
{
    std::mt19937 random(5);
    std::vector<uint8_t> input(13 * 11 * 4);
    for (uint8_t& b : input)
        b = uint8_t(random());
    for (int filter = 0; filter <= 5; ++filter)
    {
        for (auto [w, h] : {std::pair{6, 5}, std::pair{29, 17}})
        {
            std::vector<uint8_t> ours(size_t(w) * h * 4), theirs(ours.size());
            ResampleParameters p = Params(input.data(), 13, 11, ours.data(), w, h, 4, kResampleUInt8, filter);
            p.alphaChannel = 3;
            ASSERT_EQ(1, Resample(p));
            ASSERT_EQ(1, stbir_resize(input.data(), 13, 11, 13 * 4, theirs.data(), w, h, w * 4, STBIR_TYPE_UINT8, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, stbir_filter(filter), stbir_filter(filter), STBIR_COLORSPACE_LINEAR,
                             nullptr));
            EXPECT_EQ(theirs, ours) << "filter " << filter << " to " << w << "x" << h;
        }
    }
}

TEST(ImageResampleTests, EachCallTakesOneWorkBlock)
{
    std::vector<uint8_t> input(32 * 32 * 4, 7), output(8 * 8 * 4);
    CountingAllocator counter;
    ResampleParameters p = Params(input.data(), 32, 32, output.data(), 8, 8, 4, kResampleUInt8, 5);
    p.allocator = &counter.hook;
    ASSERT_EQ(1, Resample(p));
    EXPECT_EQ(1, counter.allocations);
    EXPECT_EQ(0, counter.open);
}

// 64 x 64 RGBA4444 to 32 x 32: no working format is either side, 13 selects RGBA32, and both
// conversions happen around the resize.
TEST(ImageResampleTests, HighQualityBlitsWorkThroughAWorkingFormat)
{
    std::mt19937 random(9);
    std::vector<uint8_t> source(64 * 64 * 2), destination(32 * 32 * 2);
    for (uint8_t& b : source)
        b = uint8_t(random());
    const ImageView sourceView(64, 64, 128, kTexFormatRGBA4444, source.data());
    BlitImage(ImageView(32, 32, 64, kTexFormatRGBA4444, destination.data()), sourceView, kImageBlitHighQuality);

    ImageBuffer wide(64, 64, kTexFormatRGBA32), narrow(32, 32, kTexFormatRGBA32), expected(32, 32, kTexFormatRGBA4444);
    BlitImage(wide, sourceView, kImageBlitCopy);
    ASSERT_TRUE(ResampleImage(wide, narrow));
    BlitImage(expected, narrow, kImageBlitCopy);
    EXPECT_EQ(0, memcmp(expected.data, destination.data(), destination.size()));

    // Alpha8's one channel is its alpha: resampled, not refused.
    ImageBuffer alphaIn(8, 8, kTexFormatAlpha8), alphaOut(4, 4, kTexFormatAlpha8);
    memset(alphaIn.data, 200, 64);
    EXPECT_TRUE(ResampleImage(alphaIn, alphaOut));
    EXPECT_EQ(200, alphaOut.data[5]);
    EXPECT_FALSE(ResampleImage(alphaIn, narrow));
}
}
