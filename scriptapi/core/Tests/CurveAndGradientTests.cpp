// The script curve and gradient over the engine's bodies, reached through the registry as
// script code reaches them.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/Testing/LogCapture.h"
#include "scriptapi/core/AnimationCurve.h"
#include "scriptapi/core/Tests/ScriptMathsTestSupport.h"

namespace
{
using managed::Ref;
using KelvoEngine::AnimationCurve;
using KelvoEngine::Gradient;
using KelvoEngine::GradientColorKey;
using KelvoEngine::Keyframe;
using KelvoEngine::WrapMode;

void ExpectKey(const Keyframe& expected, const Keyframe& actual)
{
    EXPECT_EQ(expected.m_Time, actual.m_Time);
    EXPECT_EQ(expected.m_Value, actual.m_Value);
    EXPECT_EQ(expected.m_InTangent, actual.m_InTangent);
    EXPECT_EQ(expected.m_OutTangent, actual.m_OutTangent);
    EXPECT_EQ(expected.m_WeightedMode, actual.m_WeightedMode);
    EXPECT_EQ(expected.m_InWeight, actual.m_InWeight);
    EXPECT_EQ(expected.m_OutWeight, actual.m_OutWeight);
}

class CurveAndGradientTests : public ::testing::Test
{
protected:
    void SetUp() override { ScriptMathsTests::EnsureInternalCalls(); }
};

TEST_F(CurveAndGradientTests, StraightLinesHaveFlatOuterTangentsAndOneKeyForEqualTimes)
{
    Ref<AnimationCurve> line = AnimationCurve::StraightLine(0.0f, 0.0f, 2.0f, 1.0f);
    ASSERT_EQ(2, line->get_length());
    ExpectKey(Keyframe(0.0f, 0.0f, 0.0f, 0.5f), line->GetKey(0));
    ExpectKey(Keyframe(2.0f, 1.0f, 0.5f, 0.0f), line->get_Item(1));
    EXPECT_EQ(0.5f, line->Evaluate(1.0f));

    Ref<AnimationCurve> point = AnimationCurve::StraightLine(1.0f, 3.0f, 1.0f, 5.0f);
    ASSERT_EQ(1, point->get_length());
    ExpectKey(Keyframe(1.0f, 3.0f), point->GetKey(0));
}

TEST_F(CurveAndGradientTests, KeyframesFromATimeAndValueHaveZeroTangentsAndWeights)
{
    Keyframe key(1.5f, 2.5f);
    ExpectKey(Keyframe(1.5f, 2.5f, 0.0f, 0.0f), key);
    key.set_tangentMode(7);
    EXPECT_EQ(0, key.get_tangentMode());
    key.set_inTangent(3.0f);
    EXPECT_EQ(3.0f, key.get_inTangent());
}

TEST_F(CurveAndGradientTests, EqualityComparesContentButHashesTheNativeAddress)
{
    Ref<managed::Array<Keyframe>> keys = managed::NewArray<Keyframe>({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f)});
    Ref<AnimationCurve> a = managed::New<AnimationCurve>(keys);
    Ref<AnimationCurve> b = managed::New<AnimationCurve>(keys);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
    EXPECT_NE(a->GetHashCode(), b->GetHashCode());
    EXPECT_TRUE(a->Equals(Ref<System::Object>(a)));
    EXPECT_FALSE(a->Equals(Ref<System::Object>()));
    EXPECT_FALSE(a->Equals(Ref<AnimationCurve>()));
    EXPECT_FALSE(a->Equals(Ref<System::Object>(managed::New<Gradient>())));
    b->AddKey(Keyframe(3.0f, 0.0f));
    EXPECT_FALSE(a->Equals(b));

    Ref<Gradient> g1 = managed::New<Gradient>();
    Ref<Gradient> g2 = managed::New<Gradient>();
    EXPECT_TRUE(g1->Equals(Ref<System::Object>(g2)));
    EXPECT_NE(g1->GetHashCode(), g2->GetHashCode());
    EXPECT_FALSE(g1->Equals(Ref<System::Object>(a)));
}

TEST_F(CurveAndGradientTests, WrapModesReadBackAsTheEngineKeepsThem)
{
    Ref<AnimationCurve> curve = managed::New<AnimationCurve>();
    EXPECT_EQ(WrapMode::ClampForever, curve->get_preWrapMode());
    EXPECT_EQ(WrapMode::ClampForever, curve->get_postWrapMode());
    struct Case
    {
        int32_t set;
        int32_t read;
    } cases[] = {{0, 0}, {1, 8}, {2, 2}, {3, 8}, {4, 4}, {8, 8}, {-1, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        curve->set_preWrapMode(static_cast<WrapMode>(c.set));
        EXPECT_EQ(c.read, static_cast<int32_t>(curve->get_preWrapMode()));
        curve->set_postWrapMode(static_cast<WrapMode>(c.set));
        EXPECT_EQ(c.read, static_cast<int32_t>(curve->get_postWrapMode()));
    }
}

TEST_F(CurveAndGradientTests, AKeyAtAnExistingTimeIsRefusedAndBadIndicesRaise)
{
    Ref<AnimationCurve> curve = managed::New<AnimationCurve>();
    EXPECT_EQ(0, curve->AddKey(1.0f, 2.0f));
    EXPECT_EQ(-1, curve->AddKey(1.0f, 5.0f));
    EXPECT_EQ(1, curve->get_length());
    EXPECT_EQ(0, curve->AddKey(0.5f, 1.0f));
    EXPECT_EQ(1, curve->MoveKey(0, Keyframe(3.0f, 1.0f)));
    EXPECT_EQ(3.0f, curve->GetKey(1).m_Time);
    for (const char* operation : {"GetKey", "MoveKey"})
    {
        SCOPED_TRACE(operation);
        std::string message = "<nothing raised>";
        try
        {
            if (std::string(operation) == "GetKey")
                curve->GetKey(2);
            else
                curve->MoveKey(-1, Keyframe(0.0f, 0.0f));
        }
        catch (managed::Catch<System::IndexOutOfRangeException> e)
        {
            message = managed::ToUtf8(e->get_Message());
        }
        EXPECT_NE(std::string::npos, message.find(operation)) << message;
    }
    curve->set_keys(managed::NewArray<Keyframe>({Keyframe(2.0f, 2.0f)}));
    EXPECT_EQ(1, curve->get_length());
}

TEST_F(CurveAndGradientTests, AGradientRefusesNineColourKeysAndKeepsItsOwn)
{
    Ref<Gradient> gradient = managed::New<Gradient>();
    const KelvoEngine::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    gradient->set_colorKeys(managed::NewArray<GradientColorKey>({GradientColorKey(red, 0.0f), GradientColorKey(red, 1.0f)}));
    EXPECT_EQ(1.0f, gradient->Evaluate(0.5f).r);
    EXPECT_EQ(0.0f, gradient->Evaluate(0.5f).g);
    Ref<managed::Array<GradientColorKey>> nine = managed::NewArray<GradientColorKey>(9);
    {
        LogCapture log;
        gradient->set_colorKeys(nine);
        EXPECT_TRUE(log.Contains("Max number of color keys is 8 (given 9)"));
    }
    EXPECT_EQ(1.0f, gradient->Evaluate(0.5f).r);
}
}
