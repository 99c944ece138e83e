#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include "Runtime/Math/Random.h"
#include "scriptapi/core/Color.h"
#include "scriptapi/core/Hash128.h"
#include "scriptapi/core/Random.h"
#include "scriptapi/core/Tests/ScriptMathsTestSupport.h"

namespace
{
using namespace KelvoEngine;
using ScriptMathsTests::Bits;
using ScriptMathsTests::ReadVectorRows;

class ColorRandomHashTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptMathsTests::EnsureInternalCalls();
        saved = *GetGlobalRandom();
    }
    void TearDown() override { *GetGlobalRandom() = saved; }

    static void Seed(const ScriptMathsTests::VectorRow& row)
    {
        GlobalRandomState& state = *GetGlobalRandom();
        state.x = static_cast<uint32_t>(row.InputInt(0));
        state.y = static_cast<uint32_t>(row.InputInt(1));
        state.z = static_cast<uint32_t>(row.InputInt(2));
        state.w = static_cast<uint32_t>(row.InputInt(3));
    }
    static void ExpectColor32(const Color32& expected, const Color32& actual)
    {
        EXPECT_EQ(expected.r, actual.r);
        EXPECT_EQ(expected.g, actual.g);
        EXPECT_EQ(expected.b, actual.b);
        EXPECT_EQ(expected.a, actual.a);
    }

    GlobalRandomState saved;
};

TEST_F(ColorRandomHashTests, ColoursConvertToBytesBySaturationAndBack)
{
    ExpectColor32(Color32(255, 0, 127, 255), Color32::op_Implicit_FromColor(Color(2.0f, -1.0f, 0.5f, 1.0f)));
    ExpectColor32(Color32(254, 0, 0, 0), Color32::op_Implicit_FromColor(Color(0.999f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)));
    EXPECT_TRUE(Color32::op_Implicit_ToColor(Color32(255, 0, 128, 255)).Equals(Color(1.0f, 0.0f, 0.5019608f, 1.0f)));
    ExpectColor32(Color32(127, 127, 127, 127), Color32::Lerp(Color32(0, 0, 0, 0), Color32(255, 255, 255, 255), 0.5f));
    ExpectColor32(Color32(255, 10, 255, 255), Color32::Lerp(Color32(0, 20, 0, 0), Color32(255, 10, 255, 255), 2.0f));
    ExpectColor32(Color32(0, 20, 0, 0), Color32::Lerp(Color32(0, 20, 0, 0), Color32(255, 10, 255, 255), -1.0f));
    EXPECT_EQ(1.0f, Color(1.0f, 0.5f, 0.0f).a);
    EXPECT_TRUE(Color::Lerp(Color::get_red(), Color::get_blue(), 1.5f).Equals(Color::get_blue()));
}

TEST_F(ColorRandomHashTests, ColourEqualityHashesAndNamedColoursFollowTheVectorForm)
{
    const Color c(0.2f, 0.4f, 0.6f, 0.8f);
    const Color nudged(0.2f, 0.4f, 0.600001f, 0.8f);
    EXPECT_TRUE(c == nudged);
    EXPECT_FALSE(c.Equals(nudged));
    EXPECT_EQ(Vector4(0.2f, 0.4f, 0.6f, 0.8f).GetHashCode(), c.GetHashCode());
    EXPECT_TRUE(Color::get_grey().Equals(Color::get_gray()));
    EXPECT_EQ(235.0f / 255.0f, Color::get_yellow().g);
    EXPECT_EQ(0x3f6bebecu, Bits(Color::get_yellow().g));
    EXPECT_EQ(4.0f / 255.0f, Color::get_yellow().b);
    EXPECT_FLOAT_EQ(0.299f * 0.5f + 0.587f * 0.25f + 0.114f, Color(0.5f, 0.25f, 1.0f, 0.0f).get_grayscale());
    EXPECT_EQ(0.75f, Color(0.5f, 0.75f, 0.25f, 9.0f).get_maxColorComponent());
    const Color linear = Color(1.0f, 0.5f, 0.0f, 0.3f).get_linear();
    EXPECT_EQ(1.0f, linear.r);
    EXPECT_EQ(Mathf::GammaToLinearSpace(0.5f), linear.g);
    EXPECT_EQ(0.3f, linear.a);
    EXPECT_EQ(0.3f, Color(1.0f, 0.5f, 0.0f, 0.3f).get_gamma().a);
    EXPECT_EQ("RGBA(1.000, 0.500, 0.000, 1.000)", managed::ToUtf8(Color(1.0f, 0.5f, 0.0f).ToString()));
    EXPECT_EQ("RGBA(255, 0, 127, 9)", managed::ToUtf8(Color32(255, 0, 127, 9).ToString()));
}

TEST_F(ColorRandomHashTests, HueSaturationValueMatchesColorsysAndBreaksTiesTowardsRed)
{
    const auto rows = ReadVectorRows("hsv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.inputs[0]);
        float h = -1.0f, s = -1.0f, v = -1.0f;
        Color::RGBToHSV(Color(row.InputFloat(0), row.InputFloat(1), row.InputFloat(2)), h, s, v);
        EXPECT_NEAR(row.OutputFloat(0), h, 1e-6f);
        EXPECT_NEAR(row.OutputFloat(1), s, 1e-6f);
        EXPECT_EQ(row.OutputFloat(2), v);
    }
    const struct
    {
        Color color;
        float h, s, v;
    } kCases[] = {{Color::get_red(), 0.0f, 1.0f, 1.0f}, {Color::get_blue(), 4.0f / 6.0f, 1.0f, 1.0f},
        {Color(1.0f, 0.0f, 1.0f), 5.0f / 6.0f, 1.0f, 1.0f}, {Color(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f},
        {Color(0.5f, 0.5f, 0.5f), 0.0f, 0.0f, 0.5f}};
    for (const auto& c : kCases)
    {
        float h = -1.0f, s = -1.0f, v = -1.0f;
        Color::RGBToHSV(c.color, h, s, v);
        EXPECT_FLOAT_EQ(c.h, h);
        EXPECT_EQ(c.s, s);
        EXPECT_EQ(c.v, v);
    }
}

TEST_F(ColorRandomHashTests, DrawsFollowTheXorshiftReference)
{
    const auto raw = ReadVectorRows("xorshift");
    ASSERT_EQ(1u, raw.size());
    Seed(raw[0]);
    for (size_t i = 0; i < raw[0].outputs.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(raw[0].OutputInt(i)), GlobalRandomDraw()) << i;
    const auto units = ReadVectorRows("unitfloat");
    ASSERT_EQ(1u, units.size());
    Seed(units[0]);
    for (size_t i = 0; i < units[0].outputs.size(); ++i)
        EXPECT_EQ(Bits(units[0].OutputFloat(i)), Bits(Random::get_value())) << i;
    for (const auto& row : ReadVectorRows("rangeint"))
    {
        Seed(row);
        for (size_t i = 0; i < row.outputs.size(); ++i)
            EXPECT_EQ(row.OutputInt(i), Random::Range(static_cast<int32_t>(row.InputInt(4)), static_cast<int32_t>(row.InputInt(5)))) << i;
    }
    for (const auto& row : ReadVectorRows("rangefloat"))
    {
        Seed(row);
        for (size_t i = 0; i < row.outputs.size(); ++i)
            EXPECT_EQ(Bits(row.OutputFloat(i)), Bits(Random::Range(row.InputFloat(4), row.InputFloat(5)))) << i;
    }
}

TEST_F(ColorRandomHashTests, RangesKeepTheirBoundsAndEqualEndsDrawNothing)
{
    const GlobalRandomState before = *GetGlobalRandom();
    EXPECT_EQ(5, Random::Range(5, 5));
    EXPECT_EQ(before.w, GetGlobalRandom()->w);
    EXPECT_EQ(before.x, GetGlobalRandom()->x);
    std::set<int32_t> fromFiveToTwo;
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(0, Random::Range(0, 1));
        EXPECT_EQ(1, Random::Range(1, 0));
        fromFiveToTwo.insert(Random::Range(5, 2));
        const float between = Random::Range(2.0f, 1.0f);
        EXPECT_TRUE(between >= 1.0f && between <= 2.0f) << between;
        const Vector2 inside = Random::get_insideUnitCircle();
        EXPECT_LE(inside.get_sqrMagnitude(), 1.0f + 1e-6f);
    }
    EXPECT_EQ((std::set<int32_t>{3, 4, 5}), fromFiveToTwo);
    EXPECT_EQ(1.0f, Random::Range(1.0f, 1.0f));
    EXPECT_EQ(1.0f, RandomUnitFloatFromDraw(0x7FFFFFu));
    EXPECT_EQ(1.0f, RandomUnitFloatFromDraw(0xFFFFFFFFu));
    EXPECT_EQ(0.0f, RandomUnitFloatFromDraw(0xFF800000u));
    EXPECT_EQ(6.0f, RandomRangeFromUnit(0.25f, 0.0f, 8.0f));
}

TEST_F(ColorRandomHashTests, LayerMasksKeepEveryBitAndForwardNameLookups)
{
    EXPECT_EQ(-2147483647 - 1, LayerMask::op_Implicit_ToInt(LayerMask::op_Implicit_FromInt(-2147483647 - 1)));
    EXPECT_EQ(-1, LayerMask::op_Implicit_FromInt(-1).get_value());
    LayerMask mask;
    mask.set_value(0x40000005);
    EXPECT_EQ(0x40000005, LayerMask::op_Implicit_ToInt(mask));
    // The engine's lookup is another area's; a stand-in answers by exact name.
    Scripting::RegisterInternalCall("KelvoEngine.LayerMask::NameToLayer", +[](System::String* name) -> int32_t {
        return name != nullptr && managed::ToUtf8(managed::Ref<System::String>(name)) == "Water" ? 4 : -1;
    });
    EXPECT_EQ(4, LayerMask::NameToLayer(managed::Str("Water")));
    EXPECT_EQ(-1, LayerMask::NameToLayer(managed::Str("water")));
}

TEST_F(ColorRandomHashTests, HashesPrintAndParseTheirBytesInMemoryOrder)
{
    const Hash128 counting(0x03020100u, 0x07060504u, 0x0b0a0908u, 0x0f0e0d0cu);
    EXPECT_EQ("000102030405060708090a0b0c0d0e0f", managed::ToUtf8(counting.ToString()));
    const Hash128 one(1u, 0u, 0u, 0u);
    const std::string text = managed::ToUtf8(one.ToString());
    EXPECT_EQ("01" + std::string(30, '0'), text);
    EXPECT_TRUE(Hash128::Parse(managed::Str(text.c_str())) == one);
    EXPECT_TRUE(Hash128::Parse(managed::Str("000102030405060708090A0B0C0D0E0F")) == counting);
    EXPECT_TRUE(Hash128::Parse(managed::Str("f")) == Hash128());
    EXPECT_TRUE(Hash128::Parse(managed::Str("")) == Hash128());
    EXPECT_TRUE(Hash128::Parse(managed::Ref<System::String>()) == Hash128());
    EXPECT_TRUE(Hash128::Parse(managed::Str("zz01")) == Hash128(0x0100u, 0u, 0u, 0u));
    EXPECT_TRUE(Hash128::Parse(managed::Str("000102030405060708090a0b0c0d0e0fff")) == counting);

    const Hash128 big(1u, 0u, 0u, 0u), small(0u, ~0u, ~0u, ~0u);
    EXPECT_TRUE(big > small);
    EXPECT_TRUE(small < big);
    EXPECT_EQ(1, big.CompareTo(small));
    EXPECT_EQ(-1, small.CompareTo(big));
    EXPECT_EQ(0, big.CompareTo(Hash128(1u, 0u, 0u, 0u)));
    EXPECT_EQ(1, big.CompareTo(managed::Ref<System::Object>(managed::Str("01"))));
    EXPECT_EQ(1, big.CompareTo(managed::Ref<System::Object>()));
    EXPECT_EQ(-1, small.CompareTo(managed::Box(big)));
    EXPECT_TRUE(big.Equals(managed::Box(Hash128(1u, 0u, 0u, 0u))));
    EXPECT_FALSE(big.Equals(managed::Box(1)));
    EXPECT_EQ(static_cast<int32_t>(1u ^ 2u ^ 4u ^ 0x80000000u), Hash128(1u, 2u, 4u, 0x80000000u).GetHashCode());
}

TEST_F(ColorRandomHashTests, PropertyNamesAreTheCrcOfTheirUtf8Text)
{
    managed::InternalCallEntry entry;
    ASSERT_TRUE(managed::LookupInternalCall("KelvoEngine.PropertyNameUtils::PropertyNameFromString_Injected", entry));
    using Body = void(System::Object*, int32_t&);
    ASSERT_STREQ(managed::InternalCallSignature<Body>(), entry.signature);
    Body* fromString = reinterpret_cast<Body*>(const_cast<void*>(entry.function));
    int32_t id = 5;
    fromString(nullptr, id);
    EXPECT_EQ(0, id);
    const auto rows = ReadVectorRows("crc");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
    {
        std::string utf8;
        if (row.inputs[0] != "-")
            for (size_t i = 0; i < row.inputs[0].size(); i += 2)
                utf8.push_back(static_cast<char>(std::stoi(row.inputs[0].substr(i, 2), nullptr, 16)));
        fromString(managed::Str(utf8.c_str()).Get(), id);
        EXPECT_EQ(row.OutputInt(0), id) << row.inputs[0];
    }
}
}
