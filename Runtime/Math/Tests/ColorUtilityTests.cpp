#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/CoreString.h"

TEST(ColorUtility, ParseHtmlColorReadsHexForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {
        {"#F00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#F008", true, ColorRGBA32(255, 0, 0, 136)},
        {"#ff000080", true, ColorRGBA32(255, 0, 0, 128)},
        {"#12aBcD", true, ColorRGBA32(0x12, 0xAB, 0xCD, 255)},
        {"#12345", false, ColorRGBA32(255, 255, 255, 255)},
        {"#GG0000", false, ColorRGBA32(255, 255, 255, 255)},
        {"#", false, ColorRGBA32(255, 255, 255, 255)},
        {"#1234567890", false, ColorRGBA32(255, 255, 255, 255)},
        {"#12", false, ColorRGBA32(255, 255, 255, 255)},
        {"", false, ColorRGBA32(255, 255, 255, 255)},
        {"reds", false, ColorRGBA32(255, 255, 255, 255)},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"Transparent", true, ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ParseHtmlColor(core::string(c.text), out));
        EXPECT_EQ(c.color, out);
    }
}

TEST(ColorUtility, AllTwentyThreeNamesInOrder)
{
    const char* const names[] = {"red", "cyan", "blue", "darkblue", "lightblue", "purple", "yellow", "lime", "fuchsia",
        "white", "silver", "grey", "black", "orange", "brown", "maroon", "green", "olive", "navy", "teal", "aqua",
        "magenta", "transparent"};
    ASSERT_EQ(23, kNamedColorCount);
    for (int i = 0; i < kNamedColorCount; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], kNamedColors[i].name);
        std::string upper = names[i];
        for (char& c : upper)
            c = char(toupper(c));
        ColorRGBA32 out;
        ASSERT_TRUE(ParseHtmlColor(upper.c_str(), out));
        EXPECT_EQ(kNamedColors[i].color, out);
    }
    EXPECT_EQ(ColorRGBA32(173, 216, 230, 255), kNamedColors[4].color);
    EXPECT_EQ(ColorRGBA32(165, 42, 42, 255), kNamedColors[14].color);
}

TEST(ColorUtility, ColorTemperatureBranchesAndLimits)
{
    // 6570 K: the high red and green formulas, and still the low blue formula.
    const double k = 6.57;
    const double red = (0.000633715 * k * k + 0.216422 * k + 1.35651) / (0.918711 * k - 3.24223);
    const double green = (0.689955 * k * k + 734.616 * k + 1370.38) / (1699.87 * k - 4625.69);
    const double blue = (183.62 * k * k - 523.53 * k + 348.963) / (78.8614 * k * k - 214.52 * k + 2848.82);
    const ColorRGBAf c = ColorTemperatureToRGB(6570.0f);
    EXPECT_NEAR(std::min(red, 1.0), c.r, 1e-5);
    EXPECT_NEAR(green, c.g, 1e-5);
    EXPECT_NEAR(blue, c.b, 1e-5);
    EXPECT_LT(c.b, 1.0f);
    EXPECT_EQ(1.0f, c.a);

    EXPECT_EQ(ColorTemperatureToRGB(1000.0f), ColorTemperatureToRGB(500.0f));
    EXPECT_EQ(ColorTemperatureToRGB(40000.0f), ColorTemperatureToRGB(100000.0f));
    const ColorRGBAf warm = ColorTemperatureToRGB(2000.0f);
    EXPECT_EQ(1.0f, warm.r);
    EXPECT_GT(warm.g, warm.b);
    EXPECT_EQ(1.0f, ColorTemperatureToRGB(10000.0f).b);
    for (float kelvin : {0.0f, 1000.0f, 3000.0f, 6600.0f, 20000.0f, 40000.0f, NAN})
    {
        const ColorRGBAf t = ColorTemperatureToRGB(kelvin);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(t[i], 0.0f) << kelvin;
            EXPECT_LE(t[i], 1.0f) << kelvin;
        }
    }
}

namespace
{
uint16_t ReferenceHalf(float f)
{
    const _Float16 h = static_cast<_Float16>(f);
    uint16_t bits;
    memcpy(&bits, &h, 2);
    return bits;
}

double HalfValue(uint16_t bits)
{
    _Float16 h;
    memcpy(&h, &bits, 2);
    return static_cast<double>(h);
}

// True when f lies exactly halfway between two neighbouring halves (where ties round up
// here and to even in the reference).
bool IsHalfTie(float f)
{
    const uint16_t nearest = ReferenceHalf(f);
    if ((nearest & 0x7C00) == 0x7C00 && (nearest & 0x3FF) != 0)
        return false;
    const double x = f;
    for (int step : {-1, 1})
    {
        const uint16_t neighbour = uint16_t(nearest + step);
        if ((neighbour & 0x7FFF) > 0x7C00)
            continue;
        if ((HalfValue(nearest) + HalfValue(neighbour)) / 2.0 == x)
            return true;
    }
    return false;
}
}

TEST(ColorUtility, FloatToHalfNamedValues)
{
    struct Case
    {
        float f;
        uint16_t half;
    } cases[] = {{1.0f, 0x3C00}, {-2.0f, 0xC000}, {65520.0f, 0x7C00}, {65504.0f, 0x7BFF}, {1e-8f, 0x0000},
        {-1e-8f, 0x8000}, {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}, {0.0f, 0}, {5.9604645e-8f, 0x0001}, {1e10f, 0x7C00}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(c.half, FloatToHalf(c.f));
    }
    const uint16_t nan = FloatToHalf(NAN);
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x3FF);
}

TEST(ColorUtility, FloatToHalfAgreesWithTheCompilersHalfExceptAtTies)
{
    // Edge mantissas first: zero, the last bit, all ones, exactly the rounding bit, ...
    const uint32_t kEdges[8] = {0, 1, 0x7FFFFF, 0x1000, 0xFFF, 0x1001, 0x3000, 0x400000};
    uint32_t state = 12345;
    int ties = 0, compared = 0;
    for (uint32_t sign = 0; sign < 2; ++sign)
    {
        for (uint32_t exponent = 0; exponent < 256; ++exponent)
        {
            for (int i = 0; i < 1500; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const uint32_t mantissa = i < 8 ? kEdges[i] : (state >> 9);
                const uint32_t bits = sign << 31 | exponent << 23 | (mantissa & 0x7FFFFF);
                float f;
                memcpy(&f, &bits, 4);
                if (isnan(f))
                    continue;
                if (IsHalfTie(f))
                {
                    ++ties;
                    continue;
                }
                ++compared;
                ASSERT_EQ(ReferenceHalf(f), FloatToHalf(f)) << std::hex << bits;
            }
        }
    }
    EXPECT_GT(compared, 700000);
    EXPECT_GT(ties, 100);
}

namespace
{
class LinearPlayerSettings final : public PlayerSettingsColorSpaceSource
{
public:
    int GetActiveColorSpace() const override { return 1; }
};
}

TEST(ColorUtility, ActiveColorSpaceIsMinusOneUntilPlayerSettingsExist)
{
    EXPECT_EQ(-1, GetActiveColorSpace());
    LinearPlayerSettings settings;
    SetPlayerSettingsColorSpaceSource(&settings);
    EXPECT_EQ(1, GetActiveColorSpace());
    SetPlayerSettingsColorSpaceSource(nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}

TEST(ColorUtility, PackingClampsAndRounds)
{
    EXPECT_EQ(ColorRGBA32(0, 128, 255, 0), ToColorRGBA32(ColorRGBAf(-1.0f, 0.5f, 7.0f, NAN)));
    EXPECT_EQ(0x80FF0000u, ColorRGBA32(0, 0, 255, 128).GetPacked());
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), ColorRGBA32::FromPacked(0x04030201u));
}
