#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Testing/LogCapture.h"

namespace ImageBlitTestsDetail
{
// Pixels that end exactly at the allocation's end.
struct Pixels
{
    Pixels(int32_t format, int32_t width, int32_t height, uint8_t fill = 0)
        : bytes(size_t(GetBytesPerPixel(format)) * width * height, fill),
          view(width, height, GetBytesPerPixel(format) * width, format, bytes.data())
    {
    }
    template<typename T>
    T At(int32_t x, int32_t y) const
    {
        T v;
        memcpy(&v, bytes.data() + size_t(y) * view.rowBytes + size_t(x) * sizeof(T), sizeof(T));
        return v;
    }
    std::vector<uint8_t> bytes;
    ImageView view;
};

std::vector<uint8_t> Sequence(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

TEST(ImageViewTests, ViewsOfInvalidImagesHaveNoData)
{
    uint8_t pixels[64] = {};
    EXPECT_EQ(nullptr, ImageView(4, 4, 16, 10, pixels).data);   // compressed
    EXPECT_EQ(nullptr, ImageView(4, 4, 4, 1001, pixels).data);  // Luminance8
    EXPECT_EQ(nullptr, ImageView(0, 4, 16, 4, pixels).data);
    EXPECT_TRUE(ImageView(4, 4, 16, 4, pixels).IsValid());
    EXPECT_TRUE(ImageView(2, 2, 4, 1002, pixels).IsValid());
}

TEST(ImageViewTests, SubViewsClampToTheImage)
{
    uint8_t pixels[8 * 8 * 4] = {};
    const ImageView view(8, 8, 32, 4, pixels);
    const ImageView left = view.GetSubView(-2, 0, 4, 4);
    EXPECT_EQ(pixels, left.data);
    EXPECT_EQ(4, left.width);
    const ImageView corner = view.GetSubView(6, 6, 4, 4);
    EXPECT_EQ(2, corner.width);
    EXPECT_EQ(2, corner.height);
    EXPECT_EQ(pixels + 6 * 32 + 6 * 4, corner.data);
    EXPECT_EQ(32, corner.rowBytes);
    EXPECT_EQ(nullptr, view.GetSubView(8, 0, 4, 4).data);
    const ImageView empty = ImageView().GetSubView(0, 0, 1, 1);
    EXPECT_EQ(0, empty.width);
    EXPECT_EQ(nullptr, empty.data);
}

TEST(ImageViewTests, BottomUpViewsAddressRowsBackwards)
{
    uint8_t pixels[3 * 4] = {};
    const ImageView view(4, 3, -4, 63, pixels + 8);
    EXPECT_EQ(pixels + 8, view.GetRow(0));
    EXPECT_EQ(pixels + 4, view.GetRow(1));
    EXPECT_EQ(pixels, view.GetRow(2));
}

TEST(ImageViewTests, BuffersOwnAlignedPixelsWithZeroedTrailingBytes)
{
    ImageBuffer buffer(3, 3, 3);
    ASSERT_NE(nullptr, buffer.data);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.data) % 16);
    EXPECT_EQ(9, buffer.rowBytes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, buffer.data[27 + i]);
    ImageBuffer invalid(4, 4, 10);
    EXPECT_EQ(nullptr, invalid.data);

    ImageBuffer reused(4, 4, 4);
    uint8_t* const first = reused.data;
    reused.SetFormat(2, 2, 4, false);
    EXPECT_EQ(first, reused.data);
    EXPECT_EQ(8, reused.rowBytes);
    ImageBuffer replaced(4, 4, 4);
    replaced.SetFormat(2, 2, 4, true);
    ASSERT_NE(nullptr, replaced.data);
    EXPECT_EQ(2, replaced.width);

    Pixels source(4, 2, 2);
    source.bytes = Sequence(16);
    ImageBuffer converted;
    converted.ConvertFrom(ImageView(2, 2, 8, 4, source.bytes.data()), 2, 2, 5, kImageBlitCopy);
    EXPECT_EQ(4, converted.data[0]); // ARGB32 alpha from RGBA32 byte 3
    converted.ResizeAndConvert(2, 2, 4, kImageBlitCopy);
    EXPECT_EQ(0, memcmp(source.bytes.data(), converted.data, 16));
    ImageBuffer copy;
    copy.CopyFrom(converted, false);
    EXPECT_EQ(0, memcmp(source.bytes.data(), copy.data, 16));
}

TEST(ImageBlitTests, UnscaledBlitsCopyTheCommonTopLeftArea)
{
    // Any mode but 1 and 2 copies without scaling.
    for (int mode : {0, 7})
    {
        Pixels source(63, 4, 4), destination(63, 2, 3);
        source.bytes = Sequence(16);
        source.view.data = source.bytes.data();
        BlitImageCore(source.view, destination.view, mode);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 5, 6, 9, 10}), destination.bytes) << mode;
    }
    // Equal sizes never scale: modes 1 and 2 copy as well.
    for (int mode : {1, 2})
    {
        Pixels source(63, 2, 2), destination(63, 2, 2);
        source.bytes = {1, 2, 3, 4};
        source.view.data = source.bytes.data();
        BlitImageCore(source.view, destination.view, mode);
        EXPECT_EQ(source.bytes, destination.bytes);
    }
    // Different formats: converted pixel by pixel, alpha dropped.
    Pixels rgba(4, 4, 4), rgb(3, 2, 2);
    rgba.bytes = Sequence(64);
    rgba.view.data = rgba.bytes.data();
    BlitImage(rgb.view, rgba.view, 0);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 17, 18, 19, 21, 22, 23}), rgb.bytes);
}

TEST(ImageBlitTests, FloatImagesScaleBilinearly)
{
    Pixels source(18, 4, 1), shrunk(18, 2, 1);
    const float values[] = {0, 1, 2, 3};
    memcpy(source.bytes.data(), values, 16);
    BlitImageCore(source.view, shrunk.view, kImageBlitBilinear);
    EXPECT_FLOAT_EQ(0.5f, shrunk.At<float>(0, 0));
    EXPECT_FLOAT_EQ(2.5f, shrunk.At<float>(1, 0));

    Pixels pair(18, 2, 1), grown(18, 4, 1);
    const float ends[] = {0, 1};
    memcpy(pair.bytes.data(), ends, 8);
    for (int mode : {1, 2})
    {
        BlitImageCore(pair.view, grown.view, mode);
        EXPECT_FLOAT_EQ(0.0f, grown.At<float>(0, 0));
        EXPECT_FLOAT_EQ(21845.0f / 65536, grown.At<float>(1, 0));
        EXPECT_FLOAT_EQ(43690.0f / 65536, grown.At<float>(2, 0));
        EXPECT_FLOAT_EQ(65535.0f / 65536, grown.At<float>(3, 0));
    }
}

TEST(ImageBlitTests, RefusedBlitsLogAndWriteNothing)
{
    const struct
    {
        int32_t from, to, fromWidth, toWidth, mode;
        const char* message;
    } cases[] = {
        {18, 19, 4, 2, 2, "Bilinear floating-point blitter is not supported for different pixel formats"},
        {21, 5, 2, 2, 0, "Remapping between formats 21 -> 5 is not supported"},
        {21, 5, 4, 2, 1, "Remapping between formats 21 -> 5 is not supported"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        Pixels source(c.from, c.fromWidth, 1, 0x3F), destination(c.to, c.toWidth, 1, 0xAB);
        const std::vector<uint8_t> before = destination.bytes;
        LogCapture log;
        BlitImageCore(source.view, destination.view, c.mode);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(c.message, log.Messages()[0]);
        EXPECT_EQ(before, destination.bytes);
    }
}

TEST(ImageBlitTests, MixedFloatRoutesScaleInTheFloatFormat)
{
    // RFloat 8 x 8 into ARGB32 4 x 4: means of 2 x 2 blocks, then converted.
    Pixels source(18, 8, 8), destination(5, 4, 4);
    for (int i = 0; i < 64; ++i)
    {
        const float v = (i % 2 == 0) ? 0.0f : 1.0f;
        memcpy(source.bytes.data() + i * 4, &v, 4);
    }
    BlitImageCore(source.view, destination.view, kImageBlitBilinear);
    EXPECT_EQ(255, destination.bytes[0]);
    EXPECT_EQ(128, destination.bytes[1]); // 0.5 -> 128: scaled before converting

    // ARGB32 4 x 4 into RGBAHalf 8 x 8: converted first, then scaled in halves.
    Pixels argb(5, 4, 4, 255), half(17, 8, 8);
    BlitImageCore(argb.view, half.view, kImageBlitBilinear);
    EXPECT_EQ(0x3C00, half.At<uint16_t>(0, 0));
    EXPECT_EQ(0x3C00, half.At<uint16_t>(31, 7));
}

TEST(ImageBlitTests, PlacedAndFlippedBlits)
{
    Pixels source(63, 3, 3), destination(63, 4, 4);
    source.bytes = Sequence(9);
    source.view.data = source.bytes.data();
    BlitImageRect(source.view, destination.view, -1, -1);
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), destination.bytes);
    Pixels flipped(63, 3, 3);
    BlitImageFlipped(source.view, flipped.view, 0);
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}), flipped.bytes);
    Pixels untouched(63, 3, 3, 0xEE);
    BlitImage(untouched.view, source.view, 4);
    EXPECT_EQ(std::vector<uint8_t>(9, 0xEE), untouched.bytes);
}

TEST(ImageBlitTests, ConcurrentFirstBlitsAllConvert)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([t, &ok] {
            Pixels source(4, 4, 4), destination(5, 2, 3);
            source.bytes = Sequence(64);
            source.view.data = source.bytes.data();
            BlitImageCore(source.view, destination.view, 0);
            ok[t] = destination.bytes[0] == 4 && destination.bytes[1] == 1 && destination.bytes[20] == 40;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(8, 1), ok);
}

TEST(ImageBlitTests, ClearAndFlip)
{
    const struct
    {
        const char* name;
        int32_t format;
        ColorRGBA32 color;
        int flags;
        std::vector<uint8_t> pixel, expected;
    } cases[] = {
        {"565 red", 7, {255, 0, 0, 0}, 1, {0x12, 0x34}, {0x00, 0xF8}},
        {"ARGB32 all", 5, {1, 2, 3, 4}, 3, {9, 9, 9, 9}, {4, 1, 2, 3}},
        {"ARGB32 colour", 5, {1, 2, 3, 4}, 1, {9, 9, 9, 9}, {9, 1, 2, 3}},
        {"ARGB32 alpha", 5, {1, 2, 3, 4}, 2, {9, 9, 9, 9}, {4, 9, 9, 9}},
        {"4444 alpha", 2, {0, 0, 0, 0x80}, 2, {0x21, 0x43}, {0x21, 0x83}},
        {"R16 red", 9, {0xFF, 0, 0, 0}, 1, {0x12, 0x34}, {0x00, 0xFF}},
        {"RGB24 alpha only", 3, {1, 2, 3, 4}, 2, {7, 8, 9}, {7, 8, 9}},
        {"flags 0", 5, {1, 2, 3, 4}, 0, {9, 9, 9, 9}, {9, 9, 9, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pixels image(c.format, 2, 1);
        image.bytes = c.pixel;
        image.bytes.insert(image.bytes.end(), c.pixel.begin(), c.pixel.end());
        image.view.data = image.bytes.data();
        ClearImage(image.view, c.color, c.flags);
        std::vector<uint8_t> expected = c.expected;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(expected, image.bytes);
    }
    for (int32_t format : {20, 22})
    {
        Pixels image(format, 1, 1, 0x11);
        LogCapture log;
        ClearImage(image.view, {1, 2, 3, 4}, 3);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Clearing float images not supported in player", log.Messages()[0]);
        EXPECT_EQ(std::vector<uint8_t>(GetBytesPerPixel(format), 0x11), image.bytes);
    }

    const struct
    {
        int32_t format, width, height;
    } flips[] = {{63, 2, 1}, {63, 2, 3}, {17, 1, 3}, {18, 2, 2}, {3, 3, 3}, {5, 1, 4}};
    for (const auto& f : flips)
    {
        Pixels image(f.format, f.width, f.height);
        image.bytes = Sequence(image.bytes.size());
        image.view.data = image.bytes.data();
        const std::vector<uint8_t> before = image.bytes;
        FlipImageVertical(image.view);
        const size_t row = size_t(image.view.rowBytes);
        for (int32_t y = 0; y < f.height; ++y)
            EXPECT_EQ(0, memcmp(image.bytes.data() + y * row, before.data() + (f.height - 1 - y) * row, row)) << f.format;
    }
}
}
