#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "scriptapi/core/Mathf.h"
#include "scriptapi/core/Tests/ScriptMathsTestSupport.h"

namespace
{
using KelvoEngine::Mathf;
using ScriptMathsTests::Bits;
using ScriptMathsTests::ReadVectorRows;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class MathfTests : public ::testing::Test
{
protected:
    void SetUp() override { ScriptMathsTests::EnsureInternalCalls(); }
};

TEST_F(MathfTests, DoublePrecisionFunctionsMatchTheReferenceRoundedToFloat)
{
    struct Unary
    {
        const char* name;
        float (*function)(float);
    };
    const Unary kUnary[] = {{"sin", &Mathf::Sin}, {"cos", &Mathf::Cos}, {"tan", &Mathf::Tan}, {"acos", &Mathf::Acos},
        {"atan", &Mathf::Atan}, {"exp", &Mathf::Exp}, {"log", static_cast<float (*)(float)>(&Mathf::Log)},
        {"log10", &Mathf::Log10}, {"sqrt", &Mathf::Sqrt}};
    for (const Unary& unary : kUnary)
    {
        const auto rows = ReadVectorRows(unary.name);
        ASSERT_FALSE(rows.empty()) << unary.name;
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(unary.name) + " " + row.inputs[0]);
            EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(unary.function(row.InputFloat(0))));
        }
    }
    for (const auto& row : ReadVectorRows("atan2"))
        EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Atan2(row.InputFloat(0), row.InputFloat(1)))) << row.inputs[0];
    for (const auto& row : ReadVectorRows("pow"))
        EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Pow(row.InputFloat(0), row.InputFloat(1)))) << row.inputs[0];
    for (const auto& row : ReadVectorRows("logbase"))
        EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Log(row.InputFloat(0), row.InputFloat(1)))) << row.inputs[0];
    // A zero logarithm is +0 whatever the signs.
    EXPECT_EQ(0u, Bits(Mathf::Log(1.0f, 0.5f)));
}

TEST_F(MathfTests, RoundingAndIntegerConversionsMatchTheReference)
{
    const auto rounds = ReadVectorRows("round");
    ASSERT_FALSE(rounds.empty());
    for (const auto& row : rounds)
    {
        SCOPED_TRACE(row.inputs[0]);
        const float f = row.InputFloat(0);
        if (std::isnan(f))
            EXPECT_TRUE(std::isnan(Mathf::Round(f)));
        else
            EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Round(f)));
        EXPECT_EQ(row.OutputInt(1), Mathf::RoundToInt(f));
    }
    for (const auto& row : ReadVectorRows("floorceil"))
    {
        SCOPED_TRACE(row.inputs[0]);
        const float f = row.InputFloat(0);
        if (!std::isnan(f))
        {
            EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Floor(f)));
            EXPECT_EQ(Bits(row.OutputFloat(1)), Bits(Mathf::Ceil(f)));
        }
        EXPECT_EQ(row.OutputInt(2), Mathf::FloorToInt(f));
        EXPECT_EQ(row.OutputInt(3), Mathf::CeilToInt(f));
    }
    const struct
    {
        float value;
        float rounded;
    } kTies[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {-3.5f, -4.0f}, {2.4999f, 2.0f}, {0.5f, 0.0f}, {-0.5f, -0.0f}};
    for (const auto& tie : kTies)
    {
        EXPECT_EQ(tie.rounded, Mathf::Round(tie.value)) << tie.value;
        EXPECT_EQ(static_cast<int32_t>(tie.rounded), Mathf::RoundToInt(tie.value)) << tie.value;
    }
    EXPECT_EQ(0, Mathf::RoundToInt(kNaN));
    EXPECT_EQ(2147483647, Mathf::CeilToInt(3e9f));
    EXPECT_EQ(-2147483647 - 1, Mathf::FloorToInt(-3e9f));
}

TEST_F(MathfTests, SignsClampsAndInterpolationFollowTheirComparisons)
{
    EXPECT_EQ(1.0f, Mathf::Sign(-0.0f));
    EXPECT_EQ(-1.0f, Mathf::Sign(kNaN));
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_TRUE(std::isnan(Mathf::Clamp(kNaN, 0.0f, 1.0f)));
    EXPECT_EQ(10.0f, Mathf::Lerp(0.0f, 10.0f, 2.0f));
    EXPECT_EQ(20.0f, Mathf::LerpUnclamped(0.0f, 10.0f, 2.0f));
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), Mathf::Abs(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(0.0f, Mathf::InverseLerp(3.0f, 3.0f, 17.0f));
    EXPECT_EQ(1.0f, Mathf::InverseLerp(0.0f, 10.0f, 15.0f));
    EXPECT_EQ(2.0f, Mathf::Repeat(-1.0f, 3.0f));
    EXPECT_EQ(0.0f, Mathf::Repeat(7.5f, 2.5f));
    for (const auto& row : ReadVectorRows("lerp"))
    {
        SCOPED_TRACE(row.inputs[0]);
        EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(Mathf::Lerp(row.InputFloat(0), row.InputFloat(1), row.InputFloat(2))));
        EXPECT_EQ(Bits(row.OutputFloat(1)), Bits(Mathf::InverseLerp(row.InputFloat(0), row.InputFloat(1), row.InputFloat(3))));
        EXPECT_EQ(Bits(row.OutputFloat(2)), Bits(Mathf::Repeat(row.InputFloat(3), row.InputFloat(4))));
    }
}

TEST_F(MathfTests, MinOfAnArrayKeepsTheFirstSmallestAndSkipsNaN)
{
    EXPECT_EQ(0.0f, Mathf::Min(managed::NewArray<float>(0)));
    EXPECT_EQ(1.0f, Mathf::Min(managed::NewArray<float>({3.0f, 1.0f, 1.0f, 2.0f})));
    EXPECT_EQ(0x80000000u, Bits(Mathf::Min(managed::NewArray<float>({-0.0f, 0.0f}))));
    EXPECT_EQ(0u, Bits(Mathf::Min(managed::NewArray<float>({0.0f, -0.0f}))));
    EXPECT_EQ(2.0f, Mathf::Min(managed::NewArray<float>({2.0f, kNaN, 5.0f})));
    EXPECT_THROW(Mathf::Min(managed::Ref<managed::Array<float>>()), managed::Thrown<System::NullReferenceException>);
}

TEST_F(MathfTests, EpsilonIsTheSmallestNormalFloatAndScalesApproximately)
{
    EXPECT_EQ(0x00800000u, Bits(Mathf::Epsilon()));
    EXPECT_EQ(1.17549435e-38f, Mathf::Epsilon());
    const auto rows = ReadVectorRows("approx");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        EXPECT_EQ(row.OutputInt(0) != 0, Mathf::Approximately(row.InputFloat(0), row.InputFloat(1))) << row.inputs[0] << " " << row.inputs[1];
    EXPECT_TRUE(Mathf::Approximately(0.0f, 5e-38f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-37f));
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000009f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.000002f));
}

TEST_F(MathfTests, SmoothDampMatchesTheReferenceAndNeverPassesTheTarget)
{
    const auto rows = ReadVectorRows("smoothdamp");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.inputs[0]);
        float velocity = row.InputFloat(2);
        const float output = Mathf::SmoothDamp(row.InputFloat(0), row.InputFloat(1), velocity, row.InputFloat(3), row.InputFloat(4), row.InputFloat(5));
        EXPECT_EQ(Bits(row.OutputFloat(0)), Bits(output));
        EXPECT_EQ(Bits(row.OutputFloat(1)), Bits(velocity));
    }
    // A long step would pass the target: exactly the target, velocity 0.
    float velocity = 50.0f;
    EXPECT_EQ(1.0f, Mathf::SmoothDamp(0.0f, 1.0f, velocity, 0.1f, 1e30f, 1.0f));
    EXPECT_EQ(0.0f, velocity);
    // A zero smooth time behaves as 0.0001.
    float a = 1.0f, b = 1.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 1.0f, a, 0.0001f, 100.0f, 0.00001f), Mathf::SmoothDamp(0.0f, 1.0f, b, 0.0f, 100.0f, 0.00001f));
    EXPECT_EQ(a, b);
}

TEST_F(MathfTests, EngineServicesRoundToPowersOfTwoAndConvertColourSpaces)
{
    const struct
    {
        int32_t value;
        int32_t expected;
    } kPowers[] = {{0, 0}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {1000, 1024}, {1024, 1024}, {-5, 0}, {1 << 30, 1 << 30}};
    for (const auto& power : kPowers)
        EXPECT_EQ(power.expected, Mathf::ClosestPowerOfTwo(power.value)) << power.value;

    EXPECT_EQ(1.0f, Mathf::GammaToLinearSpace(1.0f));
    EXPECT_EQ(powf(2.0f, 2.2f), Mathf::GammaToLinearSpace(2.0f));
    EXPECT_EQ(0.04045f / 12.92f, Mathf::GammaToLinearSpace(0.04045f));
    EXPECT_EQ(powf((0.5f + 0.055f) / 1.055f, 2.4f), Mathf::GammaToLinearSpace(0.5f));
    EXPECT_TRUE(std::isnan(Mathf::GammaToLinearSpace(kNaN)));
    EXPECT_EQ(0.0f, Mathf::LinearToGammaSpace(-1.0f));
    EXPECT_EQ(0.0f, Mathf::LinearToGammaSpace(-0.5f));
    EXPECT_EQ(1.0f, Mathf::LinearToGammaSpace(1.0f));
    EXPECT_EQ(0.003f * 12.92f, Mathf::LinearToGammaSpace(0.003f));
    EXPECT_EQ(1.055f * powf(0.5f, 0.41666669f) - 0.055f, Mathf::LinearToGammaSpace(0.5f));
    EXPECT_EQ(powf(4.0f, 0.45454547f), Mathf::LinearToGammaSpace(4.0f));
}
}
