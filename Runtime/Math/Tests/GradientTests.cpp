#include <gtest/gtest.h>

#include <math.h>

#include "Runtime/Math/Gradient.h"

namespace
{
Gradient MakeGradient(std::initializer_list<GradientColorKey> colors, std::initializer_list<GradientAlphaKey> alphas)
{
    Gradient g;
    g.SetColorKeys(colors.begin(), int(colors.size()));
    g.SetAlphaKeys(alphas.begin(), int(alphas.size()));
    return g;
}
}

TEST(Gradient, DefaultsAreOpaqueWhiteAtBothEnds)
{
    Gradient g;
    EXPECT_EQ(kGradientModeBlend, g.GetMode());
    EXPECT_EQ(2, g.GetNumColorKeys());
    EXPECT_EQ(2, g.GetNumAlphaKeys());
    EXPECT_EQ(0, g.GetColorTime(0));
    EXPECT_EQ(65535, g.GetColorTime(1));
    EXPECT_EQ(65535, g.GetAlphaTime(1));
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), g.GetKey(1));
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), g.GetKey(2));
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), g.Evaluate(0.3f));
}

TEST(Gradient, KeyTimesQuantiseClampAndSortStably)
{
    const std::pair<float, uint16_t> times[] = {
        {0.2f, 13107}, {0.7f, 45875}, {1.5f, 65535}, {-0.2f, 0}, {0.0f, 0}, {1.0f, 65535}, {NAN, 0}};
    for (const auto& [time, quantised] : times)
    {
        SCOPED_TRACE(time);
        EXPECT_EQ(quantised, QuantizeGradientTime(time));
    }

    Gradient g;
    const GradientColorKey keys[] = {
        {ColorRGBAf(1, 0, 0), 0.7f}, {ColorRGBAf(0, 1, 0), 0.2f}, {ColorRGBAf(0, 0, 1), 0.2f}};
    g.SetColorKeys(keys, 3);
    ASSERT_EQ(3, g.GetNumColorKeys());
    EXPECT_EQ(13107, g.GetColorTime(0));
    EXPECT_EQ(13107, g.GetColorTime(1));
    EXPECT_EQ(45875, g.GetColorTime(2));
    EXPECT_EQ(1.0f, g.GetKey(0).g) << "the first 0.2 key stays first";
    EXPECT_EQ(1.0f, g.GetKey(1).b);
    EXPECT_EQ(1.0f, g.GetKey(2).r);
    EXPECT_EQ(1.0f, g.GetKey(0).a) << "colour keys leave alpha alone";
}

TEST(Gradient, FewKeysBecomeTwoAndManyKeysKeepTheFirstEight)
{
    Gradient g;
    const GradientColorKey one = {ColorRGBAf(0.25f, 0.5f, 0.75f), 0.5f};
    g.SetColorKeys(&one, 1);
    ASSERT_EQ(2, g.GetNumColorKeys());
    EXPECT_EQ(0, g.GetColorTime(0));
    EXPECT_EQ(65535, g.GetColorTime(1));
    EXPECT_EQ(0.75f, g.GetKey(1).b);

    const GradientAlphaKey alpha = {0.5f, 0.9f};
    g.SetAlphaKeys(&alpha, 1);
    EXPECT_EQ(0.5f, g.GetKey(1).a);
    g.SetAlphaKeys(nullptr, 0);
    EXPECT_EQ(2, g.GetNumAlphaKeys()) << "no key keeps the stored alpha";
    EXPECT_EQ(0.5f, g.GetKey(1).a);

    GradientColorKey ten[10];
    for (int i = 0; i < 10; ++i)
        ten[i] = {ColorRGBAf(float(i), 0, 0), 0.9f - 0.1f * float(i)};
    g.SetColorKeys(ten, 10);
    ASSERT_EQ(8, g.GetNumColorKeys());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(float(7 - i), g.GetKey(i).r) << i;
}

TEST(Gradient, EqualityComparesOnlyTheKeysInUse)
{
    const Gradient a =
        MakeGradient({{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(0, 0, 1), 1.0f}},
            {{1.0f, 0.0f}, {0.5f, 1.0f}});
    Gradient b =
        MakeGradient({{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(0, 0, 0.5f), 1.0f}},
            {{1.0f, 0.0f}, {0.5f, 1.0f}});
    EXPECT_FALSE(a == b);
    Gradient c = a;
    EXPECT_TRUE(a == c);
    c.GetKeyForEditing(5).r = 9.0f;
    EXPECT_TRUE(a == c) << "entries past the counts do not count";
    c.SetMode(kGradientModeFixed);
    EXPECT_FALSE(a == c);
}

TEST(Gradient, BlendAndFixedEvaluation)
{
    Gradient g = MakeGradient({{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 0, 1), 0.5f}, {ColorRGBAf(0, 1, 0), 1.0f}},
        {{0.0f, 0.25f}, {1.0f, 0.75f}});
    const float times[4] = {0.25f, 0.5f, 0.75f, -1.0f};
    ColorRGBAf blend[4];
    g.EvaluateBlend4(times, blend);
    EXPECT_NEAR(0.5f, blend[0].r, 1e-4f);
    EXPECT_NEAR(0.5f, blend[0].b, 1e-4f);
    EXPECT_EQ(0.0f, blend[0].a);
    // 0.5 is stored as 32768 / 65535, a hair past the time evaluated.
    EXPECT_NEAR(0.0f, blend[1].r, 1e-4f);
    EXPECT_NEAR(1.0f, blend[1].b, 1e-4f);
    EXPECT_NEAR(0.5f, blend[1].a, 1e-4f);
    EXPECT_NEAR(0.5f, blend[2].g, 1e-4f);
    EXPECT_EQ(1.0f, blend[2].a);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0), blend[3]) << "times before the first key clamp";

    ColorRGBAf fixed[4];
    g.EvaluateFixed4(times, fixed);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 0), fixed[0]);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), fixed[1]);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), fixed[2]);

    ColorRGBA32 packed[4];
    EvaluateGradient4(g, times, packed);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 128), packed[1]);
    g.SetMode(kGradientModeFixed);
    EvaluateGradient4(g, times, packed);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), packed[1]);
}

TEST(Gradient, TableOfTheDefaultGradient)
{
    GradientTable table;
    BuildGradientTable(Gradient(), table);
    EXPECT_EQ(3, table.count);
    const float times[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(times[i], table.times[i]) << i;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), table.colors[i]) << i;
    }
    EXPECT_EQ(0.0f, table.inverseSteps[0]);
    EXPECT_NEAR(1.0f, table.inverseSteps[1], 1e-6f);
    EXPECT_NEAR(1e6f, table.inverseSteps[2], 1.0f) << "equal times use the minimum step";
}

TEST(Gradient, TableMergesSortsAndShiftsFixedKeys)
{
    Gradient g = MakeGradient({{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 0, 1), 0.6f}, {ColorRGBAf(0, 1, 0), 1.0f}},
        {{1.0f, 0.0f}, {1.0f, 0.3f}, {1.0f, 1.0f}});
    GradientTable table;
    BuildGradientTable(g, table);
    ASSERT_EQ(5, table.count);
    const float expected[] = {0.0f, 19661.0f / 65535.0f, 39321.0f / 65535.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(expected[i], table.times[i]) << i;
    EXPECT_EQ(1.0f, table.times[7]) << "padded to a multiple of four";
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), table.colors[2]);
    EXPECT_NEAR(65535.0f / 19661.0f, table.inverseSteps[1], 1e-3f);

    g.SetMode(kGradientModeFixed);
    BuildGradientTable(g, table);
    EXPECT_FLOAT_EQ(-1.0f / 65535.0f, table.times[0]);
    EXPECT_FLOAT_EQ(1.0f, table.times[table.count - 1]);
}

TEST(Gradient, SixteenDistinctTimesEndAtOne)
{
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {ColorRGBAf(1, 1, 1), 0.01f + 0.1f * float(i)};
        alphas[i] = {1.0f, 0.05f + 0.1f * float(i)};
    }
    Gradient g;
    g.SetColorKeys(colors, 8);
    g.SetAlphaKeys(alphas, 8);
    GradientTable table;
    BuildGradientTable(g, table);
    EXPECT_EQ(16, table.count);
    EXPECT_EQ(1.0f, table.times[15]);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(table.times[i - 1], table.times[i]) << i;
}

// Before the fix a stored key count above 8 made evaluation, equality and the table
// builder read past the eight keys and the 16-entry table.
TEST(Gradient, StoredKeyCountsAboveEightAreClamped)
{
    Gradient g;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        g.GetColorTimeForEditing(i) = uint16_t(i * 9000);
        g.GetAlphaTimeForEditing(i) = uint16_t(i * 9000 + 10);
    }
    g.GetNumColorKeysStored() = 200;
    g.GetNumAlphaKeysStored() = 255;
    EXPECT_EQ(8, g.GetNumColorKeys());
    EXPECT_EQ(8, g.GetNumAlphaKeys());
    Gradient copy = g;
    EXPECT_TRUE(copy == g);
    GradientTable table;
    BuildGradientTable(g, table);
    EXPECT_EQ(16, table.count);
    const float times[4] = {0.0f, 0.3f, 0.9f, 1.0f};
    ColorRGBA32 out[4];
    EvaluateGradient4(g, times, out);
}
