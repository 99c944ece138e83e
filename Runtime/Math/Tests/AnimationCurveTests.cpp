#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <thread>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Tests/CurveTestSupport.h"
#include "Runtime/Math/Tests/MathFixtureFile.h"

namespace
{
const float kInf = INFINITY;

using CurveTestSupport::MakeCurve;
using CurveTestSupport::MakeKey;
using CurveTestSupport::Times;

// The fixture's curves and their reference samples.
struct ReferenceCurve
{
    std::vector<Keyframe> keys;
    std::vector<std::pair<float, float>> samples;
};

std::vector<ReferenceCurve> ReadReferenceCurves()
{
    std::vector<ReferenceCurve> curves;
    for (const MathTestSupport::FixtureRecord& record : MathTestSupport::ReadFixtureRecords("CurveNoiseSvdVectors.txt"))
    {
        const std::vector<double>& n = record.numbers;
        if (record.kind == "curve")
            curves.emplace_back();
        else if (record.kind == "key")
        {
            Keyframe key = MakeKey(float(n[0]), float(n[1]), float(n[2]), float(n[3]));
            key.weightedMode = int32_t(n[4]);
            key.inWeight = float(n[5]);
            key.outWeight = float(n[6]);
            curves.back().keys.push_back(key);
        }
        else if (record.kind == "sample")
            curves.back().samples.emplace_back(float(n[0]), float(n[1]));
    }
    return curves;
}
}

// ---- evaluation

TEST(AnimationCurve, OneKeyGivesItsValueEverywhereAndNoKeysGiveZero)
{
    AnimationCurve empty;
    AnimationCurve single = MakeCurve({MakeKey(2.0f, 7.5f, 3.0f, -3.0f)});
    for (float t : {-1000.0f, 0.0f, 2.0f, 2.5f, 1e9f, kInf, NAN})
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(0.0f, empty.Evaluate(t));
        EXPECT_EQ(0.0f, empty.EvaluateClamp(t));
        EXPECT_EQ(0.0f, empty.EvaluateWithoutCache(t));
        EXPECT_EQ(7.5f, single.Evaluate(t));
        EXPECT_EQ(7.5f, single.EvaluateClamp(t));
        EXPECT_EQ(7.5f, single.EvaluateWithoutCache(t));
    }

    AnimationCurveVec3 vectors;
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), vectors.Evaluate(1.0f));
    KeyframeVec3 key(1.0f, Vector3f(1.0f, 2.0f, 3.0f));
    vectors.SetKeys(&key, 1);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), vectors.Evaluate(-4.0f));

    AnimationCurveQuat quaternions;
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), quaternions.Evaluate(1.0f));
}

TEST(AnimationCurve, SegmentsMatchTheDoublePrecisionReference)
{
    const std::vector<ReferenceCurve> curves = ReadReferenceCurves();
    ASSERT_GE(curves.size(), 30u);
    int weightedSamples = 0;
    for (size_t c = 0; c < curves.size(); ++c)
    {
        AnimationCurve curve;
        curve.SetKeys(curves[c].keys.data(), curves[c].keys.size());
        AnimationCurve::Cache ownCache;
        for (const auto& [t, expected] : curves[c].samples)
        {
            SCOPED_TRACE(testing::Message() << "curve " << c << " t " << t);
            // Values reach about 20: a few float steps of that.
            const float tolerance = 1e-5f;
            EXPECT_NEAR(expected, curve.Evaluate(t), tolerance);
            EXPECT_NEAR(expected, curve.EvaluateClamp(t), tolerance);
            EXPECT_NEAR(expected, curve.EvaluateWithoutCache(t), tolerance);
            EXPECT_NEAR(expected, curve.Evaluate(t, &ownCache), tolerance);
            const int left = curve.FindInsertSegment(t);
            if (left >= 0 && (curve.GetKey(left).weightedMode & kKeyWeightedOut))
                ++weightedSamples;
        }
    }
    EXPECT_GT(weightedSamples, 20);
}

TEST(AnimationCurve, WeightsOfOneThirdOnBothSidesGiveTheHermiteValues)
{
    Keyframe a = MakeKey(0.0f, 1.0f, 0.0f, 4.0f);
    Keyframe b = MakeKey(2.0f, -3.0f, 1.5f, 0.0f);
    a.weightedMode = kKeyWeightedOut;
    b.weightedMode = kKeyWeightedIn;
    a.outWeight = kDefaultKeyWeight;
    b.inWeight = kDefaultKeyWeight;
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(HermiteInterpolate(a, b, t), BezierInterpolate(a, b, t), 1e-5f);
        EXPECT_NEAR(HermiteInterpolate(a, b, t), EvaluateSegment(a, b, t), 1e-5f);
    }
}

TEST(AnimationCurve, AnInfiniteOutTangentMakesTheNextSegmentConstant)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 2.0f, 0.0f, kInf), MakeKey(1.0f, 5.0f), MakeKey(2.0f, 9.0f)});
    for (float t : {0.0f, 0.25f, 0.5f, 0.999f})
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(2.0f, curve.Evaluate(t));
        EXPECT_EQ(2.0f, curve.EvaluateWithoutCache(t));
    }
    EXPECT_EQ(5.0f, curve.Evaluate(1.0f));
    EXPECT_GT(curve.Evaluate(1.5f), 5.0f);

    // A stepped in tangent on the right key steps the segment as well.
    AnimationCurve right = MakeCurve({MakeKey(0.0f, 2.0f), MakeKey(1.0f, 5.0f, kInf, 0.0f)});
    EXPECT_EQ(2.0f, right.Evaluate(0.5f));
}

TEST(AnimationCurve, KeysAtOneTimeGiveTheLeftValueAndACacheOfMinimumWidth)
{
    const Keyframe left = MakeKey(1.0f, 3.0f);
    const Keyframe right = MakeKey(1.0f, 8.0f);
    EXPECT_EQ(3.0f, HermiteInterpolate(left, right, 1.0f));
    EXPECT_EQ(3.0f, BezierInterpolate(left, right, 1.0f));

    AnimationCurve curve = MakeCurve({left, right});
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    const float dx = 0.0001f;
    EXPECT_EQ(1.0f, cache.time);
    EXPECT_EQ(1.0f, cache.timeEnd);
    EXPECT_EQ(3.0f, cache.a0);
    EXPECT_FLOAT_EQ((3.0f * 5.0f) / (dx * dx), cache.a2);
    EXPECT_FLOAT_EQ((-2.0f * 5.0f) / (dx * dx * dx), cache.a3);
}

// ---- wrap modes and caches

TEST(AnimationCurve, RepeatAtTheLastKeyGivesTheFirstKey)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 1.0f), MakeKey(1.0f, 5.0f), MakeKey(2.0f, 3.0f)});
    curve.SetPostInfinity(kScriptWrapLoop);
    EXPECT_EQ(1.0f, curve.Evaluate(2.0f));
    EXPECT_NEAR(curve.EvaluateWithoutCache(0.5f), curve.Evaluate(2.5f), 1e-6f);
    EXPECT_EQ(1.0f, curve.Evaluate(-0.5f)) << "the pre mode is still clamp";
}

TEST(AnimationCurve, ClampBeforeTheFirstKeyIsServedFromTheLeadCache)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 4.0f), MakeKey(1.0f, 6.0f)});
    AnimationCurve::Cache cache;
    EXPECT_EQ(4.0f, curve.Evaluate(-10.0f, &cache));
    EXPECT_EQ(-1010.0f, cache.time);
    EXPECT_EQ(0.0f, cache.timeEnd);

    // A value that only the cache holds proves that t - 500 never reached the keys.
    cache.a0 = 42.0f;
    EXPECT_EQ(42.0f, curve.Evaluate(-510.0f, &cache));
    EXPECT_EQ(4.0f, curve.Evaluate(-1011.0f, &cache)) << "outside the cached interval";

    EXPECT_EQ(6.0f, curve.Evaluate(3.0f, &cache));
    EXPECT_EQ(1.0f, cache.time);
    EXPECT_EQ(INFINITY, cache.timeEnd);
}

TEST(AnimationCurve, PingPongMirrorsEveryOtherCycle)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f)});
    curve.SetPreInfinity(kScriptWrapPingPong);
    curve.SetPostInfinity(kScriptWrapPingPong);
    struct Case
    {
        float t, same;
    } cases[] = {{1.25f, 0.75f}, {2.25f, 0.25f}, {-0.25f, 0.25f}, {3.5f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(c.same), curve.Evaluate(c.t));
        EXPECT_FLOAT_EQ(c.same, curve.WrapTime(c.t));
    }
    EXPECT_FLOAT_EQ(0.84375f, curve.Evaluate(1.25f)) << "smooth step at 0.75";
}

TEST(AnimationCurve, ScriptWrapModeTablesBothWays)
{
    const int32_t in[][2] = {{0, kCurveInfinityDefault}, {1, kCurveInfinityClamp}, {2, kCurveInfinityRepeat},
        {3, kCurveInfinityClamp}, {4, kCurveInfinityPingPong}, {5, kCurveInfinityClamp}, {8, kCurveInfinityClamp},
        {-1, kCurveInfinityClamp}};
    for (const auto& c : in)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], CurveInfinityFromScriptWrapMode(c[0]));
        AnimationCurve curve;
        curve.SetPreInfinity(c[0]);
        EXPECT_EQ(c[1], curve.GetPreInfinityInternal());
    }
    const int32_t out[][2] = {{0, 4}, {1, 2}, {2, 8}, {3, 0}, {4, 8}, {-7, 8}};
    for (const auto& c : out)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], ScriptWrapModeFromCurveInfinity(c[0]));
        AnimationCurve curve;
        curve.SetPostInfinityInternal(c[0]);
        EXPECT_EQ(c[1], curve.GetPostInfinity());
    }
    AnimationCurve fresh;
    EXPECT_EQ(kScriptWrapClampForever, fresh.GetPreInfinity());
    EXPECT_EQ(4, fresh.GetRotationOrder());
}

TEST(AnimationCurve, VectorAndQuaternionCurvesFollowTheSteppedRules)
{
    // Vector curves step per component.
    KeyframeVec3 v[2] = {
        KeyframeVec3(0.0f, Vector3f(1.0f, 1.0f, 1.0f)), KeyframeVec3(1.0f, Vector3f(3.0f, 3.0f, 3.0f))};
    v[0].outSlope = Vector3f(kInf, 0.0f, 0.0f);
    AnimationCurveVec3 vectors;
    vectors.SetKeys(v, 2);
    const Vector3f mid = vectors.Evaluate(0.5f);
    EXPECT_EQ(1.0f, mid.x);
    EXPECT_FLOAT_EQ(2.0f, mid.y);
    EXPECT_FLOAT_EQ(2.0f, mid.z);
    EXPECT_EQ(mid, vectors.EvaluateWithoutCache(0.5f));

    // A quaternion value steps all four components when any one is stepped.
    KeyframeQuat q[2] = {KeyframeQuat(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)),
        KeyframeQuat(1.0f, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f))};
    q[1].inSlope = Quaternionf(0.0f, 0.0f, kInf, 0.0f);
    AnimationCurveQuat quaternions;
    quaternions.SetKeys(q, 2);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), quaternions.Evaluate(0.5f));
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), quaternions.EvaluateWithoutCache(0.5f));
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), quaternions.EvaluateClamp(0.25f));

    // Derivatives step per component for every kind.
    Quaternionf derivative(1.0f, 2.0f, 3.0f, 4.0f);
    ApplySteppedDerivative(q[0], q[1], derivative);
    EXPECT_EQ(Quaternionf(1.0f, 2.0f, kInf, 4.0f), derivative);
}

// ---- key edits

TEST(AnimationCurve, AddKeyAtAnExistingTimeReturnsMinusOneAndChangesNothing)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 1.0f), MakeKey(1.0f, 2.0f)});
    EXPECT_EQ(-1, curve.AddKey(MakeKey(1.0f, 99.0f)));
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(1).value);
    EXPECT_EQ(1, curve.AddKey(MakeKey(0.5f, 5.0f)));
    EXPECT_EQ(0, curve.AddKey(MakeKey(-1.0f, 5.0f)));
    EXPECT_EQ(4, curve.AddKey(MakeKey(3.0f, 5.0f)));
    EXPECT_EQ((std::vector<float>{-1.0f, 0.0f, 0.5f, 1.0f, 3.0f}), Times(curve));

    // A key that would break the time order is refused as well.
    EXPECT_EQ(-1, curve.AddKey(MakeKey(NAN, 1.0f)));
    EXPECT_EQ(-1, curve.AddKey(MakeKey(2.0f, kInf)));
    EXPECT_EQ(5, curve.GetKeyCount());
}

TEST(AnimationCurve, SetKeysDropsNonFiniteKeysAndSortsTheRest)
{
    AnimationCurve curve = MakeCurve({MakeKey(2.0f, 1.0f), MakeKey(0.0f, NAN), MakeKey(1.0f, 1.0f),
        MakeKey(kInf, 1.0f), MakeKey(-1.0f, -kInf), MakeKey(NAN, 0.0f), MakeKey(-3.0f, 0.0f)});
    EXPECT_EQ((std::vector<float>{-3.0f, 1.0f, 2.0f}), Times(curve));

    KeyframeVec3 keys[2] = {
        KeyframeVec3(1.0f, Vector3f(0.0f, NAN, 0.0f)), KeyframeVec3(0.0f, Vector3f(1.0f, 1.0f, 1.0f))};
    AnimationCurveVec3 vectors;
    vectors.SetKeys(keys, 2);
    ASSERT_EQ(1, vectors.GetKeyCount());
    EXPECT_EQ(0.0f, vectors.GetKey(0).time);
}

TEST(AnimationCurve, EveryEditInvalidatesBothCaches)
{
    struct Edit
    {
        const char* name;
        std::function<void(AnimationCurve&)> apply;
    };
    const Edit edits[] = {
        {"SetKeys",
            [](AnimationCurve& c)
            {
                Keyframe k[2] = {MakeKey(-5.0f, 7.0f), MakeKey(5.0f, 7.0f)};
                c.SetKeys(k, 2);
            }},
        {"AddKey", [](AnimationCurve& c) { c.AddKey(MakeKey(0.5f, 7.0f)); }},
        {"RemoveKeys", [](AnimationCurve& c) { c.RemoveKeys(1, 2); }},
        {"ScaleTime", [](AnimationCurve& c) { c.ScaleTime(4.0f); }},
        {"SetPreInfinity", [](AnimationCurve& c) { c.SetPreInfinity(kScriptWrapLoop); }},
        {"SetPostInfinity", [](AnimationCurve& c) { c.SetPostInfinity(kScriptWrapLoop); }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f, 1.0f, 1.0f), MakeKey(1.0f, 1.0f, 1.0f, 1.0f),
            MakeKey(2.0f, 3.0f, 2.0f, 2.0f)});
        const float times[] = {-0.5f, 0.4f, 2.5f};
        for (float t : times)
        {
            curve.Evaluate(t);
            curve.EvaluateClamp(t);
        }
        edit.apply(curve);
        for (float t : times)
        {
            SCOPED_TRACE(t);
            AnimationCurve::Cache fresh;
            EXPECT_EQ(curve.Evaluate(t, fresh), curve.Evaluate(t));
            AnimationCurve::Cache freshClamp;
            EXPECT_EQ(curve.EvaluateClamp(t, freshClamp), curve.EvaluateClamp(t));
        }
    }
}

// Before the fix a cache index left past the keys by an edit was read as a key index.
TEST(AnimationCurve, FindSegmentTreatsAHintPastTheKeysAsNoHint)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f), MakeKey(1.0f, 1.0f), MakeKey(2.0f, 4.0f)});
    AnimationCurve::Cache stale;
    stale.index = 40;
    int left = -1, right = -1;
    curve.FindSegment(stale, 1.5f, left, right);
    EXPECT_EQ(1, left);
    EXPECT_EQ(2, right);
    stale.index = -3;
    curve.FindSegment(stale, 0.5f, left, right);
    EXPECT_EQ(0, left);
    EXPECT_EQ(1, right);

    stale.index = 40;
    EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(1.5f), curve.Evaluate(1.5f, &stale));
}

TEST(AnimationCurve, SegmentSearchUsesTheHintBothWaysAndFallsBackToBinarySearch)
{
    AnimationCurve curve;
    for (int i = 0; i < 12; ++i)
        curve.AddKey(MakeKey(float(i), float(i * i)));
    struct Case
    {
        int hint;
        float t;
        int left, right;
    } cases[] = {{0, 0.5f, 0, 1}, {3, 3.0f, 3, 4}, {3, 5.5f, 5, 6}, {3, 8.5f, 8, 9}, {9, 6.5f, 6, 7}, {9, 1.5f, 1, 2},
        {4, 11.0f, 11, 11}, {4, 40.0f, 11, 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        AnimationCurve::Cache hint;
        hint.index = c.hint;
        int left, right;
        curve.FindSegment(hint, c.t, left, right);
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.right, right);
    }
}

TEST(AnimationCurve, InsertSegmentRangeScaleAndEquality)
{
    AnimationCurve curve = MakeCurve({MakeKey(0.0f, 0.0f, 2.0f, 4.0f), MakeKey(1.0f, 1.0f), MakeKey(3.0f, 2.0f)});
    const std::pair<float, int> inserts[] = {{-1.0f, -1}, {0.0f, -1}, {0.5f, 0}, {1.0f, 0}, {2.0f, 1}, {3.0f, -1}};
    for (const auto& [t, expected] : inserts)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(expected, curve.FindInsertSegment(t));
    }
    EXPECT_EQ(std::make_pair(0.0f, 3.0f), curve.GetRange());
    EXPECT_EQ(std::make_pair(INFINITY, -INFINITY), AnimationCurve().GetRange());

    AnimationCurve copy = curve;
    EXPECT_TRUE(copy == curve);
    copy.ScaleTime(2.0f);
    EXPECT_EQ(6.0f, copy.GetKey(2).time);
    EXPECT_EQ(1.0f, copy.GetKey(0).inSlope);
    EXPECT_EQ(2.0f, copy.GetKey(0).outSlope);
    EXPECT_FALSE(copy == curve);
    AnimationCurve other = curve;
    other.SetRotationOrder(1);
    EXPECT_FALSE(other == curve);
}

TEST(AnimationCurve, BezierParameterSolverCoversTheCubicQuadraticAndLinearCases)
{
    struct Case
    {
        float w0, x1;
    } cases[] = {{0.1f, 0.9f}, {0.9f, 0.1f}, {0.5f, 0.5f}, {0.33333334f, 0.6666666f}, {0.0f, 1.0f}, {0.2f, 0.2f}};
    for (const Case& c : cases)
    {
        for (float s = 0.0f; s <= 1.0f; s += 0.0625f)
        {
            SCOPED_TRACE(testing::Message() << c.w0 << " " << c.x1 << " " << s);
            const float u = SolveBezierParameter(s, c.w0, c.x1);
            ASSERT_GE(u, 0.0f);
            ASSERT_LE(u, 1.0f);
            const float time = 3.0f * c.w0 * u * (1 - u) * (1 - u) + 3.0f * c.x1 * u * u * (1 - u) + u * u * u;
            EXPECT_NEAR(s, time, 2e-4f);
        }
    }
}

TEST(AnimationCurve, ThreadsWithTheirOwnCachesShareOneCurve)
{
    AnimationCurve curve;
    for (int i = 0; i < 16; ++i)
        curve.AddKey(MakeKey(float(i), float((i * 5) % 7), 1.0f, -1.0f));
    curve.SetPostInfinity(kScriptWrapLoop);
    const AnimationCurve& shared = curve;
    std::vector<float> expected;
    AnimationCurve::Cache mainCache;
    for (int i = 0; i < 400; ++i)
        expected.push_back(shared.Evaluate(float(i) * 0.1f, mainCache));

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int k = 0; k < 4; ++k)
    {
        threads.emplace_back([&, k]() {
            AnimationCurve::Cache cache;
            AnimationCurve::Cache clampCache;
            for (int i = 0; i < 400; ++i)
            {
                const float t = float(i) * 0.1f;
                if (shared.Evaluate(t, cache) != expected[i])
                    ++mismatches[k];
                shared.EvaluateClamp(t, clampCache);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), mismatches);
}
