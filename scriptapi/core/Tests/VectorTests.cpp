#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "scriptapi/core/Vector.h"
#include "scriptapi/core/Tests/ScriptMathsTestSupport.h"

namespace
{
using namespace KelvoEngine;
using ScriptMathsTests::Bits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Text(const managed::Ref<System::String>& text)
{
    return managed::ToUtf8(text);
}

template<class F>
std::string RaisedMessage(F&& action)
{
    try
    {
        action();
    }
    catch (managed::Catch<System::IndexOutOfRangeException> e)
    {
        return Text(e->get_Message());
    }
    return "<nothing raised>";
}

TEST(VectorTests, ApproximateEqualityIsStrictlyBelowTheThresholdWhileEqualsIsExact)
{
    EXPECT_TRUE(Vector3(1.0f, 2.0f, 3.0f) == Vector3(1.0f, 2.0f, 3.000001f));
    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).Equals(Vector3(1.0f, 2.0f, 3.000001f)));
    // 0.00001 squared is the threshold itself.
    EXPECT_FALSE(Vector3(0.0f, 0.0f, 0.0f) == Vector3(0.0f, 0.0f, 0.00001f));
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 0.0f) != Vector3(0.0f, 0.0f, 0.00001f));
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 0.0f) == Vector3(0.0f, 0.0f, 0.000009f));
    EXPECT_TRUE(Vector2(0.0f, 0.0f) == Vector2(0.0f, 0.000009f));
    EXPECT_FALSE(Vector4(0.0f, 0.0f, 0.0f, 0.0f) == Vector4(0.0f, 0.0f, 0.0f, 0.00001f));

    const Vector3 withNaN(kNaN, 0.0f, 0.0f);
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 0.0f).Equals(Vector3(-0.0f, 0.0f, 0.0f)));

    // The object forms: a box of the same type compares its value; null and other types are false.
    EXPECT_TRUE(Vector3(1.0f, 2.0f, 3.0f).Equals(managed::Box(Vector3(1.0f, 2.0f, 3.0f))));
    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).Equals(managed::Box(Vector4(1.0f, 2.0f, 3.0f, 0.0f))));
    EXPECT_FALSE(Vector2(1.0f, 2.0f).Equals(managed::Ref<System::Object>()));
    EXPECT_TRUE(Vector2Int(3, -1).Equals(managed::Box(Vector2Int(3, -1))));
    EXPECT_FALSE(Vector3Int(1, 2, 3).Equals(managed::Box(1)));
}

TEST(VectorTests, HashesCombineTheFloatBitPatterns)
{
    EXPECT_NE(Vector2(0.0f, 0.0f).GetHashCode(), Vector2(-0.0f, 0.0f).GetHashCode());
    const Vector4 v(1.0f, -2.0f, 3.5f, -0.25f);
    const int32_t x = static_cast<int32_t>(Bits(1.0f)), y = static_cast<int32_t>(Bits(-2.0f));
    const int32_t z = static_cast<int32_t>(Bits(3.5f)), w = static_cast<int32_t>(Bits(-0.25f));
    EXPECT_EQ(x ^ (y << 2) ^ (z >> 2) ^ (w >> 1), v.GetHashCode());
    EXPECT_EQ(x ^ (y << 2) ^ (z >> 2), Vector3(1.0f, -2.0f, 3.5f).GetHashCode());
    EXPECT_EQ(5 ^ (-7 << 2), Vector2Int(5, -7).GetHashCode());
    EXPECT_EQ(5 ^ (-7 << 4) ^ (-7 >> 28) ^ (9 >> 4) ^ (9 << 28), Vector3Int(5, -7, 9).GetHashCode());
}

TEST(VectorTests, NormalisationZeroesVectorsAtOrBelowTheThreshold)
{
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 1e-6f).get_normalized().Equals(Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Vector3(0.0f, 0.0f, 2e-5f).get_normalized().Equals(Vector3(0.0f, 0.0f, 1.0f)));
    Vector3 inPlace(3.0f, 0.0f, 4.0f);
    inPlace.Normalize();
    EXPECT_TRUE(inPlace.Equals(Vector3(0.6f, 0.0f, 0.8f)));
    Vector2 flat(0.0f, 1e-6f);
    flat.Normalize();
    EXPECT_TRUE(flat.Equals(Vector2(0.0f, 0.0f)));
    const Vector2 receiver(0.0f, 5.0f);
    EXPECT_TRUE(receiver.get_normalized().Equals(Vector2(0.0f, 1.0f)));
    EXPECT_TRUE(receiver.Equals(Vector2(0.0f, 5.0f)));
}

TEST(VectorTests, AnglesDistancesAndClampingFollowTheirSteps)
{
    EXPECT_NEAR(180.0f, Vector3::Angle(Vector3(1.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(90.0f, Vector3::Angle(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f)), 1e-4f);
    EXPECT_EQ(0.0f, Vector2::Angle(Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f)));
    EXPECT_EQ(0.0f, Vector3::Angle(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(5.0f, Vector3::Distance(Vector3(1.0f, 1.0f, 1.0f), Vector3(4.0f, 5.0f, 1.0f)));
    EXPECT_EQ(5.0f, Vector2::Distance(Vector2(1.0f, 1.0f), Vector2(4.0f, 5.0f)));

    EXPECT_TRUE(Vector3::ClampMagnitude(Vector3(3.0f, 4.0f, 0.0f), 5.0f).Equals(Vector3(3.0f, 4.0f, 0.0f)));
    EXPECT_TRUE(Vector3::ClampMagnitude(Vector3(3.0f, 4.0f, 0.0f), 2.5f).Equals(Vector3(1.5f, 2.0f, 0.0f)));

    const Vector3 current(1.0f, 2.0f, 3.0f), target(1.0f, 2.0f, 13.0f);
    EXPECT_TRUE(Vector3::MoveTowards(current, target, 10.0f).Equals(target));
    EXPECT_TRUE(Vector3::MoveTowards(current, target, 20.0f).Equals(target));
    EXPECT_TRUE(Vector3::MoveTowards(current, target, 4.0f).Equals(Vector3(1.0f, 2.0f, 7.0f)));
    EXPECT_TRUE(Vector3::MoveTowards(current, target, -1.0f).Equals(Vector3(1.0f, 2.0f, 2.0f)));

    EXPECT_TRUE(Vector3::Reflect(Vector3(1.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)).Equals(Vector3(1.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Vector3::Cross(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)).Equals(Vector3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Vector3::Lerp(Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 20.0f, 30.0f), 2.0f).Equals(Vector3(10.0f, 20.0f, 30.0f)));
    EXPECT_TRUE(Vector2::Lerp(Vector2(0.0f, 0.0f), Vector2(10.0f, 20.0f), -1.0f).Equals(Vector2(0.0f, 0.0f)));
    EXPECT_TRUE(Vector3::Min(Vector3(1.0f, 5.0f, -2.0f), Vector3(2.0f, 4.0f, -3.0f)).Equals(Vector3(1.0f, 4.0f, -3.0f)));
    EXPECT_TRUE(Vector3::Max(Vector3(1.0f, 5.0f, -2.0f), Vector3(2.0f, 4.0f, -3.0f)).Equals(Vector3(2.0f, 5.0f, -2.0f)));
}

TEST(VectorTests, IndexersRaiseTheirOwnMessagesAndWriteNothing)
{
    Vector2 v2(1.0f, 2.0f);
    Vector3 v3(1.0f, 2.0f, 3.0f);
    Vector4 v4(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(2.0f, v2.get_Item(1));
    EXPECT_EQ(3.0f, v3.get_Item(2));
    EXPECT_EQ(4.0f, v4.get_Item(3));
    v4.set_Item(0, 9.0f);
    EXPECT_EQ(9.0f, v4.x);
    EXPECT_EQ("Invalid Vector2 index!", RaisedMessage([&] { v2.get_Item(-1); }));
    EXPECT_EQ("Invalid Vector2 index!", RaisedMessage([&] { v2.set_Item(2, 0.0f); }));
    EXPECT_EQ("Invalid Vector3 index!", RaisedMessage([&] { v3.set_Item(3, 0.0f); }));
    EXPECT_EQ("Invalid Vector4 index!", RaisedMessage([&] { v4.get_Item(4); }));
    EXPECT_EQ("Invalid Vector4 index!", RaisedMessage([&] { v4.set_Item(-1, 0.0f); }));
    EXPECT_TRUE(v2.Equals(Vector2(1.0f, 2.0f)));
    EXPECT_TRUE(v3.Equals(Vector3(1.0f, 2.0f, 3.0f)));
}

TEST(VectorTests, ConversionsAndStaticsKeepTheirComponents)
{
    EXPECT_TRUE(Vector2Int::op_Implicit_ToVector2(Vector2Int(3, -1)).Equals(Vector2(3.0f, -1.0f)));
    EXPECT_TRUE(Vector2::op_Implicit_ToVector3(Vector2(1.0f, 2.0f)).Equals(Vector3(1.0f, 2.0f, 0.0f)));
    EXPECT_TRUE(Vector2::op_Implicit_FromVector3(Vector3(1.0f, 2.0f, 3.0f)).Equals(Vector2(1.0f, 2.0f)));
    EXPECT_TRUE(Vector4::op_Implicit_FromVector3(Vector3(1.0f, 2.0f, 3.0f)).Equals(Vector4(1.0f, 2.0f, 3.0f, 0.0f)));
    EXPECT_TRUE(Vector4::op_Implicit_ToVector2(Vector4(1.0f, 2.0f, 3.0f, 4.0f)).Equals(Vector2(1.0f, 2.0f)));
    EXPECT_TRUE(Vector3::get_forward().Equals(Vector3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Vector3::get_left().Equals(Vector3(-1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Vector3::get_down().Equals(Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(Vector2::get_right().Equals(Vector2(1.0f, 0.0f)));
    EXPECT_TRUE(Vector4::get_one().Equals(Vector4(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(Vector3Int::get_one() == Vector3Int(1, 1, 1));
}

TEST(VectorTests, TextFormsShareTheirPatterns)
{
    EXPECT_EQ("(1.0, 2.5)", Text(Vector2(1.0f, 2.5f).ToString()));
    EXPECT_EQ("(1.0, -2.0, 3.3)", Text(Vector3(1.0f, -2.0f, 3.3f).ToString()));
    EXPECT_EQ("(1.0, 2.0, 3.0, 4.0)", Text(Vector4(1.0f, 2.0f, 3.0f, 4.0f).ToString()));
    EXPECT_EQ("(1.250, 2.000)", Text(Vector2(1.25f, 2.0f).ToString(managed::Str("F3"))));
    EXPECT_EQ("(1.25, 2, 3)", Text(Vector3(1.25f, 2.0f, 3.0f).ToString(managed::Str("G"))));
    EXPECT_EQ("(3, -1)", Text(Vector2Int(3, -1).ToString()));
    EXPECT_EQ("(3, -1, 7)", Text(Vector3Int(3, -1, 7).ToString()));
    // A boxed value keeps its own text form.
    EXPECT_EQ("(1.0, 2.0, 3.0)", Text(managed::Box(Vector3(1.0f, 2.0f, 3.0f))->ToString()));
}
}
