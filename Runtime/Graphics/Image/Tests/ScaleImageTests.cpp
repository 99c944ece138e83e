#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Graphics/Image/ScaleImage.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScaleImageTestsDetail
{
// The conversions these tests register, each logging its name and the rows it read.
struct ConversionLog
{
    static inline std::map<std::string, int> calls;
    static inline std::vector<const uint8_t*> sourceRows;
    static void Note(const char* name, const ImageRowArgs& args)
    {
        ++calls[name];
        sourceRows.push_back(args.source);
    }
};

// Pixels as (A, R, G, B) bytes, the layout of format 5.
template<int FromFormat>
void ReadArgb(const uint8_t* p, uint8_t argb[4])
{
    if constexpr (FromFormat == 4)
        argb[0] = p[3], argb[1] = p[0], argb[2] = p[1], argb[3] = p[2];
    else if constexpr (FromFormat == 3)
        argb[0] = 255, argb[1] = p[0], argb[2] = p[1], argb[3] = p[2];
    else if constexpr (FromFormat == 1002)
    {
        const uint16_t w = uint16_t(p[0] | p[1] << 8);
        argb[0] = (w >> 15) ? 255 : 0, argb[1] = uint8_t(((w >> 10) & 31) << 3), argb[2] = uint8_t(((w >> 5) & 31) << 3),
        argb[3] = uint8_t((w & 31) << 3);
    }
}

template<int ToFormat>
void WriteArgb(uint8_t* p, const uint8_t argb[4])
{
    if constexpr (ToFormat == 4)
        p[0] = argb[1], p[1] = argb[2], p[2] = argb[3], p[3] = argb[0];
    else if constexpr (ToFormat == 3)
        p[0] = argb[1], p[1] = argb[2], p[2] = argb[3];
    else if constexpr (ToFormat == 7 || ToFormat == 1002)
    {
        const uint16_t w = ToFormat == 7 ? uint16_t((argb[1] >> 3) << 11 | (argb[2] >> 2) << 5 | argb[3] >> 3)
                                         : uint16_t((argb[0] >> 7) << 15 | (argb[1] >> 3) << 10 | (argb[2] >> 3) << 5 | argb[3] >> 3);
        p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
    }
}

template<int FromFormat>
void ToArgb(const ImageRowArgs& args)
{
    ConversionLog::Note(("to5 from " + std::to_string(FromFormat)).c_str(), args);
    for (uint64_t i = 0; i < args.count; ++i)
        ReadArgb<FromFormat>(args.source + i * args.sourcePixelSize, args.destination + i * 4);
}

template<int ToFormat>
void FromArgb(const ImageRowArgs& args)
{
    ConversionLog::Note(("from5 to " + std::to_string(ToFormat)).c_str(), args);
    for (uint64_t i = 0; i < args.count; ++i)
        WriteArgb<ToFormat>(args.destination + i * args.destinationPixelSize, args.source + i * 4);
}

class ScaleImageTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureImageConvertersRegistered();
        Register(4, 5, &ToArgb<4>);
        Register(3, 5, &ToArgb<3>);
        Register(1002, 5, &ToArgb<1002>);
        Register(5, 4, &FromArgb<4>);
        Register(5, 3, &FromArgb<3>);
        Register(5, 7, &FromArgb<7>);
        Register(5, 1002, &FromArgb<1002>);
        ConversionLog::calls.clear();
        ConversionLog::sourceRows.clear();
    }
    void TearDown() override
    {
        for (auto it = m_Registered.rbegin(); it != m_Registered.rend(); ++it)
            RegisterFormatConverter(it->from, it->to, it->previous);
    }
    void Register(int32_t from, int32_t to, ImageRowFunction f)
    {
        const RowFunctionEntry previous = GetFormatConverterEntry(from, to);
        // A null function removes the conversion.
        ASSERT_TRUE(RegisterFormatConverter(from, to, RowFunctionEntry{f, nullptr, 0, 0}));
        m_Registered.push_back({from, to, previous});
    }

    // The built-in converters these tests replace, restored afterwards.
    struct Replaced
    {
        int32_t from, to;
        RowFunctionEntry previous;
    };
    std::vector<Replaced> m_Registered;
};

// An image whose pixels end exactly where its allocation ends, so that a read past the
// last pixel is caught.
struct TestImage
{
    TestImage(int32_t format, int32_t width, int32_t height, uint8_t fill = 0)
        : pixels(size_t(GetBytesPerPixel(format)) * width * height, fill)
    {
        view = ImageView(width, height, GetBytesPerPixel(format) * width, format, pixels.data());
    }
    std::vector<uint8_t> pixels;
    ImageView view;
};

TEST_F(ScaleImageTests, SamplingPositionsFollowTheModeAndDirection)
{
    const struct
    {
        int mode;
        std::vector<uint8_t> source, expected;
    } cases[] = {
        {kImageBlitBilinear, {10, 21}, {10, 15, 21}},          // 2 to 3: first, truncated mean, second
        {kImageBlitBilinear, {0, 100, 200, 40}, {50, 120}},    // 4 to 2: from 0x8000 by 0x20000
        {kImageBlitBilinear, {0, 100, 200}, {25, 175}},        // 3 to 2: from 0x4000 by 0x18000
        {kImageBlitBilinear, {77}, {77, 77, 77, 77}},          // 1 to 4 repeats the pixel
        {kImageBlitBilinear, {1, 2, 3}, {1, 2, 3}},            // equal widths map one to one
        {kImageBlitPoint, {10, 11, 12, 13}, {11, 13}},         // 4 to 2 picks 1 and 3
        {kImageBlitPoint, {10, 11}, {10, 10, 11, 11}},         // 2 to 4 picks 0, 0, 1, 1
        {kImageBlitPoint, {10, 11, 12}, {10, 12}},             // 3 to 2 picks 0 and 2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source.size() << " to " << c.expected.size() << " mode " << c.mode);
        TestImage source(63, int32_t(c.source.size()), 1), destination(63, int32_t(c.expected.size()), 1);
        source.pixels = c.source;
        source.view.data = source.pixels.data();
        ASSERT_TRUE(ScaleImage(source.view, destination.view, c.mode));
        EXPECT_EQ(c.expected, destination.pixels);
    }
}

TEST_F(ScaleImageTests, TheLastRowsOfAnEnlargementUseTheLastSourceRowTwice)
{
    // Two rows to three, read in place and through a conversion: the last destination row
    // lies on source row 1 and reads no row below it.
    TestImage source(63, 1, 2), destination(63, 1, 3);
    source.pixels = {0, 100};
    ASSERT_TRUE(ScaleImage(source.view, destination.view, kImageBlitBilinear));
    EXPECT_EQ((std::vector<uint8_t>{0, 50, 100}), destination.pixels);

    TestImage rgba(4, 1, 2), argb(5, 1, 3);
    rgba.pixels = {0, 0, 0, 0, 100, 100, 100, 100};
    ASSERT_TRUE(ScaleImage(rgba.view, argb.view, kImageBlitBilinear));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 50, 50, 50, 50, 100, 100, 100, 100}), argb.pixels);
    EXPECT_EQ(2u, ConversionLog::sourceRows.size());
}

TEST_F(ScaleImageTests, RoutesInterpolateInTheChosenFormatAndConvertOnlyWhereNeeded)
{
    const struct
    {
        int32_t from, to;
        int32_t fromWidth, toWidth;
        int mode;
        std::map<std::string, int> calls; // conversions per row
    } cases[] = {
        // Point sampling interpolates in the wider image's format.
        {4, 3, 4, 2, kImageBlitPoint, {{"to5 from 4", 1}, {"from5 to 3", 1}}},
        {4, 3, 2, 4, kImageBlitPoint, {{"to5 from 4", 1}, {"from5 to 3", 1}}},
        // ARGB32 to 565 interpolates in ARGB32 and converts only the output.
        {5, 7, 4, 2, kImageBlitBilinear, {{"from5 to 7", 1}}},
        // 1002 has no bilinear kernel: ARGB32 with both conversions.
        {1002, 1002, 4, 2, kImageBlitBilinear, {{"to5 from 1002", 1}, {"from5 to 1002", 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " widths " << c.fromWidth << " -> " << c.toWidth);
        ConversionLog::calls.clear();
        TestImage source(c.from, c.fromWidth, 1, 0x5A), destination(c.to, c.toWidth, 1);
        ASSERT_TRUE(ScaleImage(source.view, destination.view, c.mode));
        EXPECT_EQ(c.calls, ConversionLog::calls);
    }

    // Which side converts shows where the point kernel ran: with the source wider, only
    // the output is converted (RGBA32 to RGB24 goes through ARGB32, so both steps run on
    // the output); with the destination wider, only the input.
    ConversionLog::sourceRows.clear();
    TestImage wide(4, 4, 1, 0x11), narrow(3, 2, 1);
    ASSERT_TRUE(ScaleImage(wide.view, narrow.view, kImageBlitPoint));
    EXPECT_NE(wide.pixels.data(), ConversionLog::sourceRows.front());
    ConversionLog::sourceRows.clear();
    TestImage small(4, 2, 1, 0x11), large(3, 4, 1);
    ASSERT_TRUE(ScaleImage(small.view, large.view, kImageBlitPoint));
    EXPECT_EQ(small.pixels.data(), ConversionLog::sourceRows.front());
}

TEST_F(ScaleImageTests, EachSourceRowIsConvertedOnce)
{
    for (auto [fromHeight, toHeight] : {std::pair{3, 7}, {8, 3}, {5, 5}, {4, 9}})
    {
        SCOPED_TRACE(testing::Message() << fromHeight << " -> " << toHeight);
        ConversionLog::sourceRows.clear();
        TestImage source(4, 3, fromHeight, 0x20), destination(5, 5, toHeight);
        ASSERT_TRUE(ScaleImage(source.view, destination.view, kImageBlitBilinear));
        std::set<const uint8_t*> distinct(ConversionLog::sourceRows.begin(), ConversionLog::sourceRows.end());
        EXPECT_EQ(distinct.size(), ConversionLog::sourceRows.size());
        EXPECT_LE(ConversionLog::sourceRows.size(), size_t(fromHeight));
    }
}

TEST_F(ScaleImageTests, TwoChannelImagesKeepRedLowAndGreenHigh)
{
    TestImage source(62, 2, 1), destination(62, 3, 1);
    source.pixels = {10, 200, 20, 100};
    ASSERT_TRUE(ScaleImage(source.view, destination.view, kImageBlitBilinear));
    EXPECT_EQ((std::vector<uint8_t>{10, 200, 15, 150, 20, 100}), destination.pixels);
}

// The rule of the 8-bit kernels, one channel at a time.
uint8_t ReferenceChannel(const TestImage& image, uint32_t x, uint32_t y, int channel)
{
    const int32_t w = image.view.width, h = image.view.height;
    const int32_t i = int32_t(x >> 16), top = int32_t(y >> 16);
    const int32_t right = i + 1 < w ? i + 1 : i, bottom = top + 1 < h ? top + 1 : top;
    auto at = [&](int32_t px, int32_t row) { return uint32_t(image.pixels[(size_t(row) * w + px) * 4 + channel]); };
    const uint32_t fx = (x >> 8) & 0xFF, wy = (y & 0xFFFF) >> 8;
    const uint32_t hA = (at(i, top) * (256 - fx) + at(right, top) * fx) >> 8;
    const uint32_t hB = (at(i, bottom) * (256 - fx) + at(right, bottom) * fx) >> 8;
    return uint8_t((hA * (256 - wy) + hB * wy) >> 8);
}

TEST_F(ScaleImageTests, BilinearScalesEqualTheChannelRuleOnRandomImages)
{
    std::mt19937 random(7);
    for (auto [sw, sh, dw, dh] : {std::tuple{17, 9, 40, 23}, {40, 23, 17, 9}, {33, 5, 33, 12}, {5, 30, 64, 7}})
    {
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << dw << "x" << dh);
        TestImage source(5, sw, sh), destination(5, dw, dh);
        for (uint8_t& b : source.pixels)
            b = uint8_t(random());
        ASSERT_TRUE(ScaleImage(source.view, destination.view, kImageBlitBilinear));
        const uint32_t stepX = dw < sw ? uint32_t(sw * 65536 / dw) : uint32_t((sw - 1) * 65536 / (dw > 1 ? dw - 1 : 1));
        const uint32_t startX = dw < sw ? (stepX >> 1) - 32768 : 0;
        const uint32_t stepY = dh < sh ? uint32_t(sh * 65536 / dh) : uint32_t((sh - 1) * 65536 / (dh > 1 ? dh - 1 : 1));
        const uint32_t startY = dh < sh ? (stepY >> 1) - 32768 : 0;
        int mismatches = 0;
        for (int32_t r = 0; r < dh; ++r)
            for (int32_t c = 0; c < dw; ++c)
                for (int ch = 0; ch < 4; ++ch)
                    mismatches += destination.pixels[(size_t(r) * dw + c) * 4 + ch] !=
                        ReferenceChannel(source, startX + uint32_t(c) * stepX, startY + uint32_t(r) * stepY, ch);
        EXPECT_EQ(0, mismatches);
    }
}

TEST_F(ScaleImageTests, RefusalsLogAndWriteNothing)
{
    const struct
    {
        int32_t from, to, fromWidth, toWidth;
        int mode;
        bool nullData;
        const char* message;
    } cases[] = {
        // With RG16 -> ARGB32 and ARGB32 -> R16 removed below.
        {62, 4, 2, 3, kImageBlitBilinear, false, "Remapping between formats 62 -> 4 is not supported"},
        {4, 9, 2, 3, kImageBlitBilinear, false, "Remapping between formats 4 -> 9 is not supported"},
        {5, 5, 2, 3, 0, false, "ScaleImage: filter mode 0 is not supported"},
        {5, 5, 2, 3, 3, false, "ScaleImage: filter mode 3 is not supported"},
        {5, 5, 0, 3, kImageBlitBilinear, false, "ScaleImage: cannot scale a 0x1 image of format 5 into a 3x1 image of format 5"},
        {5, 5, 2, 32768, kImageBlitPoint, false, "ScaleImage: cannot scale a 2x1 image of format 5 into a 32768x1 image of format 5"},
        {5, 5, 2, 3, kImageBlitPoint, true, "ScaleImage: cannot scale a 2x1 image of format 5 into a 3x1 image of format 5"},
        {21, 5, 2, 3, kImageBlitPoint, false, "Remapping between formats 21 -> 5 is not supported"}, // no slot
        {0, 5, 2, 3, kImageBlitPoint, false, "ScaleImage: cannot scale a 2x1 image of format 0 into a 3x1 image of format 5"},
    };
    Register(62, 5, nullptr);
    Register(5, 9, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        TestImage source(c.from, c.fromWidth, 1, 0x10), destination(c.to, 3, 1, 0xAB);
        destination.view.width = c.toWidth;
        if (c.nullData)
            source.view.data = nullptr;
        const std::vector<uint8_t> before = destination.pixels;
        LogCapture log;
        EXPECT_FALSE(ScaleImage(source.view, destination.view, c.mode));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(c.message, log.Messages()[0]);
        EXPECT_EQ(before, destination.pixels);
    }
}
}
