#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <random>
#include <vector>
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Graphics/Image/ImageFormatConversion.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/HexBytes.h"
#include "Runtime/Testing/SourceTree.h"

namespace ImageConvertersTestsDetail
{
constexpr int32_t kConversionFormats[kImageFormatSlotCount] = {
    5, 1001, 1, 7, 3, 1002, 2, 8, 1000, 13, 14, 4, 63, 62, 9, 18, 19, 23, 20, 6, 15, 16, 17, 22};

std::vector<uint8_t> Convert(int32_t from, int32_t to, const std::vector<uint8_t>& source)
{
    const int fromSize = GetBytesPerPixel(from), toSize = GetBytesPerPixel(to);
    const size_t count = source.size() / size_t(fromSize);
    std::vector<uint8_t> out(count * size_t(toSize));
    RowConverter converter;
    CreateRowConverter(from, to, converter);
    EXPECT_TRUE(converter.IsComplete());
    ImageRowArgs args = {};
    args.destination = out.data();
    args.source = source.data();
    args.destinationPixelSize = uint8_t(toSize);
    args.sourcePixelSize = uint8_t(fromSize);
    args.count = count;
    ConvertImageRow(converter, args);
    return out;
}

template<typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    memcpy(out.data(), values.begin(), out.size());
    return out;
}

class ImageConvertersTests : public ::testing::Test
{
protected:
    void SetUp() override { EnsureImageConvertersRegistered(); }
};

TEST_F(ImageConvertersTests, TheRulesGiveTheExampleValues)
{
    const struct
    {
        const char* name;
        int32_t from, to;
        std::vector<uint8_t> source, expected;
    } cases[] = {
        {"white to luminance", 5, 1001, {255, 255, 255, 255}, {254}},
        {"black to luminance", 5, 1001, {255, 0, 0, 0}, {0}},
        {"colour to luminance", 5, 1001, {255, 86, 120, 154}, {112}},
        {"565 to ARGB32", 7, 5, Bytes<uint16_t>({10 << 11 | 30 << 5 | 19}), {255, 82, 121, 156}},
        {"565 to luminance", 7, 1001, Bytes<uint16_t>({10 << 11 | 30 << 5 | 19}), {112}},
        {"565 to 4444", 7, 2, Bytes<uint16_t>({10 << 11 | 30 << 5 | 19}), Bytes<uint16_t>({15 << 12 | 5 << 8 | 7 << 4 | 9})},
        {"4444 to ARGB32", 2, 5, Bytes<uint16_t>({3 << 12 | 5 << 8 | 7 << 4 | 9}), {51, 85, 119, 153}},
        {"4444 to 565", 2, 7, Bytes<uint16_t>({3 << 12 | 5 << 8 | 7 << 4 | 9}), Bytes<uint16_t>({10 << 11 | 29 << 5 | 19})},
        {"1555 alpha set", 1002, 5, Bytes<uint16_t>({0x8000}), {255, 0, 0, 0}},
        {"1555 alpha clear", 1002, 5, Bytes<uint16_t>({0x7FFF}), {0, 255, 255, 255}},
        {"Alpha8 to ARGB32", 1, 5, {52}, {52, 0, 0, 0}},
        {"R8 to ARGB32", 63, 5, {86}, {255, 86, 255, 255}},
        {"R16 to ARGB32", 9, 5, Bytes<uint16_t>({22102}), {255, 86, 255, 255}},
        {"RFloat to R8", 18, 63, Bytes<float>({0.25f, 1.5f, -0.5f, std::nanf("")}), {64, 255, 0, 0}},
        {"RFloat to RGBAFloat", 18, 20, Bytes<float>({0.25f}), Bytes<float>({0.25f, 1, 1, 1})},
        {"RGFloat to ARGB32", 19, 5, Bytes<float>({0.25f, 0.5f}), {255, 64, 128, 255}},
        {"R16 to ARGBFloat", 9, 6, Bytes<uint16_t>({65535}), Bytes<float>({1, 1, 1, 1})},
        {"ARGBFloat to R16", 6, 9, Bytes<float>({0.125f, 0, 0, 0, 2.0f, 0, 0, 0}), Bytes<uint16_t>({8191, 65534})},
        // Out of the int range and NaN: saturated, then the low 16 bits; NaN gives 0.
        {"ARGBFloat to R16 beyond", 6, 9, Bytes<float>({1e30f, 0, 0, 0, std::nanf(""), 0, 0, 0}), Bytes<uint16_t>({0xFFFF, 0})},
        {"8-bit to float", 5, 20, {255, 0, 128, 255}, Bytes<float>({0.0f, 128 * 0.003921569f, 255 * 0.003921569f, 1.0f})},
        {"ARGB32 to R16", 5, 9, {0, 0x12, 0, 0}, Bytes<uint16_t>({0x1212})},
        {"ARGB32 to RGBA32", 5, 4, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"RGB565 to RGBA32 through ARGB32", 7, 4, Bytes<uint16_t>({10 << 11 | 30 << 5 | 19}), {82, 121, 156, 255}},
        {"RFloat to RGB24 through ARGB32", 18, 3, Bytes<float>({0.5f}), {128, 255, 255}},
        {"9e5 to ARGB32", 22, 5, Bytes<uint32_t>({15u << 27 | 256u << 18 | 128u << 9 | 256u}), {255, 128, 64, 128}},
        {"9e5 to RGBAFloat", 22, 20, Bytes<uint32_t>({15u << 27 | 256u}), Bytes<float>({0.5f, 0, 0, 1})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Convert(c.from, c.to, c.source));
    }
    // 0.1 as a half reads back as 0.099976.
    const std::vector<uint8_t> half = Convert(18, 15, Bytes<float>({0.1f}));
    uint16_t h;
    memcpy(&h, half.data(), 2);
    EXPECT_NEAR(0.099976, HalfToFloat(h), 1e-6);
}

TEST_F(ImageConvertersTests, FormatsOutsideTheConversionSetHaveNoIndex)
{
    for (int32_t format : {0, 10, 24, 64, 999, 1003, 21})
        EXPECT_EQ(-1, GetImageFormatSlot(format)) << format;
    for (int slot = 0; slot < kImageFormatSlotCount; ++slot)
        EXPECT_EQ(slot, GetImageFormatSlot(kConversionFormats[slot]));
}

TEST_F(ImageConvertersTests, TheTableHolds129DirectConvertersAnd27BlockVariants)
{
    int direct = 0, blocks = 0;
    for (int32_t from : kConversionFormats)
    {
        for (int32_t to : kConversionFormats)
        {
            const RowFunctionEntry entry = GetFormatConverterEntry(from, to);
            direct += entry.general != nullptr;
            blocks += entry.fast != nullptr;
            if (from == to)
                continue;
            // Every ordered pair converts, directly or in two steps.
            RowConverter converter;
            CreateRowConverter(from, to, converter);
            EXPECT_TRUE(converter.IsComplete()) << from << " -> " << to;
        }
    }
    EXPECT_EQ(129, direct);
#if defined(__SSE2__)
    EXPECT_EQ(27, blocks);
#endif
}

// Each block variant gives the bytes of its per-pixel converter for rows of every length
// from 0 to 40, both rows ending exactly where their allocation ends.
TEST_F(ImageConvertersTests, BlockVariantsEqualTheirPerPixelConverters)
{
    std::mt19937 random(73);
    for (int32_t from : kConversionFormats)
    {
        for (int32_t to : kConversionFormats)
        {
            const RowFunctionEntry entry = GetFormatConverterEntry(from, to);
            if (entry.fast == nullptr)
                continue;
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const int fromSize = GetBytesPerPixel(from), toSize = GetBytesPerPixel(to);
            for (uint64_t count = 0; count <= 40; ++count)
            {
                std::vector<uint8_t> source(count * size_t(fromSize));
                for (uint8_t& b : source)
                    b = uint8_t(random());
                if (from == 18 || from == 19 || from == 20 || from == 23)
                {
                    // Floats around [0, 1] with the edge cases mixed in.
                    const float specials[] = {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, std::nanf(""), 0.99999f, 1e20f};
                    for (size_t i = 0; i < source.size() / 4; ++i)
                    {
                        const float v = random() % 4 == 0 ? specials[random() % 8] : float(random() % 1000) / 999.0f;
                        memcpy(source.data() + i * 4, &v, 4);
                    }
                }
                std::vector<uint8_t> expected(count * size_t(toSize)), actual(count * size_t(toSize));
                ImageRowArgs args = {};
                args.source = source.data();
                args.sourcePixelSize = uint8_t(fromSize);
                args.destinationPixelSize = uint8_t(toSize);
                args.count = count;
                args.destination = expected.data();
                entry.general(args);
                args.destination = actual.data();
                GetFormatConverter(from, to)(args);
                ASSERT_EQ(expected, actual) << count << " pixels";
            }
        }
    }
}

// Which function converts how many pixels: the margin keeps the block function off the
// last pixels.
struct SplitLog
{
    static inline std::vector<std::pair<char, uint64_t>> calls;
    static void General(const ImageRowArgs& args) { calls.push_back({'g', args.count}); }
    static void Fast(const ImageRowArgs& args) { calls.push_back({'f', args.count}); }
};

TEST_F(ImageConvertersTests, BlockRunsLeaveTheMarginToThePerPixelConverter)
{
    const struct
    {
        int32_t to;
        uint64_t count;
        std::vector<std::pair<char, uint64_t>> calls;
    } cases[] = {
        {3, 7, {{'g', 7}}},            // 7 - 2 = 5 pixels: one block only
        {3, 12, {{'f', 8}, {'g', 4}}}, // 12 - 2 = 10: two blocks
        {14, 8, {{'f', 8}, {'g', 0}}}, // no margin: two blocks
    };
    for (const auto& c : cases)
    {
        RowFunctionEntry entry = GetFormatConverterEntry(5, c.to);
        ASSERT_NE(nullptr, entry.fast);
        entry.general = &SplitLog::General;
        entry.fast = &SplitLog::Fast;
        SplitLog::calls.clear();
        ImageRowArgs args = {};
        args.sourcePixelSize = 4;
        args.destinationPixelSize = uint8_t(GetBytesPerPixel(c.to));
        args.count = c.count;
        InvokeSplitRowFunction(args, &entry);
        EXPECT_EQ(c.calls, SplitLog::calls) << c.to << " " << c.count;
    }
}

using KelvoTesting::FromHex;

// Every ordered pair of the 24 formats against the independent reference of the rules
// (tools/fixtures/image_conversions.py).
TEST_F(ImageConvertersTests, EveryPairEqualsTheReference)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Graphics/Image/Tests/fixtures/ImageConversionCases.txt"));
    ASSERT_TRUE(file.is_open());
    std::map<int32_t, std::vector<uint8_t>> sources;
    std::string line;
    int pairs = 0;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string kind, hex;
        int32_t from = 0, to = 0;
        in >> kind >> from;
        if (kind == "F")
        {
            in >> hex;
            sources[from] = FromHex(hex);
            continue;
        }
        in >> to >> hex;
        EXPECT_EQ(FromHex(hex), Convert(from, to, sources[from])) << from << " -> " << to;
        ++pairs;
    }
    EXPECT_EQ(24 * 23, pairs);
}
}
