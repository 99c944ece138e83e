#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "Runtime/Math/AnimationCurveUtility.h"
#include "Runtime/Math/Tests/CurveTestSupport.h"

namespace
{
const float kInf = INFINITY;

using CurveTestSupport::MakeCurve;
using CurveTestSupport::MakeKey;
using CurveTestSupport::Times;

float Slope(AnimationCurve& curve, float t)
{
    const float h = 1e-3f;
    return (curve.EvaluateWithoutCache(t + h) - curve.EvaluateWithoutCache(t - h)) / (2.0f * h);
}
}

// ---- queries

TEST(CurveEditing, ValidityWeightsAndNearestKeys)
{
    EXPECT_FALSE(CurveIsValid(AnimationCurve()));
    EXPECT_TRUE(CurveIsValid(MakeCurve({MakeKey(1.0f, 0.0f)})));
    AnimationCurve broken = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 0.0f)});
    broken.GetKeyForEditing(1).time = kInf;
    EXPECT_FALSE(CurveIsValid(broken));

    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 0.0f), MakeKey(3.0f, 0.0f)});
    EXPECT_FALSE(HasWeightedKeys(curve));
    curve.GetKeyForEditing(2).weightedMode = kKeyWeightedIn;
    EXPECT_TRUE(HasWeightedKeys(curve));
    AnimationCurve single = MakeCurve({MakeKey(0.0f, 0.0f)});
    single.GetKeyForEditing(0).weightedMode = kKeyWeightedBoth;
    EXPECT_FALSE(HasWeightedKeys(single)) << "one key has no segment";

    const std::pair<float, int> nearest[] = {
        {-5.0f, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 1}, {2.0f, 1}, {2.1f, 2}, {9.0f, 2}};
    for (const auto& [time, index] : nearest)
    {
        SCOPED_TRACE(time);
        EXPECT_EQ(index, FindNearestKeyIndex(curve, time));
    }
}

// ---- splits

TEST(CurveEditing, SplittingKeepsTheSegmentValueAndSlope)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 1.0f, 0.0f, 3.0f), MakeKey(2.0f, -1.0f, 0.5f, 0.0f)});
    for (float x : {0.25f, 1.0f, 1.75f})
    {
        SCOPED_TRACE(x);
        Keyframe out;
        SplitSegment(curve.GetKey(0), curve.GetKey(1), out, x);
        EXPECT_EQ(x, out.time);
        EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(x), out.value);
        EXPECT_NEAR(Slope(curve, x), out.inSlope, 1e-3f);
        EXPECT_EQ(out.inSlope, out.outSlope);
        EXPECT_EQ(kKeyWeightedNone, out.weightedMode);
    }
    Keyframe outside;
    SplitSegment(curve.GetKey(0), curve.GetKey(1), outside, 3.0f);
    EXPECT_EQ(-1.0f, outside.value);
    EXPECT_EQ(0.0f, outside.inSlope);
    SplitSegment(curve.GetKey(0), curve.GetKey(1), outside, -1.0f);
    EXPECT_EQ(1.0f, outside.value);
}

TEST(CurveEditing, SteppedAndVeryShortSegmentsSplitToTheirSpecialSlopes)
{
    Keyframe out;
    SplitSegment(MakeKey(0.0f, 2.0f, 0.0f, kInf), MakeKey(1.0f, 6.0f), out, 0.5f);
    EXPECT_EQ(2.0f, out.value);
    EXPECT_EQ(kInf, out.inSlope);
    EXPECT_EQ(kInf, out.outSlope);

    SplitSegment(MakeKey(0.0f, 0.0f), MakeKey(1e-7f, 1.0f), out, 0.5e-7f);
    EXPECT_EQ(5729578.0f, out.inSlope);

    // A stepped quaternion component holds the whole value; the slope steps per component.
    KeyframeQuat a(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    KeyframeQuat b(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    a.outSlope = Quaternionf(0.0f, kInf, 0.0f, 0.0f);
    KeyframeQuat q;
    SplitSegment(a, b, q, 0.5f);
    EXPECT_EQ(a.value, q.value);
    EXPECT_EQ(kInf, q.inSlope.y);
    EXPECT_TRUE(isfinite(q.inSlope.x));
}

TEST(CurveEditing, WeightedSplitsKeepTheCurveShape)
{
    Keyframe a = MakeKey(0.0f, 0.0f, 0.0f, 4.0f);
    Keyframe b = MakeKey(1.0f, 2.0f, -1.0f, 0.0f);
    a.weightedMode = kKeyWeightedOut;
    a.outWeight = 0.7f;
    b.weightedMode = kKeyWeightedIn;
    b.inWeight = 0.15f;
    AnimationCurve curve = MakeCurve({a, b});

    Keyframe middle, left, right;
    SplitWeightedSegment(a, b, middle, left, right, 0.4f);
    EXPECT_EQ(kKeyWeightedBoth, middle.weightedMode);
    EXPECT_NEAR(curve.EvaluateWithoutCache(0.4f), middle.value, 1e-4f);
    AnimationCurve halves = MakeCurve({left, middle, right});
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(curve.EvaluateWithoutCache(t), halves.EvaluateWithoutCache(t), 2e-3f);
    }
}

// ---- range copies

TEST(CurveEditing, CopyCurveRangeSplitsTheBoundarySegments)
{
    AnimationCurve src =
        MakeCurve({MakeKey(0.0f, 0.0f, 1.0f, 1.0f), MakeKey(1.0f, 2.0f), MakeKey(2.0f, 1.0f, -1.0f, -1.0f)});
    AnimationCurve dst;
    ASSERT_TRUE(CopyCurveRange(src, dst, 0.5f, 1.5f));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), Times(dst));
    EXPECT_FLOAT_EQ(src.EvaluateWithoutCache(0.5f), dst.GetKey(0).value);
    EXPECT_FLOAT_EQ(src.EvaluateWithoutCache(1.5f), dst.GetKey(2).value);
    EXPECT_NEAR(Slope(src, 0.5f), dst.GetKey(0).outSlope, 1e-3f);
    EXPECT_NEAR(Slope(src, 1.5f), dst.GetKey(2).inSlope, 1e-3f);
    for (float t = 0.0f; t <= 1.0f; t += 0.1f)
        EXPECT_NEAR(src.EvaluateWithoutCache(t + 0.5f), dst.EvaluateWithoutCache(t), 1e-5f) << t;

    // The cut clamps to the keys but the shift uses the given start.
    ASSERT_TRUE(CopyCurveRange(src, dst, -1.0f, 1.0f));
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), Times(dst));
}

TEST(CurveEditing, CopyCurveRangeRefusesEmptyRangesAndInvalidCurves)
{
    AnimationCurve src = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 2.0f), MakeKey(2.0f, 1.0f)});
    AnimationCurve dst = MakeCurve({MakeKey(5.0f, 5.0f)});
    const std::pair<float, float> refused[] = {{0.5f, 0.5009f}, {0.5f, 0.501f}, {3.0f, 4.0f}, {-2.0f, -1.0f}};
    for (const auto& [begin, end] : refused)
    {
        SCOPED_TRACE(begin);
        EXPECT_FALSE(CopyCurveRange(src, dst, begin, end));
        EXPECT_EQ((std::vector<float>{5.0f}), Times(dst)) << "dst untouched";
    }
    EXPECT_FALSE(CopyCurveRange(AnimationCurve(), dst, 0.0f, 1.0f));
}

TEST(CurveEditing, CopyCurveRangeSplitsWeightedSegmentsExactly)
{
    Keyframe a = MakeKey(0.0f, 0.0f, 0.0f, 3.0f);
    Keyframe b = MakeKey(2.0f, 4.0f, 0.0f, 0.0f);
    a.weightedMode = kKeyWeightedOut;
    a.outWeight = 0.6f;
    AnimationCurve src = MakeCurve({a, b, MakeKey(3.0f, 1.0f)});
    AnimationCurve dst;
    ASSERT_TRUE(CopyCurveRange(src, dst, 0.5f, 2.5f));
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f, 2.0f}), Times(dst));
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
        EXPECT_NEAR(src.EvaluateWithoutCache(t + 0.5f), dst.EvaluateWithoutCache(t), 3e-3f) << t;

    // The vector kinds split per component the same way.
    KeyframeVec3 v[2] = {
        KeyframeVec3(0.0f, Vector3f(0.0f, 1.0f, 2.0f)), KeyframeVec3(1.0f, Vector3f(1.0f, 3.0f, 2.0f))};
    v[0].outSlope = Vector3f(1.0f, 0.0f, -2.0f);
    AnimationCurveVec3 vsrc, vdst;
    vsrc.SetKeys(v, 2);
    ASSERT_TRUE(CopyCurveRange(vsrc, vdst, 0.25f, 0.75f));
    const Vector3f expected = vsrc.EvaluateWithoutCache(0.5f), actual = vdst.EvaluateWithoutCache(0.25f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
}

// ---- key moves and tangents

TEST(CurveEditing, MoveKeySnapsToItsOldTimeNearANeighbour)
{
    AnimationCurve curve =
        MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f), MakeKey(2.0f, 2.0f), MakeKey(3.0f, 3.0f)});
    EXPECT_EQ(1, MoveKeyImpl(curve, 1, MakeKey(2.0f + 5e-6f, 9.0f)));
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}), Times(curve));
    EXPECT_EQ(9.0f, curve.GetKey(1).value);

    EXPECT_EQ(2, MoveKeyImpl(curve, 1, MakeKey(2.5f, 7.0f)));
    EXPECT_EQ((std::vector<float>{0.0f, 2.0f, 2.5f, 3.0f}), Times(curve));
}

// Before the fix a move onto the first or last remaining key's time lost the key.
TEST(CurveEditing, MoveKeyOntoAnEndKeyPutsTheKeyBack)
{
    for (float target : {0.0f, 3.0f})
    {
        SCOPED_TRACE(target);
        AnimationCurve curve =
            MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f), MakeKey(2.0f, 2.0f), MakeKey(3.0f, 3.0f)});
        EXPECT_EQ(-1, MoveKeyImpl(curve, 2, MakeKey(target, 9.0f)));
        EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}), Times(curve));
        EXPECT_EQ(2.0f, curve.GetKey(2).value);
    }
}

TEST(CurveEditing, SmoothingTheFirstKeyUsesKeyOneBothWays)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 2.0f), MakeKey(2.0f, 0.0f)});
    SmoothKeyTangents(curve, 0, 0.0f);
    EXPECT_EQ(2.0f, curve.GetKey(0).inSlope);
    EXPECT_EQ(2.0f, curve.GetKey(0).outSlope);

    // An interior key blends its two sides by the weight.
    AnimationCurve ramp = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f), MakeKey(2.0f, 4.0f)});
    SmoothKeyTangents(ramp, 1, 0.0f);
    EXPECT_EQ(2.0f, ramp.GetKey(1).outSlope);
    SmoothKeyTangents(ramp, 1, 1.0f);
    EXPECT_EQ(1.0f, ramp.GetKey(1).outSlope);
    SmoothKeyTangents(ramp, 1, -1.0f);
    EXPECT_EQ(3.0f, ramp.GetKey(1).outSlope);
}

TEST(CurveEditing, LoopsLinearTangentsAndQuaternionHemispheres)
{
    AnimationCurve loop = MakeCurve({MakeKey(0.0f, 1.0f, 0.0f, 2.0f), MakeKey(1.0f, 3.0f)});
    CloseCurveLoop(loop, 2.0f);
    ASSERT_EQ(3, loop.GetKeyCount());
    EXPECT_EQ(1.0f, loop.GetKey(2).value);
    // Key 0 smooths against key 1 on both sides, the new last key against key 1 as well.
    EXPECT_EQ(2.0f, loop.GetKey(0).outSlope);
    EXPECT_EQ(-2.0f, loop.GetKey(2).inSlope);
    EXPECT_EQ(-2.0f, loop.GetKey(2).outSlope);
    AnimationCurve invalid;
    CloseCurveLoop(invalid, 1.0f);
    EXPECT_EQ(0, invalid.GetKeyCount());

    AnimationCurve linear = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(2.0f, 4.0f), MakeKey(3.0f, 1.0f)});
    SetLinearTangents(linear);
    EXPECT_EQ(2.0f, linear.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, linear.GetKey(1).inSlope);
    EXPECT_EQ(-3.0f, linear.GetKey(1).outSlope);
    EXPECT_EQ(-3.0f, linear.GetKey(2).inSlope);

    KeyframeQuat q[2] = {KeyframeQuat(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)),
        KeyframeQuat(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, -0.8f))};
    AnimationCurveQuat quaternions;
    quaternions.SetKeys(q, 2);
    AlignLastQuaternionKey(quaternions);
    EXPECT_EQ(Quaternionf(-0.0f, -0.6f, -0.0f, 0.8f), quaternions.GetKey(1).value);
    AlignLastQuaternionKey(quaternions);
    EXPECT_EQ(Quaternionf(-0.0f, -0.6f, -0.0f, 0.8f), quaternions.GetKey(1).value) << "already aligned";
}

TEST(CurveEditing, ResamplingReplacesWeightedSegmentsBySamples)
{
    Keyframe a = MakeKey(0.0f, 0.0f, 0.0f, 5.0f);
    a.weightedMode = kKeyWeightedOut;
    a.outWeight = 0.8f;
    AnimationCurve src = MakeCurve({MakeKey(-1.0f, 3.0f), a, MakeKey(0.1f, 1.0f), MakeKey(1.0f, 0.0f)});
    AnimationCurve dst;
    ASSERT_TRUE(ResampleWeightedSegments(src, dst, 30.0f));
    EXPECT_EQ((std::vector<float>{-1.0f, 0.0f, 1.0f / 30.0f, 2.0f / 30.0f, 0.1f, 1.0f}), Times(dst));
    EXPECT_FALSE(HasWeightedKeys(dst));
    EXPECT_EQ(src.EvaluateWithoutCache(1.0f / 30.0f), dst.GetKey(2).value);
    const float firstSlope = (dst.GetKey(2).value - dst.GetKey(1).value) / (1.0f / 30.0f);
    EXPECT_NEAR(firstSlope, dst.GetKey(1).outSlope, 1e-3f);
    EXPECT_EQ(src.GetKey(2).value, dst.GetKey(4).value);

    AnimationCurve plain = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f)});
    AnimationCurve untouched = MakeCurve({MakeKey(7.0f, 7.0f)});
    EXPECT_FALSE(ResampleWeightedSegments(plain, untouched, 30.0f));
    EXPECT_EQ((std::vector<float>{7.0f}), Times(untouched));
}
