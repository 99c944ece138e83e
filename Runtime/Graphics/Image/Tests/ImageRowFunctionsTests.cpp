#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Graphics/Image/ImageFormatConversion.h"
#include "Runtime/Graphics/Image/ImageRowFunctions.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/SharedExponentColor.h"
#include "Runtime/Testing/HexBytes.h"
#include "Runtime/Testing/SourceTree.h"

namespace ImageRowFunctionsTestsDetail
{
ImageRowArgs RowArgs(void* out, const void* a, const void* b, uint64_t count, uint32_t x, uint32_t step, uint32_t weight)
{
    ImageRowArgs args = {};
    args.destination = static_cast<uint8_t*>(out);
    args.source = static_cast<const uint8_t*>(a);
    args.sourceBelow = static_cast<const uint8_t*>(b);
    args.count = count;
    args.x = x;
    args.step = step;
    args.weight = weight;
    return args;
}

using KelvoTesting::FromHex;

ImageRowFunction KernelNamed(const std::string& name)
{
    const struct
    {
        const char* name;
        ImageRowFunction kernel;
    } kernels[] = {{"BilinearRow8888", BilinearRow8888}, {"BilinearRow888", BilinearRow888}, {"BilinearRow8", BilinearRow8},
        {"BilinearRow565", BilinearRow565}, {"BilinearRow4444", BilinearRow4444}, {"BilinearRow88", BilinearRow88},
        {"BilinearRow16", BilinearRow16}};
    for (const auto& k : kernels)
    {
        if (name == k.name)
            return k.kernel;
    }
    return nullptr;
}

TEST(ImageRowFunctionsTests, Bilinear8888GivesTheExamplesOfItsRule)
{
    const struct
    {
        uint8_t a0, a1, b0, b1;
        uint32_t x, weight;
        uint8_t expected;
    } cases[] = {
        {100, 200, 0, 0, 0x8000, 0, 150},
        {100, 200, 0, 0, 0x8000, 0x8000, 75},
        {0, 255, 0, 255, 0xFF00, 0, 254}, // the right neighbour never gets the full weight
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.expected));
        const uint8_t a[8] = {c.a0, c.a0, c.a0, c.a0, c.a1, c.a1, c.a1, c.a1};
        const uint8_t b[8] = {c.b0, c.b0, c.b0, c.b0, c.b1, c.b1, c.b1, c.b1};
        uint8_t out[4] = {};
        BilinearRow8888(RowArgs(out, a, b, 1, c.x, 0, c.weight));
        for (uint8_t channel : out)
            EXPECT_EQ(c.expected, channel);
    }
}

TEST(ImageRowFunctionsTests, IntegerKernelsEqualTheTwoStepTruncatingRule)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Graphics/Image/Tests/fixtures/BilinearKernelCases.txt"));
    ASSERT_TRUE(file.good());
    std::string line;
    int cases = 0;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string name, a, b, expected;
        uint64_t count;
        uint32_t x, step, weight;
        in >> name >> count >> x >> step >> weight >> a >> b >> expected;
        SCOPED_TRACE(line.substr(0, 60));
        ImageRowFunction kernel = KernelNamed(name);
        ASSERT_NE(nullptr, kernel);
        const std::vector<uint8_t> rowA = FromHex(a), rowB = FromHex(b), want = FromHex(expected);
        std::vector<uint8_t> out(want.size(), 0xCD);
        kernel(RowArgs(out.data(), rowA.data(), rowB.data(), count, x, step, weight));
        EXPECT_EQ(want, out);
        ++cases;
    }
    EXPECT_EQ(168, cases);
}

TEST(ImageRowFunctionsTests, Bilinear565WeighsTheSixBitFieldWithFiveBits)
{
    // Green 0 and 63 at fraction 0xFC00: 5-bit weights give 63 * 31 / 32 = 61; 6-bit
    // weights would give 63 * 63 / 64 = 62.
    const uint16_t a[2] = {0, 63 << 5};
    uint16_t out = 0xFFFF;
    BilinearRow565(RowArgs(&out, a, a, 1, 0xFC00, 0, 0));
    EXPECT_EQ(61 << 5, out);
}

TEST(ImageRowFunctionsTests, PointKernelsCopyTheSampledPixels)
{
    const uint8_t row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t out[8] = {};
    PointRow24(RowArgs(out, row, nullptr, 2, 0x10000, 0x20000, 0));
    const uint8_t expected24[6] = {4, 5, 6, 10, 11, 12};
    EXPECT_EQ(0, memcmp(expected24, out, 6));
    PointRow16(RowArgs(out, row, nullptr, 4, 0, 0x8000, 0));
    const uint8_t expected16[8] = {1, 2, 1, 2, 3, 4, 3, 4};
    EXPECT_EQ(0, memcmp(expected16, out, 8));
}

TEST(ImageRowFunctionsTests, FloatAndHalfKernelsTurnNaNNeighboursIntoNaNEvenAtWeightZero)
{
    const float nan = std::nanf("");
    const float a[2] = {1.0f, nan};
    const float b[2] = {3.0f, 3.0f};
    float out = 0;
    BilinearRowFloat(RowArgs(&out, a, b, 1, 0, 0, 0));
    EXPECT_TRUE(std::isnan(out));

    const float finiteA[2] = {1.0f, 2.0f};
    float half = 0.5f;
    uint32_t weight;
    memcpy(&weight, &half, 4);
    BilinearRowFloat(RowArgs(&out, finiteA, b, 1, 0x8000, 0, weight));
    EXPECT_EQ(0.5f * 1.5f + 0.5f * 3.0f, out);

    const uint16_t halfA[2] = {FloatToHalf(1.0f), 0x7E00};
    const uint16_t halfB[2] = {FloatToHalf(2.0f), FloatToHalf(2.0f)};
    uint16_t halfOut = 0;
    BilinearRowHalf(RowArgs(&halfOut, halfA, halfB, 1, 0, 0, 0));
    EXPECT_TRUE(std::isnan(HalfToFloat(halfOut)));
    BilinearRowHalf(RowArgs(&halfOut, halfB, halfB, 1, 0x4000, 0, 0));
    EXPECT_EQ(2.0f, HalfToFloat(halfOut));
}

TEST(ImageRowFunctionsTests, HalfToFloatIsExact)
{
    const struct
    {
        uint16_t half;
        float value;
    } cases[] = {{0x0000, 0.0f}, {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0001, 5.9604644775390625e-08f},
        {0x03FF, 6.097555160522461e-05f}, {0x0400, 6.103515625e-05f}, {0x7BFF, 65504.0f}, {0x7C00, INFINITY},
        {0xFC00, -INFINITY}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(c.value, HalfToFloat(c.half));
        EXPECT_EQ(c.half, FloatToHalf(c.value));
    }
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    uint32_t bits;
    const float nan = HalfToFloat(0x7E01);
    memcpy(&bits, &nan, 4);
    EXPECT_EQ(0x7FC02000u, bits); // the payload is kept
}

TEST(ImageRowFunctionsTests, SharedExponentWordsRoundTripAndClamp)
{
    const struct
    {
        float r, g, b;
        float er, eg, eb;
    } cases[] = {
        {1.0f, 0.5f, 0.25f, 1.0f, 0.5f, 0.25f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {-1.0f, std::nanf(""), 2.0f, 0.0f, 0.0f, 2.0f},
        {1e9f, 0.0f, 0.0f, kRGB9E5MaxValue, 0.0f, 0.0f},
        {511.6f, 2.0f, 0.0f, 512.0f, 2.0f, 0.0f}, // 511.6 rounds up to 512: the exponent goes up
        {3.0f, 1.0f / 1024.0f, 0.0f, 3.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.r);
        float out[4];
        DecodeRGB9E5(EncodeRGB9E5(c.r, c.g, c.b), out);
        EXPECT_EQ(c.er, out[0]);
        EXPECT_EQ(c.eg, out[1]);
        EXPECT_EQ(c.eb, out[2]);
        EXPECT_EQ(1.0f, out[3]);
    }
    EXPECT_EQ(0u, EncodeRGB9E5(0, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, EncodeRGB9E5(kRGB9E5MaxValue, kRGB9E5MaxValue, kRGB9E5MaxValue));
}

// ---- splitting a row between a fast and a general function
struct SplitCalls
{
    static inline std::vector<uint64_t> fast, general;
    static void Fast(const ImageRowArgs& args) { fast.push_back(args.count); }
    static void General(const ImageRowArgs& args) { general.push_back(args.count); }
};

TEST(ImageRowFunctionsTests, SplitRowsGiveWholeBlocksToTheFastFunctionBeyondItsMargin)
{
    const RowFunctionEntry entry = {&SplitCalls::General, &SplitCalls::Fast, 4, 4};
    const struct
    {
        uint64_t count;
        std::vector<uint64_t> fast, general;
    } cases[] = {{9, {8}, {1}}, {8, {}, {8}}, {7, {}, {7}}, {13, {12}, {1}}, {16, {12}, {4}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        SplitCalls::fast.clear();
        SplitCalls::general.clear();
        ImageRowArgs args = RowArgs(nullptr, nullptr, nullptr, c.count, 0, 0, 0);
        args.sourcePixelSize = 4;
        args.destinationPixelSize = 4;
        RowCallback callback = GetRowCallback(entry);
        ASSERT_TRUE(callback.IsValid());
        callback(args);
        EXPECT_EQ(c.fast, SplitCalls::fast);
        EXPECT_EQ(c.general, SplitCalls::general);
    }
    EXPECT_FALSE(GetRowCallback(RowFunctionEntry{}).IsValid());
}

TEST(ImageRowFunctionsTests, LookupsFollowTheFormatTables)
{
    EXPECT_FALSE(GetBilinearRowKernel(1002).IsValid());
    EXPECT_FALSE(GetBilinearRowKernel(-1).IsValid());
    EXPECT_FALSE(GetBilinearRowKernel(20).IsValid());
    EXPECT_EQ(reinterpret_cast<const void*>(&BilinearRow88), GetBilinearRowKernel(62).context);
    EXPECT_EQ(reinterpret_cast<const void*>(&BilinearRow8888), GetBilinearRowKernel(1000).context);
    EXPECT_EQ(reinterpret_cast<const void*>(&PointRow24), GetPointRowKernel(8).context);
    EXPECT_FALSE(GetPointRowKernel(20).IsValid());
    EXPECT_EQ(reinterpret_cast<const void*>(&BilinearRowRGB9E5), GetFloatBilinearRowKernel(22).context);
    EXPECT_FALSE(GetRowCallbackForMode(5, 5, 3).IsValid());
    for (int32_t format : {6, 15, 16, 17, 18, 19, 20, 22, 23})
        EXPECT_TRUE(IsFloatImageFormat(format)) << format;
    for (int32_t format : {1, 5, 7, 21, 62, 1002})
        EXPECT_FALSE(IsFloatImageFormat(format)) << format;
    EXPECT_EQ(-1, GetImageFormatSlot(21));
    EXPECT_EQ(23, GetImageFormatSlot(22));
    EXPECT_EQ(12, GetBytesPerPixel(23));
}
}
