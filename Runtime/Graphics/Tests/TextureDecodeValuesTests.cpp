#include <cmath>
#include <gtest/gtest.h>
#include "Runtime/Graphics/TextureDecodeValues.h"

namespace
{
void ExpectVector(const Vector4f& expected, const Vector4f& actual)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], actual[i]) << "component " << i;
}
}

TEST(TextureDecodeValuesTests, UsageAndColourSpaceChooseTheVector)
{
    const struct
    {
        int usage;
        bool sRGB;
        Vector4f expected;
    } cases[] = {
        {0, false, {1, 1, 0, 0}}, {10, true, {1, 1, 0, 0}}, {3, true, {1, 1, 0, 0}},
        {2, false, {5, 1, 0, 1}}, {2, true, {34.493244f, 2.2f, 0, 1}}, {5, true, {34.493244f, 2.2f, 0, 1}},
        {9, false, {5, 1, 0, 1}}, {1, false, {2, 1, 0, 0}}, {7, true, {4.5947938f, 1, 0, 0}},
        {4, false, {2, 1, -1, 0}}, {4, true, {2, 1, -1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.usage);
        ExpectVector(c.expected, GetTextureDecodeValues(c.usage, c.sRGB));
    }
    EXPECT_NEAR(std::pow(5.0f, 2.2f), 34.493244f, 1e-4f);
}

TEST(TextureDecodeValuesTests, IntensityGoesThroughTheSRGBCurveInLinearSpace)
{
    const struct
    {
        int usage;
        bool sRGB;
        int colorSpace;
        float intensity;
        Vector4f expected;
    } cases[] = {
        {2, false, 1, 1.0f, {5, 1, 0, 1}},
        {0, false, 1, 0.5f, {0.21404114f, 1, 0, 0}},
        {0, false, 0, 0.5f, {0.5f, 1, 0, 0}},
        {0, false, 1, 0.02f, {0.02f / 12.92f, 1, 0, 0}},
        {1, true, 1, 0.75f, {std::pow(1.5f, 2.2f), 1, 0, 0}},
        {1, false, 1, 0.75f, {1.5f, 1, 0, 0}},
        {2, true, 0, 0.5f, {0.21404114f * 34.493244f, 2.2f, 0, 1}},
        {4, false, 1, 0.3f, {2, 1, -1, 0}},
        {8, false, 1, 0.3f, {1, 1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.usage);
        ExpectVector(c.expected, GetTextureDecodeValuesWithIntensity(c.usage, c.sRGB, c.colorSpace, c.intensity));
    }
}
